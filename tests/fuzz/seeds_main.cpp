// fuzz_seeds OUT [--demo]: writes starting inputs for every fuzz target into OUT/NAME/: small files made by
// the project's own writers and the assembler (the committed corpus was made this way), and with --demo
// also the built demo data cut into what each reader takes (archives, script images, fonts, pictures).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/block.h"
#include "engine/graphics/image.h"
#include "engine/graphics/particle.h"
#include "engine/graphics/sprite_anim.h"
#include "engine/script/script_asm.h"
#include "tests/engine/base/sound_fixtures.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bitmap_font_fixture.h"
#include "tests/support/sprite_anim_data.h"

namespace {

// Every writer below ends in seed(), which reads g_out as the root folder and counts in g_written.
// main sets g_out before the first call, since an empty root would turn each target into an
// absolute path. generated() runs ahead of from_demo(), so its files are already on disk if the
// demo data turns out to be absent.
std::string g_out;
int g_written = 0;

// Writing the same target and name twice replaces the first file but counts twice. The count also
// feeds the names of the message seeds in generated().
void seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    std::filesystem::create_directories(g_out + "/" + target);
    std::ofstream f(g_out + "/" + target + "/" + name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    ++g_written;
}

// Copies the value's bytes in the host's order, and the width of T is the width of the field.
// Callers passing plain int expressions therefore name the type, as in append<int32_t>, or hand
// over a variable that already has it.
template <typename T>
void append(std::string& s, T v)
{
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A source that does not assemble ends the whole program with status 1 and prints the text, so a
// mistake in a script below can't slip through as an empty seed.
std::string assemble(const std::string& src)
{
    std::vector<uint8_t> image;
    std::string error;
    if (!script_assemble(src, image, error)) {
        std::fprintf(stderr, "fuzz_seeds: %s\n%s\n", error.c_str(), src.c_str());
        std::exit(1);
    }
    return std::string(image.begin(), image.end());
}

// A picture written by the image writers: BMP pixel formats 0-6, JPEG, or JAB (from a JPEG and a BMP).
std::string picture(int format, int pixel_format, int w, int h)
{
    std::vector<uint32_t> px(size_t(w) * h);
    // The top byte cycles through 0, 0x40, 0x80 and 0xC0 so that formats with alpha have something
    // to store. Pixel 5 is 0x40000000 + 0x050F19 = 0x40050F19.
    for (int i = 0; i < w * h; ++i) px[i] = 0x40000000u * uint32_t(i % 4) + uint32_t(i * 0x010305);
    const std::string path = fuzz::temp_dir() + "/seed.pic";
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, fuzz::engine_path(path).c_str(), 32, nullptr);
    p.save_format = format;
    p.pixel_format = pixel_format;
    p.quality = 70;
    // The two inner calls take the other formats, so the recursion is one level deep. They write
    // to the same seed.pic, which works because each result is copied to a file of its own before
    // the img_save below writes the final picture there.
    if (format == IMG_FORMAT_JAB) {
        const std::string colour = fuzz::write_temp("seed_colour.jpg", picture(IMG_FORMAT_JPEG, 1, w, h));
        const std::string alpha = fuzz::write_temp("seed_alpha.bmp", picture(IMG_FORMAT_BMP, 6, w, h));
        const std::u16string c = fuzz::engine_path(colour), a = fuzz::engine_path(alpha);
        // Sizes are in bytes: two per char16_t, with one more unit for the terminating zero.
        std::memcpy(p.jab_color_src, c.c_str(), (c.size() + 1) * 2);
        std::memcpy(p.jab_alpha_src, a.c_str(), (a.size() + 1) * 2);
    }
    if (img_save(px.data(), w, h, &p) != 0) return {};
    return read_file(path);
}

// A JPEG whose APP1 segment holds Exif data: IFD0 with the picture size and a pointer to an Exif IFD with
// the pixel sizes, in the given byte order.
std::string exif_jpeg(bool big_endian)
{
    auto u16 = [&](std::string& s, uint32_t v) {
        if (big_endian) s += char(v >> 8), s += char(v);
        else s += char(v), s += char(v >> 8);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        if (big_endian) u16(s, v >> 16), u16(s, v & 0xFFFF);
        else u16(s, v & 0xFFFF), u16(s, v >> 16);
    };
    // An IFD entry is 12 bytes: tag, type, a count of 1 and a four-byte value field. A SHORT (type
    // 3) sits in the first two bytes of that field in either byte order; written with u32 it would
    // land in the last two when big-endian.
    auto entry = [&](std::string& s, uint32_t tag, uint32_t type, uint32_t value) {
        u16(s, tag), u16(s, type), u32(s, 1);
        if (type == 3) u16(s, value), u16(s, 0);
        else u32(s, value);
    };
    std::string tiff = big_endian ? "MM" : "II";
    u16(tiff, 42), u32(tiff, 8);
    u16(tiff, 3);  // IFD0 at 8: three entries, then the next IFD offset
    entry(tiff, 256, 3, 320);
    entry(tiff, 257, 4, 240);
    // The Exif IFD follows IFD0 directly: 8 for the TIFF header, 2 for the entry count, 36 for
    // three entries and 4 for the next-IFD offset give 50. Adding an entry to IFD0 means changing
    // both the count above and the 3 here.
    entry(tiff, 34665, 4, 8 + 2 + 3 * 12 + 4);
    u32(tiff, 0);
    u16(tiff, 2);  // the Exif IFD
    entry(tiff, 40962, 4, 320);
    entry(tiff, 40963, 3, 240);
    u32(tiff, 0);
    // TIFF offsets count from the "MM" or "II", not from this six-byte prefix. The zeros are built
    // by length because a literal would end at the first one.
    const std::string body = "Exif" + std::string(2, '\0') + tiff;
    std::string app1 = "\xFF\xD8\xFF\xE1";
    // JPEG segment lengths are big-endian whatever order the TIFF part uses, and include their own
    // two bytes: 6 + 80 + 2 = 88 here.
    app1 += char((body.size() + 2) >> 8), app1 += char((body.size() + 2) & 0xFF);
    const std::string jpeg = picture(IMG_FORMAT_JPEG, 1, 4, 4);
    // The picture's own start marker, its first two bytes, is dropped because app1 already begins
    // with one.
    return app1 + body + jpeg.substr(2);
}

// The sample bytes stay within 0 to 127. The LIST chunk stands between the format and the data, so
// a reader has to step over a chunk to reach the samples.
std::string wave(uint16_t channels, uint16_t bits, int frames)
{
    std::string data;
    for (int i = 0; i < frames * channels * bits / 8; ++i) data += char((i * 13) & 0x7F);
    return soundfix::riff(soundfix::chunk("fmt ", soundfix::fmt_body(channels, 11025, bits)) +
                          soundfix::chunk("LIST", "INFOjunk") + soundfix::chunk("data", data));
}

// An Ogg Vorbis file with loop marks, encoded by the system's encoder (empty when it is missing).
std::string ogg_with_marks()
{
    const std::string wav = fuzz::write_temp("seed.wav", wave(1, 16, 2000));
    const std::string out = fuzz::temp_dir() + "/seed.ogg";
    const std::string cmd = "oggenc -Q -q 0 -c SUSTAIN_START=100 -c SUSTAIN_END=1500 -c REGION_MUTE_START=10 "
                            "-c REGION_MUTE_END=20 -o '" + out + "' '" + wav + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? read_file(out) : std::string();
}

// An archive whose entries are blocks of the given methods (0-9 stored or deflate).
std::string block_archive(const std::vector<std::pair<std::string, int32_t>>& entries)
{
    // The layout is a 32-byte header, the packed blocks, then a table of 16 bytes per entry. Each
    // record takes arc.size() before its block is appended, so the first block's offset is 32.
    std::string arc(32, '\0'), table;
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    for (const auto& [bytes, method] : entries) {
        std::vector<uint8_t> block(blk_compress_bound(bytes.size()));
        const int n = blk_compress(&codec, block.data(), block.size(), bytes.data(), bytes.size(), method);
        const uint32_t rec[4] = {uint32_t(arc.size()), uint32_t(n), uint32_t(method), 0};
        table.append(reinterpret_cast<const char*>(rec), 16);
        arc.append(reinterpret_cast<const char*>(block.data()), size_t(n));
    }
    const uint32_t index = uint32_t(arc.size()), count = uint32_t(entries.size());
    // The table's position and the entry count are known only after the last block, so they are
    // patched into the zeroed header at bytes 8 and 12.
    std::memcpy(&arc[8], &index, 4);
    std::memcpy(&arc[12], &count, 4);
    return arc + table;
}

// The message text starts after 30 bytes: four settings, sixteen bytes counting up from 0, then
// two names, each led by its length. Those lengths are written by hand and must match the names.
std::string message_seed(const std::string& text)
{
    std::string s = {char(2), char(-1), char(3), char(5)};
    for (int i = 0; i < 16; ++i) s += char(i);
    s += char(5), s += "Alice";
    s += char(3), s += "Bob";
    return s + text;
}

// Two tracks of two key lists each, over two pictures, with every blend.
std::string sprite_set()
{
    using testsupport::anim_key;
    std::vector<SPRITEANIM_KEY> a, b;
    for (int k = 0; k < 3; ++k) {
        // For k = 2 this is anim_key(0, 20, 5, 175, 2), with scale 2.0 and rotation 60.
        SPRITEANIM_KEY key = anim_key(k % 2, 10 * k, 5, 255 - 40 * k, k);
        key.scale_x = key.scale_y = 1.0f + 0.5f * float(k);
        key.rotation = 30.0f * float(k);
        a.push_back(key);
    }
    b.push_back(anim_key(1, 3, 4, 128, 4));
    return testsupport::anim_set({0, 1}, {{a, b}, {b, a}});
}

// Taking the arrays by reference fixes their lengths at compile time, so the prefix can't come out
// short. Three records of 14 bytes follow them, then the frame count, which has to fit in one
// byte.
std::string particle_prefix(const int32_t (&params)[PARTICLE_PARAMS], const int32_t (&ends)[PARTICLE_TWEENS],
                            int frames)
{
    std::string s;
    for (int32_t p : params) append(s, p);
    for (int32_t e : ends) append(s, e);
    for (int i = 0; i < 3; ++i) {
        s += char(i);
        append<int32_t>(s, 10 * i), append<int32_t>(s, 100 + i), append<int32_t>(s, 20 * i);
        s += char(i);
    }
    s += char(frames);
    return s;
}

// One edit of fuzz_edits.h.
std::string edit(uint8_t region, uint32_t offset, uint8_t kind, uint32_t value)
{
    std::string s(1, char(region));
    append(s, offset);
    s += char(kind);
    append(s, value);
    return s;
}

void generated()
{
    seed("archive", "raw", fuzz::raw_archive({"hello", "", "world!!"}));
    seed("archive", "blocks", block_archive({{"stored stored stored", 0}, {std::string(300, 'z') + "end", 6}}));
    seed("archive", "empty", fuzz::raw_archive({}));

    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    for (int level : {0, 6}) {
        const std::string text = level ? std::string(500, 'a') + "tail" : "short";
        std::vector<uint8_t> block(blk_compress_bound(text.size()));
        const int n = blk_compress(&codec, block.data(), block.size(), text.data(), text.size(), level);
        seed("block", "level" + std::to_string(level), std::string(block.begin(), block.begin() + n));
    }
    // The magic's zero byte needs the explicit length of 4. The 0xFF is a separate literal because
    // the letters a to f after it are hex digits and would be read as part of the escape.
    std::string lzss_header("ZEM\0", 4);
    append<int32_t>(lzss_header, BLOCK_KIND_LZSS), append<uint32_t>(lzss_header, 8), append<uint32_t>(lzss_header, 0);
    seed("block", "lzss", lzss_header + "\xFF" + "abcdefgh");

    // The script fuzz target puts its input into the archive as both entry 0 and entry 1, so
    // asking for entry 1 of script.dat here starts a second copy of this same script.
    const std::string core = assemble(
        "start: mov r0, 0\nloop: add r0, 1\n jlt r0, 10, loop\n fork 7, child, 1\n call sub\n"
        " switch r0, a, b, c, d\na: b: c: d: wait 2\n start_script 3, \"script.dat\", 1, 2\n ret\n"
        "sub: mul r0, 3\n ret\nchild: wait 1\n kill 7\n ret\n");
    seed("script", "core", core);
    seed("script", "call_script", assemble("call_script \"script.dat\", 1\nwait 1\nret\n"));

    seed("instructions", "objects_particles",
         assemble("game 112, 1, \"graphic.dat\", 0, 0, 0, 0, 0\ngame 114, 1, 1\ngame 117, 1, 10, 5, 20, 0, 0\n"
                  "game 121, 1, 255, 128, 10, 0\ngame 140, 0, 2, 5, 1, 10, 2, 3\ngame 141, 0, 0, 10, 40, 30, 1\n"
                  "wait 30\ngame 140, 1, 4, 0, 1, -5, 1, 1\nwait 20\ngame 140, 0, 0, 0, 0, 0, 0, 0\nret\n"));
    seed("instructions", "message",
         assemble("game 64, 0, 6, 0, 400\ngame 75, \"Aki\"\n.byte 63\n.slot \"Hello@Ct2 there@L next@I@P\"\n"
                  "game 103, 5, 42\ngame 173, 0, 100\nwait 5\nret\n"));

    for (const char* t : {"Hello@Ct2 world@L second line@I more@P", "@Vs0 and @Vi3 @Vc1@K tail@N@S slow@T",
                          "@Rruby@R base@B1 anchor@M@- joined@Ek@F hold@W5@A1@s@t",
                          "\x82\xa0\x82\xa2@L\x83\x41\x83\x43@I@P", "@@ escaped @\\ and @"})
        seed("message", "text" + std::to_string(g_written), message_seed(t));
    seed("message_font", "text", message_seed("Good morning.@I@P Text can change its colour,@Ct2@L here.@P"));

    for (int pf = 0; pf <= 6; ++pf) seed("bmp", "format" + std::to_string(pf), picture(IMG_FORMAT_BMP, pf, 5, 3));
    // A 6-byte header, one 16-byte directory entry, a 40-byte bitmap header, 4 x 4 pixels of four
    // bytes and four mask rows of four bytes: 142 in all. The entry gives the image size as 142 -
    // 22 = 120 and its offset as 22.
    std::string ico(6 + 16 + 40 + 4 * 4 * 4 + 4 * 4, '\0');
    ico[2] = 1, ico[4] = 1, ico[6] = 4, ico[7] = 4, ico[14] = char(ico.size() - 22), ico[18] = 22, ico[22] = 40;
    ico[26] = 8, ico[30] = 1, ico[32] = 32;
    seed("bmp", "icon", ico);
    std::string cur = ico;
    // Only the type word tells a cursor from an icon here; all other bytes stay the same.
    cur[2] = 2;
    seed("bmp", "cursor", cur);

    seed("image", "bmp24", picture(IMG_FORMAT_BMP, 5, 6, 4));
    seed("image", "jpeg", picture(IMG_FORMAT_JPEG, 1, 9, 7));
    seed("image", "jpeg_grey", picture(IMG_FORMAT_JPEG, 0, 8, 8));
    seed("image", "jab", picture(IMG_FORMAT_JAB, 0, 6, 5));

    seed("exif", "little", exif_jpeg(false));
    seed("exif", "big", exif_jpeg(true));

    // Pixel levels run from 0 to 64, and the last function yields 6, 5 or 4 depending on the
    // glyph.
    const std::vector<uint8_t> font = testsupport::stored_bitmap_font(
        6, 8, 1, 96, [](int g, int x, int y) { return uint8_t((x * 37 + y * 11 + g) % 65); },
        [](int g) { return 6 - g % 3; });
    seed("font", "ascii", std::string(font.begin(), font.end()));

    const std::string ogg = ogg_with_marks();
    seed("sound", "wave8", wave(1, 8, 300));
    seed("sound", "wave16", wave(2, 16, 200));
    // Without the encoder there is no ogg seed, but the archive below still has three entries, the
    // middle one empty. Its last entry is a RIFF tag with nothing behind it.
    if (!ogg.empty()) seed("sound", "ogg", ogg);
    seed("archive_sound", "sounds", fuzz::raw_archive({wave(1, 16, 100), ogg, "RIFF"}));

    seed("table", "loops", "// loop points\r\n0x100\t0x2000\r\n\r\n  44100\t88200  \r\nend\r\n");
    seed("table", "update", "Update\r\nGame\tGame Folder\tGAMEKEY\t1.1\r\nUpdate now?\r\n10\r\n1\tOldSaves\r\n"
                            "Copying\r\n1\r\n2\r\ndata\r\ndata\\a.dat\r\ngame\r\n");

    // The single zero byte is built by length, since the literal "\0" would convert to an empty
    // string.
    seed("config", "unchanged", std::string(1, '\0'));
    seed("config", "sizes", std::string(1, '\0') + edit(0, 32 + 1904, 1, 29) + edit(0, 32 + 1896, 7, 3) +
                                edit(2, 32, 1, 24) + edit(3, 32, 5, 3));
    seed("config", "short_table", std::string(1, '\x3F'));

    seed("save", "unchanged", std::string(1, '\0'));
    // The first byte is the shape save_fuzz.cpp reads: 0 edits a game save and recomputes its
    // checksum, 7 leaves the checksum stale (7 % 8 is 7), and 0x0F selects the system save (15 %
    // 16 is 15). Edits name regions by position; in kGameFields, 9, 12, 20 and 31 are
    // script_state, message_window, particle_states and message_log, so inserting a field there
    // shifts what these seeds touch.
    seed("save", "fields", std::string(1, '\0') + edit(9, 0, 1, 33) + edit(12, 40000, 0, 7) + edit(20, 100, 4, 13) +
                               edit(31, 0, 1, 29));
    seed("save", "stale_checksum", std::string(1, '\x07') + edit(3, 4, 2, 1));
    seed("save", "system", std::string(1, '\x0F') + edit(2, 0, 2, 3) + edit(6, 0, 1, 29));

    const int32_t preset[PARTICLE_PARAMS] = {4, 4, 1, 2, 3, 0, 0, 0, 160, 1, 0, 80, 160, 10, 1};
    const int32_t ends[PARTICLE_TWEENS] = {64, 3, 60, 64, 16};
    seed("sprite_particle", "preset", particle_prefix(preset, ends, 20) + char(3) + sprite_set());
}

// Each archive becomes a seed whole, then the first 64 entries are cut out for the targets that
// read them; entries of config.dat and sound.dat are not. A missing archive ends the program with
// status 1, keeping what was written before it.
void from_demo()
{
    for (const char* name : {"config.dat", "script.dat", "font.dat", "graphic.dat", "ui.dat", "sound.dat"}) {
        const std::string arc = fuzz::read_demo(name);
        if (arc.empty()) {
            std::fprintf(stderr, "fuzz_seeds: no %s in %s\n", name, fuzz::demo_base().c_str());
            std::exit(1);
        }
        seed("archive", std::string("demo_") + name, arc);
        for (int e = 0; e < 64; ++e) {
            const std::string entry = fuzz::archive_entry(arc, e);
            // Archives may have empty entries in the middle, so the loop goes on to the next index
            // instead of stopping.
            if (entry.empty()) continue;
            const std::string tag = std::string("demo_") + name + "_" + std::to_string(e);
            if (!std::strcmp(name, "script.dat")) {
                // Both targets take a bare script image, one running it with the core instructions
                // and the other inside the small game.
                seed("script", tag, entry);
                seed("instructions", tag, entry);
            } else if (!std::strcmp(name, "font.dat")) {
                seed("font", tag, entry);
            } else if (!std::strcmp(name, "graphic.dat") || !std::strcmp(name, "ui.dat")) {
                seed("image", tag, entry);
                seed("bmp", tag, entry);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A third argument other than --demo is refused here, so argc == 3 below is enough to tell
    // that the demo data is wanted.
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--demo") != 0)) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT [--demo]\n");
        return 2;
    }
    g_out = argv[1];
    generated();
    if (argc == 3) from_demo();
    std::printf("%d seeds in %s\n", g_written, g_out.c_str());
    return 0;
}

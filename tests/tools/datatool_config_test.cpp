// datatool config: several sources (a folder's *.cfg in name order) make one archive; field paths and byte
// offsets, names given by "let", sums and products, and item lines; a fault names the source file and its
// line; "config dump" prints an archive back as a source that builds it again.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/component/config.h"
#include "Classes/component/config_tables.h"
#include "engine/base/hit_area.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

struct ToolRun {
    int code;
    std::string err;
};

std::string quote(const std::string& s) { return "'" + s + "'"; }

ToolRun datatool(const TempDir& dir, const std::string& args)
{
    const std::string err = dir.file("stderr.txt");
    const std::string cmd = quote(testsupport::binary_dir() + "/tools/datatool") + " " + args + " >/dev/null 2>" + quote(err);
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(err)};
}

// The record of one table of a built configuration archive (its entry without the 32-byte prefix).
std::string table(const TempDir& dir, const std::string& arc, int t)
{
    const std::string out = dir.file("table.bin");
    if (datatool(dir, "arc extract " + quote(arc) + " " + std::to_string(t) + " " + quote(out)).code) return "";
    const std::string entry = read_file(out);
    return entry.size() > CFG_ENTRY_PREFIX ? entry.substr(CFG_ENTRY_PREFIX) : "";
}

int32_t i32(const std::string& rec, size_t at)
{
    int32_t v = 0;
    if (at + 4 <= rec.size()) std::memcpy(&v, rec.data() + at, 4);
    return v;
}

TEST(DatatoolConfig, SourcesOfAFolderAreReadInNameOrderAsOneFile)
{
    TempDir dir;
    const std::string src = dir.file("cfg");
    ASSERT_EQ(std::system(("mkdir -p " + quote(src)).c_str()), 0);
    // 10-title.cfg uses the names that 00-names.cfg gives; 20-late.cfg writes over one of its values.
    write_file(src + "/00-names.cfg", "let items = 984\nlet item = 156\n");
    write_file(src + "/10-title.cfg",
               "set title 4 i32 = 1\n"
               "set 5 items+item*8-984 i32 = 7 -1 0x10\n"
               "item title items+item*9 = 360 300 240 48 looks 0 48 240 48 nav 8 10 -1 -1\n"
               "text 135 0 = Empty slot\n"
               "system.design_w = 960\n"
               "set title 9000 i32 = 5 -1 repeat 3 every 12\n"
               "set nameentry 19080 cells 3 = Aあz\n");
    write_file(src + "/20-late.cfg", "set title 4 i32 = 2\n");
    write_file(src + "/notes.txt", "this is not read\n");
    const std::string arc = dir.file("config.dat");
    ToolRun r = datatool(dir, "config " + quote(arc) + " " + quote(src));
    ASSERT_EQ(r.code, 0) << r.err;

    const std::string title = table(dir, arc, 5);
    ASSERT_EQ(title.size(), sizeof(TITLE_CONFIG));
    EXPECT_EQ(i32(title, 4), 2);
    EXPECT_EQ(i32(title, 156 * 8), 7);
    EXPECT_EQ(i32(title, 156 * 8 + 4), -1);
    EXPECT_EQ(i32(title, 156 * 8 + 8), 16);
    HIT_AREA item;
    std::memcpy(&item, title.data() + 984 + 156 * 9, sizeof item);
    EXPECT_EQ(item.x, 360);
    EXPECT_EQ(item.h, 48);
    EXPECT_EQ(item.rect_a.x, 360);
    EXPECT_EQ(item.rect_a.w, 240);
    EXPECT_EQ(item.looks[0].y, 48);
    EXPECT_EQ(item.looks[1].x, 240);
    EXPECT_EQ(item.looks[1].w, 240);
    EXPECT_EQ(item.looks[1].h, 48);
    EXPECT_EQ(item.looks[2].w, 0);
    EXPECT_EQ(item.neighbour[0], 8);
    EXPECT_EQ(item.neighbour[3], -1);
    const std::string text = table(dir, arc, 1);
    EXPECT_EQ(text.substr((135 * CFG_TEXT_COLUMNS) * CFG_TEXT_BYTES, 11), std::string("Empty slot\0", 11));
    EXPECT_EQ(i32(table(dir, arc, 0), offsetof(SYSTEM_CONFIG, design_w)), 960);
    // A repeated pair lands in every record of the stride, and nothing after the last one.
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(i32(title, 9000 + 12 * n), 5);
        EXPECT_EQ(i32(title, 9004 + 12 * n), -1);
        EXPECT_EQ(i32(title, 9008 + 12 * n), 0);
    }
    EXPECT_EQ(i32(title, 9036), 0);
    // One character a cell: a single byte and a two-byte Shift-JIS character, the rest zero.
    const std::string grid = table(dir, arc, 15).substr(19080, 12);
    EXPECT_EQ(grid, std::string("A\0\0\x82\xA0\0z\0\0\0\0\0", 12));
}

TEST(DatatoolConfig, AFaultNamesTheSourceAndLineAndWritesNothing)
{
    TempDir dir;
    write_file(dir.file("good.cfg"), "let a = 4\nset title a i32 = 1\n");
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"set title 4 i32 = 1 x", "bad.cfg:2: not a number or a known name: 'x'"},
        {"set nowhere 4 i32 = 1", "bad.cfg:2: unknown table 'nowhere'"},
        {"set title 99999 i32 = 1", "bad.cfg:2: table or offset outside the tables"},
        {"set title a+b i32 = 1", "bad.cfg:2: not a number or a known name: 'b'"},
        {"item title 0 = 1 2 3", "bad.cfg:2: an item needs X Y W H"},
        {"item title 0 = 1 2 3 4 nav 1 2", "bad.cfg:2: nav takes UP DOWN LEFT RIGHT"},
        {"item title 11380 = 1 2 3 4", "bad.cfg:2: item runs past the table"},
        {"system.nothing = 1", "bad.cfg:2: 'system' has no field 'nothing'"},
        {"set nowhere.x = 1", "bad.cfg:2: unknown table 'nowhere'"},
        {"set title.nothing = 1", "bad.cfg:2: 'title' has no field 'nothing'"},
        {"set title.button_kind[16] = 1", "bad.cfg:2: index 16 of 'title.button_kind' is outside 0-15"},
        {"set title.hover_sound[0] = 1", "bad.cfg:2: 'title.hover_sound' is not an array"},
        {"set title.items[0].x = 1", "bad.cfg:2: 'title.items[0]' has no fields (an index first?)"},
        {"set title.button_kind[14] = 1 2 3", "bad.cfg:2: 3 values for the 2 of 'title.button_kind[14]'"},
        {"set cg.fill_rgb = 1 300", "bad.cfg:2: 300 does not fit cg.fill_rgb[1] (uint8)"},
        {"set cg.pictures[0] = 40000", "bad.cfg:2: 40000 does not fit cg.pictures[0][0] (int16)"},
        {"set title.hover_sound = 0x80000000", "bad.cfg:2: 2147483648 does not fit title.hover_sound (int32)"},
        {"set title.notice_lines = 1", "bad.cfg:2: 'title.notice_lines' holds texts"},
        {"set title.notice_version = 1 2", "bad.cfg:2: 2 values for the 1 of 'title.notice_version'"},
        {"set title.button_kind[3..1] = 1", "bad.cfg:2: the range of 'title.button_kind[3..1]' runs backwards"},
        {"item title.motion[0] = 1 2 3 4", "bad.cfg:2: 'title.motion[0]' is not a screen item"},
        {"cells title.hover_sound = A", "bad.cfg:2: 'title.hover_sound' is not an array of texts"},
        {"set title.hover_sound x = 1", "bad.cfg:2: 'x' after a field path"},
        {"frob", "bad.cfg:2: missing '='"},
        {"set title 4 i32 = 1 repeat 0 every 4", "bad.cfg:2: repeat takes a count, 'every' and a stride"},
        {"set title 4 i32 = 1 repeat 2 every 4 5", "bad.cfg:2: nothing may follow the repeat"},
        {"set title 11376 i32 = 1 repeat 3 every 4", "bad.cfg:2: values run past the field or table"},
        {"set nameentry 20052 cells 3 = ABC", "bad.cfg:2: cells run past the table"},
        {"set nameentry 19080 cells 1 = A", "bad.cfg:2: cells need a width of at least 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        write_file(dir.file("bad.cfg"), std::string("# the fault is on line 2\n") + c.line + "\n");
        const std::string arc = dir.file("out.dat");
        ToolRun r = datatool(dir, "config " + quote(arc) + " " + quote(dir.file("good.cfg")) + " " + quote(dir.file("bad.cfg")));
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(arc).good());
    }
}

// A source written by byte offsets and its twin written by field paths build the same archive.
TEST(DatatoolConfig, FieldPathsBuildWhatByteOffsetsBuild)
{
    TempDir dir;
    write_file(dir.file("offsets.cfg"),
               "let items = 984\n"
               "set title 4 i32 = 1\n"
               "set title 24+40*8 i32 = 3 1 40 20 0  3 1 40 15 0\n"
               "set title 9956 i32 = 2 3 -1\n"
               "set title 9956+4*6 i32 = 103\n"
               "item title items+156*9 = 360 300 240 48 looks 0 48 240 48 nav 8 10 -1 -1\n"
               "set title 9096 i32 = -1 -1 -1 repeat 8 every 12\n"
               "set title 10956 str = Notice\n"
               "set game 27700 i16 = 1 2\n"
               "set game 28348+164 u8 = 255 255 255\n"
               "set saveload 13200 u8 = 1 2 3\n"
               "set nameentry 19080+270 cells 3 = A\xE3\x81\x82z\n"
               "set status 15540+16*4 u8 = 255 repeat 3 every 16\n"
               "set 0 2276+728 i32 = -100 30\n"
               "set 0 1632+64 str = Face\n"
               "set options 360+302 i16 = 880 250\n"
               "set map 3856+396*2+12+24 i16 = 1 150 230\n");
    write_file(dir.file("names.cfg"),
               "set title.shares_background = 1\n"
               "set title.motion[8].fade_in = 3 1 40 20 0\n"
               "set title.motion[8].fade_out = 3 1 40 15 0\n"
               "set title.button_kind = 2 3 -1\n"
               "set title.button_kind[6] = 103\n"
               "item title.items[0][9] = 360 300 240 48 looks 0 48 240 48 nav 8 10 -1 -1\n"
               "set title.background_variants = -1 -1 -1 repeat 8\n"
               "set title.notice_lines[0] = Notice\n"
               "set game.banner_music = 1 2\n"
               "set game.log.text_rgb = 255 255 255\n"
               "set saveload.line_rgb[0][0] = 1 2 3\n"
               "cells nameentry.grid[1] = A\xE3\x81\x82z\n"
               "set status.texts[4..6].disabled = 255\n"
               "set system.message_dialog.button_x = -100 30\n"
               "system.font_face[1] = Face\n"
               "set options.default_user.handle_x = 880\n"
               "set options.default_user.handle_y = 250\n"
               "set map.maps[2].destinations[1] = 1 150 230\n");
    ToolRun r = datatool(dir, "config " + quote(dir.file("a.dat")) + " " + quote(dir.file("offsets.cfg")));
    ASSERT_EQ(r.code, 0) << r.err;
    r = datatool(dir, "config " + quote(dir.file("b.dat")) + " " + quote(dir.file("names.cfg")));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("a.dat")), read_file(dir.file("b.dat")));
}

// The dump of the demo's configuration names its fields, gives the bytes that no name covers by offset, and
// builds the same archive again.
TEST(DatatoolConfig, DumpBuildsTheSameArchiveAgain)
{
    TempDir dir;
    const std::string demo = dir.file("demo.dat"), again = dir.file("again.dat"), dump = dir.file("dump.cfg");
    ToolRun r = datatool(dir, "config " + quote(demo) + " " + quote(testsupport::source_dir() + "/demo/config") + " --let LANGUAGE=0");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string cmd =
        quote(testsupport::binary_dir() + "/tools/datatool") + " config dump " + quote(demo) + " >" + quote(dump);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = read_file(dump);
    for (const char* line : {"\nset title.button_kind[0] = 2 3 -1 4 9 30 103\n", "\nset system.design_w = 960\n",
                             "\nset options.preview_texts[0] = Text appears at the speed you choose.@P\n",
                             "\nset title.items[0][8].rect_a = 360 300 240 48\n",
                             "\nset options 1344 u8 = 255 255 255 255\n", "\ntext 5 0 = "})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("reserved"), std::string::npos);
    r = datatool(dir, "config " + quote(again) + " " + quote(dump));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(again), read_file(demo));

    // An archive that is not a configuration, or no archive at all, is refused with the reason.
    write_file(dir.file("one.bin"), "x");
    const std::string small = quote(dir.file("small.dat"));
    ASSERT_EQ(datatool(dir, "arc create " + small + " --method raw " + quote(dir.file("one.bin"))).code, 0);
    r = datatool(dir, "config dump " + small);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("small.dat: it holds fewer than 22 entries"), std::string::npos) << r.err;
    r = datatool(dir, "config dump " + quote(dir.file("missing.dat")));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

// Texts are stored in the code page the build asks for: Shift-JIS unless it says 1252 (Western); a text with
// a character that the code page cannot hold fails its line.
TEST(DatatoolConfig, TextsAreStoredInTheCodePageAskedFor)
{
    TempDir dir;
    write_file(dir.file("ja.cfg"), "text 51 0 = \xE8\xA8\x80\xE8\xAA\x9E\n");
    write_file(dir.file("es.cfg"), "text 53 0 = \xC2\xBFQu\xC3\xA9?\n");
    const std::string arc = dir.file("config.dat");
    ToolRun r = datatool(dir, "config " + quote(arc) + " " + quote(dir.file("ja.cfg")));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(table(dir, arc, 1).substr(51 * CFG_TEXT_COLUMNS * CFG_TEXT_BYTES, 5), std::string("\x8C\xBE\x8C\xEA\0", 5));
    r = datatool(dir, "config --codepage 1252 " + quote(arc) + " " + quote(dir.file("es.cfg")));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(table(dir, arc, 1).substr(53 * CFG_TEXT_COLUMNS * CFG_TEXT_BYTES, 6), std::string("\xBFQu\xE9?\0", 6));

    for (const auto& [source, options] : {std::pair{"es.cfg", ""}, std::pair{"ja.cfg", "--codepage 1252 "}}) {
        r = datatool(dir, std::string("config ") + options + quote(dir.file("bad.dat")) + " " + quote(dir.file(source)));
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(std::string(source) + ":1: text has a character that code page"), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(dir.file("bad.dat")).good());
    }

    // With a translation table (in a folder of its own) the message texts are the language's; a text that the
    // table does not give stays as written.
    write_file(dir.file("en.cfg"), "text 5 0 = Quit \"now\"?\ntext 6 0 = 12:00\nsystem.caption = Demo\ntext 7 0 = Later\n");
    std::filesystem::create_directories(dir.file("ja"));
    write_file(dir.file("ja/ja.txt"), "\"Quit \\\"now\\\"?\" \"\xE8\xA8\x80\xE8\xAA\x9E\"\n");
    r = datatool(dir, "config " + quote(arc) + " " + quote(dir.file("en.cfg")) + " --translate " + quote(dir.file("ja/ja.txt")));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = table(dir, arc, 1);
    EXPECT_EQ(text.substr(5 * CFG_TEXT_COLUMNS * CFG_TEXT_BYTES, 5), std::string("\x8C\xBE\x8C\xEA\0", 5));
    EXPECT_EQ(text.substr(6 * CFG_TEXT_COLUMNS * CFG_TEXT_BYTES, 6), std::string("12:00\0", 6));
    EXPECT_EQ(text.substr(7 * CFG_TEXT_COLUMNS * CFG_TEXT_BYTES, 6), std::string("Later\0", 6));
    EXPECT_EQ(table(dir, arc, 0).substr(offsetof(SYSTEM_CONFIG, caption), 5), std::string("Demo\0", 5));
}

// With --complete every text of the sources outside the table's folder must have its translation, a text
// field's as well as a message text's; the sources in the table's own folder are written in its language.
// "--let" names a number for every source, and a text between quotes keeps its spaces.
TEST(DatatoolConfig, CompleteTranslationAndNamedLanguage)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("es"));
    write_file(dir.file("base.cfg"), "text 139 0 = \"Play time \"\nsystem.caption = Demo\nset title.background = 752+LANGUAGE\n");
    write_file(dir.file("es/texts.txt"), "\"Play time \" \"Tiempo \"\n\"Demo\" same\n");
    write_file(dir.file("es/lang.cfg"), "text 140 0 = Fecha\n");  // the language's own: no entry needed
    const std::string arc = dir.file("config.dat"), texts = quote(dir.file("es/texts.txt"));
    ToolRun r = datatool(dir, "config " + quote(arc) + " " + quote(dir.file("base.cfg")) + " " + quote(dir.file("es")) +
                                  " --translate " + texts + " --complete --let LANGUAGE=2");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = table(dir, arc, 1);
    EXPECT_EQ(text.substr(139 * CFG_TEXT_COLUMNS * CFG_TEXT_BYTES, 8), std::string("Tiempo \0", 8));
    EXPECT_EQ(text.substr(140 * CFG_TEXT_COLUMNS * CFG_TEXT_BYTES, 6), std::string("Fecha\0", 6));
    const std::string title = table(dir, arc, 5);
    EXPECT_EQ(title.substr(offsetof(TITLE_CONFIG, background), 4), std::string("\xF2\x02\0\0", 4));  // 754

    // A text field or a message text that the table lacks stops the build, naming the table and the text.
    for (const char* line : {"system.game_folder = Saves\n", "text 5 0 = Quit?\n"}) {
        write_file(dir.file("more.cfg"), line);
        r = datatool(dir, "config " + quote(dir.file("bad.dat")) + " " + quote(dir.file("more.cfg")) + " --translate " +
                              texts + " --complete");
        EXPECT_EQ(r.code, 1) << line;
        EXPECT_NE(r.err.find("more.cfg:1: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("texts.txt has no translation of"), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(dir.file("bad.dat")).good());
    }
    // Without --complete it stays as written; without --let the name is unknown.
    r = datatool(dir, "config " + quote(arc) + " " + quote(dir.file("more.cfg")) + " --translate " + texts);
    EXPECT_EQ(r.code, 0) << r.err;
    r = datatool(dir, "config " + quote(dir.file("bad.dat")) + " " + quote(dir.file("base.cfg")));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("known name: 'LANGUAGE'"), std::string::npos) << r.err;
}


}  // namespace

// datatool config OUT.dat SOURCE...: builds a configuration archive of the 22 tables from text sources.
//
// The records are the engine's own structs (Classes/component/config.h), so the tool and the loader agree
// on every offset. The sources are read one after another as if they were one file; a folder stands for its
// "*.cfg" files in name order. Source lines (UTF-8; texts are stored in the code page of --codepage, 932
// unless it says 1252; a character that the code page cannot hold fails the line):
//   # comment
//   let NAME = N                        a named number for the lines below (and the later sources)
//   system.NAME = VALUE [VALUE ...]     a named field of table 0 (ints, or a text)
//   text ROW COLUMN = TEXT              a message text of table 1 (with --translate FILE, the text that the
//                                       translation table gives in its place, if it gives one;
//                                       tools/datatool/translation.h)
//   set TABLE OFFSET i32|i16|u8 = V...  values at a byte offset of any table, one after another
//   set TABLE OFFSET str = TEXT         a zero-terminated text at a byte offset
//   set TABLE OFFSET cells W = TEXT     each character of TEXT in a cell of W bytes, the cells one after
//                                       another, the rest of each cell zero (character grids)
//   ... = V... repeat N every STRIDE    the values of a set line written N times, STRIDE bytes apart
//                                       (one field of each record of an array)
//   item TABLE OFFSET = X Y W H [looks SX SY ...] [nav UP DOWN LEFT RIGHT]
//                                       a screen item (hit area): its rectangle, where it is drawn, the
//                                       source corners of its looks (each W x H) and its pad neighbours
// TABLE is a number 0-21 or a table's name (system, text, title, game, saveload, options, cg, music0,
// music1, scene0, scene1, extras, nameentry, chapter, map, manual, mode16, backup, status). Numbers and
// offsets may be sums and products of numbers and names without spaces: "items+156*8+64".
// Every table starts zero-filled; each entry is written raw (32 zero bytes, then the record).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/component/config.h"
#include "engine/base/hit_area.h"
#include "platform/codepage.h"
#include "tools/datatool/datatool.h"
#include "tools/datatool/translation.h"

namespace {

enum FieldType { I32, TEXT };

struct Field {
    const char* name;
    size_t offset;
    FieldType type;
    size_t size;  // bytes
};

#define F_INT(n) {#n, offsetof(SYSTEM_CONFIG, n), I32, sizeof(SYSTEM_CONFIG::n)}
#define F_TEXT(n) {#n, offsetof(SYSTEM_CONFIG, n), TEXT, sizeof(SYSTEM_CONFIG::n)}
const Field k_fields[] = {
    F_INT(flags),          F_INT(region),         F_TEXT(caption),        F_TEXT(game_folder),
    F_INT(icon_switch),    F_TEXT(icon_file),     F_TEXT(dx_installer),   F_INT(frame_wait_ms),
    F_INT(workbuf_a_mb),   F_INT(unattended_run), F_INT(title_idle_seconds), F_INT(auto_save),
    F_INT(scene_unlock_form), F_INT(ask_language), F_INT(font_entry),     F_INT(font_points),
    F_INT(font_id),        F_TEXT(gdi_face),      F_INT(gdi_weight),      F_INT(renderer_kind),
    F_INT(min_texture_size), F_INT(shader_requirement), F_INT(design_w),  F_INT(design_h),
    F_INT(logical_w),      F_INT(logical_h),      F_INT(splash_entry),    F_INT(loader_thread),
    F_INT(image_cache),    F_INT(cache_budget),   F_INT(cache_max_image), F_INT(effect_layer),
    F_INT(variants),       F_INT(sound_mode),     F_INT(music_loop_entry), F_INT(sound_loop_entry),
    F_INT(system_sounds),  F_INT(async_sound),    F_INT(voice_loading),   F_INT(right_button_mode),
    F_INT(pad_switch),     F_INT(handle_thresholds), F_INT(game_input),   F_INT(wait_indicator),
    F_INT(boot_ui_entry),  F_TEXT(mail_address),  F_INT(idle_timer),      F_INT(idle_seconds),
};
#undef F_INT
#undef F_TEXT

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool parse_int(const std::string& s, int64_t* out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    *out = std::strtoll(s.c_str(), &end, 0);
    return end && *end == 0;
}

const char* const k_table_names[CFG_TABLE_COUNT] = {
    "system", "text",   "range_a", "range_b", "keyed",  "title",     "game",    "saveload", "options", "cg",
    "music0", "music1", "scene0",  "scene1",  "extras", "nameentry", "chapter", "map",      "manual",  "mode16",
    "backup", "status"};

struct Builder {
    std::unique_ptr<CONFIG_DATA> data{new CONFIG_DATA()};
    std::map<std::string, int64_t> names;
    const datatool::Translation* translation = nullptr;  // message texts in another language
    int line = 0;
    std::string source;

    bool fail(const std::string& why)
    {
        std::fprintf(stderr, "datatool config: %s:%d: %s\n", source.c_str(), line, why.c_str());
        return false;
    }

    // A number, a name given by "let", or a sum of products of them ("a+b*4-8"), written without spaces.
    bool eval(const std::string& text, int64_t* out)
    {
        int64_t sum = 0, product = 1;
        int sign = 1;
        size_t i = 0;
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
            sign = text[0] == '-' ? -1 : 1;
            i = 1;
        }
        for (;;) {
            const size_t j = text.find_first_of("+-*", i);
            const std::string word = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
            int64_t v = 0;
            auto named = names.find(word);
            if (named != names.end()) v = named->second;
            else if (!parse_int(word, &v)) return fail("not a number or a known name: '" + word + "'");
            product *= v;
            const char op = j == std::string::npos ? 0 : text[j];
            if (op != '*') {
                sum += sign * product;
                product = 1;
                sign = op == '-' ? -1 : 1;
            }
            if (!op) break;
            i = j + 1;
        }
        *out = sum;
        return true;
    }

    bool put_text(uint8_t* at, size_t room, const std::string& utf8)
    {
        std::string ansi;
        if (!datatool::encode_text(utf8, ansi))
            return fail("text has a character that code page " + std::to_string(platform::acp_get()) + " cannot hold");
        if (ansi.size() + 1 > room) return fail("text too long for its field");
        std::memcpy(at, ansi.data(), ansi.size());
        at[ansi.size()] = 0;
        return true;
    }

    bool put_values(uint8_t* at, size_t room, const std::string& type, const std::string& values)
    {
        size_t width = type == "i32" ? 4 : type == "i16" ? 2 : type == "u8" ? 1 : 0;
        if (!width) return fail("unknown type '" + type + "'");
        std::istringstream in(values);
        std::string word;
        std::vector<int64_t> list;
        int64_t times = 1, stride = 0;
        while (in >> word) {
            if (word == "repeat") {
                std::string count, every, step;
                in >> count >> every >> step;
                if (every != "every" || !eval(count, &times) || !eval(step, &stride) || times < 1 || stride < 1)
                    return fail("repeat takes a count, 'every' and a stride");
                if (in >> word) return fail("nothing may follow the repeat");
                break;
            }
            int64_t v;
            if (!eval(word, &v)) return false;
            list.push_back(v);
        }
        if (list.empty()) return fail("no value");
        for (int64_t n = 0; n < times; ++n) {
            size_t pos = size_t(n * stride);
            for (int64_t v : list) {
                if (pos + width > room) return fail("values run past the field or table");
                std::memcpy(at + pos, &v, width);  // little-endian host
                pos += width;
            }
        }
        return true;
    }

    // One character of the text per cell of `width` bytes (a two-byte character fills two of them).
    bool put_cells(uint8_t* at, size_t room, const std::string& width_word, const std::string& utf8)
    {
        int64_t width = 0;
        if (!eval(width_word, &width) || width < 2) return fail("cells need a width of at least 2");
        const std::string ansi = platform::utf8_to_acp(utf8.c_str());
        size_t pos = 0;
        for (size_t i = 0; i < ansi.size();) {
            const size_t n = platform::acp_is_lead_byte(uint8_t(ansi[i])) && i + 1 < ansi.size() ? 2 : 1;
            if (pos + size_t(width) > room) return fail("cells run past the table");
            std::memset(at + pos, 0, size_t(width));
            std::memcpy(at + pos, ansi.data() + i, n);
            pos += size_t(width);
            i += n;
        }
        if (pos == 0) return fail("no characters");
        return true;
    }

    // "TABLE OFFSET" of a set or item line: the record of the table and the place inside it.
    bool place(std::istringstream& words, uint8_t** at, uint32_t* room)
    {
        std::string table_word, offset_word;
        words >> table_word >> offset_word;
        int64_t table = -1, offset = -1;
        for (int t = 0; t < CFG_TABLE_COUNT; ++t)
            if (table_word == k_table_names[t]) table = t;
        if (table < 0 && !parse_int(table_word, &table)) return fail("unknown table '" + table_word + "'");
        if (!eval(offset_word, &offset)) return false;
        const uint32_t size = cfg_table_size(int(table));
        if (!size || offset < 0 || offset >= int64_t(size)) return fail("table or offset outside the tables");
        *at = static_cast<uint8_t*>(cfg_table_ptr(data.get(), int(table))) + offset;
        *room = size - uint32_t(offset);
        return true;
    }

    bool put_item(uint8_t* at, uint32_t room, const std::string& value)
    {
        if (room < sizeof(HIT_AREA)) return fail("item runs past the table");
        HIT_AREA item;
        std::memcpy(&item, at, sizeof item);
        std::istringstream in(value);
        std::string word, part = "rect";
        std::vector<int64_t> rect, looks, nav;
        while (in >> word) {
            if (word == "looks" || word == "nav") {
                part = word;
                continue;
            }
            int64_t v;
            if (!eval(word, &v)) return false;
            (part == "rect" ? rect : part == "looks" ? looks : nav).push_back(v);
        }
        if (rect.size() != 4) return fail("an item needs X Y W H");
        if (looks.size() % 2 || looks.size() > 8) return fail("looks take up to four SX SY pairs");
        if (!nav.empty() && nav.size() != 4) return fail("nav takes UP DOWN LEFT RIGHT");
        item.x = item.rect_a.x = int32_t(rect[0]);
        item.y = item.rect_a.y = int32_t(rect[1]);
        item.w = item.rect_a.w = int32_t(rect[2]);
        item.h = item.rect_a.h = int32_t(rect[3]);
        for (size_t k = 0; k < looks.size() / 2; ++k)
            item.looks[k] = {int16_t(looks[2 * k]), int16_t(looks[2 * k + 1]), int16_t(rect[2]), int16_t(rect[3])};
        for (size_t k = 0; k < nav.size(); ++k) item.neighbour[k] = int32_t(nav[k]);
        std::memcpy(at, &item, sizeof item);
        return true;
    }

    bool line_in(const std::string& raw)
    {
        std::string s = trim(raw);
        if (s.empty() || s[0] == '#') return true;
        size_t eq = s.find('=');
        if (eq == std::string::npos) return fail("missing '='");
        std::string left = trim(s.substr(0, eq)), value = trim(s.substr(eq + 1));
        std::istringstream words(left);
        std::string head;
        words >> head;
        if (head == "let") {
            std::string name;
            words >> name;
            int64_t v;
            if (name.empty() || !(std::isalpha((unsigned char)name[0]) || name[0] == '_'))
                return fail("let needs a name");
            if (!eval(value, &v)) return false;
            names[name] = v;
            return true;
        }
        if (head.rfind("system.", 0) == 0) {
            std::string name = head.substr(7);
            for (const Field& f : k_fields) {
                if (name != f.name) continue;
                uint8_t* at = reinterpret_cast<uint8_t*>(&data->system) + f.offset;
                return f.type == TEXT ? put_text(at, f.size, value) : put_values(at, f.size, "i32", value);
            }
            return fail("unknown field '" + name + "'");
        }
        if (head == "text") {
            std::string row_word, col_word;
            words >> row_word >> col_word;
            int64_t row = -1, col = -1;
            if (!eval(row_word, &row) || !eval(col_word, &col)) return false;
            if (row < 0 || row >= CFG_TEXT_ROWS || col < 0 || col >= CFG_TEXT_COLUMNS)
                return fail("text row or column outside the table");
            std::string text = value;
            if (translation) datatool::translation_apply(*translation, true, text);
            return put_text(reinterpret_cast<uint8_t*>(data->text.text[row][col]), CFG_TEXT_BYTES, text);
        }
        if (head == "set" || head == "item") {
            uint8_t* at = nullptr;
            uint32_t room = 0;
            if (!place(words, &at, &room)) return false;
            if (head == "item") return put_item(at, room, value);
            std::string type;
            words >> type;
            if (type == "str") return put_text(at, room, value);
            if (type == "cells") {
                std::string width;
                words >> width;
                return put_cells(at, room, width, value);
            }
            return put_values(at, room, type, value);
        }
        return fail("unknown line '" + head + "'");
    }
};

// Archive: 32-byte header, the entries back to back, then the entry table.
bool write_archive(const char* path, CONFIG_DATA* data)
{
    std::vector<uint8_t> out(32, 0);
    std::vector<uint32_t> index;
    for (int t = 0; t < CFG_TABLE_COUNT; ++t) {
        uint32_t offset = (uint32_t)out.size(), size = cfg_table_size(t) + CFG_ENTRY_PREFIX;
        out.resize(out.size() + CFG_ENTRY_PREFIX, 0);
        const uint8_t* rec = static_cast<const uint8_t*>(cfg_table_ptr(data, t));
        out.insert(out.end(), rec, rec + cfg_table_size(t));
        index.insert(index.end(), {offset, size, 0xFFFFFFFFu /* raw */, 0});
    }
    uint32_t index_offset = (uint32_t)out.size();
    int32_t count = CFG_TABLE_COUNT;
    std::memcpy(out.data(), "ZEMARC\0\0", 8);
    std::memcpy(out.data() + 8, &index_offset, 4);
    std::memcpy(out.data() + 12, &count, 4);
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(index.data());
    out.insert(out.end(), ip, ip + index.size() * 4);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

int run(int argc, char** argv)
{
    if (!datatool::take_codepage_option(argc, argv)) return 1;
    std::vector<std::string> sources;
    datatool::Translation translation;
    const char* translation_file = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--translate") && i + 1 < argc) {
            translation_file = argv[++i];
            continue;
        }
        std::error_code ec;
        if (!std::filesystem::is_directory(argv[i], ec)) {
            sources.push_back(argv[i]);
            continue;
        }
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(argv[i], ec))
            if (e.path().extension() == ".cfg") files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        sources.insert(sources.end(), files.begin(), files.end());
    }
    if (argc < 3 || sources.empty()) {
        std::fprintf(stderr, "usage: datatool config OUT.dat SOURCE... [--codepage N] [--translate FILE]\n");
        return 1;
    }
    std::string error;
    if (translation_file && !datatool::translation_load(translation_file, translation, error)) {
        std::fprintf(stderr, "datatool config: %s\n", error.c_str());
        return 1;
    }
    Builder b;
    if (translation_file) b.translation = &translation;
    for (const std::string& path : sources) {
        std::ifstream in(path);
        if (!in) {
            std::fprintf(stderr, "datatool config: cannot read %s\n", path.c_str());
            return 1;
        }
        b.source = path;
        b.line = 0;
        std::string line;
        while (std::getline(in, line)) {
            ++b.line;
            if (!b.line_in(line)) return 1;
        }
    }
    if (!write_archive(argv[1], b.data.get())) {
        std::fprintf(stderr, "datatool config: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace

DATATOOL_COMMAND("config", "  config OUT.dat SOURCE... [--codepage N] [--translate FILE]\n"
                           "                               configuration archive of the 22 tables from text sources (a folder: its\n"
                           "                               *.cfg); texts stored in code page N (932 or 1252, default 932), message\n"
                           "                               texts put in another language by a translation table", run);

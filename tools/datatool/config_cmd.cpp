// datatool config OUT.dat SOURCE...: builds a configuration archive of the 22 tables from text sources.
// datatool config dump ARCHIVE: prints an archive back as such a source, its fields by name.
//
// The records are the engine's own structs (Classes/component/config.h), described by field name in
// config_layout.cpp, so the tool and the game agree on every offset. The sources are read one after another
// as if they were one file; a folder stands for its "*.cfg" files in name order. Source lines (UTF-8; texts
// are stored in the code page of --codepage, 932 unless it says 1252; a character that the code page cannot
// hold fails the line):
//   # comment
//   let NAME = N                        a named number for the lines below (and the later sources)
//   set PATH = V... [repeat N]          values into the named field PATH (below), in layout order; with
//                                       "repeat N" the values are written N times one after another
//   set PATH = TEXT                     a text into a text field
//   cells PATH = TEXT                   each character of TEXT into one text of the array PATH (grids)
//   item PATH = X Y W H [looks SX SY ...] [nav UP DOWN LEFT RIGHT]
//                                       the screen item (hit area) PATH: its rectangle, which is also where
//                                       it is drawn, the corners of its looks (each W x H) and its pad
//                                       neighbours
//   text ROW COLUMN = TEXT              a message text of table 1
// A text between double quotes is what stands between them, so that it can begin or end with a space.
//   system.NAME = V... or TEXT          the same as "set system.NAME = ..."
// With --translate FILE, each text of a "text" line or of a "set" line that fills a text field is replaced by
// what the translation table (tools/datatool/translation.h) gives in its place; a source in the table's own
// folder is written in that language already and is taken as it is. With --complete as well, a text that the
// table does not give stops the build. "--let NAME=N" names a number for every source, as a let line does (the
// demo's build names the language it builds so).
// A field path is a table's name, then field names and indexes: title.items[0][8].x, game.log.font,
// options.default_user.handle_x. A path that ends with an index names that element and the elements after
// it, so "set title.button_kind[6] = 103 4" fills buttons 6 and 7; any other path names its field whole
// (a record or an array: "set title.motion[8].fade_in = 3 1 40 20 0"). An index may be a range, [A..B]: the
// line is then written for each of those elements ("set status.texts[4..63].disabled = 255"). The values
// fill the named scalars in order; a path, an index, a value that does not fit its field, or more values
// than the place holds stops the build with the file and line. Tables: system, range_a, range_b, keyed,
// title, game, saveload, options, cg, music0, music1, scene0, scene1, extras, nameentry, chapter, map,
// manual, mode16, backup, status.
//
// The byte-offset forms write at a byte offset of a table by number or name (0-21 or the names above with
// "text"), unchecked against the fields:
//   set TABLE OFFSET i32|i16|u8 = V...  values one after another
//   set TABLE OFFSET str = TEXT         a zero-terminated text
//   set TABLE OFFSET cells W = TEXT     each character of TEXT in a cell of W bytes, the rest of each cell zero
//   ... = V... repeat N every STRIDE    the values written N times, STRIDE bytes apart
//   item TABLE OFFSET = X Y W H ...     a screen item at a byte offset
// Numbers, indexes and offsets may be sums and products of numbers and names without spaces: "8+2*3".
// Every table starts zero-filled; each entry is written raw (32 zero bytes, then the record).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/component/config.h"
#include "engine/base/hit_area.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "engine/base/archive.h"
#include "tools/datatool/config_layout.h"
#include "tools/datatool/datatool.h"
#include "tools/datatool/translation.h"

namespace {

using datatool::CfgKind;
using datatool::CfgLeaf;
using datatool::CfgPlace;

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
    const datatool::Translation* translation = nullptr;  // texts in another language
    bool translating = false;                            // the current source's texts go through it
    bool complete = false;                               // a text the table lacks stops the build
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

    // The text of a value: as written, or, written between double quotes, what stands between them (so that a
    // text can begin or end with spaces: "Play time ").
    static std::string text_of(const std::string& value)
    {
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
        return value;
    }

    // The language's text in place of a source text.
    bool translate(std::string& text)
    {
        if (!translating || datatool::translation_apply(*translation, true, text) || !complete) return true;
        return fail(datatool::translation_missing(*translation, text));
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

    // ---- the named forms ----

    static bool is_path(const std::string& word) { return word.find_first_of(".[") != std::string::npos; }

    bool only_path(std::istringstream& words)
    {
        std::string extra;
        if (words >> extra) return fail("'" + extra + "' after a field path (set PATH = VALUES)");
        return true;
    }

    bool resolve(const std::string& path, CfgPlace* place)
    {
        std::string why;
        if (datatool::cfg_resolve(path, [this](const std::string& e, int64_t* v) { return eval(e, v); }, place, &why))
            return true;
        return why.empty() ? false : fail(why);
    }

    uint8_t* table_base(const CfgPlace& p) { return static_cast<uint8_t*>(cfg_table_ptr(data.get(), p.table->index)); }

    // The path of the field at a byte offset of a table, for messages.
    static std::string field_at(const datatool::CfgTable& table, size_t offset)
    {
        std::string name;
        datatool::cfg_walk(table, [&](const datatool::CfgRun& r) {
            if (!name.empty() || offset < r.offset || offset >= r.offset + r.size * r.count) return;
            name = r.path;
            if (r.count > 1) {
                name.resize(name.rfind('['));
                name += "[" + std::to_string((offset - r.offset) / r.size) + "]";
            }
        });
        return name;
    }

    // Runs a line once per index of the path's first range "[A..B]" (and so on for further ranges).
    bool each_path(const std::string& path, const std::function<bool(const std::string&)>& line)
    {
        const size_t dots = path.find("..");
        if (dots == std::string::npos) return line(path);
        const size_t open = path.rfind('[', dots), close = path.find(']', dots);
        if (open == std::string::npos || close == std::string::npos)
            return fail("'..' outside an index in '" + path + "'");
        int64_t first = 0, last = 0;
        if (!eval(path.substr(open + 1, dots - open - 1), &first) ||
            !eval(path.substr(dots + 2, close - dots - 2), &last))
            return false;
        if (last < first) return fail("the range of '" + path + "' runs backwards");
        for (int64_t i = first; i <= last; ++i)
            if (!each_path(path.substr(0, open + 1) + std::to_string(i) + path.substr(close), line)) return false;
        return true;
    }

    bool set_named(const std::string& path, const std::string& value)
    {
        CfgPlace p;
        if (!resolve(path, &p)) return false;
        uint8_t* base = table_base(p);
        if (p.single_text()) {
            std::string text = text_of(value);
            return translate(text) && put_text(base + p.offset, p.element, text);
        }
        if (p.kind == CfgKind::TEXT)
            return fail("'" + path + "' holds texts: name one with an index, or give its characters on a cells line");
        std::istringstream in(value);
        std::string word;
        std::vector<int64_t> list;
        int64_t times = 1;
        while (in >> word) {
            if (word == "repeat") {
                std::string count;
                if (!(in >> count) || !eval(count, &times) || times < 1) return fail("repeat takes a count");
                if (in >> word) return fail("nothing may follow the repeat");
                break;
            }
            int64_t v;
            if (!eval(word, &v)) return false;
            list.push_back(v);
        }
        if (list.empty()) return fail("no value for '" + path + "'");
        const std::vector<CfgLeaf> leaves = datatool::cfg_leaves(p);
        const size_t n = list.size() * size_t(times);
        if (n > leaves.size())
            return fail(std::to_string(n) + " values for the " + std::to_string(leaves.size()) + " of '" + path + "'");
        for (size_t k = 0; k < n; ++k) {
            const CfgLeaf& leaf = leaves[k];
            const int64_t v = list[k % list.size()];
            if (leaf.kind == CfgKind::TEXT)
                return fail("the values of '" + path + "' reach the text " + field_at(*p.table, leaf.offset));
            if (!datatool::cfg_value_fits(leaf.kind, v))
                return fail(std::to_string(v) + " does not fit " + field_at(*p.table, leaf.offset) + " (" +
                            datatool::cfg_kind_name(leaf.kind) + ")");
            uint8_t* at = base + leaf.offset;
            if (leaf.kind == CfgKind::F32) {
                const float f = float(v);
                std::memcpy(at, &f, sizeof f);
            } else {
                std::memcpy(at, &v, leaf.size);  // little-endian host
            }
        }
        return true;
    }

    bool put_cells_named(const std::string& path, const std::string& value)
    {
        CfgPlace p;
        if (!resolve(path, &p)) return false;
        if (p.kind != CfgKind::TEXT || p.single_text()) return fail("'" + path + "' is not an array of texts");
        const uint8_t* end = table_base(p) + p.offset + p.size;
        const std::string width = std::to_string(p.element);
        return put_cells(table_base(p) + p.offset, uint32_t(end - (table_base(p) + p.offset)), width, value);
    }

    bool put_item_named(const std::string& path, const std::string& value)
    {
        CfgPlace p;
        if (!resolve(path, &p)) return false;
        if (!p.single_record(datatool::cfg_hit_area_record())) return fail("'" + path + "' is not a screen item");
        return put_item(table_base(p) + p.offset, uint32_t(sizeof(HIT_AREA)), value);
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
        if (head.rfind("system.", 0) == 0)
            return only_path(words) && each_path(head, [&](const std::string& p) { return set_named(p, value); });
        if (head == "text") {
            std::string row_word, col_word;
            words >> row_word >> col_word;
            int64_t row = -1, col = -1;
            if (!eval(row_word, &row) || !eval(col_word, &col)) return false;
            if (row < 0 || row >= CFG_TEXT_ROWS || col < 0 || col >= CFG_TEXT_COLUMNS)
                return fail("text row or column outside the table");
            std::string text = text_of(value);
            return translate(text) && put_text(reinterpret_cast<uint8_t*>(data->text.text[row][col]), CFG_TEXT_BYTES, text);
        }
        if (head == "set" || head == "item" || head == "cells") {
            std::string where;
            words >> where;
            if (is_path(where)) {
                if (!only_path(words)) return false;
                return each_path(where, [&](const std::string& p) {
                    return head == "set" ? set_named(p, value)
                         : head == "cells" ? put_cells_named(p, value) : put_item_named(p, value);
                });
            }
            if (head == "cells") return fail("cells takes a field path: cells TABLE.FIELD = TEXT");
            words.clear();
            words.seekg(0);
            words >> head;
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

// ---- dump ----

// A text that a "set PATH = TEXT" or "text" line gives back byte for byte: terminated, zeros after it, no
// control characters, no blanks at its ends (the line reader trims them), and held by the code page.
bool printable_text(const uint8_t* p, size_t size, std::string* utf8)
{
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(p, 0, size));
    if (!nul || nul == p) return false;
    for (const uint8_t* q = nul; q < p + size; ++q)
        if (*q) return false;
    const std::string text(reinterpret_cast<const char*>(p), size_t(nul - p));
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    if (text.front() == ' ' || text.back() == ' ') return false;
    *utf8 = platform::acp_to_utf8(text.c_str());
    return platform::utf8_to_acp(utf8->c_str()) == text;
}

int64_t scalar_at(const uint8_t* p, CfgKind kind)
{
    switch (kind) {
    case CfgKind::I8: return int8_t(p[0]);
    case CfgKind::U8: return p[0];
    case CfgKind::I16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case CfgKind::U16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case CfgKind::I32: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case CfgKind::U32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: return 0;
    }
}

// A float that a value line gives back: a whole number.
bool whole_float(const uint8_t* p, int64_t* v)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    if (!(f >= -16777216.0f && f <= 16777216.0f) || float(int64_t(f)) != f) return false;
    *v = int64_t(f);
    return !(f == 0.0f && std::signbit(f));
}

// Prints one table: its named fields that are not zero, then the bytes no name covers that are not zero, by
// byte offset. printed[] marks the bytes the named lines give back.
void dump_table(const datatool::CfgTable& table, const uint8_t* record, size_t size)
{
    std::vector<uint8_t> printed(size, 0);
    auto mark = [&](size_t offset, size_t bytes) {
        std::fill(printed.begin() + offset, printed.begin() + offset + bytes, 1);
    };
    datatool::cfg_walk(table, [&](const datatool::CfgRun& r) {
        const uint8_t* p = record + r.offset;
        if (r.kind == CfgKind::TEXT) {
            std::string utf8;
            if (std::all_of(p, p + r.size, [](uint8_t b) { return b == 0; })) {
                mark(r.offset, r.size);
            } else if (printable_text(p, r.size, &utf8)) {
                std::printf("set %s = %s\n", r.path.c_str(), utf8.c_str());
                mark(r.offset, r.size);
            }
            return;
        }
        // The values of a small record, or of a run of scalars from its first to its last that is not zero.
        std::vector<CfgLeaf> leaves;
        if (r.kind == CfgKind::RECORD) {
            CfgPlace place;
            place.kind = CfgKind::RECORD;
            place.record = r.record;
            place.element = place.size = r.size;
            place.offset = r.offset;
            leaves = datatool::cfg_leaves(place);
        } else {
            for (uint32_t i = 0; i < r.count; ++i) leaves.push_back({r.offset + i * r.size, r.kind, r.size});
        }
        std::vector<int64_t> values;
        size_t first = leaves.size(), last = 0;
        for (size_t i = 0; i < leaves.size(); ++i) {
            const uint8_t* q = record + leaves[i].offset;
            int64_t v = scalar_at(q, leaves[i].kind);
            if (leaves[i].kind == CfgKind::F32 && !whole_float(q, &v)) return;  // left to the byte lines
            values.push_back(v);
            if (std::any_of(q, q + leaves[i].size, [](uint8_t b) { return b != 0; })) {
                first = std::min(first, i);
                last = i;
            }
        }
        for (const CfgLeaf& leaf : leaves) mark(leaf.offset, leaf.size);
        if (first == leaves.size()) return;
        std::string path = r.path;
        if (r.kind == CfgKind::RECORD) {
            first = 0;
        } else if (r.count > 1) {
            path.resize(path.rfind('['));
            path += "[" + std::to_string(first) + "]";
        }
        std::printf("set %s =", path.c_str());
        for (size_t i = first; i <= last; ++i) std::printf(" %lld", static_cast<long long>(values[i]));
        std::printf("\n");
    });
    // Bytes without a name (or that their name cannot give back), in runs that are not zero.
    for (size_t at = 0; at < size;) {
        if (printed[at] || !record[at]) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < size && !printed[end] && record[end]) ++end;
        std::printf("set %s %zu u8 =", table.name, at);
        for (size_t k = at; k < end; ++k) std::printf(" %u", record[k]);
        std::printf("\n");
        at = end;
    }
}

void dump_texts(const TEXT_CONFIG& t)
{
    for (int row = 0; row < CFG_TEXT_ROWS; ++row)
        for (int col = 0; col < CFG_TEXT_COLUMNS; ++col) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(t.text[row][col]);
            if (std::all_of(p, p + CFG_TEXT_BYTES, [](uint8_t b) { return b == 0; })) continue;
            std::string utf8;
            if (printable_text(p, CFG_TEXT_BYTES, &utf8)) {
                std::printf("text %d %d = %s\n", row, col, utf8.c_str());
                continue;
            }
            int end = CFG_TEXT_BYTES;
            while (!p[end - 1]) --end;
            std::printf("set text %d u8 =", (row * CFG_TEXT_COLUMNS + col) * CFG_TEXT_BYTES);
            for (int k = 0; k < end; ++k) std::printf(" %u", p[k]);
            std::printf("\n");
        }
}

int dump(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: datatool config dump ARCHIVE [--codepage N]\n");
        return 1;
    }
    const char* archive = argv[2];
    std::u16string path;
    CARCHIVE a;
    arc_construct(&a);
    if (!fs_engine_path(archive, &path) || arc_open(&a, path.c_str()) != 0) {
        std::fprintf(stderr, "datatool config dump: cannot read %s\n", archive);
        return 1;
    }
    std::unique_ptr<CONFIG_DATA> data(new CONFIG_DATA());
    std::string why;
    if (arc_entry_count(&a) < CFG_TABLE_COUNT) why = "it holds fewer than 22 entries";
    else if (arc_load_range(&a, 0, CFG_TABLE_COUNT, 0) != 0) why = "its entries cannot be read";
    for (int t = 0; why.empty() && t < CFG_TABLE_COUNT; ++t) {
        const uint8_t* entry = arc_entry_data(&a, t);
        if (!entry || arc_entry_size(&a, t) != cfg_table_size(t) + CFG_ENTRY_PREFIX)
            why =
                "entry " + std::to_string(t) + " is not " + std::to_string(cfg_table_size(t)) + " bytes and its prefix";
        else
            std::memcpy(cfg_table_ptr(data.get(), t), entry + CFG_ENTRY_PREFIX, cfg_table_size(t));
    }
    arc_close(&a);
    if (!why.empty()) {
        std::fprintf(stderr, "datatool config dump: %s: %s\n", archive, why.c_str());
        return 1;
    }
    std::printf("# %s: every field that is not zero (datatool config dump)\n", archive);
    for (int t = 0; t < CFG_TABLE_COUNT; ++t) {
        if (t == 1) {
            dump_texts(data->text);
            continue;
        }
        for (const datatool::CfgTable& table : datatool::cfg_tables())
            if (table.index == t)
                dump_table(table, static_cast<const uint8_t*>(cfg_table_ptr(data.get(), t)), cfg_table_size(t));
    }
    return 0;
}

int run(int argc, char** argv)
{
    if (!datatool::take_codepage_option(argc, argv)) return 1;
    if (argc >= 2 && !std::strcmp(argv[1], "dump")) return dump(argc, argv);
    std::vector<std::string> sources;
    datatool::Translation translation;
    const char* translation_file = nullptr;
    bool complete = false;
    std::vector<std::string> lets;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--translate") && i + 1 < argc) {
            translation_file = argv[++i];
            continue;
        }
        if (!std::strcmp(argv[i], "--complete")) {
            complete = true;
            continue;
        }
        if (!std::strcmp(argv[i], "--let") && i + 1 < argc) {
            lets.push_back(argv[++i]);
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
        std::fprintf(stderr,
                     "usage: datatool config OUT.dat SOURCE... [--codepage N] [--translate FILE [--complete]] [--let NAME=N]...\n");
        return 1;
    }
    std::string error;
    if (translation_file && !datatool::translation_load(translation_file, translation, error)) {
        std::fprintf(stderr, "datatool config: %s\n", error.c_str());
        return 1;
    }
    Builder b;
    b.translation = &translation;
    b.complete = complete;
    b.source = "--let";
    for (const std::string& let : lets)
        if (!b.line_in("let " + let.substr(0, let.find('=')) + " = " +
                       (let.find('=') == std::string::npos ? "" : let.substr(let.find('=') + 1))))
            return 1;
    std::error_code ec;
    const std::filesystem::path language_folder =
        translation_file ? std::filesystem::weakly_canonical(std::filesystem::path(translation_file).parent_path(), ec)
                         : std::filesystem::path();
    for (const std::string& path : sources) {
        b.translating = translation_file &&
                        std::filesystem::weakly_canonical(std::filesystem::path(path).parent_path(), ec) != language_folder;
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

DATATOOL_COMMAND(
    "config",
    "  config OUT.dat SOURCE... [--codepage N] [--translate FILE [--complete]] [--let NAME=N]...\n"
    "                               configuration archive of the 22 tables from text sources (a folder: its\n"
    "                               *.cfg); texts stored in code page N (932 or 1252, default 932), put in\n"
    "                               another language by a translation table (every one with --complete), except\n"
    "                               those of sources in the table's folder; --let names a number for every\n"
    "                               source, as a \"let\" line does. Source lines:\n"
    "                                 set TABLE.FIELD[INDEX]... = VALUES [repeat N]   named fields, checked\n"
    "                                 set TABLE.FIELD = TEXT      cells TABLE.FIELD = CHARACTERS\n"
    "                                 item TABLE.FIELD[INDEX] = X Y W H [looks SX SY ...] [nav U D L R]\n"
    "                                 text ROW COLUMN = TEXT      let NAME = NUMBER      # comment\n"
    "                                 set TABLE OFFSET i32|i16|u8|str|cells W = ...   by byte offset\n"
    "                               an index may be a range A..B (the line for each element); a path that\n"
    "                               ends with an index fills that element and the ones after it\n"
    "                               e.g. set title.motion[8].fade_in = 3 1 40 20 0\n"
    "                                    set title.button_kind[0] = 2 3 -1 4 9 30\n"
    "                               (all forms: tools/datatool/config_cmd.cpp)\n"
    "  config dump ARCHIVE [--codepage N]\n"
    "                               prints a configuration archive as such a source: every field that is\n"
    "                               not zero by name, bytes that no name covers by offset",
    run);

/*
 * Parses a translation table in one pass over the whole file and then swaps texts by exact lookup.
 * Loading holds one source text at a time until its translation or "same" arrives, then stores the
 * pair in two maps, one as written and one with escapes resolved. Callers choose the map when
 * applying, and can build a message when the lookup fails. Loading adds to the maps without
 * clearing them, so a table should go into a fresh struct.
 */
#include "tools/datatool/translation.h"

#include <fstream>
#include <iterator>

namespace datatool {

namespace {

std::string resolve(const std::string& written)
{
    std::string out;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\\' && i + 1 < written.size() && (written[i + 1] == '"' || written[i + 1] == '\\')) ++i;
        out += written[i];
    }
    return out;
}

}  // namespace

bool translation_load(const std::string& path, Translation& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the translation";
        return false;
    }
    const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.path = path;
    int line = 1, key_line = 0;
    std::string key;
    bool have_key = false;
    // Always returns false, so a caller can record the error and leave in one statement.
    auto fail = [&](int at, const std::string& why) {
        error = path + ":" + std::to_string(at) + ": " + why;
        return false;
    };
    auto add = [&](const std::string& text) {
        if (out.texts.count(key)) return fail(key_line, "\"" + key + "\" is translated twice");
        out.texts[key] = text;
        out.plain[resolve(key)] = resolve(text);
        have_key = false;
        return true;
    };
    for (size_t i = 0; i < src.size();) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            while (i < src.size() && src[i] != '\n') ++i;
        } else if (c == '"') {
            const size_t start = ++i;
            while (i < src.size() && src[i] != '"' && src[i] != '\n') i += src[i] == '\\' && i + 1 < src.size() ? 2 : 1;
            // The scan steps over a backslash and the character after it together, so \" does not
            // close the text. It also stops at a bare line break, which reports a forgotten quote
            // on its own line.
            if (i >= src.size() || src[i] != '"') return fail(line, "unterminated text");
            const std::string text = src.substr(start, i - start);
            ++i;
            if (!have_key) {
                key = text;
                key_line = line;
                have_key = true;
            } else if (!add(text)) {
                return false;
            }
        } else if (src.compare(i, 4, "same") == 0 && have_key) {
            // Accepted only while a source text is waiting; otherwise the word falls through to
            // the error below.
            i += 4;
            if (!add(key)) return false;
        } else {
            return fail(line, have_key ? "expected the translation of \"" + key + "\" or \"same\"" : "expected a quoted text");
        }
    }
    // The file ended between a source text and its translation, so the error points to the source
    // text's line.
    if (have_key) return fail(key_line, "\"" + key + "\" has no translation");
    return true;
}

bool translation_apply(const Translation& t, bool plain, std::string& text)
{
    if (text.empty()) return true;  // nothing to read in any language
    const auto& map = plain ? t.plain : t.texts;
    const auto it = map.find(text);
    if (it == map.end()) return false;
    text = it->second;
    return true;
}

std::string translation_missing(const Translation& t, const std::string& text)
{
    return t.path + " has no translation of \"" + text + "\"";
}

}  // namespace datatool

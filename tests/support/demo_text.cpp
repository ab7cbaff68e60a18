#include "tests/support/demo_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/base/str.h"
#include "platform/codepage.h"
#include "tests/support/test_support.h"
#include "tools/datatool/translation.h"

namespace testsupport {

namespace {

const char* const kFolders[] = {"ja", "en", "es"};
const int kCodePages[] = {932, 932, 1252};

const datatool::Translation* table(int language)
{
    static std::map<int, datatool::Translation> tables;
    if (language < 0 || language > 2) return nullptr;
    auto it = tables.find(language);
    if (it == tables.end()) {
        datatool::Translation t;
        std::string error;
        const std::string path = source_dir() + "/demo/lang/" + kFolders[language] + "/texts.txt";
        // English is the sources' own language and has no table.
        if (language != 1 && !datatool::translation_load(path, t, error)) ADD_FAILURE() << error;
        it = tables.emplace(language, t).first;
    }
    return &it->second;
}

}  // namespace

std::string demo_bytes(int language, const std::string& utf8)
{
    if (language < 0 || language > 2) return {};
    const int saved = platform::acp_get();
    platform::acp_set(kCodePages[language]);
    std::string out = platform::utf8_to_acp(utf8.c_str());
    platform::acp_set(saved);
    return out;
}

std::string demo_text(int language, const std::string& english)
{
    const datatool::Translation* t = table(language);
    if (!t) return {};
    if (t->plain.empty()) return demo_bytes(language, english);
    const std::string* found = nullptr;
    for (auto it = t->plain.lower_bound(english); it != t->plain.end() && it->first.compare(0, english.size(), english) == 0;
         ++it) {
        if (found && it->first != english) {
            ADD_FAILURE() << "more than one text begins with \"" << english << "\"";
            return {};
        }
        found = &it->second;
        if (it->first == english) break;
    }
    // A text the table does not give stays in English, as the build keeps it.
    return demo_bytes(language, found ? *found : english);
}

// Where the first tag at or after `from` starts (the text's size when none does). A double-byte character is
// passed whole: its second byte may be 0x40, "@".
static size_t markup_at(int language, const std::string& text, size_t from)
{
    const CCODE_PAGE codepage{language == 2 ? 1 : 0};
    size_t i = from;
    while (i < text.size() && text[i] != '@') i += codepage_is_lead_byte(&codepage, uint8_t(text[i])) ? 2 : 1;
    return std::min(i, text.size());
}

std::string demo_head(int language, const std::string& english_prefix, size_t bytes)
{
    const std::string text = demo_text(language, english_prefix);
    size_t tag = markup_at(language, text, 0);
    std::string head = text.substr(0, tag);
    if (text.compare(tag, 5, "@Vs00") == 0) {
        head += kDemoPlayerName;
        head += text.substr(tag + 5, markup_at(language, text, tag + 5) - tag - 5);
    }
    return head.substr(0, bytes);
}

}  // namespace testsupport

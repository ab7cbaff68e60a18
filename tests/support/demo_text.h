#pragma once
// The demo's texts as each of its languages stores them. The demo's scripts and configuration are written in
// English; demo/lang/LANG/texts.txt gives each text in Japanese (language 0, the one a new save starts in)
// and in Spanish (language 2). The tests that follow the demo's pages name them by their English words.
#include <cstddef>
#include <string>

namespace testsupport {

// The language the demo starts in: a new system save takes the configuration's default, Japanese.
constexpr int kDemoLanguage = 0;

// The name the demo tests type in the name entry (testsupport::shell_story_answer): its grid's letters are
// the same in every language.
constexpr const char* kDemoPlayerName = "Aki";

// An English text of the demo's scripts or configuration messages as `language` (0 Japanese, 1 English,
// 2 Spanish) stores it: translated, in the language's code page. An English prefix stands for the one text
// of the translation table that begins with it; English itself, and a text that the table does not give, is
// its own text. Empty (with a test failure) when more than one text begins with the prefix.
std::string demo_text(int language, const std::string& english);

// UTF-8 text in the code page of `language` (Shift-JIS for Japanese and English, the Western one for Spanish).
std::string demo_bytes(int language, const std::string& utf8);

// How the tests name a page of the scenario: the first `bytes` bytes of its first piece of text, with the
// player's name for "@Vs00" as the tests type it in the name entry.
std::string demo_head(int language, const std::string& english_prefix, size_t bytes = 9);

}  // namespace testsupport

#pragma once
// Translation tables of the demo's languages: each text as the sources write it (English) and what one
// language says in its place. The scripts' literals and the configuration's message texts are looked up.
//
// File (UTF-8): quoted texts, "#" to the end of the line outside quotes is a comment. Each entry is a
// source text followed by its translation (on the same line or the next), or by the word "same" when the
// language keeps it. Inside the quotes the text stands as the sources write it: for a script literal its
// escapes as written, for a configuration text with \" for a quote and \\ for a backslash.
#include <map>
#include <string>

namespace datatool {

struct Translation {
    std::string path;                          // the table's file, for messages
    std::map<std::string, std::string> texts;  // as written between the quotes
    std::map<std::string, std::string> plain;  // the same with \" and \\ resolved (configuration texts)
};

// False, with "FILE:LINE: why", for a file that cannot be read or parsed or that gives a text twice.
bool translation_load(const std::string& path, Translation& out, std::string& error);

// Puts the translation in place of the text and answers true; a text that the table does not give stays as
// the sources write it (false), so a text added to the sources shows in their language until the table has
// it, or, where the build asks for every text (--complete), fails the build.
bool translation_apply(const Translation& t, bool plain, std::string& text);

// The message of a text that the table lacks: "FILE has no translation of "TEXT"".
std::string translation_missing(const Translation& t, const std::string& text);

}  // namespace datatool

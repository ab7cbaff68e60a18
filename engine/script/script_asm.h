#pragma once
// Script assembler and disassembler for test and demo scripts (text syntax in tools/datatool/script-syntax.md).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Reads the text of a file named by ".include"; false when there is none.
using ScriptIncludeReader = std::function<bool(const std::string& name, std::string& text)>;

// Gives a string literal's text (as written between its quotes) in another language, in the same literal
// syntax; false, with the reason, when it cannot (a text without a translation).
using ScriptTextTranslator = std::function<bool(std::string& written, std::string& error)>;
// Turns the characters of a string literal as written in the source (escapes excepted) into the bytes the
// image stores, e.g. UTF-8 source text into a code page; false when it cannot be written there.
using ScriptTextEncoder = std::function<bool(const std::string& written, std::string& stored)>;

// Assembles source text into a whole script image (48-byte header, code, string data, string offset table).
// On failure returns false and sets error to "line N: message" ("NAME line N: message" inside an included
// file). Without a reader ".include" fails. A translator replaces each literal's text before it is read;
// literals still name table entries by the text the source wrote, so a translated script numbers its
// strings as the source does. Without an encoder literals keep the bytes as written; "\xHH" escapes always
// give their byte as it is. `constants` are named numbers given before the source, as if by .equ lines.
bool script_assemble(const std::string& source, std::vector<uint8_t>& image, std::string& error,
                     const ScriptIncludeReader& include = {}, const ScriptTextTranslator& translate = {},
                     const ScriptTextEncoder& encode = {}, const std::map<std::string, int64_t>& constants = {});

// Lists an image in the assembler's syntax. Returns false (and an error text) when the header's sizes do
// not fit the image.
bool script_disassemble(const uint8_t* image, size_t size, std::string& listing, std::string& error);

// Opcode of a core instruction name (handler name without its prefix), or -1.
int script_opcode_of(const std::string& name);

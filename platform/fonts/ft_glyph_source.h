#pragma once
// Glyph source over fontconfig and FreeType: the system fonts of the "GDI" text path.
// Windows Japanese face names are mapped to the installed IPA fonts; any other name goes to
// fontconfig's best match for Japanese.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/glyph_source.h"

namespace platform {

// Family name that a face name (UTF-8) is looked up as.
std::string font_family_for_face(const std::string& face_utf8);

// Font file (and face index) fontconfig picks for a family, weight (400 normal, 700 bold) and italic flag.
// Empty path when nothing matches.
std::string font_find_file(const std::string& family, int32_t weight, int32_t italic, int32_t* face_index);

// Opens a font the way a font of the selected face would be created: face name in the ANSI code page,
// height in pixels (negative: character height, the usual form; positive: cell height), weight and
// italic flag. Null when no font file can be opened.
std::unique_ptr<CGLYPH_SOURCE> glyph_source_open(const char* face_acp, int32_t height, int32_t weight,
                                                 int32_t italic);
// The same from a font file (the data tool renders TrueType files with it).
std::unique_ptr<CGLYPH_SOURCE> glyph_source_open_file(const char* path, int32_t face_index, int32_t height,
                                                      int32_t weight, int32_t italic);

}  // namespace platform

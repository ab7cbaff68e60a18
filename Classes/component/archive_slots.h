#pragma once
// Archive slots: one open pack archive per data kind, found by kind and game language under the data folder.
struct CARCHIVE;

constexpr int ARCHIVE_KIND_EFFECT = 0;
constexpr int ARCHIVE_KIND_FONT = 1;
constexpr int ARCHIVE_KIND_GRAPHIC = 2;
constexpr int ARCHIVE_KIND_MUSIC = 3;
constexpr int ARCHIVE_KIND_SCRIPT = 4;
constexpr int ARCHIVE_KIND_SOUND = 5;
constexpr int ARCHIVE_KIND_UI = 6;
constexpr int ARCHIVE_KIND_VOICE = 7;
constexpr int ARCHIVE_SLOTS = 12;
constexpr int ARCHIVE_KIND_CONFIG = 12;  // loaded by the configuration only, never kept in a slot

void archive_table_clear();
// Kind name ("effect", "font", ...), or null for a kind without one.
const char16_t* archive_kind_name(int kind);
// "", "_en", "_es" for languages 0-2 (an unknown language reads as 0).
const char16_t* archive_language_suffix(int language);
// 1 when text of the language is read one byte per character (language 2), else 0.
int archive_language_flag(int language);
// File name: kind name, the language suffix for kinds 1, 4 and 12, ".dat". 1, or 0 for a kind without name.
int archive_make_name(int kind, int language, char16_t* out);
// Data folder joined with the name built with the given suffix. 0, 1 for a kind without name or a path
// that does not fit.
int archive_make_path(int kind, const char16_t* suffix, char16_t* out);
// 0, or 1 when a required kind cannot be opened (optional kinds and kinds without name give 0). The effect
// kind is required while the title table names an effect set.
int archive_open_kind(int kind, int language);
// Kinds 0-11 in order, stopping at the first failure.
int archive_open_all(int language);
CARCHIVE* archive_get(int kind);
CARCHIVE* archive_find_by_path(const char16_t* path);
void archive_close(int kind);
void archive_close_all();

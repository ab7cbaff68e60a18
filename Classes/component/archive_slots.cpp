/*
 * Turns a data kind and a language into a file name under the data folder and keeps the opened
 * archives in a table indexed by kind. An archive enters the table only after it opened, and the
 * table owns it until that kind is closed or opened again. The data folder and the configuration
 * must be ready first, since the configuration decides whether the font archive is opened and
 * whether the effect archive is required.
 */
#include "Classes/component/archive_slots.h"

#include "Classes/component/application.h"
#include "Classes/component/config.h"
#include "engine/base/archive.h"
#include "engine/base/str.h"

static CARCHIVE* g_slots[ARCHIVE_SLOTS];

// Forgets the pointers without closing anything, so open archives must go through
// archive_close_all instead.
void archive_table_clear()
{
    for (CARCHIVE*& a : g_slots) a = nullptr;
}

const char16_t* archive_kind_name(int kind)
{
    // The order must match the ARCHIVE_KIND_ constants 0 to 7. Kinds 8 to 11 have slots but no
    // name, so they stay empty.
    static const char16_t* const names[] = {u"effect", u"font", u"graphic", u"music",
                                            u"script", u"sound", u"ui", u"voice"};
    if (kind >= 0 && kind < 8) return names[kind];
    if (kind == ARCHIVE_KIND_CONFIG) return u"config";
    return nullptr;
}

const char16_t* archive_language_suffix(int language)
{
    static const char16_t* const suffixes[] = {u"", u"_en", u"_es"};
    return language >= 0 && language < 3 ? suffixes[language] : suffixes[0];
}

int archive_language_flag(int language) { return language == 2 ? 1 : 0; }

static bool kind_has_suffix(int kind)
{
    return kind == ARCHIVE_KIND_FONT || kind == ARCHIVE_KIND_SCRIPT || kind == ARCHIVE_KIND_CONFIG;
}

static int build_name(int kind, const char16_t* suffix, char16_t* out)
{
    const char16_t* name = archive_kind_name(kind);
    if (!name) return 0;
    str_copy_w(out, name);
    // Kind 4 with "_en" gives "script_en.dat"; kind 2 gives "graphic.dat" in each language.
    if (kind_has_suffix(kind)) str_cat_w(out, suffix);
    str_cat_w(out, u".dat");
    return 1;
}

int archive_make_name(int kind, int language, char16_t* out)
{
    out[0] = 0;
    return build_name(kind, archive_language_suffix(language), out);
}

int archive_make_path(int kind, const char16_t* suffix, char16_t* out)
{
    char16_t name[32];
    out[0] = 0;
    // The limit of 8 keeps the name inside its 32 characters: "script", 8 more and ".dat" make 18
    // plus the terminator.
    if (!suffix || str_len_w(suffix) > 8 || !build_name(kind, suffix, name)) return 1;
    return str_format_n_w(out, STR_MAX_PATH, u"%s%s", app_data_folder(), name) < 0 ? 1 : 0;
}

int archive_open_kind(int kind, int language)
{
    if (kind < 0 || kind >= ARCHIVE_SLOTS || !archive_kind_name(kind)) return 0;
    if (kind == ARCHIVE_KIND_FONT && !(cfg_get_system()->flags & 0x00010000)) return 0;
    char16_t path[STR_MAX_PATH];
    // Effect, music and voice may be absent; the effect archive is needed, though, when the title shows an
    // effect set: without it the title could not load and the game would end there without a word.
    const bool optional = (kind == ARCHIVE_KIND_EFFECT && cfg_get_title()->effect_set == -1) ||
                          kind == ARCHIVE_KIND_MUSIC || kind == ARCHIVE_KIND_VOICE;
    // The old archive goes before the new one is tried, so a failed opening leaves the slot empty.
    archive_close(kind);
    if (archive_make_path(kind, archive_language_suffix(language), path)) return optional ? 0 : 1;
    CARCHIVE* a = new CARCHIVE;
    arc_construct(a);
    if (arc_open(a, path) == 0) {
        g_slots[kind] = a;
        return 0;
    }
    delete a;
    // Success with an empty slot: users of archive_get must expect null for these kinds.
    if (optional) return 0;
    // Should the program end for it, its message names the file.
    app_set_exit_data_file(path);
    return 1;
}

int archive_open_all(int language)
{
    for (int kind = 0; kind < ARCHIVE_SLOTS; ++kind)
        if (archive_open_kind(kind, language)) return 1;
    return 0;
}

CARCHIVE* archive_get(int kind) { return kind >= 0 && kind < ARCHIVE_SLOTS ? g_slots[kind] : nullptr; }

CARCHIVE* archive_find_by_path(const char16_t* path)
{
    for (CARCHIVE* a : g_slots)
        if (a && arc_is_named(a, path)) return a;
    return nullptr;
}

void archive_close(int kind)
{
    if (kind < 0 || kind >= ARCHIVE_SLOTS || !g_slots[kind]) return;
    arc_close(g_slots[kind]);
    delete g_slots[kind];
    g_slots[kind] = nullptr;
}

void archive_close_all()
{
    for (int kind = 0; kind < ARCHIVE_SLOTS; ++kind) archive_close(kind);
}

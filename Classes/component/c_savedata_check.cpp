// The checks of save images before anything of them is used: sizes, header, checksum and every count and
// text of the records' parts. Apart from the save records' code so that the data tool checks files with the
// game's own rules without the game.
#include <cstddef>
#include <cstring>

#include "Classes/component/c_gobj.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_header.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/script/message_window.h"
#include "engine/script/script_vm.h"

namespace {

// Searches only size bytes, so a text that fills its whole field without a zero fails here and
// nothing past the field is read.
bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

}  // namespace

uint32_t savegame_checksum_of(const uint8_t* image)
{
    // The sum runs from byte 0, so it covers the header too, and skips the four bytes of the
    // checksum field. The result is therefore the same whatever that field holds.
    return save_checksum(image, 0, sizeof(CSAVEDATA_GAME), offsetof(CSAVEDATA_GAME, checksum));
}

// Runs the tests as one chain that ends at the first failure, whose text becomes the reason. The
// size test must stay first, because the later ones read fields all through the record.
int savegame_validate_image(const uint8_t* image, size_t size, const char** reason)
{
    const char* why = nullptr;
    const auto* r = reinterpret_cast<const CSAVEDATA_GAME*>(image);
    // Two sizes pass: a whole file of 2097152 bytes, and the bare record of 2094136 bytes that
    // savegame_read_validate and savegame_load hand in. Bytes after the record are not looked at.
    if (size != SAVEGAME_FILE_SIZE && size != sizeof(CSAVEDATA_GAME)) {
        why = "file size is not 2097152 bytes";
    } else if (!save_header_matches(&r->header, SAVE_KIND_GAME, SAVE_VERSION_GAME)) {
        why = "header (magic, kind, 150 or version) does not match";
    } else if (savegame_checksum_of(image) != r->checksum) {
        why = "checksum does not match";
    } else if (r->play_time < 0 || r->play_time > SAVEGAME_PLAY_TIME_MAX) {
        why = "play time out of range";
    } else if (r->thumbnail_size < 0 || size_t(r->thumbnail_size) > SAVE_THUMBNAIL_BYTES) {
        // The negative test comes before the cast, since a negative size turned into size_t would
        // become a huge number.
        why = "thumbnail size out of range";
    } else if (r->speed.curve > 5 || r->speed.clock > 1) {
        why = "game speed curve out of range";
    } else if (!terminated(reinterpret_cast<const char*>(r->chapter_text), sizeof r->chapter_text)) {
        why = "chapter text not terminated";
    } else if (backlog_validate(&r->message_log) != 0) {
        why = "message log damaged";
    } else if (vm_validate_state(r->script_state) != 0) {
        why = "script machine state damaged";
    } else {
        // Unlike the tests above, this one returns the reason text itself, and null when it finds
        // nothing.
        why = msgwin_validate_record(reinterpret_cast<const MSGWIN_RECORD*>(r->message_window));
    }
    // Asked only while no reason is set, so the first one found is kept. The loops below test why
    // in the same way.
    if (!why) why = gobj_validate_saved(r);
    for (int i = 0; !why && i < 4; ++i) {
        if (!terminated(r->summary[i], sizeof r->summary[i])) why = "summary text not terminated";
    }
    for (int i = 0; !why && i < 16; ++i) {
        if (!terminated(r->string_slots[i], sizeof r->string_slots[i])) why = "string slot not terminated";
    }
    for (int i = 0; !why && i < 4; ++i) {
        const VAR_RECORD& v = r->records[i];
        // The text must be terminated even in a record with used 0, while key and values are taken
        // as they are.
        if ((v.used != 0 && v.used != 1) || !terminated(v.text, sizeof v.text)) why = "keyed record damaged";
    }
    if (reason) *reason = why;
    return why ? 1 : 0;
}

// The system save's checksum covers the record after its 64-byte header.
uint32_t syssave_checksum_of(const uint8_t* image)
{
    return save_checksum(image, 64, sizeof(CSAVEDATA_SYSTEM), offsetof(CSAVEDATA_SYSTEM, checksum));
}

// The same chain for the system save, but only the full file size passes here, not a bare record.
int syssave_validate_image(const uint8_t* image, size_t size, const char** reason)
{
    const char* why = nullptr;
    const auto* r = reinterpret_cast<const CSAVEDATA_SYSTEM*>(image);
    if (size != SYSSAVE_FILE_SIZE) {
        why = "file size is not 1048576 bytes";
    } else if (!save_header_matches(&r->header, SAVE_KIND_SYSTEM, SAVE_VERSION_SYSTEM)) {
        why = "header (magic, kind, 150 or version) does not match";
    } else if (syssave_checksum_of(image) != r->checksum) {
        why = "checksum does not match";
    } else if (r->language > 2) {
        why = "language is not 0, 1 or 2";
    } else if (r->settings1.screen_mode > 2) {
        why = "screen mode is not 0, 1 or 2";
    } else if (r->read_text.count < 0 || r->read_text.count > READTEXT_MAX) {
        // A count equal to READTEXT_MAX passes, which is a full table.
        why = "read-text table count out of range";
    }
    if (reason) *reason = why;
    return why ? 1 : 0;
}

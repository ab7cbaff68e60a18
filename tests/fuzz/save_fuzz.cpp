// Game saves, structure-aware: the input is a list of edits (see fuzz_edits.h) to a save of the demo taken
// in the middle of its scenario with particle emitters running. The target recomputes the checksum (one
// input in eight keeps it stale), validates the record as the save list does and, when it passes, loads it
// over the running game, rebuilds the components from it and plays frames of the loaded game. A whole save
// file given as input (2 MB) is taken as it is. One input in sixteen is a system save, edited the same way,
// written as "system.sav" and read back by the game's own reader. The game saves what it then plays on to,
// and that save must pass the same check.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx_effect.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_header.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/c_app_game.h"
#include "Classes/script/instruction_hotspot.h"
#include "Classes/script/message_window.h"
#include "engine/script/script_vm.h"
#include "tests/fuzz/fuzz_edits.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

#define FIELD(f) {offsetof(CSAVEDATA_GAME, f), sizeof(CSAVEDATA_GAME::f)}
constexpr struct {
    size_t offset, size;
} kGameFields[] = {
    {0, sizeof(CSAVEDATA_GAME)}, FIELD(header),          FIELD(summary),        FIELD(flags),
    FIELD(values),               FIELD(speed),           FIELD(play_time),      FIELD(system_menu),
    FIELD(string_slots),         FIELD(script_state),    FIELD(script_state),   FIELD(hotspots),
    FIELD(message_window),       FIELD(message_window),  FIELD(message_vars),   FIELD(text_styles),
    FIELD(planes_objects),       FIELD(planes_objects),  FIELD(fade_tint_particle), FIELD(particle_states),
    FIELD(particle_states),      FIELD(object_fit),      FIELD(sound_play_state), FIELD(sound_channels),
    FIELD(timers),               FIELD(chapter_text),    FIELD(effect_records), FIELD(thumbnail_size),
    FIELD(hotspot_scroll),       FIELD(message_options), FIELD(object_animation), FIELD(message_log),
    FIELD(records),
};
#undef FIELD

// The small fields that the components index, count and walk with, as regions of their own: an edit that
// names a whole block lands on one of them once in tens of thousands, so a fault that needs two or three of
// them set together is out of reach. Inputs whose first byte is 11 modulo 16 edit these instead of the blocks.
constexpr size_t kWindow = offsetof(CSAVEDATA_GAME, message_window), kState = kWindow + offsetof(MSGWIN_RECORD_HEAD, state);
constexpr size_t kObjects = offsetof(CSAVEDATA_GAME, planes_objects) + (125420 - 124856);
constexpr struct {
    size_t offset, size;
} kSmallFields[] = {
    {kState, offsetof(MESSAGE_STATE, segments)},                                      // flags, current, timers
    {kState + offsetof(MESSAGE_STATE, segment_count), 8},                             // segment and choice counts
    {kState + offsetof(MESSAGE_STATE, segments), sizeof(MESSAGE_SEGMENT)},            // the first segment
    {kState + offsetof(MESSAGE_STATE, opacity), sizeof(MESSAGE_STATE) - offsetof(MESSAGE_STATE, opacity)},
    {kState + sizeof(MESSAGE_STATE), sizeof(MSGWIN_RECORD_HEAD) - offsetof(MSGWIN_RECORD_HEAD, name)},
    {offsetof(CSAVEDATA_GAME, script_state), 4 + 2 * sizeof(SCRIPT_NAME_ENTRY)},      // focus, first names
    {offsetof(CSAVEDATA_GAME, script_state) + offsetof(SCRIPT_STATE, threads), 2 * sizeof(SCRIPT_THREAD_STATE)},
    {kObjects, offsetof(GRAPHIC_OBJECT, props)},                                      // object 0 without its tweens
    {kObjects + offsetof(GRAPHIC_OBJECT, centre_x), sizeof(GRAPHIC_OBJECT) - offsetof(GRAPHIC_OBJECT, centre_x)},
    {offsetof(CSAVEDATA_GAME, hotspots), 2 * sizeof(HOTSPOT)},
};
constexpr uint8_t kSmallFieldsShape = 11;

#define FIELD(f) {offsetof(CSAVEDATA_SYSTEM, f), sizeof(CSAVEDATA_SYSTEM::f)}
constexpr struct {
    size_t offset, size;
} kSystemFields[] = {
    FIELD(header),   FIELD(window_x),  FIELD(language),  FIELD(flags_low), FIELD(values),
    FIELD(settings1), FIELD(read_text), FIELD(settings2), FIELD(text1),     FIELD(flags_high),
};
#undef FIELD

constexpr size_t kGameChecksum = offsetof(CSAVEDATA_GAME, checksum);

// The demo's scenario played for a while, with two particle presets running, taken as a save.
const CSAVEDATA_GAME& base_record()
{
    static const std::unique_ptr<CSAVEDATA_GAME> base = [] {
        fuzz::world_start();
        fuzz::world_new_game();
        script_load_all();
        script_load_file(0, 5);
        fuzz::world_budget(1u << 22);
        fuzz::world_frames(240, 4);
        GOBJ_STATE s = gobj_state_of(savegame_get_record());
        const int32_t params[2][PARTICLE_PARAMS] = {{4, 4, 1, 2, 3, 0, 0, 0, 160, 1, 0, 80, 160, 10, 1},
                                                    {4, 8, 1, 1, 5, 1, 0, 80, 160, 1, 0, 0, 160, 10, 2}};
        const int32_t ends[2][PARTICLE_TWEENS] = {{256, 6, 600, 96, 64}, {64, 3, 60, 64, 0}};
        for (int e = 0; e < 2; ++e) {
            s.emitter_type[e] = 2 + e;
            gx_particle_start(e, 0, 301, 0x28, params[e], ends[e]);
        }
        for (int i = 0; i < 30; ++i) gobj_update_all(1.0f, GOBJ_LAYER1 | GOBJ_LAYER2);
        savegame_stamp();
        auto r = std::make_unique<CSAVEDATA_GAME>();
        std::memcpy(r.get(), savegame_get_record(), sizeof *r);
        r->checksum = save_checksum(reinterpret_cast<uint8_t*>(r.get()), 0, sizeof *r, kGameChecksum);
        return r;
    }();
    return *base;
}

void load_game_save(const uint8_t* image, size_t size)
{
    // A whole file given as input: its size and header are checked as a file's are, the rest by the load.
    if (size != sizeof(CSAVEDATA_GAME) && savegame_validate_image(image, size, nullptr) != 0) return;
    auto* record = reinterpret_cast<const CSAVEDATA_GAME*>(image);
    if (savegame_load(SAVEGAME_SLOT_MEMORY, record, 0) != 0) return;
    savegame_apply_loaded();
    fuzz::world_budget(200000);
    fuzz::world_frames(12, 3);
    // The game saves what it plays on to: that save passes the check a load makes, or the check refuses
    // saves the game writes itself.
    static std::unique_ptr<CSAVEDATA_GAME> again(new CSAVEDATA_GAME);
    savegame_stamp();
    std::memcpy(again.get(), savegame_get_record(), sizeof *again);
    auto* bytes = reinterpret_cast<uint8_t*>(again.get());
    again->checksum = save_checksum(bytes, 0, sizeof *again, kGameChecksum);
    const char* why = nullptr;
    if (savegame_validate_image(bytes, sizeof *again, &why) != 0) {
        std::fprintf(stderr, "the game's own save is refused: %s\n", why);
        __builtin_trap();
    }
}

void system_save(fuzz::Reader& in)
{
    std::vector<uint8_t> file(SYSSAVE_FILE_SIZE, 0);
    syssave_reset();
    std::memcpy(file.data(), syssave_get_record(), sizeof(CSAVEDATA_SYSTEM));
    std::vector<fuzz::Region> regions;
    for (const auto& f : kSystemFields) regions.push_back({file.data() + f.offset, f.size});
    fuzz::apply_edits(in, regions.data(), regions.size());
    syssave_update_checksum(reinterpret_cast<CSAVEDATA_SYSTEM*>(file.data()));
    char16_t path[260];
    syssave_path(path);
    std::string native;
    for (const char16_t* c = path; *c; ++c) native += *c == u'\\' ? '/' : char(*c);
    if (FILE* f = std::fopen(native.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    syssave_read_validate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<CSAVEDATA_GAME> image(new CSAVEDATA_GAME);
    const CSAVEDATA_GAME& base = base_record();
    fuzz::world_new_game();
    if (size == SAVEGAME_FILE_SIZE || size == sizeof(CSAVEDATA_GAME)) {
        load_game_save(data, size);
        return 0;
    }
    fuzz::Reader in(data, size);
    const uint8_t shape = in.u8();
    if (shape % 16 == 15) {
        system_save(in);
        return 0;
    }
    std::memcpy(image.get(), &base, sizeof base);
    auto* bytes = reinterpret_cast<uint8_t*>(image.get());
    std::vector<fuzz::Region> regions;
    if (shape % 16 == kSmallFieldsShape) {
        for (const auto& f : kSmallFields) regions.push_back({bytes + f.offset, f.size});
    } else {
        for (const auto& f : kGameFields) regions.push_back({bytes + f.offset, f.size});
    }
    // The checksum follows the edits: the base's byte sum, the edits' change, less the field's own bytes.
    static const int64_t base_total = fuzz::byte_total(reinterpret_cast<const uint8_t*>(&base), sizeof base);
    int64_t total = base_total;
    fuzz::apply_edits(in, regions.data(), regions.size(), 64, &total);
    total -= fuzz::byte_total(bytes + kGameChecksum, 4);
    if (shape % 8 != 7) image->checksum = ~uint32_t(total);
    load_game_save(bytes, sizeof base);
    return 0;
}

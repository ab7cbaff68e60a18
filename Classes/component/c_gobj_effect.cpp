// Effect records of the game save and the loading of their sprite animation set; links of the object
// drawing to the particle emitters and the effect layer.
#include "Classes/component/c_gobj_effect.h"

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx_effect.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/script/instruction_frame.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"

namespace {

constexpr int kSetSlot = 0;  // the game uses one effect set

struct PENDING_EFFECT {
    int pending;
    int record;
    int entry;
};
PENDING_EFFECT g_pending = {0, 0, -1};

EFFECT_RECORD* records()
{
    return gobj_state_of(savegame_get_record()).effects;
}

// A loaded set: its pictures centred and its entry written into the record that asked for it.
void finish_load(int record, int entry)
{
    gx_effect_center(kSetSlot);
    if (record >= 0 && record < 4) records()[record].entry = entry;
}

void effect_update(float delta)
{
    if (!g_pending.pending) gx_effect_update(delta);
}

void effect_draw(int target, int set, int track)
{
    // The set is not drawn while a worker is still filling it.
    if (!g_pending.pending) gx_effect_draw(target, set, track);
}

void particle_update(int slot, float delta)
{
    gx_particle_update(slot, delta);
}

void particle_draw(int slot, int target, int level, int fifth)
{
    gx_particle_draw(slot, target, 0, 0, level, fifth);
}

void effect_start(int track, int value)
{
    gx_effect_start(kSetSlot, track, value);
}

}  // namespace

int effect_request_load(int record, int entry)
{
    if (record < 0 || record >= 4 || g_pending.pending) return 1;
    CWORKER_THREAD* worker = gobj_loader_worker();
    if (worker && !gobj_load_busy() && !gobj_load_pending()) {
        g_pending = {1, record, entry};
        if (thread_start_job(worker, effect_load_job, nullptr) == 0) return 0;
        g_pending.pending = 0;
    }
    // No free loader worker: the set loads here and now.
    if (gx_effect_load(kSetSlot, entry) != 0) return 1;
    finish_load(record, entry);
    return 0;
}

int effect_load_job(void* arg)
{
    (void)arg;
    return gx_effect_load(kSetSlot, g_pending.entry);
}

int effect_poll_load()
{
    if (!g_pending.pending) return 0;
    CWORKER_THREAD* worker = gobj_loader_worker();
    const int r = worker ? thread_poll_job(worker) : 1;
    if (r == 2) return 2;
    g_pending.pending = 0;
    if (r != 0) {
        if (CMODE_MANAGER* m = gobj_loader_modes()) mode_manager_quit(m, 1);
        return 0;
    }
    finish_load(g_pending.record, g_pending.entry);
    return 0;
}

int effect_load_pending()
{
    return g_pending.pending;
}

void effect_clear_records()
{
    EFFECT_RECORD* r = records();
    for (int i = 0; i < 4; ++i) r[i] = EFFECT_RECORD{-1, 0, 0, 0, {}};
}

int effect_reload_records()
{
    if (!archive_get(ARCHIVE_KIND_EFFECT)) {
        effect_clear_records();
        return 0;
    }
    EFFECT_RECORD* r = records();
    for (int i = 0; i < 4; ++i) {
        if (r[i].entry == -1) continue;
        if (gx_effect_load(kSetSlot, r[i].entry) != 0) return 1;
        gx_effect_center(kSetSlot);
        gx_effect_start(kSetSlot, r[i].track, r[i].value);
    }
    return 0;
}

const GOBJ_EFFECT_GIVES* gobj_effect_gives()
{
    static const GOBJ_EFFECT_GIVES gives = {effect_update, effect_draw, particle_update, particle_draw, effect_start};
    return &gives;
}

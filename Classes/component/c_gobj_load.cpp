// Picture loads into graphic objects, the load bank, commit and cancel, and the reload after a save load.
#include "Classes/component/c_gobj_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_image_cache.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/component/state_record.h"
#include "engine/base/file.h"
#include "engine/base/archive.h"
#include "engine/base/mode_manager.h"
#include "engine/base/str.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/g2d.h"

namespace {

// Brings pictures into the objects' texture slots, either at once or through one background job. A
// threaded request fills the shared job record and starts the worker, which only loads the texture
// into the load bank. The poll then writes the object's record there, and a commit moves texture
// and record to the shown object. Whether the job state is non-zero decides in both the load and
// the apply step if the bank or the shown object is meant, so it must not change between them.
// After a saved game is loaded, the reload functions rebuild the textures from the records.
constexpr char DEFAULT_FILE[] = "graphic.dat";
// Compositor images of a picture laid over its base picture; no texture slot uses them.
constexpr int SCRATCH_PICTURE = 990, SCRATCH_BASE = 991;

// There is room for one job. The request fields are filled in before the worker starts and must
// stay unchanged until the poll has applied them, because both the worker and the poll read them.
struct PENDING {
    // 0 when idle, otherwise the GOBJ_LOAD_* mode of the running job. Non-zero also sends loads to
    // the load bank.
    int state;
    // Set while the job is running; the poll then drops the finished texture instead of applying
    // it.
    int cancel;
    int scroll;
    int n;
    char file[260];
    int image;
    int extra1, extra2;
    int option;
    int pending;  // object of the job not yet applied, -1 none
};

// The picture job in progress and what the loader was attached to.
struct GOBJ_LOADER_STATE {
    PENDING load{0, 0, 0, -1, {}, -1, 0, 0, 0, -1};
    CWORKER_THREAD* worker = nullptr;
    CMODE_MANAGER* modes = nullptr;
    int (*bound_to)(int n) = nullptr;
};
GOBJ_LOADER_STATE g;

// Does nothing until a mode manager is attached.
void request_quit()
{
    if (g.modes) mode_manager_quit(g.modes, 1);
}

// Entry `image` of an open archive into the slot (a GX_LOAD_* mode). Pictures and base pictures go through
// the image cache; the picture laid over a base does not.
int load_entry(CARCHIVE* a, int image, int slot, int mode, bool cached)
{
    if (image < 0 || image >= arc_entry_count(a)) return 1;
    // Only this one entry is read in, and it is released again below whether or not the texture
    // could be made.
    if (arc_load_range(a, image, image + 1, 0) != 0) return 1;
    int r = cached ? imgcache_load_archive_image(slot, image, a, mode) : gx_load_archive_image(slot, image, a, 0, mode);
    arc_free_range(a);
    return r;
}

// The base picture with the picture drawn over it at (x, y), composed in the running renderer's compositor
// and handed to the texture, so that both renderers show the same pixels.
int load_composed(CARCHIVE* a, int image, int base, int x, int y, int tex)
{
    // A compositor-only load reports no failure: the composition finds the images missing.
    load_entry(a, image, SCRATCH_PICTURE, GX_LOAD_G2D, false);
    load_entry(a, base, SCRATCH_BASE, GX_LOAD_G2D, true);
    return gx_compose_into(SCRATCH_BASE, SCRATCH_PICTURE, x, y, tex);
}

// An image with a range record is an overlay. The record begins with three 16-bit values: the base
// image and the x and y where the overlay is laid on it. Images without one are loaded directly.
int load_from_archive(CARCHIVE* a, int image, int tex)
{
    const RANGE_A_RECORD* range = cfg_find_range_a(image);
    if (!range) return load_entry(a, image, tex, GX_LOAD_TEXTURE, true);
    int16_t base = 0, x = 0, y = 0;
    std::memcpy(&base, range->data, 2);
    std::memcpy(&x, range->data + 2, 2);
    std::memcpy(&y, range->data + 4, 2);
    return load_composed(a, image, base, x, y, tex);
}

// Hands the record's centre to the texture in the object's slot, so it is called once both the
// texture and the record are in place.
void set_centre(int n)
{
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    if (o) gx_set_center(GX_SLOT_OBJECT_FIRST + n, o->centre_x, o->centre_y);
}

}  // namespace

void gobj_attach_loader(CWORKER_THREAD* worker, CMODE_MANAGER* modes)
{
    g.worker = worker;
    g.modes = modes;
}

// The query returns -1 for an object that is not bound; the reload of unbound objects relies on
// that.
void gobj_set_hotspot_query(int (*bound_to)(int n)) { g.bound_to = bound_to; }

// A picture name stays under the data folder: subfolders are fine, an absolute path (a leading separator or
// a drive) or a ".." step is not.
int gobj_file_name_ok(const char* file)
{
    // The name must fit into the record's 64-byte field with its terminator, so 63 characters is
    // the longest accepted.
    if (!file || std::strlen(file) >= sizeof(GRAPHIC_OBJECT::file)) return 0;
    return path_name_is_confined(file, 0, 0);
}

// Needs both the setting and an attached worker; otherwise pictures are loaded on the calling
// thread.
int gobj_loader_thread_on() { return cfg_get_system()->loader_thread != 0 && g.worker != nullptr; }
int gobj_load_busy() { return g.load.state; }
CWORKER_THREAD* gobj_loader_worker() { return gobj_loader_thread_on() ? g.worker : nullptr; }
CMODE_MANAGER* gobj_loader_modes() { return g.modes; }
int gobj_load_pending() { return g.load.pending != -1; }
void gobj_load_clear_pending() { g.load.pending = -1; }
void gobj_loader_reset_state() { state_record_reset(&g); }

// Fills only the texture and leaves the record to gobj_apply_image, which lets it run on the
// worker. Returns 0 on success.
int gobj_load_image(int scroll_selection, int n, const char* file, int image, int extra1, int extra2, int option)
{
    (void)scroll_selection;
    (void)extra1;
    (void)extra2;
    const bool bank = g.load.state != 0;
    if (n < 0 || n >= (bank ? GOBJ_BANK_COUNT : GOBJ_COUNT)) return 1;
    if (!gobj_file_name_ok(file)) return 1;
    char16_t path[STR_MAX_PATH];
    if (path_join_aw(path, app_data_folder(), file, 1) != 0) return 1;
    const int tex = (bank ? GX_SLOT_LOAD_BANK_FIRST : GX_SLOT_OBJECT_FIRST) + n;
    // Image -1 means that the file is itself a picture and not an archive.
    if (image == -1) return gx_load_image(tex, path, nullptr, 0, 0, option, 0) != 0;
    // An archive that is already open is used and left open. Otherwise one is opened for this load
    // only and closed again.
    CARCHIVE* open = archive_find_by_path(path);
    if (open) return load_from_archive(open, image, tex);
    CARCHIVE own;
    arc_construct(&own);
    if (arc_open(&own, path) != 0) return 1;
    int r = load_from_archive(&own, image, tex);
    arc_close(&own);
    return r;
}

// Writes the record that goes with a loaded texture, in the bank chosen by the job state. For the
// load bank the centre is not set here, as gobj_commit does that once the texture has moved.
int gobj_apply_image(int scroll_selection, int n, const char* file, int image, int extra1, int keep, int option)
{
    (void)extra1;
    const int bank = g.load.state != 0 ? 1 : 0;
    int r = gobj_set_object(bank, n, GOBJ_PICTURE, option, file, image, scroll_selection, keep, 0);
    if (!bank) set_centre(n);
    g.load.pending = -1;
    return r;
}

// Takes its request from the shared job record, not from arg. It writes no object record, which is
// left to the thread that polls.
int gobj_load_job(void* arg)
{
    (void)arg;
    return gobj_load_image(g.load.scroll, g.load.n, g.load.file, g.load.image, g.load.extra1, g.load.extra2,
                           g.load.option);
}

// Returns the mode while the job is running and 0 when nothing is running or the job has just been
// dealt with. A failed load or apply asks the game to quit.
int gobj_poll_load()
{
    if (g.load.state == 0) return 0;
    int r = g.worker ? thread_poll_job(g.worker) : 0;
    if (r == 2) return g.load.state;
    if (r != 0) {
        request_quit();
    } else if (g.load.cancel) {
        // The cancelled texture can be freed only now, since the worker was still filling it when
        // the cancel was made.
        gx_free_texture(GX_SLOT_LOAD_BANK_FIRST + g.load.n);
        g.load.cancel = 0;
    } else if (gobj_apply_image(g.load.scroll, g.load.n, g.load.file, g.load.image, g.load.extra1, g.load.extra2,
                                g.load.option) != 0) {
        request_quit();
    }
    g.load.pending = -1;
    // Cleared last, because gobj_apply_image above still needs the state to find the load bank.
    g.load.state = 0;
    return 0;
}

// Returns 0 when loaded at once, 1 on failure, 2 when a job was started and the script may run on,
// 3 when the loader is occupied, and 4 when a job was started in wait mode.
int gobj_load_picture(int n, const char* file, int image, int extra1, int extra2, int32_t option_word)
{
    if (n < 0 || n >= GOBJ_COUNT) return 1;
    int mode = GOBJ_LOAD_WAIT;
    if (option_word & 0x40000000) {
        option_word &= ~0x40000000;
        mode = GOBJ_LOAD_RUN_ON;
    } else if (gobj_any_animating()) {
        mode = GOBJ_LOAD_WHILE_ANIMATING;
    }
    // Objects 64 and 65 have no place in the load bank, so they are loaded directly even when the
    // worker is on.
    const bool threaded = gobj_loader_thread_on() && n < GOBJ_BANK_COUNT;
    // Tested before anything is freed or stored, so a refused request changes nothing and can be
    // repeated.
    if (threaded && (g.load.state != 0 || g.load.pending != -1)) return 3;
    gobj_free_tied(n);
    const char* name = (file && file[0]) ? file : DEFAULT_FILE;
    if (!gobj_file_name_ok(name)) return 1;
    const int scroll = *gobj_state_of(savegame_get_record()).scroll_selection;
    const int option = option_word & 0xffff;
    if (threaded) {
        // An earlier picture still waits in the bank for this object. It is moved out first so
        // that the new job finds the slot empty.
        if (gx_texture_exists(GX_SLOT_LOAD_BANK_FIRST + n)) {
            gobj_commit(n);
            gobj_free(n);
        }
        g.load.scroll = scroll;
        g.load.n = n;
        std::snprintf(g.load.file, sizeof g.load.file, "%s", name);
        g.load.image = image;
        g.load.extra1 = extra1;
        g.load.extra2 = extra2;
        g.load.option = option;
        g.load.pending = n;
        GOBJ_STATE s = gobj_state_of(savegame_get_record());
        s.extra1[n] = extra1;
        s.extra2[n] = extra2;
        // Must be set before the job starts, because the worker reads it to choose the load bank
        // slot. If the start fails, both state and pending are taken back.
        g.load.state = mode;
        if (thread_start_job(g.worker, gobj_load_job, nullptr) != 0) {
            g.load.state = 0;
            g.load.pending = -1;
            return 1;
        }
        if (gobj_links()->picture_shown) gobj_links()->picture_shown(image);
        return mode == GOBJ_LOAD_WAIT ? 4 : 2;
    }
    if (n < GOBJ_BANK_COUNT) {
        GOBJ_STATE s = gobj_state_of(savegame_get_record());
        s.extra1[n] = extra1;
        s.extra2[n] = extra2;
    }
    if (gobj_load_image(scroll, n, name, image, extra1, extra2, option) != 0) return 1;
    gobj_apply_image(scroll, n, name, image, extra1, extra2, option);
    if (gobj_links()->picture_shown) gobj_links()->picture_shown(image);
    return 0;
}

// The old texture goes first to make room for the rename, which moves the loaded one into the
// object's slot. The record and fit follow, and the bank's record is cleared so the picture no
// longer counts as waiting there.
void gobj_commit(int n)
{
    if (n < 0 || n >= GOBJ_BANK_COUNT) return;
    GOBJ_STATE s = gobj_state_of(savegame_get_record());
    gx_free_texture(GX_SLOT_OBJECT_FIRST + n);
    gx_rename_texture(GX_SLOT_LOAD_BANK_FIRST + n, GX_SLOT_OBJECT_FIRST + n);
    s.objects[n] = s.bank[n].object;
    s.fits[n] = s.bank[n].fit;
    gobj_clear_record(n, 1);
    set_centre(n);
}

void gobj_cancel(int n)
{
    if (!gobj_loader_thread_on() || n < 0 || n >= GOBJ_BANK_COUNT) return;
    if (gobj_object(n, 0)->type == GOBJ_VIEW) return;
    // A running job can only be marked, and the poll drops its texture later. A finished one that
    // was not committed is freed right away.
    if (g.load.pending == n && g.load.state != 0) {
        g.load.cancel = 1;
    } else if (g.load.state == 0 && gx_texture_exists(GX_SLOT_LOAD_BANK_FIRST + n)) {
        gx_free_texture(GX_SLOT_LOAD_BANK_FIRST + n);
    }
}

// Loads a picture that was waiting in the bank when the game was saved, on the calling thread.
// Returns 0 also when there is nothing to reload.
int gobj_reload_bank(int n)
{
    if (!gobj_loader_thread_on() || n < 0 || n >= GOBJ_BANK_COUNT) return 0;
    GOBJ_STATE s = gobj_state_of(savegame_get_record());
    // Applying the picture rewrites the bank's record, so the arguments are read from this copy,
    // which is put back afterwards with its saved tweens and flags.
    GRAPHIC_OBJECT_BANK copy = s.bank[n];
    const GRAPHIC_OBJECT& b = copy.object;
    if (b.type != GOBJ_PICTURE || b.image == -1) return 0;
    // No job is started here; the state is set only so that load and apply choose the load bank.
    g.load.state = GOBJ_LOAD_WAIT;
    int r = gobj_load_image(b.scroll_at_load, n, b.file, b.image, s.extra1[n], s.extra2[n], b.option);
    if (r == 0) gobj_apply_image(b.scroll_at_load, n, b.file, b.image, s.extra1[n], s.extra2[n], b.option);
    g.load.state = 0;
    s.bank[n] = copy;
    return r;
}

// Bakes part i into the given object's texture, at the place and with the effect stored in the
// part. Returns 1 when drawn and 0 for a missing object or part. The fit of the mask follows the
// same effect kinds as normal drawing.
int gobj_draw_part(int n, int texture, int i, int flag)
{
    (void)flag;
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    if (!o || i < 0 || i >= o->part_count || i >= GOBJ_PARTS) return 0;
    const GOBJ_PART& p = o->parts[i];
    int kind = p.effect & 0xff;
    if (p.p10 != 0 && (kind == 40 || kind == 41 || kind == 42 || kind == 56 || kind == 57))
        gx_set_mask_place(texture, p.p10, p.x, p.y);
    gx_draw_to_texture(GX_SLOT_OBJECT_FIRST + n, texture, p.x, p.y, 0, 0, o->src_w, o->src_h, p.effect, p.p7, p.p8,
                       p.p9, p.p10);
    return 1;
}

namespace {

// Redraws part i of object n from an object that shows the same image, or from scratch object 64.
void redraw_part(int n, int i)
{
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    const GOBJ_PART& p = o->parts[i];
    int from = -1;
    for (int k = 0; k < GOBJ_DRAWN && from == -1; ++k) {
        const GRAPHIC_OBJECT* c = gobj_object(k, 0);
        // A lender must have no parts of its own, or they would be baked in too. It must also come
        // from the default file, since a part stores an image number but no file name.
        if (!c->has_parts && gobj_image_of(k, 0) == p.image && std::strcmp(c->file, DEFAULT_FILE) == 0 &&
            c->option == p.option)
            from = k;
    }
    bool scratch = false;
    if (from == -1) {
        // Only the texture of scratch object 64 is filled; its record stays untouched, and the
        // texture is freed after the draw.
        if (gobj_load_image(0, 64, DEFAULT_FILE, p.image, 0, 0, p.option) != 0) return;
        from = 64;
        scratch = true;
    }
    gobj_draw_part(n, GX_SLOT_OBJECT_FIRST + from, i, 1);
    if (scratch) gx_free_texture(GX_SLOT_OBJECT_FIRST + 64);
}

bool reload_one(int n)
{
    if (gobj_reload_bank(n) != 0) return false;
    GOBJ_STATE s = gobj_state_of(savegame_get_record());
    GRAPHIC_OBJECT* o = &s.objects[n];
    if (o->type == GOBJ_TEXT) {
        int32_t w = 0, h = 0;
        // The first call has no texture and only yields the size, with which the texture is
        // created before the second call draws into it.
        if (style_draw_text(o->image, 0, s.texts[n], &w, &h, 0, 1) != 0) return false;
        gx_create_texture(GX_SLOT_OBJECT_FIRST + n, w, h, 0);
        style_draw_text(o->image, GX_SLOT_OBJECT_FIRST + n, s.texts[n], &w, &h, 0, 0);
        set_centre(n);
        return true;
    }
    if (o->type != GOBJ_PICTURE) return true;
    if (o->anim_state == 3) o->anim_state = 2;
    GRAPHIC_OBJECT_BANK copy;
    // Applying the picture would overwrite the saved tweens, flags and parts, so the whole record
    // is set aside here and stored back after the load.
    gobj_record_load(&copy, n, 0);
    const GRAPHIC_OBJECT& c = copy.object;
    if (gobj_load_image(c.scroll_at_load, n, c.file, c.image, 1, 0, c.option) != 0) return false;
    gobj_apply_image(c.scroll_at_load, n, c.file, c.image, 1, 0, c.option);
    set_centre(n);
    gobj_record_store(n, &copy, 0);
    // Runs after the record is stored back, so that o holds the saved colour values again.
    gx_set_color_mod(GX_SLOT_OBJECT_FIRST + n, -1, o->color_mod1, o->color_mod2, o->color_mod3);
    int self = gobj_part_count(n);
    for (int i = 0; i < self; ++i) redraw_part(n, i);
    return true;
}

void reload_some(bool unbound_only)
{
    for (int n = 0; n < GOBJ_DRAWN; ++n) {
        if (unbound_only && g.bound_to && g.bound_to(n) != -1) continue;
        reload_one(n);
    }
    // A second pass, because a part may borrow its picture from an object with a higher number,
    // whose texture exists only once the first pass is complete.
    for (int n = 0; n < GOBJ_DRAWN; ++n) {
        if (unbound_only && g.bound_to && g.bound_to(n) != -1) continue;
        GRAPHIC_OBJECT* o = gobj_object(n, 0);
        // Keeps the index inside the 16 parts even if the record counts more.
        int count = o->part_count < GOBJ_PARTS ? o->part_count : GOBJ_PARTS;
        for (int i = 0; i < count; ++i)
            if (!o->parts[i].self) redraw_part(n, i);
    }
}

}  // namespace

// Reloads one object without the second pass over the parts that gobj_reload_all makes. Returns 1
// for a number outside 0 to 63 or a failed load.
int gobj_reload(int n)
{
    if (n < 0 || n >= GOBJ_DRAWN) return 1;
    return reload_one(n) ? 0 : 1;
}

void gobj_reload_all() { reload_some(false); }
void gobj_reload_unbound() { reload_some(true); }

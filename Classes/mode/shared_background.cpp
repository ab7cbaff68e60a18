// The background shared by the title, the extras menu and the backup screen.
#include "Classes/mode/shared_background.h"

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "engine/graphics/view_fit.h"

int shared_background_kept()
{
    // Both conditions must hold: with the word set but slot 600 empty, skipping the load would
    // leave the screen without a picture.
    return syssave_runtime_word_get() && gx_texture_exists(SHARED_BACKGROUND_SLOT) ? 1 : 0;
}

int shared_background_entry(const RES_ENTRY* variants, int32_t picture, int fallback)
{
    // With fallback 127, picture 40 gives entry 40 and picture -1 gives 127. The same entry is the
    // default that reslist_choose receives.
    const int entry = picture == -1 ? fallback : picture;
    if (!variants) return entry;
    int ww, wh, dw, dh;
    screen_window_size(&ww, &wh);
    layout_get_design_size(&dw, &dh);
    return reslist_choose(variants, SHARED_BACKGROUND_VARIANTS, ww, wh, dw, dh, entry);
}

int shared_background_load(const RES_ENTRY* variants, int32_t picture, int fallback)
{
    // A kept picture counts as success, so the caller cannot tell it from a fresh load.
    if (shared_background_kept()) return 0;
    return screen_load_picture(ARCHIVE_KIND_UI, SHARED_BACKGROUND_SLOT,
                               shared_background_entry(variants, picture, fallback));
}

void shared_background_draw()
{
    // A failed load leaves the slot empty, and the frame then goes on without a background.
    if (!gx_texture_exists(SHARED_BACKGROUND_SLOT)) return;
    int ww, wh;
    screen_window_size(&ww, &wh);
    gx_draw_fullscreen(0, SHARED_BACKGROUND_SLOT, G2D_KIND_BLEND | G2D_CLIP_FLAG, ww, wh);
}

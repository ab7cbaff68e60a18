#pragma once
// What the gallery screen and its viewer share: the screen state, the table reader and the steps each
// side calls of the other.
#include <cstdint>

#include "Classes/component/config_tables.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/menu_screen.h"
#include "engine/base/tween.h"

// Texture slots.
enum : int {
    CG_SLOT_VIEW = 600,        // 600/601 viewer back buffers
    CG_SLOT_FRAME = 602,       // 602/603 animation frame buffers
    CG_SLOT_OVERLAY = 604,
    CG_SLOT_THUMB = 605,       // 605-624, 625-644 the second set of the scroll styles
    CG_SLOT_PAGE_BACK = 645,
    CG_SLOT_PAGE_DIGITS = 646,
    CG_SLOT_VAR_DIGITS = 647,
    CG_SLOT_THUMB_FRAME = 648,
    CG_SLOT_HOVER_FRAME = 649,
    CG_SLOT_BACKGROUND = 650,
    CG_SLOT_LOCKED = 651,      // 651-660: "ui" entries 53-62
    CG_SLOT_COMPLETION = 652,
    CG_SLOT_SUFFIX = 653,
    CG_SLOT_COUNTS = 654,
    CG_SLOT_TABS = 655,
    CG_SLOT_PAGE_CONTROLS = 656,
    CG_SLOT_BUTTONS = 657,
    CG_SLOT_DECORATIONS = 658,
    CG_SLOT_BACK = 659,
    CG_SLOT_BACK_HOVER = 660,
    CG_SLOT_LAST = 660,
};

struct CG_STATE {
    SCREEN screen;  // its hovered: the item chosen last frame
    // Kept between visits.
    int32_t group;
    int32_t caller_set, caller;
    // Page.
    int32_t page, scroll_row, rows_per_screen;
    int32_t page_first, page_thumbs;  // the shown page: which entries its thumbnails are
    int32_t target, param, keep;
    int32_t opened[CG_MAX_PER_PAGE];
    int32_t thumb_set;     // scroll styles: 0 shows 605-624, 1 shows 625-644
    int32_t job_first, job_count, job_slot, job_fade;
    int32_t job_running;         // a job was started on worker 0 and its result not yet taken
    int32_t job_result_pending;  // a job ran on the main thread: its result waits for the next poll
    int32_t job_result;
    int32_t back_from_movie;
    int32_t hover_thumb;
    DRAG_AREA drag;
    int32_t drag_x, drag_y;
    TWEEN slide;            // scroll slide 0..100
    int32_t slide_dir;
    TWEEN_SEQUENCE seq[4];  // 0 screen fade, 1 thumbnail fade-in, 2 hover pulse, 3 viewer fade
    TWEEN_KEY view_keys[2];
    // Viewer.
    int32_t view_entry;     // global entry index, -1 none
    int32_t view_position;  // thumbnail position on the page
    int32_t variation, step_back, controls_shown, shown;
    int32_t job_picture, job_overlay;
    int32_t fill_set;
    // Animation.
    int32_t anim_record, anim_shown, anim_job, anim_frame, anim_frame_shown, anim_held;
    uint32_t anim_time;
    // Movie.
    int32_t movie_pending, movie_entry;
};
CG_STATE& cg_state();

CG_CONFIG* cg_table();

// Screen side.
void cg_update_page_buttons();
void cg_draw_page(int hovered);
void cg_start_music();
void cg_fade_in_after_movie();
// Runs a job on worker 0, or here when the worker cannot take it.
void cg_start_job(int (*job)(void*));
int cg_poll_job();
// Waits for a job started on the worker to end (its result is dropped).
void cg_wait_job();

// Viewer side.
void cg_viewer_open(int position, int variation);
void cg_viewer_close();
void cg_viewer_picture_done(int result);
void cg_viewer_opened();
void cg_viewer_input(int item);
void cg_viewer_draw(int hovered);
void cg_viewer_animate();
void cg_anim_stop();  // waits for a frame job and clears the animation
void cg_movie_start();
void cg_movie_update(int input_allowed);
void cg_layer_reset();  // colour layer 4 back to the configured screen-fade colour

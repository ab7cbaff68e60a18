#pragma once
// Graphic objects: numbered records inside the game save record that each own one texture slot and carry
// 18 animated properties, a draw priority, a layer mask, an optional frame strip and a list of pictures
// baked into them. Also the screen planes, the scroll planes and the screen fill colour.
#include <cstddef>
#include <cstdint>

#include "engine/base/tween.h"

struct CSAVEDATA_GAME;
struct CSCRIPT_VM;

constexpr int GOBJ_COUNT = 66;        // 0-63 drawn, 64 scratch of reloads, 65 addressed by instructions
constexpr int GOBJ_DRAWN = 64;
constexpr int GOBJ_BANK_COUNT = 64;
constexpr int GOBJ_PROPS = 18;
constexpr int GOBJ_PARTS = 16;
constexpr int GOBJ_PLANES = 4;
constexpr int GOBJ_PLANE_VALUES = 5;
constexpr int GOBJ_TEXT_BYTES = 128;

enum GOBJ_TYPE : int16_t { GOBJ_EMPTY = 0, GOBJ_PICTURE = 1, GOBJ_TEXT = 2, GOBJ_VIEW = 3 };

enum GOBJ_FLAGS : int32_t {
    GOBJ_LAYER1 = 0x01,
    GOBJ_LAYER2 = 0x02,        // also: the scroll offset is not applied
    GOBJ_PLANE_BOUND = 0x10,
    GOBJ_DRAG = 0x20,
    GOBJ_FREE_AT_END = 0x40,   // free when the tween of property 2 has finished
    GOBJ_HIDE_AT_END = 0x80,   // hide when the tween of property 2 has finished
};

enum GOBJ_PROP : int {
    GOBJ_X = 0, GOBJ_Y = 1, GOBJ_P7 = 2, GOBJ_P8 = 3, GOBJ_P9 = 4, GOBJ_P10 = 5,
    GOBJ_CLIP_X = 6, GOBJ_CLIP_Y = 7, GOBJ_CLIP_W = 8, GOBJ_CLIP_H = 9,
    GOBJ_ZOOM_X = 10, GOBJ_ZOOM_Y = 11, GOBJ_ROTATION = 12, GOBJ_P11 = 13,
    GOBJ_SRC_X = 14, GOBJ_SRC_Y = 15, GOBJ_SRC_W = 16, GOBJ_SRC_H = 17,
};

constexpr int32_t GOBJ_EFFECT_CLIP = 0x20000000;

struct GOBJ_PART {
    int16_t image;
    int16_t unused;
    int16_t option;
    int16_t self;
    int16_t x, y;
    int32_t effect;
    int32_t p7, p8, p9, p10;
};
static_assert(sizeof(GOBJ_PART) == 32);

struct GRAPHIC_OBJECT {
    char file[64];
    int16_t image;
    int16_t type;
    int16_t option;
    uint8_t align[4];
    int16_t attached;
    int16_t attached_x, attached_y, attached_scale;
    uint8_t color_mod1, color_mod2;
    int32_t show;
    int32_t flags;
    int16_t tie;
    uint8_t pause;
    uint8_t color_mod3;
    int16_t scroll_at_load;
    int16_t priority;
    int16_t draw_into;
    int16_t source;
    int16_t src_x, src_y, src_w, src_h;
    int32_t effect;
    TWEEN props[GOBJ_PROPS];
    int16_t centre_x, centre_y;
    int16_t pivot_x, pivot_y;
    int32_t source_animating;
    int16_t fit_x, fit_y, fit_scale;
    uint8_t fit_active, fit_centring;
    int32_t fit_extra;
    int16_t part_count;
    uint8_t has_parts, is_part;
    GOBJ_PART parts[GOBJ_PARTS];
    int32_t draw_target;
    int16_t frame_count;
    int16_t driving_thread;
    int16_t message_sync;
    int16_t anim_state;
    int32_t text_source;
    int32_t text_variable;
    int32_t shown_value;
};
static_assert(sizeof(GRAPHIC_OBJECT) == 1184);
static_assert(offsetof(GRAPHIC_OBJECT, image) == 64 && offsetof(GRAPHIC_OBJECT, align) == 70);
static_assert(offsetof(GRAPHIC_OBJECT, color_mod1) == 82 && offsetof(GRAPHIC_OBJECT, show) == 84);
static_assert(offsetof(GRAPHIC_OBJECT, tie) == 92 && offsetof(GRAPHIC_OBJECT, color_mod3) == 95);
static_assert(offsetof(GRAPHIC_OBJECT, priority) == 98 && offsetof(GRAPHIC_OBJECT, src_x) == 104);
static_assert(offsetof(GRAPHIC_OBJECT, effect) == 112 && offsetof(GRAPHIC_OBJECT, props) == 116);
static_assert(offsetof(GRAPHIC_OBJECT, centre_x) == 620 && offsetof(GRAPHIC_OBJECT, source_animating) == 628);
static_assert(offsetof(GRAPHIC_OBJECT, fit_x) == 632 && offsetof(GRAPHIC_OBJECT, fit_active) == 638);
static_assert(offsetof(GRAPHIC_OBJECT, fit_extra) == 640 && offsetof(GRAPHIC_OBJECT, part_count) == 644);
static_assert(offsetof(GRAPHIC_OBJECT, parts) == 648 && offsetof(GRAPHIC_OBJECT, draw_target) == 1160);
static_assert(offsetof(GRAPHIC_OBJECT, frame_count) == 1164 && offsetof(GRAPHIC_OBJECT, anim_state) == 1170);
static_assert(offsetof(GRAPHIC_OBJECT, text_source) == 1172 && offsetof(GRAPHIC_OBJECT, shown_value) == 1180);

struct GOBJ_FIT {
    int32_t set;
    int32_t mode;
    int32_t value;
    int32_t unused;
};
static_assert(sizeof(GOBJ_FIT) == 16);

struct GRAPHIC_OBJECT_BANK {
    GRAPHIC_OBJECT object;
    GOBJ_FIT fit;
    char text[GOBJ_TEXT_BYTES];
    int32_t anim_reference;
    int32_t anim_frame_time;
    int32_t anim_frame;
    uint8_t horizontal;
    uint8_t loop;
    uint8_t unused[2];
};
static_assert(sizeof(GRAPHIC_OBJECT_BANK) == 1344);
static_assert(offsetof(GRAPHIC_OBJECT_BANK, fit) == 1184 && offsetof(GRAPHIC_OBJECT_BANK, text) == 1200);
static_assert(offsetof(GRAPHIC_OBJECT_BANK, anim_reference) == 1328 && offsetof(GRAPHIC_OBJECT_BANK, horizontal) == 1340);

struct EFFECT_RECORD {
    int32_t entry;     // -1 none
    int32_t track;     // -1 all tracks
    int32_t value;
    int32_t priority;
    int32_t zero[4];
};
static_assert(sizeof(EFFECT_RECORD) == 32);

// Views of the object block inside a game save record.
struct GOBJ_STATE {
    int32_t* plane_word;
    TWEEN (*planes)[GOBJ_PLANE_VALUES];      // [4][5]
    GRAPHIC_OBJECT* objects;                 // [66]
    GOBJ_FIT* fits;                          // [66]
    char (*texts)[GOBJ_TEXT_BYTES];          // [66]
    GRAPHIC_OBJECT_BANK* bank;               // [64]
    int32_t* extra1;                         // [64]
    int32_t* extra2;                         // [64]
    int32_t* anim_reference;                 // [66]
    int32_t* anim_frame_time;                // [66]
    int32_t* anim_frame;                     // [66]
    uint8_t* horizontal;                     // [66]
    uint8_t* loop;                           // [66]
    TWEEN (*scroll)[2];                      // [2][2]
    int32_t* scroll_selection;
    int32_t* fill;                           // [4]
    int32_t* fill_previous;                  // [4]
    EFFECT_RECORD* effects;                  // [4]
    int32_t* emitter_type;                   // [4]
    int32_t* emitter_priority;               // [4]
    int32_t* text_areas;                     // first field of each of the 4 text areas, 5 int32 apart
};
GOBJ_STATE gobj_state_of(CSAVEDATA_GAME* record);
// Checks the object block of a loaded save: the part counts of the objects and of the load bank. Null when
// it can be used, else the reason.
const char* gobj_validate_saved(const CSAVEDATA_GAME* record);

// Work of parts that the objects call but that live elsewhere. Each entry is optional (null: nothing).
struct GOBJ_LINKS {
    void (*effect_update)(float delta);
    void (*effect_draw)(int target, int set, int track);
    void (*particle_update)(int slot, float delta);
    void (*particle_draw)(int slot, int target, int level, int fifth);
    int (*particle_image)(int slot);  // texture slot the emitter uses
    void (*picture_shown)(int image);  // the picture load instruction showed this image number
};
GOBJ_LINKS* gobj_links();
void gobj_attach_vm(CSCRIPT_VM* vm);

// Positions and clip rectangles from scripts and saves may be anywhere in int. Beyond 2^30 either way an
// object lies far off any picture; holding it there leaves room for the offsets added to it afterwards.
int gobj_far_held(int64_t v);

// ---- records ----
void gobj_init();
void gobj_release();
GRAPHIC_OBJECT* gobj_object(int n, int bank);
int32_t gobj_get_flags(int n, int bank);
void gobj_set_flags(int n, int32_t flags, int bank);
int32_t gobj_show_word(int n, int bank);
void gobj_set_show(int n, int32_t show, int bank);
void gobj_set_pause(int n, int pause, int bank);
int gobj_priority(int n, int bank);
GOBJ_FIT* gobj_fit_data(int n, int bank);
TWEEN* gobj_animator(int n, int property, int bank);
char* gobj_text(int n, int bank);
int gobj_in_use(int n);
int gobj_in_load_bank(int n);
int gobj_image_of(int n, int bank);
int gobj_image_size(int n, int32_t* w, int32_t* h, int bank);
int gobj_texture_bit_depth(int n);
int gobj_position(int n, int* x, int* y, int bank);
int gobj_rect(int n, int32_t rect[4]);
int gobj_part_count(int n);

void gobj_clear_record(int n, int bank);
void gobj_reset_object(int n);
void gobj_reset_all();
int gobj_set_object(int bank, int n, int type, int option, const char* text_or_name, int style_image_or_viewed,
                    int scroll_selection, int keep, int no_size);
int gobj_free(int n);
void gobj_free_all();
void gobj_free_tied(int n);
void gobj_copy_object(int dst, int src);
void gobj_record_store(int n, const GRAPHIC_OBJECT_BANK* record, int bank);
void gobj_record_load(GRAPHIC_OBJECT_BANK* record, int n, int bank);

void gobj_update_all(float delta, int mask);
int gobj_any_animating();
void gobj_sort_by_priority(int order[GOBJ_DRAWN]);
void gobj_sync_start();
void gobj_sync_stop();

// ---- drawing and planes ----
// Draws objects 0-63 of the layer mask in priority order, with the emitters and effect tracks between them.
// target -1 = the screen; x, y = offsets of the design area in the window.
void gobj_draw_all(int mask, int target, int x, int y);
void gobj_apply_fill_color(int texture);
int gobj_pixel_hit(int n, int px, int py, int mode);
int gobj_is_text_area_picture(int n);
int gobj_any_shown_in_layer(int mask, int32_t show);
int gobj_fit(int n, int texture_base, int bank, GOBJ_FIT* record, int mode, int value);
void gobj_refit_all();

void gobj_planes_reset();
void gobj_planes_bind();
void gobj_planes_update(float delta);
int gobj_plane_index();
int gobj_planes_frozen();
void gobj_plane_values(float record[5]);

#pragma once
// Sprite animation sets: keyframed effects. A set names up to 67 pictures and holds up to 64 tracks; each
// track has up to 512 key lists that share one position and say, frame by frame, which picture to draw
// where, how large, how turned, how opaque and with which blend. Eight sets live in fixed slots.
#include <cstddef>
#include <cstdint>

constexpr int SPRITEANIM_SLOTS = 8;
constexpr int SPRITEANIM_IMAGES = 67;
constexpr int SPRITEANIM_TRACKS = 64;
constexpr int SPRITEANIM_LISTS = 512;
constexpr int SPRITEANIM_HEADER_SIZE = 64;
constexpr int SPRITEANIM_TRACKS_OFFSET = 384;

// One key as stored in the data (56 bytes, little-endian).
struct SPRITEANIM_KEY {
    uint8_t reserved0[8];
    int32_t image;      // index into the set's image list
    float scale_x;      // 1.0 = natural size
    float scale_y;
    uint8_t reserved1[12];
    float rotation;     // degrees
    int32_t x, y;       // centre of the picture, logical pixels
    uint8_t reserved2[4];
    int32_t alpha;      // 0-255
    int32_t blend;      // 1 add, 2 subtract, 3 multiply, 4 screen, else normal
};
static_assert(sizeof(SPRITEANIM_KEY) == 56);
static_assert(offsetof(SPRITEANIM_KEY, image) == 8 && offsetof(SPRITEANIM_KEY, rotation) == 32);
static_assert(offsetof(SPRITEANIM_KEY, x) == 36 && offsetof(SPRITEANIM_KEY, alpha) == 48);
static_assert(offsetof(SPRITEANIM_KEY, blend) == 52);

struct SPRITEANIM_LIST {
    int32_t key_count;
    SPRITEANIM_KEY* keys;  // owned
};

enum SPRITEANIM_STATE : int32_t { SPRITEANIM_IDLE = 0, SPRITEANIM_PLAYING = 1, SPRITEANIM_FINISHED = 2 };

struct SPRITEANIM_TRACK {
    int32_t list_count;
    SPRITEANIM_LIST lists[SPRITEANIM_LISTS];
    int32_t state;
    int32_t loop;      // the value given at start: nonzero starts the track again after its last key
    float position;    // key index
    int32_t end_mark;  // the last key stays shown for one more update
};

struct SPRITEANIM_SLOT {
    int32_t header[4];  // copied from the data, not used
    int32_t image_count;
    int32_t images[SPRITEANIM_IMAGES];  // entry numbers in the graphic archive
    int32_t track_count;
    SPRITEANIM_TRACK tracks[SPRITEANIM_TRACKS];
};

struct CSPRITE_ANIM {
    SPRITEANIM_SLOT slots[SPRITEANIM_SLOTS];
};

// The one set of the program (static, empty before main and freed after it).
extern CSPRITE_ANIM g_sprite_anim_set;

void spriteanim_init(CSPRITE_ANIM* set);
// Parses data of `size` bytes into the slot. 0 success; 1 when the header, a count or a length does not
// fit the bytes or the slot's limits (the slot is then left cleared).
int spriteanim_load(CSPRITE_ANIM* set, int slot, const void* data, size_t size);
// Starts an idle or finished track that has key lists; a playing track goes on undisturbed.
void spriteanim_start(CSPRITE_ANIM* set, int slot, int track, int value);
void spriteanim_update(CSPRITE_ANIM* set, float delta);
SPRITEANIM_SLOT* spriteanim_get(CSPRITE_ANIM* set, int slot);
int spriteanim_track_state(CSPRITE_ANIM* set, int slot, int track);
// The key at the track's position in that list; null when there is none.
const SPRITEANIM_KEY* spriteanim_get_key(CSPRITE_ANIM* set, int slot, int track, int list);
void spriteanim_clear_slot(CSPRITE_ANIM* set, int slot);
void spriteanim_clear_all(CSPRITE_ANIM* set);
void spriteanim_free_all(CSPRITE_ANIM* set);

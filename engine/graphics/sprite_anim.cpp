/*
 * Loads keyframed tracks from a byte block into fixed slots and plays them. Loading clears the
 * slot, checks the header and copies every key list into its own allocation, which the slot owns
 * until it is cleared or loaded again. Starting a track rewinds it, updates move its position
 * along the first list, and key lookups turn that one position into a key for each list. Slot and
 * track numbers from callers pass through two lookup helpers that return null when out of range.
 */
#include "engine/graphics/sprite_anim.h"

#include <cstdlib>
#include <cstring>

CSPRITE_ANIM g_sprite_anim_set;

namespace {

// Frees the key arrays of the program's set when the program ends.
struct SetOwner {
    ~SetOwner() { spriteanim_free_all(&g_sprite_anim_set); }
} g_owner;

int32_t read_i32(const uint8_t* p)
{
    // Copying the bytes allows any alignment. The value is taken in the machine's own byte order,
    // which has to be little-endian like the data.
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

SPRITEANIM_SLOT* slot_of(CSPRITE_ANIM* set, int slot)
{
    return set && slot >= 0 && slot < SPRITEANIM_SLOTS ? &set->slots[slot] : nullptr;
}

SPRITEANIM_TRACK* track_of(CSPRITE_ANIM* set, int slot, int track)
{
    SPRITEANIM_SLOT* s = slot_of(set, slot);
    if (!s || track < 0 || track >= SPRITEANIM_TRACKS) return nullptr;
    return &s->tracks[track];
}

// Frees the key arrays and clears the slot. Only the tracks and lists that its counts name are touched
// (the rest stay empty), so clearing the program's half-megabyte slots costs what they hold.
void free_slot(SPRITEANIM_SLOT* s)
{
    // The counts are clamped before use, so a value outside the limits cannot lead the loops past
    // the arrays.
    const int tracks = s->track_count < 0 ? 0 : s->track_count > SPRITEANIM_TRACKS ? SPRITEANIM_TRACKS : s->track_count;
    for (int i = 0; i < tracks; ++i) {
        SPRITEANIM_TRACK& t = s->tracks[i];
        const int lists = t.list_count < 0 ? 0 : t.list_count > SPRITEANIM_LISTS ? SPRITEANIM_LISTS : t.list_count;
        for (int l = 0; l < lists; ++l) std::free(t.lists[l].keys);
        // Zeroing the freed lists drops their pointers, so clearing the same slot again frees
        // nothing twice.
        std::memset(t.lists, 0, sizeof t.lists[0] * size_t(lists));
        t.list_count = 0, t.state = SPRITEANIM_IDLE, t.loop = 0, t.position = 0.0f, t.end_mark = 0;
    }
    std::memset(s->header, 0, sizeof s->header);
    s->image_count = 0;
    std::memset(s->images, 0, sizeof s->images);
    s->track_count = 0;
}

// Reads the tracks that follow the header. Every count is checked against the slot's limits and every list
// against the bytes left; false leaves the caller to clear the slot.
bool read_tracks(SPRITEANIM_SLOT* s, const uint8_t* data, size_t size)
{
    size_t at = SPRITEANIM_TRACKS_OFFSET;
    for (int t = 0; t < s->track_count; ++t) {
        // at never exceeds size, which keeps this unsigned subtraction from wrapping. The caller
        // ensures it at the start by refusing data shorter than SPRITEANIM_TRACKS_OFFSET.
        if (size - at < 4) return false;
        const int32_t lists = read_i32(data + at);
        at += 4;
        if (lists < 0 || lists > SPRITEANIM_LISTS) return false;
        SPRITEANIM_TRACK& track = s->tracks[t];
        // The count is stored before the lists are read, so that after a failure free_slot reaches
        // the arrays already allocated. Lists not yet read are still null from the clear at the
        // start of the load.
        track.list_count = lists;
        for (int l = 0; l < lists; ++l) {
            if (size - at < 4) return false;
            const int32_t keys = read_i32(data + at);
            at += 4;
            // Dividing the bytes left avoids an overflow in keys * 56: with 112 bytes left 2 keys
            // pass and 3 are refused.
            if (keys < 0 || size_t(keys) > (size - at) / sizeof(SPRITEANIM_KEY)) return false;
            SPRITEANIM_LIST& list = track.lists[l];
            if (keys > 0) {
                list.keys = static_cast<SPRITEANIM_KEY*>(std::malloc(size_t(keys) * sizeof(SPRITEANIM_KEY)));
                if (!list.keys) return false;
                std::memcpy(list.keys, data + at, size_t(keys) * sizeof(SPRITEANIM_KEY));
            }
            list.key_count = keys;
            at += size_t(keys) * sizeof(SPRITEANIM_KEY);
        }
    }
    return true;
}

}  // namespace

void spriteanim_init(CSPRITE_ANIM* set)
{
    // Overwrites the key pointers without freeing them, so it is meant for a set that holds no
    // arrays; spriteanim_clear_all empties one that does.
    std::memset(set, 0, sizeof *set);
}

int spriteanim_load(CSPRITE_ANIM* set, int slot, const void* data, size_t size)
{
    SPRITEANIM_SLOT* s = slot_of(set, slot);
    if (!s) return 1;
    // The old content goes before any check, so a refused load leaves the slot empty rather than
    // with its former animation.
    free_slot(s);
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (!d || size < SPRITEANIM_TRACKS_OFFSET) return 1;
    // The length in the data must equal size exactly. A negative one is refused first, because as
    // size_t it would turn into a huge number.
    if (std::memcmp(d, "ZEM\0", 4) != 0 || read_i32(d + 4) != SPRITEANIM_HEADER_SIZE ||
        read_i32(d + 8) < 0 || size_t(read_i32(d + 8)) != size)
        return 1;
    const int32_t images = read_i32(d + 48), tracks = read_i32(d + 320);
    if (images < 0 || images > SPRITEANIM_IMAGES || tracks > SPRITEANIM_TRACKS) {
        free_slot(s);
        return 1;
    }
    std::memcpy(s->header, d + 32, sizeof s->header);
    s->image_count = images;
    // All 67 entries are copied whatever the count says; they fill bytes 52-319, right up to the
    // track count at 320.
    std::memcpy(s->images, d + 52, sizeof s->images);
    // A negative track count loads as no tracks, whereas a negative image count was refused above.
    s->track_count = tracks > 0 ? tracks : 0;
    if (!read_tracks(s, d, size)) {
        free_slot(s);
        return 1;
    }
    return 0;
}

void spriteanim_start(CSPRITE_ANIM* set, int slot, int track, int value)
{
    SPRITEANIM_TRACK* t = track_of(set, slot, track);
    if (!t || t->list_count <= 0) return;
    if (t->state != SPRITEANIM_IDLE && t->state != SPRITEANIM_FINISHED) return;
    t->state = SPRITEANIM_PLAYING;
    t->position = 0.0f;
    t->end_mark = 0;
    t->loop = value;
}

void spriteanim_update(CSPRITE_ANIM* set, float delta)
{
    for (SPRITEANIM_SLOT& s : set->slots) {
        for (int i = 0; i < s.track_count && i < SPRITEANIM_TRACKS; ++i) {
            SPRITEANIM_TRACK& t = s.tracks[i];
            if (t.list_count <= 0 || t.state != SPRITEANIM_PLAYING) continue;
            // The first list alone sets the length of the track; the other lists follow its
            // position.
            const int last = t.lists[0].key_count - 1;
            if (last < 0) {
                // A first list without keys has nothing to show.
                t.state = SPRITEANIM_IDLE;
                continue;
            }
            t.position += delta;
            // With 3 keys and delta 1 the position goes 1, 2, then 3, which is set back to 2 with
            // the mark raised; the next update rewinds or stops the track. Time beyond the last
            // key is dropped, not carried into the next round.
            if (int(t.position) <= last) continue;
            t.position = float(last);
            if (t.end_mark == 0) {
                t.end_mark = 1;  // the last key stays shown for this frame
            } else {
                t.end_mark = 0;
                if (t.loop)
                    t.position = 0.0f;
                else
                    t.state = SPRITEANIM_IDLE;
            }
        }
    }
}

SPRITEANIM_SLOT* spriteanim_get(CSPRITE_ANIM* set, int slot)
{
    return slot_of(set, slot);
}

int spriteanim_track_state(CSPRITE_ANIM* set, int slot, int track)
{
    SPRITEANIM_TRACK* t = track_of(set, slot, track);
    return t && t->list_count > 0 ? t->state : 0;
}

const SPRITEANIM_KEY* spriteanim_get_key(CSPRITE_ANIM* set, int slot, int track, int list)
{
    // The play state is not looked at: a track that has run out keeps its last position and still
    // yields a key, so callers that need to know ask spriteanim_track_state. The pointer is good
    // until the slot is cleared or loaded again.
    SPRITEANIM_TRACK* t = track_of(set, slot, track);
    if (!t || t->list_count <= 0 || list < 0 || list >= t->list_count) return nullptr;
    const SPRITEANIM_LIST& l = t->lists[list];
    // A list shorter than the first list of its track shows nothing once the position passes its end.
    const float p = t->position;
    // NaN and an empty list also end here. In a list of 2 keys position 1.9 gives key 1 and
    // position 2.0 gives null.
    if (!(p >= 0.0f) || p >= float(l.key_count)) return nullptr;
    return &l.keys[int(p)];
}

void spriteanim_clear_slot(CSPRITE_ANIM* set, int slot)
{
    if (SPRITEANIM_SLOT* s = slot_of(set, slot)) free_slot(s);
}

void spriteanim_clear_all(CSPRITE_ANIM* set)
{
    for (SPRITEANIM_SLOT& s : set->slots) free_slot(&s);
}

void spriteanim_free_all(CSPRITE_ANIM* set)
{
    spriteanim_clear_all(set);
}

// Where the graphic objects' state lies in the game save record, and the check of a saved record's objects.
// Kept apart from the objects' code so that a reader of save files (the data tool) needs only the layout.
#include <cstdint>

#include "Classes/component/c_gobj.h"
#include "Classes/component/c_savedata_game.h"

namespace {

template <typename T>
T* at(CSAVEDATA_GAME* r, size_t offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(r) + offset);
}

}  // namespace

GOBJ_STATE gobj_state_of(CSAVEDATA_GAME* r)
{
    GOBJ_STATE s;
    s.plane_word = at<int32_t>(r, 124856);
    s.planes = at<TWEEN[GOBJ_PLANE_VALUES]>(r, 124860);
    s.objects = at<GRAPHIC_OBJECT>(r, 125420);
    s.fits = at<GOBJ_FIT>(r, 241480);
    s.texts = at<char[GOBJ_TEXT_BYTES]>(r, 735020);
    s.bank = at<GRAPHIC_OBJECT_BANK>(r, 743476);
    s.extra1 = at<int32_t>(r, 829492);
    s.extra2 = at<int32_t>(r, 829748);
    s.anim_reference = at<int32_t>(r, 1521300);
    s.anim_frame_time = at<int32_t>(r, 1521564);
    s.anim_frame = at<int32_t>(r, 1521828);
    s.horizontal = at<uint8_t>(r, 1522092);
    s.loop = at<uint8_t>(r, 1522158);
    s.scroll = at<TWEEN[2]>(r, 1522224);
    s.scroll_selection = at<int32_t>(r, 124820);
    s.fill = at<int32_t>(r, 124824);
    s.fill_previous = at<int32_t>(r, 124840);
    s.effects = at<EFFECT_RECORD>(r, 263004);
    s.emitter_type = at<int32_t>(r, 203720);
    s.emitter_priority = at<int32_t>(r, 203736);
    s.text_areas = at<int32_t>(r, 122560);
    return s;
}

const char* gobj_validate_saved(const CSAVEDATA_GAME* r)
{
    const GOBJ_STATE s = gobj_state_of(const_cast<CSAVEDATA_GAME*>(r));
    auto parts_ok = [](const GRAPHIC_OBJECT& o) { return o.part_count >= 0 && o.part_count <= GOBJ_PARTS; };
    for (int n = 0; n < GOBJ_COUNT; ++n)
        if (!parts_ok(s.objects[n])) return "object part count out of range";
    for (int n = 0; n < GOBJ_BANK_COUNT; ++n)
        if (!parts_ok(s.bank[n].object)) return "object part count out of range";
    return nullptr;
}

// The object block lies inside the regions the record keeps for it.
static_assert(125420 + GOBJ_COUNT * sizeof(GRAPHIC_OBJECT) <= 203572);
static_assert(743476 + GOBJ_BANK_COUNT * sizeof(GRAPHIC_OBJECT_BANK) == 829492);
static_assert(1522224 + 4 * sizeof(TWEEN) <= 1521300 + 1048);

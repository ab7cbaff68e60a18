// Hit areas: hover, the letterbox transform, navigation with pointer warps, sliders.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/hit_area.h"
#include "platform/input.h"

namespace {

HIT_AREA area(int x, int y, int w, int h, int group = 0)
{
    HIT_AREA a{};
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.enabled = 1;
    a.group = group;
    for (int& n : a.neighbour) n = -1;
    return a;
}

class HitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hit_init(&list, nullptr, nullptr, nullptr);
        platform::input_script_set_text("");
    }
    void TearDown() override { platform::input_script_stop(); }
    void install()
    {
        hit_set_entries(&list, entries.data(), (int)entries.size());
    }
    CHIT_AREA_LIST list{};
    std::vector<HIT_AREA> entries;
};

TEST_F(HitTest, HoverPrefersLowerIndexAndTracksPreviousAndLast)
{
    entries = {area(0, 0, 100, 100), area(50, 50, 100, 100), area(300, 0, 10, 10)};
    install();
    EXPECT_EQ(hit_update_hover(&list, 60, 60), 0);  // both overlap: the lower index wins
    EXPECT_EQ(hit_get_previous(&list), -1);
    EXPECT_EQ(hit_update_hover(&list, 120, 120), 1);
    EXPECT_EQ(hit_get_previous(&list), 0);
    EXPECT_EQ(hit_get_last(&list), 0);
    // Still on the same entry: previous unchanged, last = current.
    EXPECT_EQ(hit_update_hover(&list, 130, 130), 1);
    EXPECT_EQ(hit_get_previous(&list), 0);
    EXPECT_EQ(hit_get_last(&list), 1);
    EXPECT_EQ(hit_is_new_in_range(&list, 1, 0, 5), 0);
    EXPECT_EQ(hit_is_new_in_range(&list, 2, 0, 5), 1);
    // Disabled entries are never hovered.
    hit_set_enabled(&list, 0, 0);
    EXPECT_EQ(hit_update_hover(&list, 10, 10), -1);
    EXPECT_EQ(hit_get_previous(&list), 1);
    EXPECT_EQ(hit_get_current(&list), -1);
}

TEST_F(HitTest, LetterboxTransform)
{
    struct Row {
        int ox, oy;
        float sx, sy;
        int wx, wy, lx, ly;
    };
    const Row rows[] = {{0, 60, 1.5f, 1.5f, 150, 210, 100, 100},
                        {0, 0, 1.0f, 1.0f, 7, 9, 7, 9},
                        {160, 0, 0.5f, 0.5f, 161, 1, 2, 2},
                        {0, 0, 0.0f, 0.0f, 5, 5, 5, 5}};  // an empty letterbox never divides by 0
    for (const Row& r : rows) {
        hit_set_offset(r.ox, r.oy);
        hit_set_scale(r.sx, r.sy);
        int lx, ly;
        hit_window_to_logical(r.wx, r.wy, &lx, &ly);
        EXPECT_EQ(lx, r.lx) << r.wx;
        EXPECT_EQ(ly, r.ly) << r.wy;
    }
    // Hover under letterboxing: the entry at logical (100, 100) is under window (150 + 0, 210).
    hit_set_offset(0, 60);
    hit_set_scale(1.5f, 1.5f);
    entries = {area(90, 90, 20, 20)};
    install();
    EXPECT_EQ(hit_update_hover(&list, 150, 210), 0);
    EXPECT_EQ(hit_update_hover(&list, 150, 100), -1);
    EXPECT_EQ(hit_test_entry(&list, 0, 150, 210), 1);
    // A warp goes back through the transform: centre (100, 100) -> window (150, 210).
    hit_warp_to_entry(&list, 0);
    int px, py;
    platform::pointer_get(&px, &py);
    EXPECT_EQ(px, 150);
    EXPECT_EQ(py, 210);
}

TEST_F(HitTest, Navigation)
{
    entries = {area(0, 0, 10, 10, 1), area(20, 0, 10, 10, 0), area(40, 0, 10, 10, 0), area(60, 0, 10, 10, 0),
               area(80, 0, 10, 10, 2)};
    entries[2].skip = 1;
    entries[3].visible = 1;
    entries[3].warp_mode = 1;
    entries[3].warp_x = 2;
    install();
    EXPECT_EQ(hit_navigate_next_from(&list, 0, -1, 0), 1);  // start -1 finds the first from index 0
    EXPECT_EQ(hit_navigate_next_from(&list, 0, 1, 0), 3);   // skipped entries are passed over
    EXPECT_EQ(hit_navigate_next_from(&list, 0, 3, 0), 1);   // wraps
    EXPECT_EQ(hit_navigate_prev(&list, 0, 1, 0), 3);
    EXPECT_EQ(hit_navigate_prev(&list, 0, -1, 0), 3);
    EXPECT_EQ(hit_navigate_prev(&list, 2, 4, 0), -1);  // the only candidate of its group
    EXPECT_EQ(hit_navigate_next_from(&list, 7, 0, 0), -1);
    // Entering a group: the visible candidate first, and the pointer moves onto it (warp mode 1).
    EXPECT_EQ(hit_navigate_next(&list, 0, -1, 1), 3);
    int px, py;
    platform::pointer_get(&px, &py);
    EXPECT_EQ(px, 62);
    EXPECT_EQ(py, 0);
    EXPECT_EQ(hit_navigate_next(&list, 0, -1, 0), 1);
    EXPECT_EQ(hit_navigate_next(&list, 0, 1, 0), -1);  // already there
    EXPECT_EQ(hit_update_hover(&list, 25, 5), 1);
}

TEST_F(HitTest, PairsAndIndexChecks)
{
    entries = {area(0, 0, 1, 1), area(0, 0, 1, 1), area(0, 0, 1, 1, 3), area(0, 0, 1, 1)};
    entries[0].link_id = entries[2].link_id = entries[3].link_id = 7;
    install();
    EXPECT_EQ(hit_find_paired(&list, 0), 3);  // entry 2 is of another group
    EXPECT_EQ(hit_find_paired(&list, 1), -1);
    EXPECT_EQ(hit_find_paired(&list, -1), -1);
    int value = 5;
    hit_set_user_data(&list, 1, &value);
    EXPECT_EQ(hit_get_user_data(&list, 1), &value);
    EXPECT_EQ(hit_get_user_data(&list, 4), nullptr);
    HIT_RECT r{1, 2, 3, 4};
    hit_set_rect(&list, 99, &r);
    hit_set_enabled(&list, -3, 1);
    hit_get_rect(&list, 99, &r);
    EXPECT_EQ(r.w, 0);
    EXPECT_EQ(hit_is_enabled(&list, 4), 0);
}

TEST_F(HitTest, HorizontalSlider)
{
    entries = {area(100, 50, 200, 10), area(0, 45, 20, 20)};
    install();
    CSLIDER s;
    slider_construct(&s);
    slider_init(&s, &list, 0, 1, 0, 50);
    EXPECT_EQ(entries[1].x, 190);  // 90 right of the track's start
    EXPECT_EQ(slider_get_value(&s), 50);
    hit_update_hover(&list, 195, 50);
    slider_set_drag(&s, 1);
    hit_update_hover(&list, 500, 50);  // past the end
    int percent = -1;
    slider_update_drag(&s, &percent);
    EXPECT_EQ(entries[1].x, 280);  // clamped at 180 from the start
    EXPECT_EQ(percent, 100);
    hit_update_hover(&list, 0, 50);
    slider_update_drag(&s, nullptr);
    EXPECT_EQ(entries[1].x, 100);
    slider_set_drag(&s, 0);
    hit_update_hover(&list, 250, 50);
    EXPECT_EQ(slider_knob_x(&s), 100);  // not dragging: the stored place
    slider_set_value_x(&s, 25);
    EXPECT_EQ(entries[1].x, 145);
    EXPECT_FLOAT_EQ(slider_get_value_f(&s), 25.0f);
}

TEST_F(HitTest, VerticalSliderAndDegenerateSizes)
{
    entries = {area(0, 100, 10, 200), area(0, 0, 10, 20), area(0, 0, 10, 0)};
    install();
    CSLIDER s;
    slider_construct(&s);
    slider_init(&s, &list, 0, 1, 1, 100);
    EXPECT_EQ(entries[1].y, 280);
    hit_update_hover(&list, 5, 150);
    EXPECT_EQ(slider_mouse_percent(&s), 25);
    hit_update_hover(&list, 5, 1000);
    EXPECT_EQ(slider_mouse_percent(&s), 99);
    // A knob as large as its track and an empty track give 0 instead of dividing by zero.
    entries[1].h = 200;
    slider_set_drag(&s, 1);
    int percent = -1;
    slider_update_drag(&s, &percent);
    EXPECT_EQ(percent, 0);
    CSLIDER e;
    slider_construct(&e);
    slider_init(&e, &list, 2, 1, 1, 50);
    EXPECT_EQ(slider_mouse_percent(&e), 0);
}

}  // namespace

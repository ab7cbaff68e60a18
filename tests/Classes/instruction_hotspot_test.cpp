/*
 * Runs the hotspot, cursor and scroll area opcodes through the machine's handler table and checks
 * the hotspot records, the hit list and the script events that result. A definition opcode fills a
 * hotspot and its hit entry, further opcodes bind actions to its events, and firing or hovering
 * then posts those actions to a thread's queue, which the tests drain and compare. The hit list,
 * game record, links and hover state are global, so the fixture prepares them before each test and
 * puts back what would otherwise point into it.
 */
#include "Classes/script/instruction_hotspot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Classes/component/c_savedata_game.h"
#include "Classes/component/game_input.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_sound.h"
#include "engine/base/hit_area.h"
#include "tests/engine/script/vm_fixture.h"

namespace {

// Lets the machine hook, a lambda that captures nothing, reach the fixture of the running test;
// SetUp sets it and TearDown clears it.
VmFixture* g_machine = nullptr;

// Hotspot instructions run by thread 3 over a hit list of 96 entries; fired actions land in the event
// queues of the fixture's machine.
struct HotspotOps : testing::Test {
    VmFixture m;
    // Longer than the 64 hotspots on purpose, so that a hit entry which is no hotspot, such as 70,
    // can be tested.
    std::vector<HIT_AREA> entries = std::vector<HIT_AREA>(96);
    HIT_AREA* saved_entries = nullptr;
    int saved_count = 0;

    void SetUp() override
    {
        g_machine = &m;
        CHIT_AREA_LIST* l = hit_list_global();
        // The global list is lent the fixture's own vector, which dies with the fixture. The old
        // pointer and count are kept so that TearDown can give them back.
        saved_entries = l->entries;
        saved_count = l->count;
        hit_set_entries(l, entries.data(), int(entries.size()));
        hit_reset_hover(l);
        CSAVEDATA_GAME* g = savegame_get_record();
        std::memset(g->hotspots, 0, sizeof g->hotspots);
        std::memset(g->hotspot_scroll, 0, sizeof g->hotspot_scroll);
        g->window_state = 0;
        sound_ui_slots_reset();
        sound_instruction_links()->banner_hide = nullptr;
        *hotspot_links() = HOTSPOT_LINKS{};
        hotspot_links()->machine = [] { return g_machine->vm.get(); };
        hot_reset_hover();
        // Must come before the first call(), which looks handlers up in this table by opcode.
        register_game_instructions(m.vm.get());
        m.load(0, "loop: wait 100000\njmp loop\n");
        // Strings 0 to 2 for the cursor test. The backslash is escaped twice, once for C++ and
        // once for the script, and ends up as a single one.
        m.load(3, ".string \"\"\n.string \"..\\\\outside.cur\"\n.string \"none.cur\"\nloop: wait 100000\njmp loop\n");
        // A bound action records this index as its target thread, and the tests expect 3.
        m.t(3).index = 3;
    }
    void TearDown() override
    {
        *hotspot_links() = HOTSPOT_LINKS{};
        hit_set_entries(hit_list_global(), saved_entries, saved_count);
        drag_slot_bind(1, nullptr, 0);
        savegame_get_record()->window_state = 0;
        g_machine = nullptr;
    }
    int call(int opcode, std::initializer_list<int32_t> args, std::vector<int32_t>* out = nullptr)
    {
        SCRIPT_THREAD& t = m.t(3);
        // Starting from an empty stack makes the depth equal the number of operands given, which
        // is how a handler can notice that some are missing. Whatever is on the stack afterwards
        // is the result.
        t.st.depth = 0;
        for (int32_t v : args) t.st.stack[t.st.depth++] = v;
        const int r = m.vm->handlers[opcode](m.vm.get(), &t);
        if (out) out->assign(t.st.stack, t.st.stack + t.st.depth);
        return r;
    }
    // Events posted since the last look, as (kind, address) pairs, from the queues of threads 0 and 3.
    std::vector<std::pair<int, int>> events()
    {
        std::vector<std::pair<int, int>> out;
        // Thread 0's events come first in the result even if they were posted later; order is kept
        // within one queue.
        for (int slot : {0, 3}) {
            SCRIPT_THREAD_STATE& st = m.t(slot).st;
            for (int i = 0; i < st.event_count; ++i) out.emplace_back(st.events[i].kind, st.events[i].address);
            // Emptying the queue makes each look return just what was posted since the one before.
            st.event_count = 0;
        }
        return out;
    }
    static HIT_RECT rect(int i)
    {
        HIT_RECT r{};
        hit_get_rect(hit_list_global(), i, &r);
        return r;
    }
};

using Events = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(HotspotOps, DefineRegistersAndBindsActions)
{
    // The second operand packs the type in its low bits and options above: 1 is the rectangle and
    // bit 29 is HOT_ENTER_ONCE. The rest are x, y, width and height.
    EXPECT_EQ(call(92, {5, 1 | (1 << 29), 10, 20, 30, 40}), 0);
    const HOTSPOT* h = hot_get(5);
    EXPECT_EQ(h->type, HOT_TYPE_RECT);
    EXPECT_EQ(h->options, HOT_ENTER_ONCE);
    EXPECT_TRUE(hit_is_enabled(hit_list_global(), 5));
    EXPECT_EQ(rect(5).w, 30);
    EXPECT_EQ(rect(5).h, 40);

    EXPECT_EQ(call(93, {5, 0, 1, 111}), 0);        // activate: jump, bound to thread 3
    EXPECT_EQ(call(94, {5, 1, 7, 2, 222, 1}), 0);  // enter: spawn
    EXPECT_EQ(h->actions[0].bound, 1);
    EXPECT_EQ(h->actions[0].thread, 3);
    hot_activate(5);
    hot_fire(5, HOT_EVENT_ENTER);
    // Index 1, because the activation was queued first. It is read before events() empties the
    // queue.
    const SCRIPT_EVENT& spawn = m.t(3).st.events[1];
    EXPECT_EQ(spawn.id, 7);
    EXPECT_EQ(spawn.extra, 2);
    EXPECT_EQ(spawn.priority, 1);
    EXPECT_EQ(events(), (Events{{1, 111}, {3, 222}}));

    // A detached hotspot's actions go to the focus thread.
    EXPECT_EQ(call(92, {6, 1 | (1 << 28), 0, 0, 5, 5}), 0);
    EXPECT_EQ(call(93, {6, 2, 2, 333}), 0);
    hot_fire(6, HOT_EVENT_LEAVE);
    EXPECT_EQ(events(), (Events{{2, 333}}));

    // Undefined types disable the entry; the window-state word keeps the old definition.
    EXPECT_EQ(call(92, {7, 9, 0, 0, 0, 0}), 0);
    EXPECT_FALSE(hit_is_enabled(hit_list_global(), 7));
    savegame_get_record()->window_state = 1;
    // The call still reports success, so a script cannot tell from the result that its definition
    // was ignored.
    EXPECT_EQ(call(92, {5, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(hot_get(5)->type, HOT_TYPE_RECT);

    // Indices, events and kinds from the script are checked.
    for (auto args : {std::initializer_list<int32_t>{64, 0, 1, 0}, {-1, 0, 1, 0}, {5, 3, 1, 0}, {5, -1, 1, 0},
                      {5, 0, 3, 0}, {5, 0, 0, 0}})
        EXPECT_EQ(call(93, args), 1);
    // Events run from 0 (activate) to 2 (leave), so 3 is refused here as it is for opcode 93.
    EXPECT_EQ(call(94, {5, 3, 0, 0, 0, 0}), 1);
    // The window state is still 1 here, yet index 64 is an error: the range is checked even while
    // definitions are being ignored.
    EXPECT_EQ(call(92, {64, 1, 0, 0, 1, 1}), 1);
    EXPECT_EQ(call(81, {64, 1}), 1);
    EXPECT_EQ(call(219, {64, 1}), 1);
    EXPECT_EQ(call(93, {5, 0}), 1);
}

TEST_F(HotspotOps, EnterOnceWaitsForAnotherHotspotOrAReset)
{
    // Addresses tell the events apart: entering i posts 100 + i and leaving it posts 200 + i.
    for (int i : {5, 6}) {
        ASSERT_EQ(call(92, {i, 1 | (1 << 29), 0, 0, 5, 5}), 0);
        ASSERT_EQ(call(93, {i, 1, 1, 100 + i}), 0);
        ASSERT_EQ(call(93, {i, 2, 1, 200 + i}), 0);
    }
    hot_update_hover(5);
    EXPECT_EQ(events(), (Events{{1, 105}}));
    hot_fire(5, HOT_EVENT_ENTER);  // entered again without leaving: nothing
    EXPECT_EQ(events(), Events{});
    hot_update_hover(6);  // leave 5, enter 6
    EXPECT_EQ(events(), (Events{{1, 205}, {1, 106}}));
    hot_update_hover(6);  // no change, no events
    EXPECT_EQ(events(), Events{});
    hot_fire(6, HOT_EVENT_ACTIVATE);  // an activation resets the last entered hotspot
    // Drops anything the activation posted, so the next check sees the enter event alone.
    events();
    hot_fire(6, HOT_EVENT_ENTER);
    EXPECT_EQ(events(), (Events{{1, 106}}));

    // Disabled hotspots get no hover events.
    EXPECT_EQ(call(81, {-1, 0}), 0);
    // Index -1 addresses all hotspots, and operand 0 puts each of them in state 1.
    for (int i = 0; i < HOTSPOT_COUNT; ++i) EXPECT_EQ(hot_get(i)->state, 1) << i;
    // The hover goes from 6 to 5, so this shows that both the leave event 206 and the enter event
    // 105 are held back.
    hot_update_hover(5);
    EXPECT_EQ(events(), Events{});
    EXPECT_EQ(call(81, {5, 2}), 0);
    EXPECT_EQ(hot_get(5)->state, 2);
    EXPECT_EQ(call(81, {5, 3}), 1);
    EXPECT_EQ(hot_get(5)->state, 2);
}

TEST_F(HotspotOps, CancelEnabledAndBoundQueries)
{
    EXPECT_EQ(hot_any_enabled(), 0);
    EXPECT_EQ(hot_activate_cancel(), 0);
    ASSERT_EQ(call(92, {8, 1 | (1 << 28), 0, 0, 5, 5}), 0);  // detached: does not hold the text
    EXPECT_EQ(hot_any_enabled(), 0);
    // Hotspot 9 answers both lookups below: it is found by its operand 12, and it is the one a
    // cancel activates, which posts its activate action 444.
    ASSERT_EQ(call(92, {9, 2 | (1 << 30), 12, 0, 0, 0}), 0);
    EXPECT_EQ(hot_any_enabled(), 1);
    EXPECT_EQ(hot_bound_to(12), 9);
    EXPECT_EQ(hot_bound_to(13), -1);
    ASSERT_EQ(call(93, {9, 0, 2, 444}), 0);
    EXPECT_EQ(hot_activate_cancel(), 1);
    EXPECT_EQ(events(), (Events{{2, 444}}));

    // The hovered entry is reported only for hotspot entries.
    std::vector<int32_t> out;
    hit_set_current(hit_list_global(), 9);
    EXPECT_EQ(call(95, {}, &out), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{9}));
    // Entry 70 lies inside the list of 96 but past the last hotspot, 63, so the script gets -1 as
    // if nothing were hovered.
    hit_set_current(hit_list_global(), 70);
    EXPECT_EQ(call(95, {}, &out), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{-1}));

    EXPECT_EQ(call(219, {-1, 12}), 0);
    // Index -1 sets the sound of all hotspots; the last one is checked to show that the loop
    // reaches the end.
    EXPECT_EQ(hot_get(63)->sound, 12);
    EXPECT_EQ(call(202, {1, 2}), 0);
    EXPECT_EQ(call(202, {1}), 1);
}

TEST_F(HotspotOps, ScrollAreaKeepsOffsetsWhileDisabled)
{
    DRAG_AREA* area = hot_scroll_area();
    EXPECT_EQ(call(203, {0, 1, 640, 480}), 0);
    EXPECT_EQ(area->enabled, 1);
    EXPECT_EQ(area->width, 640);
    // Written directly in place of a drag, to give the switch-off something to save.
    area->offset_x = -30;
    area->offset_y = -12;
    EXPECT_EQ(call(203, {0, 0, 640, 480}), 0);  // off: offsets saved
    EXPECT_EQ(area->enabled, 0);
    EXPECT_EQ(area->offset_x, 0);
    // The saved offsets return unchanged even though the area now has a different size.
    EXPECT_EQ(call(203, {0, 1, 800, 600}), 0);  // on again: offsets back
    EXPECT_EQ(area->offset_x, -30);
    EXPECT_EQ(area->offset_y, -12);
    EXPECT_EQ(area->height, 600);
    // Unlike 0, -1 also throws the saved offsets away, so the next switch-on starts at 0.
    EXPECT_EQ(call(203, {0, -1, 0, 0}), 0);
    EXPECT_EQ(area->enabled, 0);
    EXPECT_EQ(area->offset_x, 0);
    EXPECT_EQ(call(203, {0, 1, 0, 0}), 0);
    EXPECT_EQ(area->offset_x, 0);  // nothing was saved
}

TEST_F(HotspotOps, CursorNamesStayInTheDataFolder)
{
    EXPECT_EQ(call(89, {1}), 1);  // "..\outside.cur"
    EXPECT_EQ(call(89, {2}), 1);  // missing file
    // An empty name is the program's own cursor 107: it loads wherever cursors can be made.
    const int builtin = cursor_load_resource(cursor_global(), nullptr, u"107");
    // Removes any custom cursor first, so that the load below starts from none.
    EXPECT_EQ(call(90, {0}), 0);
    EXPECT_EQ(call(89, {0}), builtin);
    // Thread 3 has strings 0 to 2, and an index past them is an error, not an empty name.
    EXPECT_EQ(call(89, {9}), 1);  // no such string
    EXPECT_EQ(call(90, {0}), 0);
    EXPECT_EQ(cursor_global()->custom, nullptr);
}

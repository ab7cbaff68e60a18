// Options screen: pages and tabs, widgets changing their settings and the settings reaching "system.sav",
// slider drags and pad steps, the system-menu form, help rows, leaving back to the caller, and tables with
// counts and indices out of range.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/options_screen.h"
#include "Classes/mode/options_settings.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "engine/base/mode_manager.h"
#include "engine/base/sound_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/engine/base/sound_fixtures.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kStart = 500000;
constexpr int kHome = 20;  // a stand-in for the screen that opened the options
uint32_t g_now = 0;

OPTIONS_CONFIG* opt() { return cfg_get_options(); }
void put_item(int item, int x, int y, int w, int h)
{
    HIT_AREA& e = opt()->items[item];
    e.x = x, e.y = y, e.w = w, e.h = h;
}

// Pages: 0 text, 1 sound, 2 confirmations. Tabs along the top, widgets at y 100.
constexpr int kTabY = 20, kWidgetY = 110;
int tab_x(int i) { return 20 + 60 * i; }
int widget_x(int i) { return 60 + 60 * i; }

std::string click(int x, int y, int at = 100)
{
    return std::to_string(at) + " move " + std::to_string(x) + " " + std::to_string(y) +
           "\n+40 button left down\n+40 button left up\n";
}

struct OptionsScreen : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;

    std::string save_dir() const { return dir.path() + "/save"; }
    std::string system_file() const { return save_dir() + "/system.sav"; }

    void SetUp() override
    {
        fs::create_directories(save_dir());
        game_layer_configure(save_dir());
        opt()->page_count = 3;  // pages
        opt()->text_page = 0;
        opt()->sound_page = 1;
        opt()->confirm_page = 2;  // confirmations
        OPTIONS_CONFIG* o = opt();
        o->voice_page = o->display_page = o->system_page = o->key_page = o->first_visit_picture = -1;
        o->second_picture = o->background = o->ui46_replacement = o->ui49_replacement = -1;
        o->character_decoration = o->row_tests[0] = -1;
        for (int i = 0; i < 3; ++i) put_item(141 + i, tab_x(i), kTabY - 10, 50, 20);
        opt()->speed_widget = 2;  // text speed buttons
        for (int i = 0; i < 5; ++i) put_item(157 + i, widget_x(i), kWidgetY - 10, 50, 20);
        opt()->master_row = 1;   // sound row 0 (all sound, master volume)
        opt()->sound_switches = 1;  // switches offered
        put_item(204, widget_x(0), kWidgetY - 10, 50, 20);
        put_item(348, 100, 200, 220, 20);  // row 0 slider track
        put_item(349, 100, 200, 20, 20);   // its knob
        opt()->confirm_widgets[1] = 1;  // confirmation bit 1 as an on/off pair
        put_item(301, widget_x(0), kWidgetY - 10, 50, 20);
        put_item(302, widget_x(1), kWidgetY - 10, 50, 20);
        put_item(547, 600, 10, 30, 30);
        workbuf_alloc(workbuf_a(), 4096);
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart);
        syssave_get_settings1()->text_speed = 50;
        syssave_get_settings1()->all_sound = 1;
        syssave_get_settings1()->master_volume = 80;
        ASSERT_EQ(syssave_write(), 0);  // as the boot leaves it
        mode_register(modes, kHome, [] {}, [] {}, [] {});
        mode_register(modes, MODE_GAME, [] {}, [] {}, [] {});
        set_hook_modes(modes);  // the input layer reads the current mode's navigation switch
    }
    static void set_hook_modes(CMODE_MANAGER* m)
    {
        GAME_INPUT_HOOKS h = *game_input_get_hooks();
        h.modes = m;
        game_input_set_hooks(&h);
    }
    void TearDown() override
    {
        set_hook_modes(nullptr);
        game_layer_stop(modes, &worker);
    }
    void open(int start_page = 0)
    {
        ASSERT_EQ(platform::input_script_set_text(""), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        options_set_start_page(start_page);
        mode_change_now(modes, kHome);
        mode_change_now(modes, MODE_OPTIONS);
        ASSERT_EQ(mode_manager_current(modes), MODE_OPTIONS);
        for (int i = 0; i < 5000 && mode_get_phase(modes) != 5 && mode_manager_current(modes) == MODE_OPTIONS; ++i)
            run_to(t + 16);
        ASSERT_EQ(mode_get_phase(modes), 5);
    }
    void play(const std::string& input) { ASSERT_EQ(platform::input_script_set_text(input.c_str()), 0); }
    void run_to(uint32_t until)
    {
        while (t < until && mode_manager_current(modes) == MODE_OPTIONS && !mode_manager_quit_code(modes)) {
            t += 16;
            g_now = t;
            clock_fake_set(kStart + t);
            mode_manager_run(modes);
            if (mode_get_phase(modes) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void run(uint32_t ms) { run_to(t + ms); }
    // The settings as "system.sav" holds them now.
    bool reload_system()
    {
        syssave_reset();
        return syssave_read_validate() == 0;
    }
};

TEST_F(OptionsScreen, TabsSwitchPagesAndTheLastPageIsRemembered)
{
    open();
    EXPECT_EQ(options_current_page(), 0);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 141), 0);  // the current page's tab
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 143), 1);
    play(click(tab_x(2) + 5, kTabY));
    run(300);
    EXPECT_EQ(options_current_page(), 2);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 143), 0);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 157), 0);  // text page widgets are off elsewhere
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 301), 1);
    play(click(610, 20));  // close
    run(1000);
    EXPECT_EQ(mode_manager_current(modes), kHome);
    ASSERT_TRUE(reload_system());
    EXPECT_EQ(syssave_get_record()->options_page, 2);

    // The next visit opens on the stored page unless a page is asked for.
    mode_change_now(modes, MODE_OPTIONS);
    for (int i = 0; i < 2000 && mode_get_phase(modes) != 5; ++i) run_to(t + 16);
    EXPECT_EQ(options_current_page(), 2);
}

TEST_F(OptionsScreen, LeavingWithoutChangesWritesNothing)
{
    fs::remove(system_file());
    open();
    play(click(610, 20));
    run(1000);
    EXPECT_EQ(mode_manager_current(modes), kHome);
    EXPECT_FALSE(fs::exists(system_file()));
}

TEST_F(OptionsScreen, SpeedButtonReachesTheSystemSave)
{
    open(1);
    play(click(widget_x(1) + 5, kWidgetY));
    run(300);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 70);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 158), 0);  // the chosen button
    EXPECT_EQ(options_widget_look(158, 0), 1);
    play("100 key ESCAPE down\n+40 key ESCAPE up\n");
    run(1000);
    EXPECT_EQ(mode_manager_current(modes), kHome);
    ASSERT_TRUE(reload_system());
    EXPECT_EQ(syssave_get_settings1()->text_speed, 70);
}

// Changed settings reach "system.sav" however it fares: a missing file is written anew, and a write that
// fails is told with the save screen's failure notice before the screen goes.
TEST_F(OptionsScreen, MissingFileIsWrittenAnewAndAFailedWriteIsTold)
{
    screens_test_dialog_buttons();
    cfg_put_text(116, 0, "The game could not be saved.");
    const std::string escape = "100 key ESCAPE down\n+40 key ESCAPE up\n";
    fs::remove(system_file());
    open(1);
    play(click(widget_x(1) + 5, kWidgetY));
    run(300);
    play(escape);
    run(1000);
    EXPECT_EQ(mode_manager_current(modes), kHome);
    ASSERT_TRUE(reload_system());
    EXPECT_EQ(syssave_get_settings1()->text_speed, 70);

    // A save folder below a plain file cannot be made: every write fails.
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/blocker", "not a folder"));
    std::u16string blocked;
    fs_engine_path(dir.path() + "/blocker/save/", &blocked);
    str_copy_w(app_global()->save_folder, blocked.c_str());
    mode_change_now(modes, MODE_OPTIONS);
    for (int i = 0; i < 2000 && mode_get_phase(modes) != 5; ++i) run_to(t + 16);
    play(click(widget_x(2) + 5, kWidgetY));
    run(300);
    play(escape);
    run(1000);
    EXPECT_EQ(mode_manager_current(modes), MODE_OPTIONS);
    ASSERT_EQ(dlg_get_phase(), 1);
    EXPECT_EQ(dlg_get_id(), 4);
    EXPECT_STREQ(dlg_line(0), "The game could not be saved.");
    play(click(360, 300));  // the notice's OK
    run(1500);
    EXPECT_EQ(mode_manager_current(modes), kHome);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 50);  // in force for the rest of the run
}

TEST_F(OptionsScreen, StoredSpeedsChooseTheirButton)
{
    const int rows[][2] = {{100, 157}, {79, 158}, {50, 159}, {30, 160}, {0, 161}, {250, 157}, {-7, 161}};
    for (const auto& r : rows) {
        syssave_get_settings1()->text_speed = r[0];
        for (int i = 157; i < 162; ++i) EXPECT_EQ(options_widget_look(i, 0), i == r[1] ? 1 : 0) << r[0] << " " << i;
    }
}

TEST_F(OptionsScreen, SoundSwitchAndVolumeDrag)
{
    open(2);
    ASSERT_EQ(options_page_kind(options_current_page()), 1);
    play(click(widget_x(0) + 5, kWidgetY));
    run(300);
    EXPECT_EQ(syssave_get_settings1()->all_sound, 0);
    // Drag the master volume knob from its place (80 %) to the track's left end and on, past it.
    const int knob_x = 100 + 200 * 80 / 100 + 10;
    play("100 move " + std::to_string(knob_x) + " 210\n+40 button left down\n+40 move 200 210\n+40 move 20 210\n"
         "+40 button left up\n");
    run(500);
    EXPECT_EQ(syssave_get_settings1()->master_volume, 0);
    play(click(610, 20));
    run(1000);
    ASSERT_TRUE(reload_system());
    EXPECT_EQ(syssave_get_settings1()->all_sound, 0);
    EXPECT_EQ(syssave_get_settings1()->master_volume, 0);
}

TEST_F(OptionsScreen, ConfirmationPairSetsAndClearsItsBit)
{
    open(3);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 301), 1);  // bit clear: only "on" can be chosen
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 302), 0);
    play(click(widget_x(0) + 5, kWidgetY));
    run(300);
    EXPECT_EQ(syssave_get_settings2()->confirm_bits & 2, 2);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 301), 0);
    play(click(widget_x(1) + 5, kWidgetY));
    run(300);
    EXPECT_EQ(syssave_get_settings2()->confirm_bits & 2, 0);
}

TEST_F(OptionsScreen, PadPagesAndStepsSliders)
{
    cfg_data()->system.pad_switch = 1;
    opt()->nav_neighbours = 1;  // pad navigation on this screen
    open(2);
    // The pointer rests on the master volume knob; the pad steps it.
    play("0 pad 0 connect\n200 move 270 210\n1300 pad 0 right down\n+40 pad 0 right up\n"
         "+100 pad 0 left down\n+40 pad 0 left up\n+100 pad 0 left down\n+40 pad 0 left up\n");
    run(2000);
    EXPECT_EQ(syssave_get_settings1()->master_volume, 79);
    play("100 pad 0 rshoulder down\n+40 pad 0 rshoulder up\n");
    run(500);
    EXPECT_EQ(options_current_page(), 2);
    play("100 pad 0 rshoulder down\n+40 pad 0 rshoulder up\n");
    run(500);
    EXPECT_EQ(options_current_page(), 0);  // wraps round
}

// The keys move the focus onto a speed button and choose it: the chosen button is disabled, yet the focus
// stays on it (drawn in its chosen-and-focused look) and the next move starts from it. The pad reaches the
// sound page's switch, and the controls drawn with the pointer fade stay shown for it.
TEST_F(OptionsScreen, KeysAndPadKeepTheFocusOnAChosenButtonAndReachWhatTheMouseReaches)
{
    cfg_data()->system.pad_switch = 1;
    opt()->nav_neighbours = 1;
    for (int i = 157; i < 162; ++i) {
        HIT_AREA& e = opt()->items[i];
        e.neighbour[HIT_NEIGHBOUR_UP] = e.neighbour[HIT_NEIGHBOUR_DOWN] = -1;
        e.neighbour[HIT_NEIGHBOUR_LEFT] = i > 157 ? i - 1 : -1;
        e.neighbour[HIT_NEIGHBOUR_RIGHT] = i < 161 ? i + 1 : -1;
        e.looks[2] = {0, 40, 50, 20};   // chosen
        e.looks[3] = {50, 40, 50, 20};  // chosen and focused
    }
    open(1);
    ASSERT_EQ(syssave_get_settings1()->text_speed, 50);  // button 159 is the chosen one
    play("100 move " + std::to_string(widget_x(0) + 5) + " " + std::to_string(kWidgetY) +
         "\n+200 key RIGHT down\n+40 key RIGHT up\n+200 key RETURN down\n+40 key RETURN up\n");
    run(1000);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 70);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 158), 0);
    EXPECT_EQ(hit_get_current(hit_list_global()), -1);  // nothing is hovered ...
    EXPECT_EQ(game_input_focus(-1), 158);                // ... but the focus stays on the chosen button
    EXPECT_EQ(options_widget_look(158, 1), 3);
    play("100 key RIGHT down\n+40 key RIGHT up\n");
    run(400);
    EXPECT_EQ(game_input_focus(hit_get_current(hit_list_global())), 159);

    play("100 pad 0 connect\n+100 pad 0 rshoulder down\n+40 pad 0 rshoulder up\n");
    run(800);
    ASSERT_EQ(game_input_device_mode(), DEVICE_MODE_PAD);
    ASSERT_EQ(options_page_kind(options_current_page()), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 204), 1);  // the sound switch
    EXPECT_EQ(pointer_fade_alpha(pointer_fade_global(), 0), 0);  // the back button at full strength
}

TEST_F(OptionsScreen, SystemMenuFormOffersTabsAndCloseOnly)
{
    options_set_system_menu_flag(1);
    open(2);
    EXPECT_EQ(options_get_system_menu_flag(), 1);
    CHIT_AREA_LIST* l = hit_list_global();
    EXPECT_EQ(hit_is_enabled(l, 141), 1);
    EXPECT_EQ(hit_is_enabled(l, 204), 0);
    EXPECT_EQ(hit_is_enabled(l, 547), 1);
    play(click(tab_x(0) + 5, kTabY));
    run(300);
    EXPECT_EQ(options_get_system_menu_flag(), 0);  // a tab opens the full form
    EXPECT_EQ(options_current_page(), 0);
    EXPECT_EQ(hit_is_enabled(l, 158), 1);
}

TEST_F(OptionsScreen, FirstVisitIsMarkedOncePerSystemSave)
{
    opt()->first_visit_picture = 3;  // a first-visit picture (its archive is missing, so nothing shows)
    fs::remove(system_file());
    open();
    EXPECT_TRUE(fs::exists(system_file()));
    EXPECT_EQ(syssave_get_record()->reserved64[4] & 2, 2);
    fs::remove(system_file());
    play(click(610, 20));
    run(1000);
    mode_change_now(modes, MODE_OPTIONS);
    for (int i = 0; i < 2000 && mode_get_phase(modes) != 5; ++i) run_to(t + 16);
    EXPECT_FALSE(fs::exists(system_file()));  // already seen: nothing written on opening
}

TEST_F(OptionsScreen, HelpRowsByItem)
{
    open();
    const int rows[][2] = {{141, 157}, {161, 177}, {170, 186}, {163, 179}, {190, 187}, {201, 189}, {206, 200},
                           {230, 230}, {281, 344}, {290, 354}, {300, 365}, {316, 373}, {320, 377}, {341, 192},
                           {345, 193}, {354, 198}, {371, 208}, {379, 311}, {381, 279}, {534, 348}, {542, 364},
                           {545, 397}, {547, 400}, {-1, 141}, {278, 141}};
    for (const auto& r : rows) EXPECT_EQ(options_help_row(r[0]), r[1]) << r[0];
    opt()->page_count = 1;
    EXPECT_EQ(options_help_row(-1), 141);
}

TEST_F(OptionsScreen, SecondSpeedStepsSnapToTheEnds)
{
    const int rows[][3] = {{3, 2, 0}, {8, 2, 0}, {97, 3, 100}, {50, 3, 55}, {0, 2, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0]);
        TearDown();
        SetUp();
        t = 0;
        cfg_data()->system.pad_switch = 1;
        opt()->nav_neighbours = 1;
        opt()->speed_widget = 1;  // the text speed as a slider ...
        opt()->second_speed_slider = 1;  // ... and the second speed slider
        put_item(344, 100, 300, 220, 20);
        put_item(345, 100, 300, 20, 20);
        syssave_get_settings2()->options4[0] = (uint8_t)r[0];
        open(1);
        const int x = 100 + 200 * r[0] / 100 + 10;
        const char* key = r[1] == 2 ? "left" : "right";
        play("0 pad 0 connect\n200 move " + std::to_string(x) + " 310\n1300 pad 0 " + key + " down\n+40 pad 0 " +
             key + " up\n");
        run(1800);
        EXPECT_EQ(syssave_get_settings2()->options4[0], r[2]);
    }
}

TEST_F(OptionsScreen, OutOfRangeTablesAndSavesDoNotBreakTheScreen)
{
    struct Row {
        int page_count, characters, last_page, colour, variant, greetings;
    };
    for (const Row& r : {Row{0, 99, 57, 200, 9, 0}, Row{99, -5, -3, 28, 255, 100}, Row{16, 32, 15, 255, 2, -1}}) {
        SCOPED_TRACE(r.page_count);
        TearDown();
        SetUp();
        t = 0;
        opt()->page_count = r.page_count;
        opt()->character_count = r.characters;
        opt()->voice_page = 1;  // the voice page
        opt()->voice_row = 2;
        opt()->voice_slider_rows = 1;
        opt()->font_colour_widget = 2;  // the colour choice ...
        opt()->preview = 1;  // ... and the preview
        opt()->preview_text = 0;
        opt()->open_sound_count = r.greetings;
        syssave_get_record()->options_page = r.last_page;
        syssave_get_settings2()->options4[2] = (uint8_t)r.colour;
        syssave_get_settings2()->options307[1] = (uint8_t)r.variant;
        open();
        EXPECT_GE(options_current_page(), 0);
        EXPECT_LT(options_current_page(), std::max(1, std::min(r.page_count, 16)));
        EXPECT_LE(options_get_font_colour_choice(), 27);
        play("100 pad 0 rshoulder down\n+40 pad 0 rshoulder up\n" + click(widget_x(2), kWidgetY, 300) +
             click(610, 20, 600));
        run(2000);
        EXPECT_EQ(mode_manager_current(modes), kHome);
    }
}

TEST_F(OptionsScreen, OneVoiceRowEditsTheSelectedCharacter)
{
    opt()->voice_page = 1;  // the voice page instead of the sound page
    opt()->sound_page = -1;
    opt()->voice_row = 2;
    opt()->character_count = 3;  // three characters
    opt()->select_buttons = 1;
    opt()->voice_slider_rows = 1;  // one slider row
    opt()->character_flag_base = 100;  // character k is offered by system flag 100 + k
    syssave_flag_set(100, 1);
    syssave_flag_set(102, 1);
    for (int k = 0; k < 3; ++k) {
        put_item(214 + 2 * k, widget_x(k), kWidgetY - 10, 25, 20);
        put_item(215 + 2 * k, widget_x(k) + 25, kWidgetY - 10, 25, 20);
    }
    put_item(373, 100, 200, 220, 20);
    put_item(374, 100, 200, 20, 20);
    for (int k = 0; k < 5; ++k) syssave_get_settings2()->volume[4 + k] = 100;
    syssave_get_settings2()->sound_switch[4] = 1;
    ASSERT_EQ(syssave_write(), 0);
    open(2);
    CHIT_AREA_LIST* l = hit_list_global();
    EXPECT_EQ(hit_is_enabled(l, 214), 1);
    EXPECT_EQ(hit_is_enabled(l, 216), 0);  // flag 101 is clear: not offered
    EXPECT_EQ(hit_is_enabled(l, 215), 0);  // the selected character's button
    play(click(widget_x(2) + 30, kWidgetY));
    run(400);
    EXPECT_EQ(options_selected_character(), 2);
    play(click(widget_x(0) + 5, kWidgetY));
    run(400);
    // The one slider row now edits character 2 (its knob at 100 %).
    play("100 move 310 210\n+40 button left down\n+40 move 210 210\n+40 button left up\n");
    run(600);
    EXPECT_EQ(syssave_get_settings2()->sound_switch[4], 0);  // character 0's voice switched off
    EXPECT_EQ(syssave_get_settings2()->volume[4 + 2], 50);
    EXPECT_EQ(syssave_get_settings2()->volume[4 + 0], 100);
    EXPECT_EQ(syssave_get_settings2()->volume[4 + 1], 100);
}

TEST_F(OptionsScreen, KeyIconDroppedOnATargetBindsItsAction)
{
    opt()->key_page = 1;  // the key page instead of the sound page
    opt()->sound_page = -1;
    opt()->key_icons[0] = 7;  // icon 0: action 7
    for (int i = 2; i < 16; ++i) opt()->key_icons[i] = -1;
    opt()->key_icons[1] = 6;  // icon 1: action 6
    put_item(317, 60, 100, 40, 40);
    put_item(318, 110, 100, 40, 40);
    for (int t = 0; t < 6; ++t) put_item(333 + t, 60 + 60 * t, 300, 50, 50);
    open(2);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 317), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 319), 0);  // no action
    // Icon 0 dragged onto target 1, icon 1 dropped on empty space.
    play("100 move 80 120\n+40 button left down\n+40 move 120 200\n+40 move 165 320\n+40 button left up\n"
         "600 move 130 120\n+40 button left down\n+40 move 500 200\n+40 button left up\n");
    run(1200);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(syssave_get_settings2());
    EXPECT_EQ(bytes[321], 7);
    for (int t : {0, 2, 3, 4, 5}) EXPECT_EQ(bytes[320 + t], 0) << t;
}

int g_switch_result = 0;
int g_switch_calls = 0;

TEST_F(OptionsScreen, WindowModeFollowsTheShellsAnswer)
{
    opt()->display_page = 1;  // the display page instead of the sound page
    opt()->sound_page = -1;
    for (int i = 0; i < 3; ++i) put_item(280 + i, widget_x(i), kWidgetY - 10, 50, 20);
    GAME_INPUT_HOOKS h = *game_input_get_hooks();
    h.switch_window_mode = [](int) {
        ++g_switch_calls;
        return g_switch_result;
    };
    game_input_set_hooks(&h);
    for (int result : {1, 0}) {
        SCOPED_TRACE(result);
        g_switch_result = result;
        g_switch_calls = 0;
        syssave_get_settings1()->screen_mode = 0;
        t = 0;
        open(2);
        EXPECT_EQ(hit_is_enabled(hit_list_global(), 280), 0);
        EXPECT_EQ(hit_is_enabled(hit_list_global(), 282), 0);  // the software renderer has no third mode
        play(click(widget_x(1) + 5, kWidgetY));
        run(400);
        EXPECT_EQ(g_switch_calls, 1);
        EXPECT_EQ(syssave_get_settings1()->screen_mode, result == 0 ? 1 : 0);
        EXPECT_EQ(hit_is_enabled(hit_list_global(), 281), result == 0 ? 0 : 1);
        play(click(610, 20));
        run(1000);
        game_input_term();
    }
    h.switch_window_mode = nullptr;
    game_input_set_hooks(&h);
}

TEST_F(OptionsScreen, DefaultsQuestionRestoresTheTableButKeepsTheWindowMode)
{
    screens_test_dialog_buttons();
    opt()->defaults_button = 1;  // the defaults button
    put_item(544, 500, 10, 40, 20);
    opt()->default_app.text_speed = 30;       // default text speed
    opt()->default_app.master_volume = 55;      // default master volume
    opt()->default_user.sound_switch[2] = 1;    // voices on
    opt()->default_user.volume[2] = 40;  // voice volume
    syssave_get_settings1()->screen_mode = 2;
    syssave_get_settings2()->sound_switch[4 + 5] = 0;
    open(1);
    play(click(510, 20) + click(150, 300, 900));
    run(2000);
    EXPECT_EQ(mode_get_phase(modes), 5);
    const APP_SETTINGS* a = syssave_get_settings1();
    EXPECT_EQ(a->text_speed, 30);
    EXPECT_EQ(a->master_volume, 55);
    EXPECT_EQ(a->screen_mode, 2);
    EXPECT_EQ(syssave_get_settings2()->version, 6);
    EXPECT_EQ(syssave_get_settings2()->sound_switch[4 + 5], 1);  // the characters follow the voice switch
    EXPECT_EQ(syssave_get_settings2()->volume[4 + 31], 40);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 160), 0);  // the buttons show the restored speed
}

}  // namespace

TEST(OptionsSettings, ScaledLevelAndColourChoice)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    syssave_reset();
    savegame_reset();
    syssave_get_settings2()->level = 50;
    EXPECT_EQ(options_get_scaled_level(), 0.0f);  // the table does not offer it
    cfg_get_options()->display_slider = 1;
    EXPECT_EQ(options_get_scaled_level(), 0.0f);  // the game has not switched it on
    savegame_flag_set(2039, 1);
    EXPECT_FLOAT_EQ(options_get_scaled_level(), 3.5f);
    syssave_get_settings2()->level = 500;  // a damaged save counts as 100
    EXPECT_FLOAT_EQ(options_get_scaled_level(), 7.0f);

    struct Row {
        int widget, value, choice;
    };
    for (const Row& r : {Row{0, 3, -1}, Row{2, 5, 5}, Row{2, 27, 27}, Row{2, 28, -1}, Row{1, 0, 0}, Row{1, 1, -1}}) {
        cfg_get_options()->font_colour_widget = r.widget;
        syssave_get_settings2()->options4[2] = (uint8_t)r.value;
        EXPECT_EQ(options_get_font_colour_choice(), r.choice) << r.widget << " " << r.value;
    }
}

// The floating handle's placement opens its notice without the dialog's opening sound (the placement's
// click is its sound).
TEST_F(OptionsScreen, PlacementNoticeOpensWithoutTheDialogSound)
{
    const int32_t mode = cfg_get_system()->sound_mode;
    cfg_get_system_rw()->sound_mode = SOUND_MODE_DSOUND;
    platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
    fs::create_directories(dir.path() + "/base");
    ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
    const std::string blip = soundfix::wave(1, 44100, std::vector<int16_t>(44100, 3000));
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/sound.dat", testsupport::raw_archive({blip, blip})));
    for (int k = 0; k < 36; ++k) syssave_get_settings2()->sound_switch[k] = 1, syssave_get_settings2()->volume[k] = 100;
    ASSERT_EQ(sound_init(), 0);
    cfg_get_system_rw()->system_sounds[5] = 1;  // the dialog's opening sound: "sound.dat" entry 1 on channel 6
    opt()->system_page = 1;  // the system page instead of the sound page
    opt()->sound_page = -1;
    opt()->system_items[0] = 1;  // the placement button
    put_item(285, 60, 100, 80, 30);
    open(2);
    ASSERT_EQ(hit_is_enabled(hit_list_global(), 285), 1);
    play("100 move 100 115\n+40 button left down\n+40 button left up\n");
    run(300);
    EXPECT_EQ(mode_get_phase(modes), 6);  // placing the handle
    EXPECT_EQ(dlg_get_id(), 3);
    EXPECT_EQ(sound_is_playing_entry(6, 1), 0);
    // Any other dialog still sounds when it opens.
    dlg_open("Other", nullptr, nullptr, nullptr, 1, -2, 9, 0);
    EXPECT_EQ(sound_is_playing_entry(6, 1), 1);
    sound_term();
    archive_close_all();
    platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
    cfg_get_system_rw()->sound_mode = mode;
}

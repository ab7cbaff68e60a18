// A loaded save brings back the sound its records name, through the game layer's load path.
// ThreadSanitizer: sounds open on the worker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/game_layer.h"
#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/banner.h"
#include "Classes/mode/screens.h"
#include "engine/base/sound_manager.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/engine/base/sound_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Game layer bound by the screens, a save folder, and sound.dat / music.dat of short sounds over the pump
// driver.
struct LoadSound : ::testing::Test {
    testsupport::TempDir dir;

    void SetUp() override
    {
        clock_fake_install(1000, 1712131507);
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
        game_layer_fresh(dir.path() + "/save");
        ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        const std::string blip = soundfix::wave(1, 44100, std::vector<int16_t>(4410, 3000));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/sound.dat", testsupport::raw_archive({blip, blip})));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/music.dat", testsupport::raw_archive({blip})));
        cfg_get_system_rw()->sound_mode = SOUND_MODE_DSOUND;
        syssave_reset();
        APP_SETTINGS* app = syssave_get_settings1();
        app->all_sound = 1;
        app->master_volume = 100;
        app->setting3 = 0;
        USER_SETTINGS* s = syssave_get_settings2();
        for (int k = 0; k < 36; ++k) s->sound_switch[k] = 1, s->volume[k] = 100;
        savegame_reset();
        game_layer_wire(nullptr);
        app_game_init();
        ASSERT_EQ(sound_init(), 0);
    }
    void TearDown() override
    {
        sound_term();
        app_game_term();
        archive_close_all();
        platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
        clock_fake_remove();
    }

    static bool device_playing(int channel) { return snd_device_is_playing(sound_get_manager()->device, channel) != 0; }
    static void play(int channel, const char* name, int entry, int category)
    {
        ASSERT_EQ(sound_play_entry(channel, name, entry, 0, 100, category, 0), 0);
        sound_start(channel, 1, -1, -1, SOUND_REASON_NONE);
        ASSERT_TRUE(device_playing(channel));
    }
    static SOUND_CHANNEL* stored(int channel)
    {
        return reinterpret_cast<SOUND_CHANNEL*>(savegame_get_record()->sound_channels) + (channel - SOUND_GAME_FIRST);
    }
};

}  // namespace

TEST_F(LoadSound, LoadedSaveReplaysItsChannelsAndStopsTheOthers)
{
    play(10, "music.dat", 0, 0);
    play(12, "sound.dat", 1, 1);
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 1, nullptr), 0);

    // After the save: the music, a channel the save does not know, and a saved channel stopped.
    play(0, "music.dat", 0, 0);
    play(11, "sound.dat", 0, 1);
    sound_stop_channel(10);
    sound_stop_channel(12);

    ASSERT_EQ(savegame_load(1, nullptr, 0), 0);
    EXPECT_FALSE(device_playing(0));
    EXPECT_FALSE(device_playing(11));
    savegame_apply_loaded();
    EXPECT_TRUE(device_playing(10));
    EXPECT_EQ(sound_get_state(10), SOUND_STATE_PLAYING);
    EXPECT_EQ(sound_get_entry(10), 0);
    EXPECT_TRUE(device_playing(12));
    EXPECT_EQ(sound_get_entry(12), 1);
    EXPECT_FALSE(device_playing(11));
    EXPECT_EQ(sound_get_state(11), SOUND_STATE_FREE);
    EXPECT_EQ(sound_get_state(0), SOUND_STATE_FREE);
    EXPECT_EQ(banner_state()->request, 0);  // the restored music's title banner is asked for
    banner_init();
}

TEST_F(LoadSound, DamagedChannelRecordsRestoreNothingBad)
{
    play(10, "music.dat", 0, 0);
    // Records as a crafted save could hold them (kept idle so the running manager ignores them until the load).
    struct Bad { const char* name; int entry; int category; int stream; int volume; };
    const Bad bad[] = {
        {"..\\..\\secret.dat", 0, 1, 0, 100},  // leaves the data folder
        {"C:\\sound.dat", 0, 1, 0, 100},       // a path, not a name
        {"none.dat", 0, 1, 0, 100},            // missing archive
        {"sound.dat", 99, 1, 0, 100},          // entry past the archive
        {"sound.dat", -7, 1, 0, 100},          // negative entry
    };
    for (int i = 0; i < int(std::size(bad)); ++i) {
        SOUND_CHANNEL* r = stored(11 + i);
        std::memset(r, 0, sizeof *r);
        std::strncpy(r->name, bad[i].name, sizeof r->name - 1);
        r->id = bad[i].entry;
        r->category = int16_t(bad[i].category);
        r->stream = uint8_t(bad[i].stream);
        r->volume = bad[i].volume;
        r->group_mask = 2;
    }
    SOUND_CHANNEL* unterminated = stored(17);
    std::memset(unterminated->name, 'a', sizeof unterminated->name);
    unterminated->group_mask = 2;
    // A known entry with a category, loop and fade out of every range still plays as a sound of its own.
    SOUND_CHANNEL* odd = stored(18);
    std::memset(odd, 0, sizeof *odd);
    std::strcpy(odd->name, "sound.dat");
    odd->id = 1;
    odd->category = -300;
    odd->volume = 100;
    odd->loop_flag = 1;
    odd->loop_start = 900000;
    odd->loop_end = -5;
    odd->pause_reason = SOUND_REASON_NONE;
    odd->flags = SOUND_CH_FADING;
    odd->fade.start = 1e30f;
    odd->fade.delta = -1e30f;
    odd->fade.duration = -4;
    odd->group_mask = 2;
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 1, nullptr), 0);

    ASSERT_EQ(savegame_load(1, nullptr, 0), 0);
    savegame_apply_loaded();
    EXPECT_TRUE(device_playing(10));
    for (int ch = 11; ch <= 17; ++ch) {
        EXPECT_FALSE(device_playing(ch)) << ch;
        EXPECT_EQ(sound_get_state(ch), SOUND_STATE_FREE) << ch;
        EXPECT_EQ(stored(ch)->name[0], 0) << ch;  // nothing of the damaged record stays behind
    }
    EXPECT_EQ(sound_get_entry(18), 1);
    sound_update_all(5.0f);
    const int volume = sound_get_volume(18);
    EXPECT_GE(volume, 0);
    EXPECT_LE(volume, 100);
}

// ThreadSanitizer: sounds open on the worker and stream on their own threads.
#include "Classes/component/game_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "engine/base/mode_manager.h"
#include "engine/base/sound_manager.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/engine/base/sound_fixtures.h"
#include "tests/support/test_support.h"

using namespace soundfix;

namespace {


// A data folder with sound.dat (entries 0-3 short sounds, 4 a loop table) and music.dat (0 a sound, 1 a
// loop table), the manager over the pump driver and the game's settings with every switch on.
struct GameSound : ::testing::Test {
    // The archives are written into this folder. It is deleted with the fixture object, which is
    // after TearDown has closed them.
    testsupport::TempDir dir;
    // A full copy of the settings, taken before SetUp changes them, so that no test's
    // configuration leaks into the next one.
    SYSTEM_CONFIG saved_cfg;

    void SetUp() override
    {
        clock_fake_install(1000, 0);
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
        ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        // 4410 samples at 44100 Hz make a tenth of a second, all at the same level.
        const std::string blip = wave(1, 44100, std::vector<int16_t>(4410, 3000));
        // Rows are start, end and name, split by tabs. The note and the blank line do not count as
        // rows, so 0x10 is row 1 and the row starting with 7 is row 2. The numbers may be
        // hexadecimal.
        const std::string se_loops = "100\t200\tfirst\n// note\n\n0x10\t0x20\n7\t8\t" + std::string(70, 'x') +
                                     "\nlast\tdropped\n";
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/sound.dat",
                                            testsupport::raw_archive({blip, blip, blip, blip, se_loops})));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/music.dat",
                                            testsupport::raw_archive({blip, "1\t2\n3\t4\n5\t6\n"})));
        SYSTEM_CONFIG* c = cfg_get_system_rw();
        saved_cfg = *c;
        c->sound_mode = SOUND_MODE_DSOUND;
        c->music_loop_entry = 1;
        c->sound_loop_entry = 4;
        // Element i belongs to system sound i + 1, which plays on channel i + 1. Sounds 1 to 3 get
        // entries 0 to 2 of sound.dat, and -1 leaves sounds 4 to 6 unconfigured.
        for (int i = 0; i < 6; ++i) c->system_sounds[i] = i < 3 ? i : -1;
        APP_SETTINGS* app = syssave_get_settings1();
        app->all_sound = 1;
        app->master_volume = 100;
        app->setting3 = 0;
        USER_SETTINGS* s = syssave_get_settings2();
        // With all 36 categories on and at full volume, a test has to switch off just the category
        // it is about.
        for (int k = 0; k < 36; ++k) s->sound_switch[k] = 1, s->volume[k] = 100;
        // The record is global, so channels stored by an earlier test would otherwise still be
        // there for a restore.
        std::memset(savegame_get_record()->sound_channels, 0, sizeof savegame_get_record()->sound_channels);
        // Comes last because sound_init acts on the sound mode set above: with mode 0 it finds no
        // device.
        ASSERT_EQ(sound_init(), 0);
    }
    void TearDown() override
    {
        // ResumeDependsOnTheMode attaches a manager that lives in its test body. That object is
        // gone by now, so the pointer is dropped before anything else runs.
        sound_attach_mode_manager(nullptr);
        sound_term();
        // Closed after sound_term has ended the sounds that came from these archives.
        archive_close_all();
        *cfg_get_system_rw() = saved_cfg;
        platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
        clock_fake_remove();
    }
};

}  // namespace

TEST_F(GameSound, CategorySwitchDecidesWhetherASoundStartsPlaying)
{
    // Effect channels start at 10, so effect 2 plays on channel 12. The second argument is the
    // entry in sound.dat.
    ASSERT_EQ(sound_play_se(2, 1), 0);
    EXPECT_EQ(sound_get_state(12), SOUND_STATE_PLAYING);
    EXPECT_EQ(sound_get_entry(12), 1);
    EXPECT_EQ(sound_is_playing_entry(12, 1), 1);
    EXPECT_EQ(sound_is_playing_entry(12, 2), 0);

    // Effects are category 1. Switching it off does not make the call fail: the sound is still
    // loaded on channel 13 but stays muted and paused.
    syssave_get_settings2()->sound_switch[1] = 0;
    ASSERT_EQ(sound_play_se(3, 2), 0);
    EXPECT_EQ(sound_get_manager()->channels[13]->muted, 1);
    EXPECT_EQ(sound_get_state(13), SOUND_STATE_PAUSED);
    EXPECT_EQ(sound_get_manager()->channels[13]->pause_reason, 0);

    // Missing entries, archives and path-like names fail without touching the channel.
    EXPECT_EQ(sound_play_entry(14, "sound.dat", 99, 0, 100, 1, 0), 1);
    EXPECT_EQ(sound_play_entry(14, "none.dat", 0, 0, 100, 1, 0), 1);
    // This path would lead to the archive that does exist, so the failure comes from the form of
    // the name and not from an absent file.
    EXPECT_EQ(sound_play_entry(14, "..\\base\\sound.dat", 0, 0, 100, 1, 0), 1);
    // Archive and entry are good here, so it is the channel number 26 that is refused.
    EXPECT_EQ(sound_play_entry(26, "sound.dat", 0, 0, 100, 1, 0), 1);
    EXPECT_EQ(sound_get_state(14), SOUND_STATE_FREE);
}

TEST_F(GameSound, SystemSoundsAndTypedSounds)
{
    // Preloading leaves the configured sounds loaded but silent and does not touch the channels of
    // the others.
    sysse_preload();
    EXPECT_EQ(sound_get_state(1), SOUND_STATE_LOADED);
    EXPECT_EQ(sound_get_state(4), SOUND_STATE_FREE);  // not configured
    // The argument is an entry of sound.dat, not a sound number: entry 2 is configured for sound
    // 3, while entry 3 belongs to no system sound.
    EXPECT_EQ(sound_is_listed_track(2), 1);
    EXPECT_EQ(sound_is_listed_track(3), 0);

    EXPECT_EQ(sysse_play1(), 1);
    EXPECT_EQ(sound_get_state(1), SOUND_STATE_PLAYING);
    EXPECT_EQ(sysse_play4(), 0);

    struct Case { int type; int result; int kind; int channel; };
    // Types 0 and 2 play system sounds 1 and 3 and report that number as the kind. Type 3 is
    // played as entry 3 on the given channel 7, and the kind is then that channel. Type -1 plays
    // nothing.
    for (const Case& c : {Case{0, 1, 1, 1}, Case{2, 1, 3, 3}, Case{3, 1, 7, 7}, Case{-1, 0, -1, -1}}) {
        // -2 is not an expected result, so a call that leaves the kind unwritten is noticed.
        int kind = -2;
        EXPECT_EQ(sound_play_by_type(c.type, 7, &kind), c.result) << c.type;
        EXPECT_EQ(kind, c.kind) << c.type;
        if (c.channel >= 0) {
            EXPECT_EQ(sound_get_state(c.channel), SOUND_STATE_PLAYING) << c.type;
        }
    }
    EXPECT_EQ(sound_get_entry(7), 3);
    // An entry passed in takes the place of the missing configuration. The sound plays on channel
    // 6, not 4.
    sysse_play4(2);
    EXPECT_EQ(sound_get_entry(6), 2);
}

// Types 4 and 5 are crossed: type 4 plays system sound 5 and type 5 system sound 4, each on its own channel.
TEST_F(GameSound, TypesFourAndFivePlaySystemSoundsFiveAndFour)
{
    cfg_get_system_rw()->system_sounds[3] = 3;  // sound 4
    cfg_get_system_rw()->system_sounds[4] = 1;  // sound 5
    // Must follow the two assignments, because preloading loads what is configured at that moment.
    sysse_preload();
    struct Case {
        int type;
        int sound;
    } cases[] = {{4, 5}, {5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The first case leaves sound 5 playing. Without the stops, the second case would find it
        // playing where it expects it quiet. A stopped system sound stays loaded.
        sound_stop(4);
        sound_stop(5);
        int kind = -2;
        EXPECT_EQ(sound_play_by_type(c.type, 7, &kind), 1);
        EXPECT_EQ(kind, c.sound);
        EXPECT_EQ(sound_get_state(c.sound), SOUND_STATE_PLAYING);
        // 9 - 5 is 4 and 9 - 4 is 5, so this is the channel of the other sound of the pair.
        EXPECT_EQ(sound_get_state(9 - c.sound), SOUND_STATE_LOADED);  // the other one stays quiet
        EXPECT_EQ(sound_get_state(7), SOUND_STATE_FREE);  // not played as an entry on the given channel
    }
}

// The sign-in warning sounds system sound 1 with its box, in the language of the system save.
TEST_F(GameSound, SignInWarningPlaysSystemSoundOne)
{
    sysse_preload();
    struct Case {
        int language;
        const char* text;
    } cases[] = {{0, "\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4\xE3\x83\xA4\xE3\x83\xBC"},  // "プレイヤー"
                 {1, "Player does not sign in."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Otherwise the sound from the first language would still be playing and the second case
        // would prove nothing.
        sound_stop(1);
        syssave_set_language(c.language);
        testing::internal::CaptureStderr();
        app_show_sign_in_warning();
        const std::string box = testing::internal::GetCapturedStderr();
        EXPECT_NE(box.find(c.text), std::string::npos) << box;
        EXPECT_EQ(sound_get_state(1), SOUND_STATE_PLAYING);
    }
    // The language lives in the global system save, which TearDown does not restore.
    syssave_set_language(0);
}

TEST_F(GameSound, LoopTablesSkipTheLastRow)
{
    int32_t s = 0, e = 0;
    // The loop tables are read from archives that are already open. The last check of this test
    // closes them and the load fails.
    ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_MUSIC, 0), 0);
    ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_SOUND, 0), 0);
    ASSERT_EQ(sound_music_loop_load(), 0);
    sound_music_loop_get(1, &s, &e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 4);
    // The table has three rows and the last is dropped, so row 2 reads as -1, the same as a row
    // that does not exist.
    sound_music_loop_get(2, &s, &e);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(e, -1);

    ASSERT_EQ(sound_se_loop_load(), 0);
    sound_se_loop_get(0, &s, &e);
    EXPECT_EQ(s, 100);
    EXPECT_STREQ(sound_se_loop_name(0), "first");
    sound_se_loop_get(1, &s, &e);
    EXPECT_EQ(s, 0x10);
    EXPECT_EQ(e, 0x20);
    EXPECT_STREQ(sound_se_loop_name(2), "");  // a name of 64 or more characters is not kept
    sound_se_loop_get(3, &s, &e);
    EXPECT_EQ(s, -1);
    // An index far past the table gives -1 like an empty row.
    sound_se_loop_get(500, &s, &e);
    EXPECT_EQ(s, -1);

    // A configured entry that is missing fails; an unconfigured one is skipped.
    cfg_get_system_rw()->music_loop_entry = 9;
    // music.dat has entries 0 and 1, so entry 9 cannot be read.
    EXPECT_EQ(sound_music_loop_load(), 1);
    cfg_get_system_rw()->music_loop_entry = -1;
    EXPECT_EQ(sound_music_loop_load(), 0);
    EXPECT_EQ(sound_music_loop_get(1, &s, &e), 0);
    EXPECT_EQ(s, -1);  // the table is reset even when nothing is configured
    archive_close_all();
    cfg_get_system_rw()->sound_loop_entry = 4;
    // Entry 4 is the valid table loaded before; this time it fails because its archive is closed.
    EXPECT_EQ(sound_se_loop_load(), 1);
}

TEST_F(GameSound, ResumeDependsOnTheMode)
{
    CMODE_MANAGER modes;
    sound_attach_mode_manager(&modes);
    ASSERT_EQ(sound_play_entry(10, "music.dat", 0, 0, 100, 0, 0), 0);
    ASSERT_EQ(sound_play_entry(11, "sound.dat", 0, 0, 100, 1, 0), 0);
    // Both channels have to be running, or the pause below would have nothing to act on.
    for (int ch : {10, 11}) sound_start(ch, 1, -1, -1, SOUND_REASON_NONE);
    sound_pause_game_channels(3);
    EXPECT_EQ(sound_get_state(10), SOUND_STATE_PAUSED);

    // The mode is set directly, without running the manager, because resuming looks at the current
    // mode when it is called. Channel 11 stays paused and can still be resumed by the later call.
    modes.current = 4;  // a screen: music only
    sound_resume_game_channels(3);
    EXPECT_EQ(sound_get_state(10), SOUND_STATE_PLAYING);
    EXPECT_EQ(sound_get_state(11), SOUND_STATE_PAUSED);

    modes.current = 2;  // the game: every game channel
    sound_resume_game_channels(3);
    EXPECT_EQ(sound_get_state(11), SOUND_STATE_PLAYING);
}

TEST_F(GameSound, RestoreAfterLoadReplaysStoredChannels)
{
    // The save record holds the channels as plain storage. Record i comes back on channel 10 + i.
    SOUND_CHANNEL* rec = reinterpret_cast<SOUND_CHANNEL*>(savegame_get_record()->sound_channels);
    auto store = [&](int i, const char* name, int id, int category) {
        // Clearing first also supplies the terminator, since the name is copied without one.
        std::memset(&rec[i], 0, sizeof rec[i]);
        std::memcpy(rec[i].name, name, std::strlen(name));
        rec[i].id = id;
        rec[i].category = int16_t(category);
        rec[i].volume = 100;
        rec[i].loop_flag = 1;
        rec[i].loop_start = rec[i].loop_end = -1;
        rec[i].pause_reason = SOUND_REASON_NONE;
        rec[i].state = SOUND_STATE_PLAYING;
    };
    store(0, "music.dat", 0, 0);
    store(1, "sound.dat", 2, 1);
    // Volume 100 falls by 100 over a duration of 10, so an update of 5 is about halfway. The check
    // only asks for less than 100.
    rec[1].flags = SOUND_CH_FADING;
    rec[1].fade.start = 100;
    rec[1].fade.delta = -100;
    rec[1].fade.duration = 10;
    store(2, "..\\..\\secret.dat", 0, 1);  // never opened
    store(3, "sound.dat", 1, 900);        // category out of range
    std::memset(rec[4].name, 'a', sizeof rec[4].name);  // no terminator

    // Records that cannot be restored are passed over and do not turn the result into a failure.
    EXPECT_EQ(sound_restore_after_load(), 0);
    EXPECT_EQ(sound_get_state(10), SOUND_STATE_PLAYING);
    EXPECT_EQ(sound_get_state(11), SOUND_STATE_PLAYING);
    EXPECT_EQ(sound_get_state(12), SOUND_STATE_FREE);
    // The category of 900 does not keep this channel from playing.
    EXPECT_EQ(sound_get_state(13), SOUND_STATE_PLAYING);
    EXPECT_EQ(sound_get_state(14), SOUND_STATE_FREE);

    // The fade runs with the frame delta.
    sound_update_all(5.0f);
    EXPECT_LT(sound_get_manager()->channels[11]->volume, 100);
}

TEST_F(GameSound, WithoutADeviceThePlayerChoosesToGoOnOrEnd)
{
    // The manager made by SetUp has to go before sound_init can be tried again.
    sound_term();
    cfg_get_system_rw()->sound_mode = 0;  // no device
    // The variable answers the message box in place of a player. "No" makes sound_init fail with
    // an exit text; "yes" makes it succeed without a manager.
    setenv("ZEM_MSGBOX", "stderr:no", 1);
    // Emptied first, so that a text found afterwards comes from this sound_init.
    app_clear_exit_text();
    EXPECT_EQ(sound_init(), 1);
    EXPECT_NE(app_exit_text()[0], 0);
    EXPECT_EQ(sound_get_manager(), nullptr);

    setenv("ZEM_MSGBOX", "stderr:yes", 1);
    EXPECT_EQ(sound_init(), 0);
    unsetenv("ZEM_MSGBOX");
    EXPECT_EQ(sound_play_se(0, 1), 1);
    EXPECT_EQ(sysse_play1(), 1);  // configured, nothing audible
    EXPECT_EQ(sound_get_state(10), SOUND_STATE_FREE);
    // Neither call may need a manager. Getting past them is the check.
    sound_update_all(1.0f);
    sound_apply_volumes();
}

#include "Classes/script/instruction_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_sound.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/message_window.h"
#include "engine/base/sound_manager.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/engine/base/sound_fixtures.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/test_support.h"

using namespace soundfix;

namespace {

int g_skip = 0;
std::vector<int> g_banner;  // entries asked for; -1 for each hide

// The sound instructions through the machine's handler table, over the pump audio driver. The data folder
// holds sound.dat (0-3 short sounds, 4 a loop table whose record 0 is 100-200), music.dat (0-2 sounds,
// 3 a loop table: track 0 is 1-2, track 1 3-4, track 2 none) and voice.dat (0 an Ogg sound, 1 a WAVE
// sound, which the background decoder refuses). String 0 is "", 1 "music.dat", 2 "voice.dat",
// 3 "..\\base\\sound.dat".
struct SoundOps : testing::Test {
    testsupport::TempDir dir;
    VmFixture m;
    SYSTEM_CONFIG saved_cfg;
    int32_t saved_voice_base = -1;

    void SetUp() override
    {
        clock_fake_install(1000, 0);
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
        ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        const std::string blip = wave(1, 44100, std::vector<int16_t>(4410, 3000));
        const std::string vorbis = ogg(dir, "v.ogg", 1, 22050, sine(2205, 1, 50));
        ASSERT_FALSE(vorbis.empty());
        const std::string vorbis_bytes = testsupport::read_file(vorbis);
        ASSERT_FALSE(vorbis_bytes.empty());
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/sound.dat",
                                            testsupport::raw_archive({blip, blip, blip, blip, "100\t200\n0\t0\n"})));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/music.dat",
                                            testsupport::raw_archive({blip, blip, blip, "1\t2\n3\t4\n5\t6\n"})));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/voice.dat",
                                            testsupport::raw_archive({vorbis_bytes, blip})));
        SYSTEM_CONFIG* c = cfg_get_system_rw();
        saved_cfg = *c;
        c->sound_mode = SOUND_MODE_DSOUND;
        c->music_loop_entry = 3;
        c->sound_loop_entry = 4;
        c->async_sound = 0;
        c->voice_loading = 0;
        for (int i = 0; i < 6; ++i) c->system_sounds[i] = -1;
        c->system_sounds[0] = 3;
        APP_SETTINGS* app = syssave_get_settings1();
        app->all_sound = 1;
        app->master_volume = 100;
        USER_SETTINGS* s = syssave_get_settings2();
        for (int k = 0; k < 36; ++k) s->sound_switch[k] = 1, s->volume[k] = 100;
        std::memset(savegame_get_record()->sound_channels, 0, sizeof savegame_get_record()->sound_channels);
        ASSERT_EQ(sound_init(), 0);
        ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_MUSIC, 0), 0);
        ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_SOUND, 0), 0);
        ASSERT_EQ(sound_music_loop_load(), 0);
        ASSERT_EQ(sound_se_loop_load(), 0);
        saved_voice_base = msgwin_config()->voice_base;

        g_skip = 0;
        g_banner.clear();
        *game_instruction_links() = GAME_INSTRUCTION_LINKS{};
        game_instruction_links()->skip_mode_on = [] { return g_skip; };
        *sound_instruction_links() = SOUND_INSTRUCTION_LINKS{};
        sound_instruction_links()->banner_request = [](int e) { g_banner.push_back(e); };
        sound_instruction_links()->banner_hide = [] { g_banner.push_back(-1); };
        register_game_instructions(m.vm.get());
        m.load(0, ".string \"\"\n.string \"music.dat\"\n.string \"voice.dat\"\n.string \"..\\\\base\\\\sound.dat\"\n"
                  "loop: wait 100000\njmp loop\n");
    }
    void TearDown() override
    {
        sound_async_attach(nullptr);
        msgwin_config()->voice_base = saved_voice_base;
        *sound_instruction_links() = SOUND_INSTRUCTION_LINKS{};
        *game_instruction_links() = GAME_INSTRUCTION_LINKS{};
        sound_term();
        archive_close_all();
        *cfg_get_system_rw() = saved_cfg;
        platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
        clock_fake_remove();
    }
    int call(int opcode, std::initializer_list<int32_t> args)
    {
        SCRIPT_THREAD& t = m.t(0);
        t.st.depth = 0;
        for (int32_t v : args) t.st.stack[t.st.depth++] = v;
        return m.vm->handlers[opcode](m.vm.get(), &t);
    }
    static const SOUND_CHANNEL& ch(int n) { return *sound_get_manager()->channels[n]; }
};

}  // namespace

TEST_F(SoundOps, PlayChoosesCategoryAndLoop)
{
    struct Case {
        int channel, name, entry, category, loop, start, end;
        int want_category, want_loop, want_start, want_end;
    };
    const Case cases[] = {
        {0, 1, 0, 0, -1, 7, 7, 0, 1, 1, 2},       // music: loop pair of the track
        {1, 1, 2, 0, -1, 7, 7, 0, 1, -1, -1},     // music track without a pair still loops whole
        {2, 0, 1, 1, 1, -1, 0, 1, 1, 100, 200},   // effect: loop of sound-table record 0
        {3, 1, 1, 1, 1, -1, 9, 1, 1, 3, 4},       // effect from music.dat: the music table by entry
        {4, 0, 2, 1, 1, 0, 0, 1, 0, -1, -1},      // explicit (0, 0): once
        {5, 2, 1, -1, 0, -1, -1, 2, 0, -1, -1},   // voice archive: -1 becomes the voice category
        {6, 2, 1, 3, 0, -1, -1, 7, 0, -1, -1},    // a character's voice category
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(145, {c.channel, c.name, c.entry, 80, c.category, c.loop, c.start, c.end}), 0);
        const SOUND_CHANNEL& r = ch(c.channel + 10);
        EXPECT_EQ(r.state, SOUND_STATE_PLAYING) << c.channel;
        EXPECT_EQ(r.id, c.entry) << c.channel;
        EXPECT_EQ(r.category, c.want_category) << c.channel;
        EXPECT_EQ(r.loop_flag, c.want_loop) << c.channel;
        EXPECT_EQ(r.loop_start, c.want_start) << c.channel;
        EXPECT_EQ(r.loop_end, c.want_end) << c.channel;
    }
    EXPECT_EQ(g_banner, (std::vector<int>{0, 2}));

    // Bad channels and archives: an error for the channel, nothing played for the name.
    EXPECT_EQ(call(145, {16, 0, 0, 80, 1, 0, 0, 0}), 1);
    EXPECT_EQ(call(145, {-1, 0, 0, 80, 1, 0, 0, 0}), 1);
    EXPECT_EQ(call(145, {7, 3, 0, 80, 1, 0, 0, 0}), 0);
    EXPECT_EQ(call(145, {7, 0, 99, 80, 1, 0, 0, 0}), 0);
    EXPECT_EQ(ch(17).state, SOUND_STATE_FREE);
    EXPECT_EQ(call(145, {7, 0, 0}), 1);
}

TEST_F(SoundOps, ReplayingAFadingSoundFadesBackIn)
{
    ASSERT_EQ(call(145, {0, 1, 0, 100, 0, -1, 0, 0}), 0);
    ASSERT_EQ(call(149, {0, 0, 30}), 0);  // fade out, then stop
    EXPECT_TRUE(ch(10).flags & SOUND_CH_AUTO_RELEASE);
    clock_fake_set(1250);
    sound_update_all(10.0f);
    const int low = ch(10).volume;
    EXPECT_LT(low, 100);

    ASSERT_EQ(call(145, {0, 1, 0, 100, 0, -1, 0, 0}), 0);
    EXPECT_EQ(ch(10).state, SOUND_STATE_PLAYING);
    EXPECT_FALSE(ch(10).flags & SOUND_CH_AUTO_RELEASE);
    EXPECT_FLOAT_EQ(ch(10).fade.start, float(low));
    EXPECT_FLOAT_EQ(ch(10).fade.start + ch(10).fade.delta, 100.0f);
    EXPECT_EQ(ch(10).fade.duration, 5);
    EXPECT_EQ(g_banner, (std::vector<int>{0}));  // the running track was not started again
}

TEST_F(SoundOps, FadeStopVolumePauseAndWait)
{
    for (int c : {0, 1, 2}) ASSERT_EQ(call(145, {c, 1, c, 100, c == 0 ? 0 : 1, 0, 0, 0}), 0);
    sysse_preload();
    ASSERT_EQ(sysse_play1(), 1);

    EXPECT_EQ(call(149, {1, 0, 0}), 0);  // volume 0 at once: unloaded
    EXPECT_EQ(ch(11).state, SOUND_STATE_FREE);
    g_skip = 1;  // skipping makes fades immediate
    EXPECT_EQ(call(149, {2, 40, 60}), 0);
    EXPECT_EQ(ch(12).volume, 40);
    EXPECT_FALSE(ch(12).flags & SOUND_CH_FADING);
    EXPECT_EQ(call(148, {2, 70}), 0);
    EXPECT_EQ(ch(12).volume, 70);

    EXPECT_EQ(call(151, {2, 1}), 0);
    EXPECT_EQ(ch(12).state, SOUND_STATE_PAUSED);
    EXPECT_EQ(ch(12).pause_reason, 2);
    EXPECT_EQ(call(151, {2, 0}), 0);
    EXPECT_EQ(ch(12).state, SOUND_STATE_PLAYING);

    // Wait repeats the instruction while the channel plays.
    m.t(0).st.pc = 40;
    EXPECT_EQ(call(153, {2, 0}), 2);
    EXPECT_EQ(m.t(0).st.pc, 23);
    EXPECT_EQ(call(144, {2}), 0);
    EXPECT_EQ(ch(12).state, SOUND_STATE_FREE);
    EXPECT_EQ(call(153, {2, 0}), 0);
    EXPECT_EQ(m.t(0).st.pc, 23);

    // Channels outside the script's 16 are refused: system sound channel 1 keeps playing.
    EXPECT_EQ(call(144, {-9}), 1);
    EXPECT_EQ(call(148, {-9, 0}), 1);
    EXPECT_EQ(call(149, {-9, 0, 0}), 1);
    EXPECT_EQ(call(150, {-9}), 1);
    EXPECT_EQ(call(151, {-9, 1}), 1);
    EXPECT_EQ(call(153, {-9, 0}), 1);
    EXPECT_EQ(call(144, {16}), 1);
    EXPECT_EQ(sound_get_state(1), SOUND_STATE_PLAYING);

    // Music stops hide the banner; stopping all leaves the system sounds alone.
    EXPECT_EQ(call(144, {0}), 0);
    EXPECT_EQ(g_banner, (std::vector<int>{-1}));
    ASSERT_EQ(call(145, {3, 0, 0, 100, 1, 0, 0, 0}), 0);
    EXPECT_EQ(call(144, {-1}), 0);
    EXPECT_EQ(ch(13).state, SOUND_STATE_FREE);
    EXPECT_EQ(sound_get_state(1), SOUND_STATE_PLAYING);
}

TEST_F(SoundOps, UiSlots)
{
    sound_ui_slots_reset();
    EXPECT_EQ(sound_ui_slot(0), 5);
    EXPECT_EQ(sound_ui_slot(1), 5);
    EXPECT_EQ(sound_ui_slot(15), -1);
    EXPECT_EQ(call(152, {1, 42}), 0);
    EXPECT_EQ(sound_ui_slot(1), 42);
    EXPECT_EQ(call(152, {16, 42}), 1);
    EXPECT_EQ(call(152, {-1, 42}), 1);
    EXPECT_EQ(sound_ui_slot(16), -1);
}

TEST_F(SoundOps, PlayWithBackgroundLoading)
{
    // Without the switch the sound loads at once; a one-shot gets its stop-after-fade flag.
    EXPECT_EQ(call(146, {0, 0, 1, 100, 1, 0}), 0);
    EXPECT_EQ(ch(10).state, SOUND_STATE_PLAYING);
    EXPECT_TRUE(ch(10).flags & SOUND_CH_AUTO_RELEASE);
    // Entry -3 and one-shots while skipping do nothing; a resident system sound plays on its own channel.
    g_skip = 1;
    EXPECT_EQ(call(146, {1, 0, 2, 100, 1, 0}), 0);
    EXPECT_EQ(call(146, {1, 0, -3, 100, 1, 1}), 0);
    EXPECT_EQ(ch(11).state, SOUND_STATE_FREE);
    g_skip = 0;
    sysse_preload();
    EXPECT_EQ(call(146, {1, 0, 3, 100, 1, 1}), 0);
    EXPECT_EQ(ch(11).state, SOUND_STATE_FREE);

    // With the switch the job runs on the worker and the script yields until the poll finishes it.
    CWORKER_THREAD worker;
    thread_construct(&worker);
    ASSERT_EQ(thread_create(&worker, THREAD_PRIORITY_NORMAL), 0);
    sound_async_attach(&worker);
    cfg_get_system_rw()->async_sound = 1;
    EXPECT_EQ(call(146, {2, 2, 0, 90, 1, 1}), 4);
    EXPECT_EQ(sound_async_busy(), 1);
    while (sound_async_poll() != 0) clock_sleep_ms(1);
    EXPECT_EQ(sound_async_busy(), 0);
    EXPECT_EQ(ch(12).state, SOUND_STATE_PLAYING);
    EXPECT_EQ(ch(12).id, 0);
    EXPECT_EQ(ch(12).volume, 90);

    // A job that cannot decode plays nothing and ends the wait; the game goes on.
    EXPECT_EQ(call(146, {3, 2, 1, 90, 1, 1}), 4);
    while (sound_async_poll() != 0) clock_sleep_ms(1);
    EXPECT_EQ(sound_async_busy(), 0);
    EXPECT_EQ(ch(13).state, SOUND_STATE_FREE);
    EXPECT_EQ(call(146, {4, 3, 0, 90, 1, 1}), 4);  // a path for a name: refused by the job
    while (sound_async_poll() != 0) clock_sleep_ms(1);
    EXPECT_EQ(ch(14).state, SOUND_STATE_FREE);
    sound_async_attach(nullptr);
    thread_destruct(&worker);
}

TEST_F(SoundOps, VoicesByCharacterAndChannel)
{
    EXPECT_EQ(call(147, {0, 0, -1}), 0);  // the game has no voices
    EXPECT_EQ(ch(10).state, SOUND_STATE_FREE);
    msgwin_config()->voice_base = 2;
    syssave_get_settings2()->volume[7] = 60;

    EXPECT_EQ(call(147, {3, 0, -1}), 0);  // default channel 12, started at once
    EXPECT_EQ(ch(12).state, SOUND_STATE_PLAYING);
    EXPECT_EQ(ch(12).category, 7);
    EXPECT_EQ(ch(12).volume, 60);
    const MSG_KEY& k = msgwin_record()->voice_keys[0];
    EXPECT_EQ(k.a, 7);
    EXPECT_EQ(k.b, 0);
    EXPECT_EQ(k.c, 3);

    EXPECT_EQ(call(147, {-1, 1, 2}), 0);  // given channel: loaded and left to the message window
    EXPECT_EQ(ch(14).state, SOUND_STATE_LOADED);
    EXPECT_EQ(ch(14).category, 2);
    EXPECT_TRUE(msgwin_record()->state.flags & MSGF_VOICE_PENDING);
    msgwin_voice_pending(0);

    // Characters and voice channels outside their tables are refused.
    for (auto args : {std::initializer_list<int32_t>{32, 0, -1}, {-2, 0, -1}, {0, 0, 3}, {0, 0, -2}})
        EXPECT_EQ(call(147, args), 1);
    msgwin_config()->voice_base = 14;  // voice channel 2 would be engine channel 26
    EXPECT_EQ(call(147, {0, 0, 2}), 1);

    // With voice loading the default channel starts once the worker's job is polled.
    msgwin_config()->voice_base = 2;
    sound_stop_channel(12);
    cfg_get_system_rw()->voice_loading = 1;
    EXPECT_EQ(call(147, {-1, 0, 0}), 0);  // no worker: loaded at once
    EXPECT_EQ(ch(12).state, SOUND_STATE_PLAYING);
    EXPECT_EQ(ch(12).format_kind, 2);
}

/*
 * Checks the desktop-side helpers: DPI scale and window fit, UI language, opening links and
 * documents, running bundled programs, the single-instance lock, and GDI font heights and
 * selection. Hooks replace the desktop query and the process launcher, so the results follow from
 * the tables rather than from the machine, and the opener cases start no real program. The hooks,
 * the module folder and the environment variables belong to the whole process, so the tests that
 * set them also clear them at their end. Real files in temporary folders back the path rules,
 * which lets a refusal be told apart from a missing file.
 */
#include "engine/base/platform_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/base/gdi_font.h"
#include "platform/desktop.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {

int g_queries = 0;
int dpi144(DESKTOP_INFO* out)
{
    // Counts the queries, so a test can tell a cached answer from a fresh one.
    ++g_queries;
    *out = DESKTOP_INFO{144, 120, 2560, 1440};
    return 0;
}

std::vector<std::vector<std::string>> g_spawned;
int record_spawn(const std::vector<std::string>& argv, const std::string&, int, int* code)
{
    // Keeps the argument list instead of starting anything. Returning 0 with a still-active code
    // looks to the caller like an opener that started and is running.
    g_spawned.push_back(argv);
    if (code) *code = PROCESS_STILL_ACTIVE;
    return 0;
}

std::u16string wide(const std::string& s)
{
    std::u16string out;
    fs_engine_path(s, &out);
    return out;
}

}  // namespace

TEST(PlatformHelpers, DpiMeasuredOncePerObject)
{
    desktop_set_query_hook(dpi144);
    g_queries = 0;
    CDPI_SCALE s;
    EXPECT_FLOAT_EQ(dpi_scale_x(&s), 1.5f);
    EXPECT_FLOAT_EQ(dpi_scale_y(&s), 1.25f);
    EXPECT_FLOAT_EQ(dpi_scale_x(&s), 1.5f);
    // Three scale calls cost one query, since the object keeps both axes: 144 / 96 = 1.5 across
    // and 120 / 96 = 1.25 down.
    EXPECT_EQ(g_queries, 1);
    int w = 0, h = 0;
    // The height is the return value, and the width comes back through the pointer.
    EXPECT_EQ(desktop_size(&w, &h), 1440);
    EXPECT_EQ(w, 2560);
    desktop_set_query_hook(nullptr);
}

// The scale comes from the user's setting, never the monitor's size, in the steps 96/120/144/192.
TEST(PlatformHelpers, DpiFromTheUsersScalingSetting)
{
    // Sources are tried in the order Xft.dpi, GDK_SCALE, ZEM_DPI. In the second row 144 wins
    // although a factor of 2 would give 192. A value between steps goes down, so 157.5 becomes 144
    // and 110 becomes 96, while 250 stops at the top step of 192. GDK_SCALE of 1 already settles
    // on 96, so the 144 after it is not used. Text that is no number, zero and negative values
    // count as unset.
    struct Case {
        const char* xres;
        const char* gdk;
        const char* zem;
        int dpi;
    } cases[] = {
        {nullptr, nullptr, nullptr, 96},                      // nothing configured
        {"Xft.antialias:\t1\nXft.dpi:\t144\n", "2", "96", 144},  // Xft.dpi first
        {"Xft.dpi:\t157.5\n", nullptr, nullptr, 144},         // stepped down
        {"Xft.dpi: 110", nullptr, nullptr, 96},
        {"Xft.dpi:\t250", nullptr, nullptr, 192},
        {"Xft.hinting: 1\n", "2", nullptr, 192},                // GDK_SCALE, a whole factor
        {"", "1", "144", 96},
        {"", nullptr, "120", 120},                           // ZEM_DPI when the desktop says nothing
        {"", "x", "abc", 96},
        {"", "0", "-5", 96},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_dpi_from_settings(c.xres, c.gdk, c.zem), c.dpi) << (c.xres ? c.xres : "-") << "|"
                                                                          << (c.gdk ? c.gdk : "-") << "|"
                                                                          << (c.zem ? c.zem : "-");
}

TEST(PlatformHelpers, WindowScaleNeverExceedsTheDesktop)
{
    // A scale that does not fit drops to a lower step, not to the exact ratio. At 2.0 a 1280 x 720
    // window needs 1440 lines and only 1200 exist; the ratio would allow 1.67, but the answer is
    // 1.5, which needs 1920 x 1080. On 1366 x 768 even 1.25 needs 1600 columns, so 1.0 is left.
    struct Case {
        float scale;
        int lw, lh, dw, dh;
        float want;
    } cases[] = {
        {1.5f, 1280, 720, 1920, 1080, 1.5f},   // 1920 x 1080 fits exactly
        {1.5f, 1920, 1080, 1920, 1080, 1.0f},  // 2880 x 1620 would not
        {2.0f, 1280, 720, 2560, 1200, 1.5f},
        {2.0f, 1280, 720, 1366, 768, 1.0f},
        {1.25f, 1280, 720, 1600, 900, 1.25f},
        {1.5f, 1280, 720, 0, 0, 1.5f},         // desktop unknown: kept
        {1.0f, 4000, 3000, 1920, 1080, 1.0f},  // never below 1
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(dpi_fit_desktop(c.scale, c.lw, c.lh, c.dw, c.dh), c.want) << c.lw << "x" << c.lh << " on "
                                                                                 << c.dw << "x" << c.dh;
}

TEST(PlatformHelpers, UiLanguage)
{
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty string counts as unset. So
    // en_GB in LC_ALL hides a Japanese LANG, and ja in LC_MESSAGES beats a LANG of C. LANGUAGE
    // then overrides the locale found, unless that locale is plain C.
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
        int ja;
    } cases[] = {
        {"", "", "ja_JP.UTF-8", "", 1}, {"", "", "en_US.UTF-8", "", 0}, {"en_GB", "", "ja_JP", "", 0},
        {"", "ja", "C", "", 1},         {"", "", "", "", 0},
        {"", "", "jav_ID", "", 0},      // Javanese, not Japanese
        {"", "", "ja", "", 1},
        {"", "", "en_US.UTF-8", "ja:en", 1},  // LANGUAGE lists the preferred languages first
        {"", "", "ja_JP.UTF-8", "en_US", 0},
        {"", "", "C", "ja", 0},               // ignored under the plain C locale
    };
    for (const auto& c : cases) {
        // All four variables are overwritten for each case, so neither the user's own locale nor
        // the previous row can leak in.
        setenv("LC_ALL", c.all, 1);
        setenv("LC_MESSAGES", c.messages, 1);
        setenv("LANG", c.lang, 1);
        setenv("LANGUAGE", c.language, 1);
        EXPECT_EQ(ui_language_is_japanese(), c.ja) << c.all << "|" << c.messages << "|" << c.lang << "|" << c.language;
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    unsetenv("LANGUAGE");
}

TEST(PlatformHelpers, ShellOpenOnlyAddressesDataFilesAndTheManual)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/base/manual");
    std::filesystem::create_directories(dir.path() + "/manual");
    testsupport::write_file(dir.path() + "/base/manual/index.html", "x");
    testsupport::write_file(dir.path() + "/manual/index.html", "x");
    // This file exists, so the cases that refuse it show that its place is the reason, not a
    // failed lookup.
    testsupport::write_file(dir.path() + "/outside.txt", "x");
    // Relative targets are resolved against this folder.
    fs_set_module_dir(dir.path().c_str());
    process_set_spawn_hook(record_spawn);
    g_spawned.clear();

    // Backslashes and letter case are mapped onto the names on disk, so MANUAL finds manual. The
    // rows with two dots begin in an allowed folder yet lead to outside.txt, so a matching start
    // of the path is not enough to be accepted.
    struct Case {
        std::u16string target;
        int result;
        std::string opened;  // what the desktop opener gets
    } cases[] = {
        {u"https://example.org/a?b=c", 0, "https://example.org/a?b=c"},
        {u"HTTP://Example.org/A", 0, "http://Example.org/A"},  // only the scheme changes case
        {u"MailTo:support@example.org?subject=x", 0, "mailto:support@example.org?subject=x"},
        {wide(dir.path()) + u"\\base\\MANUAL\\index.html", 0, dir.path() + "/base/manual/index.html"},
        {u"manual\\index.html", 0, dir.path() + "/manual/index.html"},  // beside the program
        {u"Base\\manual\\index.html", 0, dir.path() + "/base/manual/index.html"},
        {wide(dir.path()) + u"\\manual\\index.html", 0, dir.path() + "/manual/index.html"},
        {u"outside.txt", 1, ""},
        {u"manual\\..\\outside.txt", 1, ""},
        {wide(dir.path()) + u"\\outside.txt", 1, ""},
        {wide(dir.path()) + u"\\base\\..\\outside.txt", 1, ""},
        {wide(dir.path()) + u"\\base\\manual\\missing.html", 1, ""},
        {u"file:///etc/passwd", 1, ""},
        {u"javascript:alert(1)", 1, ""},
        {u"/usr/bin/xterm", 1, ""},
        {u"https://x\n-e", 1, ""},
        {u"http://", 1, ""},
        {u"", 1, ""},
    };
    for (const auto& c : cases) {
        const std::string name = fs_utf16_to_utf8(c.target.c_str());
        // Emptied for each case, so the size checks below count this case's launches alone.
        g_spawned.clear();
        EXPECT_EQ(shell_open(nullptr, c.target.c_str()), c.result) << name;
        if (c.result != 0) {
            // A refusal must come before any launch, not merely be reported after one.
            EXPECT_TRUE(g_spawned.empty()) << name;
            continue;
        }
        ASSERT_EQ(g_spawned.size(), 1u) << name;
        ASSERT_EQ(g_spawned[0].size(), 2u) << name;  // the opener and the target, no shell
        EXPECT_EQ(g_spawned[0][1], c.opened) << name;
    }
    process_set_spawn_hook(nullptr);
    fs_set_module_dir(nullptr);
}

TEST(PlatformHelpers, ProcRunConfinedToDataFolder)
{
    testsupport::TempDir dir;
    std::string folder = dir.path() + "/base/tool dir";
    std::filesystem::create_directories(folder);
    // A program named after the part before the space must not be the one that runs.
    testsupport::write_file(dir.path() + "/base/tool", "#!/bin/sh\nexit 99\n");
    // The script records its working folder and first two arguments, then exits with 3, a code
    // that a default of 0 cannot imitate.
    testsupport::write_file(folder + "/run", "#!/bin/sh\npwd > out.txt\necho \"$1|$2\" >> out.txt\nexit 3\n");
    chmod((folder + "/run").c_str(), 0755);
    chmod((dir.path() + "/base/tool").c_str(), 0755);
    // Runnable and present, so only its place outside base can explain why it is refused below.
    testsupport::write_file(dir.path() + "/evil", "#!/bin/sh\nexit 0\n");
    chmod((dir.path() + "/evil").c_str(), 0755);
    fs_set_module_dir(dir.path().c_str());

    uint32_t code = 0;
    std::u16string prog = wide(folder + "/run");
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The quotes keep "first arg" together as one argument. The exit code and out.txt are read
    // straight afterwards, so the call has to wait for the script to finish.
    ASSERT_EQ(proc_run(prog.c_str(), u"\"first arg\" second", 1, &code), 0);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(std::filesystem::current_path(), cwd);  // only the started program runs in its folder
    EXPECT_EQ(testsupport::read_file(folder + "/out.txt"), folder + "\nfirst arg|second\n");
    EXPECT_EQ(proc_run(wide(dir.path() + "/evil").c_str(), nullptr, 1, &code), 1);
    // The path starts inside base but its two dots lead out again, so the check has to look at
    // where it ends.
    EXPECT_EQ(proc_run(wide(dir.path() + "/base/../evil").c_str(), nullptr, 1, &code), 1);
    // A folder inside base is refused as well, since it is not a program.
    EXPECT_EQ(proc_run(wide(dir.path() + "/base/tool dir").c_str(), nullptr, 1, &code), 1);
    EXPECT_EQ(proc_run(nullptr, nullptr, 1, &code), 1);
    fs_set_module_dir(nullptr);
}

TEST(PlatformHelpers, SingleInstance)
{
    testsupport::TempDir dir;
    // A fresh runtime folder keeps the test apart from other instances on the same machine.
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    MUTEX_HOLDER a, b;
    EXPECT_EQ(mutex_acquire_single(&a, u"update.exe"), 1);
    // Both holders live in one process, so the lock has to belong to the handle rather than to the
    // process.
    EXPECT_EQ(mutex_acquire_single(&b, u"update.exe"), 0);
    EXPECT_GE(b.handle, 0);  // kept even when refused
    mutex_close(&b);
    EXPECT_EQ(b.handle, -1);
    EXPECT_EQ(mutex_acquire_single(&a, u"update.exe"), 1);  // re-acquiring closes the old handle first
    mutex_close(&a);
    EXPECT_EQ(mutex_acquire_single(&b, u"update.exe"), 1);
    mutex_close(&b);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(d3dx9_present(), 0);
}

TEST(GdiFont, HeightFromPointsAndSelection)
{
    struct Case {
        // The height is the negated points * dpi / 72, rounded: 10 points at 120 dpi give 16.67,
        // hence -17. With the device flag at 0 the context's dpi is ignored and 96 is used, so 12
        // points give -16 even on a 144 dpi context.
        int points, device_dpi, dc_dpi, height;
    } cases[] = {{12, 0, 144, -16}, {12, 1, 144, -24}, {9, 0, 96, -12}, {10, 1, 120, -17}, {0, 0, 96, 0}};
    for (const auto& c : cases) {
        CGDI_FONT f;
        gdifont_construct(&f, nullptr, c.device_dpi);
        GDI_DC dc;
        dc.logpixels_y = c.dc_dpi;
        // Only the address matters: it stands for the object selected before the font and must
        // come back after each selection.
        int marker = 0;
        dc.selected = &marker;
        ASSERT_EQ(gdifont_create(&f, &dc, u"MS Gothic", c.points, 700, 1, 0x31, 900, SHIFTJIS_CHARSET), 0);
        EXPECT_EQ(f.logfont.height, c.height);
        EXPECT_EQ(f.size, -c.height);
        EXPECT_EQ(dc.selected, &marker);  // selected once and back at once
        EXPECT_EQ(f.previous, &marker);
        EXPECT_EQ(f.logfont.escapement, 900);
        EXPECT_EQ(f.logfont.orientation, 900);
        EXPECT_EQ(f.logfont.charset, SHIFTJIS_CHARSET);
        EXPECT_EQ(gdifont_select(&f, &dc), &marker);
        EXPECT_EQ(dc.selected, f.font);
        gdifont_unselect(&f, &dc);
        EXPECT_EQ(dc.selected, &marker);
        gdifont_delete(&f);
        EXPECT_EQ(f.font, nullptr);
    }
    // Without a context the device-DPI flag falls back to 96; long face names are cut and terminated.
    CGDI_FONT f;
    gdifont_construct(&f, nullptr, 1);
    std::u16string face(40, u'F');
    gdifont_create(&f, nullptr, face.c_str(), 12, 400, 0, 0, 0, 0);
    EXPECT_EQ(f.logfont.height, -16);
    // 40 letters are cut to 31, which leaves the last of 32 places for the terminator.
    EXPECT_EQ(std::u16string(f.logfont.face_name).size(), 31u);
    // -21 / 2 is -10.5, and halves round away from zero. A zero divisor gives -1 instead of a
    // fault.
    EXPECT_EQ(mul_div(-7, 3, 2), -11);
    EXPECT_EQ(mul_div(7, 3, 0), -1);
}

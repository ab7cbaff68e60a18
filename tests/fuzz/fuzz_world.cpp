#include "tests/fuzz/fuzz_world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/script/instruction_hotspot.h"
#include "Classes/script/message_window.h"
#include "engine/base/archive.h"
#include "engine/base/work_buffer.h"
#include "engine/graphics/image.h"
#include "engine/script/message_text.h"
#include "engine/script/script_vm.h"
#include "platform/clock.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_vm.h"

namespace fuzz {

namespace {

constexpr int kSide[2] = {160, 90};
constexpr const char* kArchives[] = {"graphic.dat", "ui.dat", "font.dat", "script.dat", "sound.dat"};
// The game runs in language 0 on the English data: its bitmap fonts hold a few hundred characters where the
// Japanese ones hold thousands, and every load of an input loads the fonts of the text styles again.
constexpr const char* kLanguage = "_en";

std::string per_language(const std::string& name)
{
    if (name != "font.dat" && name != "script.dat") return name;
    return name.substr(0, name.size() - 4) + kLanguage + ".dat";
}
uint32_t g_now = 1000;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz world: %s (demo data in %s)\n", what, demo_base().c_str());
    std::abort();
}

// The demo's configuration, read as the game reads it, at a small screen size.
void load_config()
{
    const std::string bytes = read_demo(std::string("config") + kLanguage + ".dat");
    CARCHIVE arc;
    arc_construct(&arc);
    bool ok = arc_open_memory(&arc, bytes.data(), uint32_t(bytes.size())) == 0 &&
              arc_load_range(&arc, 0, CFG_TABLE_COUNT, 0) == 0;
    if (ok) {
        const uint8_t* entries[CFG_TABLE_COUNT];
        uint32_t sizes[CFG_TABLE_COUNT];
        for (int i = 0; i < CFG_TABLE_COUNT; ++i) {
            entries[i] = arc_entry_data(&arc, i);
            sizes[i] = arc_entry_size(&arc, i);
        }
        ok = cfg_load_entries(entries, sizes) == 0;
        arc_free_range(&arc);
    }
    arc_close(&arc);
    if (!ok) fail("cannot load config.dat");
    SYSTEM_CONFIG* s = cfg_get_system_rw();
    s->design_w = s->logical_w = kSide[0];
    s->design_h = s->logical_h = kSide[1];
    s->loader_thread = 0;  // pictures load on the main thread
    s->image_cache = 0;
    layout_set_sizes(kSide[0], kSide[1], kSide[0], kSide[1]);
}

// The picture archive with every picture replaced by a small one of 12 x 8 (the screen is 160 x 90):
// decoding the demo's full-size pictures on every input would take most of the fuzzer's time.
std::string small_pictures(const std::string& archive)
{
    std::vector<uint32_t> px(12 * 8);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0x80000000u | uint32_t(i * 0x030507);
    const std::string small = testsupport::bmp32_pixels(12, 8, px);
    if (small.empty()) fail("cannot write a picture");
    std::vector<std::string> entries;
    CARCHIVE arc;
    arc_construct(&arc);
    if (arc_open_memory(&arc, archive.data(), uint32_t(archive.size())) != 0) fail("cannot read a picture archive");
    for (int e = 0; e < arc_entry_count(&arc); ++e) entries.push_back(arc_entry_size(&arc, e) ? small : std::string());
    arc_close(&arc);
    return raw_archive(entries);
}

// The archives' bytes, kept for the process: the slots read their entries from memory, not from the files.
std::vector<std::string> g_archive_bytes;

// The demo's archives in a data folder of this process, which the game's file names stay inside.
void make_data_folder()
{
    namespace fs = std::filesystem;
    const std::string base = temp_dir() + "/game/base";
    std::error_code ec;
    fs::create_directories(base, ec);
    fs::create_directories(temp_dir() + "/game/save", ec);
    for (const char* name : kArchives) {
        std::string bytes = read_demo(per_language(name));
        if (bytes.empty()) fail("a demo archive is missing");
        if (!std::strcmp(name, "graphic.dat") || !std::strcmp(name, "ui.dat")) bytes = small_pictures(bytes);
        write_temp(std::string("game/base/") + name, bytes);
        g_archive_bytes.push_back(std::move(bytes));
    }
    app_clear_global_block();
    if (app_set_module_folder(engine_path(temp_dir() + "/game/").c_str()) != 0) fail("module folder too long");
    str_copy_w(app_global()->save_folder, engine_path(temp_dir() + "/game/save/").c_str());
}

// Stand-ins for the instructions that start a program (two operands) or open an address (one): their
// operands are taken and nothing leaves the process.
template <int Operands>
int no_outside_call(CSCRIPT_VM* vm, SCRIPT_THREAD* thread)
{
    int32_t a[Operands];
    return vm_pop_args(vm, thread, a, Operands) != 0 ? VM_ERROR : VM_CONTINUE;
}

CSCRIPT_VM* g_vm = nullptr;

}  // namespace

void world_start()
{
    if (g_vm) return;
    sandbox_environment();
    clock_fake_install(g_now, 1700000000);
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    make_data_folder();
    load_config();
    syssave_reset();
    archive_open_all(0);
    // Every load of an input reads pictures and scripts: from memory they cost no file reads.
    for (int kind = 0; kind < ARCHIVE_SLOTS; ++kind) {
        CARCHIVE* a = archive_get(kind);
        if (!a) continue;
        const std::u16string path = a->path;
        for (size_t i = 0; i < g_archive_bytes.size(); ++i) {
            const std::string& name = kArchives[i];
            if (path.size() < name.size() + 1 || path[path.size() - name.size() - 1] != u'\\' ||
                !std::equal(name.begin(), name.end(), path.end() - ptrdiff_t(name.size())))
                continue;
            if (arc_open_memory(a, g_archive_bytes[i].data(), uint32_t(g_archive_bytes[i].size())) != 0)
                fail("cannot read an archive");
        }
    }
    workbuf_alloc(workbuf_a(), 4096);
    gx_reset_pointers();
    if (gx_init(nullptr, 0, kSide[0], kSide[1], 32, 1.0f, 1.0f, savegame_get_record()->particle_states, 4) != 0)
        fail("cannot start the software renderer");
    gxfont_dc_init();
    gxfont_cache_create();
    gx_use_for_text();
    gxfont_load_system();
    gobj_attach_loader(nullptr, nullptr);
    // What the game screen binds: text styles and the message window come up with the game layer.
    app_game_links()->init_components = [] {
        style_bind(reinterpret_cast<TEXT_STYLE*>(savegame_get_record()->text_styles));
        msgwin_config_load();
        msgwin_startup(app_script_vm());
    };
    app_game_links()->loaded_text = msgwin_after_load;
    app_game_init();
    g_vm = app_script_vm();
    if (!g_vm) fail("no script machine");
    g_vm->handlers[164] = no_outside_call<2>;
    g_vm->handlers[165] = no_outside_call<1>;
    count_instructions(g_vm);
    vm_set_default_script(g_vm, "script.dat");
    world_new_game();
}

void world_new_game()
{
    vm_kill_all(g_vm);
    app_new_game();
    msgwin_reset_state();
    gobj_reset_all();
    gobj_planes_reset();
    gx_reset_viewport();
}

int world_frames(int n, int click_every)
{
    int i = 0;
    while (i < n) {
        ++i;
        msgwin_update(-1, 1.0f);
        if (click_every && i % click_every == 0)
            if (CMESSAGE_TEXT* m = msgwin_engine(); m && msg_is_waiting(m)) msg_on_click(m, 0, 0);
        // The hotspots follow their objects; the pointer crosses the screen and now and then a hotspot is
        // clicked, so that their actions reach the script machine.
        hot_update_rects();
        hot_update_hover(hot_hit_test(i * 7 % kSide[0], i * 3 % kSide[1], -1));
        if (click_every && i % click_every == 1) hot_activate(i % 64);
        if (click_every && i % (click_every * 4) == 2) hot_activate_cancel();
        const int r = vm_run_frame(g_vm, 1.0f, 0, 0, nullptr);
        gobj_planes_update(1.0f);
        gobj_update_all(1.0f, GOBJ_LAYER1 | GOBJ_LAYER2);
        fx_tint_advance(1.0f);
        fx_fade_advance(1.0f);
        gobj_apply_fill_color(0);
        gx_clear_screen();
        gobj_draw_all(GOBJ_LAYER1 | GOBJ_LAYER2, -1, 0, 0);
        gx_reset_viewport();
        fx_tint_draw(GX_SLOT_SCREEN);
        fx_filter_draw(GX_SLOT_SCREEN, 1);
        gx_reset_viewport();
        msgwin_draw(0, 0, 0, -1, 0);
        fx_fade_draw(GX_SLOT_SCREEN);
        gx_reset_viewport();
        g_now += 16;
        clock_fake_set(g_now);
        if (r != 2) break;
    }
    return i;
}

CSCRIPT_VM* world_vm() { return g_vm; }

void world_budget(uint32_t instructions) { set_instruction_budget(instructions); }

}  // namespace fuzz

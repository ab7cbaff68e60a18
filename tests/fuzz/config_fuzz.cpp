// The configuration archive, structure-aware: the input is a list of edits to the demo's 22 tables (see
// fuzz_edits.h); the edited tables are packed into "config.dat" and loaded by the game's configuration
// loader, whose checks and post-processing must hold, and the values the game reads at start-up are read.
// One input in sixteen also cuts a table short or leaves one out, so the size checks stay covered.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/c_savedata_config.h"
#include "Classes/component/config.h"
#include "Classes/script/message_window.h"
#include "tests/fuzz/fuzz_edits.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const std::vector<std::string>& demo_tables()
{
    static const std::vector<std::string> tables = [] {
        const std::string arc = fuzz::read_demo("config.dat");
        std::vector<std::string> t;
        for (int i = 0; i < CFG_TABLE_COUNT; ++i) t.push_back(fuzz::archive_entry(arc, i));
        for (const std::string& e : t)
            if (e.empty()) {
                std::fprintf(stderr, "cannot read the demo configuration %s/config.dat\n", fuzz::demo_base().c_str());
                std::abort();
            }
        return t;
    }();
    return tables;
}

void read_values(fuzz::Reader& in)
{
    volatile uint32_t sink = 0;
    app_make_save_folder(cfg_get_system()->game_folder);
    msgwin_config_load();
    for (int row = 0; row < 16; ++row) sink = sink + cfg_text(row, row % 4)[0] + cfg_text_exists(row, 1);
    for (int i = 0; i < 8; ++i) {
        const int32_t v = in.i32();
        if (const RANGE_A_RECORD* a = cfg_find_range_a(v)) sink = sink + a->data[0];
        if (cfg_find_range_b(v)) sink = sink + 1;
        if (cfg_find_keyed(v & 0xFF, v >> 8)) sink = sink + 1;
    }
    for (int mode = 0; mode < 24; ++mode) sink = sink + savecfg_screen_enabled(mode);
    sink = sink + savecfg_quick_slot() + savecfg_region() + cfg_get_renderer_kind() + cfg_get_right_click_mode();
    int w = 0, h = 0;
    cfg_logical_size(&w, &h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        fuzz::sandbox_environment();
        app_clear_global_block();
        std::filesystem::create_directories(fuzz::temp_dir() + "/cfg/base");
        return app_set_module_folder(fuzz::engine_path(fuzz::temp_dir() + "/cfg/").c_str()) == 0;
    }();
    if (!ready) std::abort();
    std::vector<std::string> tables = demo_tables();
    fuzz::Reader in(data, size);
    const uint8_t shape = in.u8();
    std::vector<fuzz::Region> regions;
    for (std::string& t : tables) regions.push_back({reinterpret_cast<uint8_t*>(t.data()), t.size()});
    fuzz::apply_edits(in, regions.data(), regions.size());
    if (shape % 16 == 15) {
        std::string& t = tables[(shape >> 4) % tables.size()];
        if (shape & 0x80) tables.pop_back();
        else t.pop_back();
    }
    fuzz::write_temp("cfg/base/config.dat", fuzz::raw_archive(tables));
    if (cfg_load(0, 0) == 0) read_values(in);
    return 0;
}

// A writer killed at random moments never costs a save: a child process writes the game save and the system
// save in a loop and is killed with SIGKILL; after each kill both files verify and each holds the state it
// held before, a state the child reported as written, or the one it was writing.
// ThreadSanitizer: saves are written on the worker while the main thread goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "tests/Classes/save_test_config.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kKills = 50;

// Writes states from `first` on, reporting each one on `report` once both files hold it. Never returns.
[[noreturn]] void write_forever(int32_t first, int report)
{
    for (int32_t n = first;; ++n) {
        savegame_var_set(0, n);
        syssave_var_set(0, n);
        if (savegame_write(nullptr, 0, nullptr, 0, nullptr) != 0 || syssave_write() != 0) _exit(2);
        if (write(report, &n, sizeof n) != sizeof n) _exit(3);
    }
}

// The state a whole, valid file holds; -1 when the file does not verify.
int32_t game_state(CSAVEDATA_GAME* buffer)
{
    return savegame_read_validate(0, buffer, 0, nullptr) == 0 ? buffer->values[0] : -1;
}

int32_t system_state(const std::string& path)
{
    const std::string bytes = testsupport::read_file(path);
    if (syssave_validate_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr) != 0) return -1;
    return reinterpret_cast<const CSAVEDATA_SYSTEM*>(bytes.data())->values[0];
}

}  // namespace

TEST(SaveCrash, KilledWritersLeaveEverySaveWhole)
{
    testsupport::TempDir dir;
    save_test_config(dir.path() + "/save");
    syssave_reset();
    savegame_reset();
    savegame_var_set(0, 0);
    syssave_var_set(0, 0);
    // The kills fall anywhere in the first few writes: the moments span three times what one takes here.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(syssave_write(), 0);
    const auto one_write = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    const std::string system_path = dir.path() + "/save/system.sav";

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<long> delay_us(0, 3 * std::max<long>(long(one_write.count()), 1000));
    auto buffer = std::make_unique<CSAVEDATA_GAME>();
    // committed: the newest state in either file; confirmed: the newest state reported as in both.
    int32_t committed = 0, confirmed = 0, game_before = 0, system_before = 0;
    int completed = 0;
    for (int kill_no = 0; kill_no < kKills; ++kill_no) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            write_forever(committed + 1, report[1]);
        }
        close(report[1]);
        int32_t reported = committed, n = 0;  // the round's last reported state (none: its start - 1)
        // Every other round waits for the writer's first whole save before its random moment, so that kills
        // also fall after completed writes however long a loaded machine takes to start the writer.
        if (kill_no % 2 == 1 && read(report[0], &n, sizeof n) == sizeof n) {
            reported = confirmed = n;
            ++completed;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own, status " << status;
        while (read(report[0], &n, sizeof n) == sizeof n) {
            reported = confirmed = n;
            ++completed;
        }
        close(report[0]);

        // Each file verifies and is the previous state intact, or a state of this run up to the one being
        // written when the kill came.
        const int32_t game = game_state(buffer.get()), system = system_state(system_path);
        auto whole = [&](int32_t v, int32_t before) { return v == before || (v > committed && v <= reported + 1); };
        ASSERT_TRUE(whole(game, game_before))
            << "kill " << kill_no << ": game save holds " << game << ", before " << game_before << ", last written " << reported;
        ASSERT_TRUE(whole(system, system_before)) << "kill " << kill_no << ": system save holds " << system << ", before "
                                                  << system_before << ", last written " << reported;
        // No file behind a reported state: the writer reports a state only once both hold it.
        ASSERT_GE(std::min(game, system), confirmed) << "kill " << kill_no;
        game_before = game;
        system_before = system;
        committed = std::max(game, system);
    }
    // Some kills came between whole saves, so the loop did write.
    EXPECT_GT(completed, 0);
    // The temporary files that kills left behind are removed by the next boot.
    ASSERT_EQ(syssave_boot_load(), 0);
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/save"))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

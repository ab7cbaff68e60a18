/*
 * Starts programs with posix_spawn and keeps track of those that nobody waits for. process_spawn
 * either blocks until the child ends or puts its pid into a list shared under a lock; a later
 * spawn goes through that list first and collects what has ended, so that no zombies pile up.
 * process_desktop_open goes through process_spawn too, so a set hook also catches it.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

extern char** environ;

static std::atomic<ProcessSpawnHook> g_hook{nullptr};
static std::mutex g_pending_lock;
static std::vector<pid_t> g_pending;

void process_set_spawn_hook(ProcessSpawnHook hook) { g_hook.store(hook); }

// Signal 9 gives 137. Both forms stay below PROCESS_STILL_ACTIVE (259), so an exit code cannot be
// mistaken for a running program.
static int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Collects programs that were started without waiting and have ended since.
static void reap_finished()
{
    std::lock_guard<std::mutex> hold(g_pending_lock);
    for (size_t i = 0; i < g_pending.size();) {
        int status = 0;
        pid_t r = waitpid(g_pending[i], &status, WNOHANG);
        // ECHILD means there is no such child left to collect, so its entry is dropped as well.
        if (r == g_pending[i] || (r < 0 && errno == ECHILD)) {
            // The last entry moves into the freed place, so i stays where it is and that entry is
            // checked next.
            g_pending[i] = g_pending.back();
            g_pending.pop_back();
        } else {
            ++i;
        }
    }
}

int process_spawn(const std::vector<std::string>& argv, const std::string& workdir, int wait, int* exit_code)
{
    if (ProcessSpawnHook hook = g_hook.load()) return hook(argv, workdir, wait, exit_code);
    if (argv.empty() || argv[0].empty()) return 1;
    reap_finished();
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the call; posix_spawn needs a null
    // after the last one.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    pid_t pid = 0;
    int r = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) return 1;
    if (wait) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return 1;
        }
        if (exit_code) *exit_code = exit_code_of(status);
        return 0;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        if (exit_code) *exit_code = exit_code_of(status);
        return 0;
    }
    if (exit_code) *exit_code = PROCESS_STILL_ACTIVE;
    std::lock_guard<std::mutex> hold(g_pending_lock);
    g_pending.push_back(pid);
    return 0;
}

int process_desktop_open(const std::string& target)
{
    if (target.empty()) return 1;
    const char* candidates[] = {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"};
    std::string opener = candidates[0];
    for (const char* c : candidates) {
        if (access(c, X_OK) == 0) {
            opener = c;
            break;
        }
    }
    int code = 0;
    if (process_spawn({opener, target}, std::string(), 0, &code) != 0) return 1;
    // An opener that already ended with an error found nothing to open the target with.
    return code == PROCESS_STILL_ACTIVE || code == 0 ? 0 : 1;
}

std::vector<std::string> process_split_args(const std::string& args)
{
    std::vector<std::string> out;
    size_t i = 0, n = args.size();
    while (i < n) {
        while (i < n && (args[i] == ' ' || args[i] == '\t')) ++i;
        if (i >= n) break;
        std::string cur;
        bool quoted = false;
        while (i < n && (quoted || (args[i] != ' ' && args[i] != '\t'))) {
            if (args[i] == '\\') {
                size_t k = 0;
                while (i < n && args[i] == '\\') {
                    ++k;
                    ++i;
                }
                if (i < n && args[i] == '"') {
                    cur.append(k / 2, '\\');
                    // With an even count the quote is left in place, and the next round takes it
                    // as an opening or closing one.
                    if (k % 2) {
                        cur += '"';
                        ++i;
                    }
                } else {
                    cur.append(k, '\\');
                }
            } else if (args[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                cur += args[i++];
            }
        }
        out.push_back(cur);
    }
    return out;
}

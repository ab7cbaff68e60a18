#pragma once
// Starting programs with an argument list (posix_spawn; never a shell) and opening addresses and
// documents with the desktop's opener (xdg-open). The current folder of this program never changes:
// a started program gets its own working folder.
#include <string>
#include <vector>

constexpr int PROCESS_STILL_ACTIVE = 259;

// Starts argv[0] (a path) with the arguments. workdir: the child's working folder (empty: ours).
// With wait, blocks until it ends and stores its exit code (128 + signal when a signal ended it);
// without wait, stores the exit code when it already ended, else PROCESS_STILL_ACTIVE. Programs that
// were not waited for are reaped later. 0 when started, 1 when not.
int process_spawn(const std::vector<std::string>& argv, const std::string& workdir, int wait, int* exit_code);

// Hands an address or an absolute file path to xdg-open without waiting. 0 when started.
int process_desktop_open(const std::string& target);

// Test double: while set, process_spawn calls the hook instead of starting anything.
using ProcessSpawnHook = int (*)(const std::vector<std::string>& argv, const std::string& workdir, int wait,
                                 int* exit_code);
void process_set_spawn_hook(ProcessSpawnHook hook);

// Splits an argument string with the Windows command-line rules: blanks separate arguments, double
// quotes group, 2n backslashes before a quote give n backslashes, 2n + 1 give n and a literal quote.
std::vector<std::string> process_split_args(const std::string& args);

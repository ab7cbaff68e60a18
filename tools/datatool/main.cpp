/*
 * Finds the command whose name equals the first argument and returns its exit code. The list is
 * filled by static objects during start-up, before main searches it, so a new command needs no
 * change here.
 */
#include "tools/datatool/datatool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace datatool {

// A function-local static is built at its first use, so registrations work in whatever order the
// files' static objects are initialised.
static std::vector<CommandInfo>& commands()
{
    static std::vector<CommandInfo> list;
    return list;
}

bool register_command(const CommandInfo& info)
{
    commands().push_back(info);
    return true;
}

static void print_help(FILE* out)
{
    std::vector<CommandInfo> list = commands();
    std::sort(list.begin(), list.end(),
              [](const CommandInfo& a, const CommandInfo& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(out, "usage: datatool COMMAND ...\n\ncommands:\n");
    for (const CommandInfo& c : list) std::fprintf(out, "%s\n", c.usage);
}

}  // namespace datatool

int main(int argc, char** argv)
{
    platform::memory_setup_process();
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        datatool::print_help(argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    for (const datatool::CommandInfo& c : datatool::commands()) {
        if (!std::strcmp(c.name, argv[1])) return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "datatool: unknown command '%s' (see datatool --help)\n", argv[1]);
    return 1;
}

#pragma once
// datatool: one command-line program whose subcommands prepare game data for the demo and the tests.
// Each subcommand lives in its own file and registers itself with DATATOOL_COMMAND.

namespace datatool {

using CommandFn = int (*)(int argc, char** argv);  // argv[0] is the subcommand word

struct CommandInfo {
    const char* name;   // first word after "datatool", e.g. "arc"
    const char* usage;  // one or more lines shown by --help
    CommandFn run;
};

bool register_command(const CommandInfo& info);

}  // namespace datatool

#define DATATOOL_CONCAT2(a, b) a##b
#define DATATOOL_CONCAT(a, b) DATATOOL_CONCAT2(a, b)
#define DATATOOL_COMMAND(name, usage, fn) \
    static const bool DATATOOL_CONCAT(datatool_registered_, __LINE__) = ::datatool::register_command({name, usage, fn})

#pragma once
// datatool: one command-line program whose subcommands prepare game data for the demo and the tests.
// Each subcommand lives in its own file and registers itself with DATATOOL_COMMAND.

#include <string>

namespace datatool {

using CommandFn = int (*)(int argc, char** argv);  // argv[0] is the subcommand word

struct CommandInfo {
    const char* name;   // first word after "datatool", e.g. "arc"
    const char* usage;  // one or more lines shown by --help
    CommandFn run;
};

bool register_command(const CommandInfo& info);

// Takes "--codepage N" out of the arguments (argv[0] stays) and makes N the code page that the command
// stores texts in: 932 (Shift-JIS, the default) or 1252 (Western). False, with a message, for another value.
bool take_codepage_option(int& argc, char** argv);
// UTF-8 text in the code page; false when a character has no place in it.
bool encode_text(const std::string& utf8, std::string& out);

}  // namespace datatool

#define DATATOOL_CONCAT2(a, b) a##b
#define DATATOOL_CONCAT(a, b) DATATOOL_CONCAT2(a, b)
#define DATATOOL_COMMAND(name, usage, fn) \
    static const bool DATATOOL_CONCAT(datatool_registered_, __LINE__) = ::datatool::register_command({name, usage, fn})

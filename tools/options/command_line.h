// How every tool reads its command line: CLI11 reads it, and this gives each
// tool the same help's layout, the same form of error and the same exit
// statuses for --help, --version and bad usage.

#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace command_line {

// Gives an app the layout with its usage forms and what follows the options,
// -h/--help and --version, and the conventions every tool keeps: an option
// that takes a value takes the next argument, whatever it starts with, and
// "--" ends the options.
void setUp(CLI::App& app, std::vector<std::string> usage, const std::string& footer);

// Tells a usage error as every tool does: "TOOL: PROBLEM", a hint to --help; 2.
int usageError(std::string_view tool, const std::string& problem);

// What a tool says when an option comes without its value: "-o needs a file
// name". An option not named here needs "a value".
using Needs = std::map<std::string, std::string, std::less<>>;

// Reads the arguments into the app. An exit status when there is nothing more
// to do: 0 when --help or --version was written, `cannotWrite()` when it could
// not be, 2 for a usage error (told on stderr, nothing on stdout): an unknown
// option, a value missing, an option given twice that takes one value (one
// made with take_all() may repeat). `rest` gets the arguments that no option
// or positional took, as they are; for an app with prefix_command(), the first
// argument that is no option (or the one after "--") and all that follow it.
std::optional<int> parse(CLI::App& app, int argc, const char* const* argv, const Needs& needs,
                         const std::function<int()>& cannotWrite, std::vector<std::string>& rest);

// What every tool says when standard output cannot be written: "cannot write
// to stdout: REASON", the reason errno gives (EIO's where it gives none), so
// errno is cleared before the writing that may fail.
std::string stdoutProblem();

// "-o" or "--lines", as the messages name an option.
std::string nameOf(const CLI::Option& option);

}  // namespace command_line

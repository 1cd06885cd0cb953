// How every tool reads its command line: the help's layout, the errors and
// their exit statuses (command_line.h).

#include "command_line.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <utility>

namespace command_line {

namespace {

// Where an option's meaning starts: room for the longest name with its values.
constexpr std::size_t nameColumn = 26;

// The option's names and its value's name as the help shows them: "-o OUTPUT",
// "-h, --help"; a positional by its name, such as "FILE".
std::string rowName(const CLI::Option& option)
{
    if (option.get_positional()) {
        return option.get_name();
    }
    std::string names;
    for (const std::string& name : option.get_snames()) {
        names += (names.empty() ? "-" : ", -") + name;
    }
    for (const std::string& name : option.get_lnames()) {
        names += (names.empty() ? "--" : ", --") + name;
    }
    if (option.get_type_size_max() > 0 && !option.get_type_name().empty()) {
        names += " " + option.get_type_name();
    }
    return names;
}

// The help of every tool, laid out alike: its usage forms, what it does, one
// row an option in the order they were added (--help and --version last),
// each name with its value's name and what it means, and what follows.
class HelpLayout final : public CLI::Formatter
{
public:
    explicit HelpLayout(std::vector<std::string> usage) : usage_(std::move(usage)) {}
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

private:
    std::vector<std::string> usage_;
};

int missingValue(const CLI::App& app, const CLI::Option& option, const Needs& needs)
{
    const std::string name = nameOf(option);
    const auto need = needs.find(name);
    return usageError(app.get_name(), name + " needs " + (need != needs.end() ? need->second : "a value"));
}

std::string HelpLayout::make_help(const CLI::App* app, std::string /*name*/, CLI::AppFormatMode /*mode*/) const
{
    std::ostringstream help;
    const char* lead = "Usage: ";
    for (const std::string& form : usage_) {
        help << lead << form << '\n';
        lead = "       ";
    }
    help << app->get_description() << "\n\n";
    std::vector<const CLI::Option*> rows = app->get_options(
        [app](const CLI::Option* option) { return option != app->get_help_ptr() && option != app->get_version_ptr(); });
    for (const CLI::Option* last : {app->get_help_ptr(), app->get_version_ptr()}) {
        if (last != nullptr) {
            rows.push_back(last);
        }
    }
    for (const CLI::Option* option : rows) {
        CLI::detail::format_help(help, rowName(*option), option->get_description(), nameColumn);
    }
    if (!app->get_footer().empty()) {
        help << '\n' << app->get_footer() << '\n';
    }
    return help.str();
}

}  // namespace

void setUp(CLI::App& app, std::vector<std::string> usage, const std::string& footer)
{
    app.formatter(std::make_shared<HelpLayout>(std::move(usage)));
    app.footer(footer);
    app.set_help_flag("-h,--help", "show this help");
    app.set_version_flag("--version", app.get_name() + " " + WAYPOINT_VERSION, "show the version");
    // Unknown options are told here, one at a time, in the tool's words; the
    // arguments no positional takes go back to the tool as they are.
    app.allow_extras();
    // An option given twice is told, not quietly taken once: only an option
    // made to take them all (take_all(), such as a list of folders) may repeat.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

std::string nameOf(const CLI::Option& option)
{
    return option.get_name(false, false);
}

std::string stdoutProblem()
{
    return std::string("cannot write to stdout: ") + std::strerror(errno != 0 ? errno : EIO);
}

int usageError(std::string_view tool, const std::string& problem)
{
    std::cerr << tool << ": " << problem << "\nTry '" << tool << " --help'.\n";
    return 2;
}

std::optional<int> parse(CLI::App& app, int argc, const char* const* argv, const Needs& needs,
                         const std::function<int()>& cannotWrite, std::vector<std::string>& rest)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        errno = 0;  // so that a failure's reason is this writing's
        std::cout << app.help();
        return std::cout.flush() ? 0 : cannotWrite();
    } catch (const CLI::CallForVersion& version) {
        errno = 0;
        std::cout << version.what() << '\n';
        return std::cout.flush() ? 0 : cannotWrite();
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // The arguments ran out before the option had its values: CLI11 names it first.
        const std::string_view told = mismatch.what();
        for (const CLI::Option* option : app.get_options()) {
            if (told.rfind(nameOf(*option) + ":", 0) == 0) {
                return missingValue(app, *option, needs);
            }
        }
        return usageError(app.get_name(), std::string(told));
    } catch (const CLI::ParseError& error) {
        return usageError(app.get_name(), error.what());
    }
    // What no option took, in order: a "--" that ended the options, unknown
    // options before it, and the arguments no positional had room for. A
    // command's arguments (prefix_command) are all taken from the first on.
    bool ended = false;
    for (const std::string& left : app.remaining()) {
        const bool options = !ended && !(app.get_prefix_command() && !rest.empty());
        if (options && left == "--") {
            ended = true;
            continue;
        }
        if (options && left.size() > 1 && left[0] == '-') {
            return usageError(app.get_name(), "unknown option '" + left + "'");
        }
        rest.push_back(left);
    }
    for (const CLI::Option* option : app.get_options()) {
        // An option of two values stops at the next option, or at the end, with one.
        if (option->count() > 0 &&
            option->results().size() < static_cast<std::size_t>(option->get_items_expected_min())) {
            return missingValue(app, *option, needs);
        }
        const int most = option->get_items_expected_max();
        if (!option->get_positional() && most > 0 &&
            option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll &&
            option->results().size() > static_cast<std::size_t>(most)) {
            return usageError(app.get_name(), nameOf(*option) + " is given twice");
        }
    }
    return std::nullopt;
}

}  // namespace command_line

// waypoint-explore: runs a program that writes a waypoint trace under gdb and
// writes one page in which each line of the trace is tied to the statements
// that wrote it, beside the sources and the lifelines picture.

#include "call_rows.h"
#include "calls.h"
#include "capture.h"
#include "command_line.h"
#include "output_file.h"
#include "page.h"
#include "sources.h"
#include "witnesses.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* description = "Runs PROGRAM with ARGS under gdb and writes one HTML page in which every line\n"
                                    "it writes to its standard output is tied to the statements that wrote it,\n"
                                    "beside its sources and the lifelines picture of its objects. Open the page in\n"
                                    "a browser; it needs nothing else.";

constexpr const char* footer = R"(PROGRAM reads this program's standard input and writes its standard error
here; its standard output goes into the page. It gets its arguments and the
environment as they are, with no shell between. Ctrl-C stops it, and the
page is still written; a second Ctrl-C ends everything at once. For source
links PROGRAM must be built with -g, as a Debug build is. gdb must be
installed (Debian: gdb).

The page holds a source file only when it is a regular text file of at most
1 MiB under the program's source root (the common folder of its compilation
units) or under a --source-dir; it names the others as not embedded, and why.

Exit status: 0 when the page was written and PROGRAM exited with 0; 1 when
the page was written but PROGRAM failed, crashed or was stopped; 2 when no
page was written: a usage error, gdb or PROGRAM missing, tracing refused, or
a page that cannot be written; 2 also when standard output cannot be written.)";

struct Options {
    std::optional<std::string> page;
    double timeoutSeconds = 60.0;
    std::uint64_t maxLines = 1000000;
    bool text = false;
    bool events = false;
    std::vector<explore::SourceFolder> sourceFolders;
    bool fullPaths = false;
    std::string program;
    std::vector<std::string> arguments;
};

int usageError(const std::string& problem)
{
    return command_line::usageError("waypoint-explore", problem);
}

int failure(const std::string& problem)
{
    std::cerr << "waypoint-explore: " << problem << '\n';
    return 2;
}

// Options come before PROGRAM; everything after it is PROGRAM's own, though
// it looks like an option.
std::optional<int> readArguments(int argc, const char* const* argv, Options& options)
{
    CLI::App app(description, "waypoint-explore");
    command_line::setUp(app,
                        {"waypoint-explore [-o PAGE] [--timeout SECONDS] [--max-lines N] [--text | --events]",
                         "                 [--source-dir DIR]... [--full-paths] PROGRAM [ARGS...]"},
                        footer);
    std::string page;
    std::string timeout;
    std::string maxLines;
    std::vector<std::string> folders;
    CLI::Option* pageOption =
        app.add_option("-o", page, "the page to write; PROGRAM's name with .html if not\ngiven")->type_name("PAGE");
    CLI::Option* timeoutOption =
        app.add_option("--timeout", timeout, "stop PROGRAM after this long (60 if not given)")->type_name("SECONDS");
    CLI::Option* maxLinesOption = app.add_option("--max-lines", maxLines,
                                                 "stop PROGRAM when it has written N lines (1000000\n"
                                                 "if not given), or 100 bytes for each of them: the\n"
                                                 "page keeps those");
    maxLinesOption->type_name("N");
    app.add_flag("--text", options.text, "write the lines and their statements to standard\noutput, instead of a page");
    app.add_flag("--events", options.events,
                 "write the objects of PROGRAM's own classes to\n"
                 "standard output (or to PAGE), one event a line,\n"
                 "instead of a page: KIND #N CLASS 0xADDR [from #M]\n"
                 "at FILE:LINE [NAME]; PROGRAM's standard output goes\n"
                 "to standard error then");
    app.add_option("--source-dir", folders,
                   "a folder of sources the page may hold besides the\nprogram's source root (repeatable)")
        ->type_name("DIR")
        ->expected(1)
        ->allow_extra_args(false)  // one folder each time, "[a,b]" too
        ->take_all();
    app.add_flag("--full-paths", options.fullPaths, "name files by their full paths, not relative to the\nsource root");
    // The first argument that is no option is PROGRAM: what follows it is PROGRAM's.
    app.prefix_command();
    std::vector<std::string> command;
    if (const std::optional<int> done = command_line::parse(
            app, argc, argv, {}, [] { return failure(command_line::stdoutProblem()); }, command)) {
        return done;
    }
    if (command.empty()) {
        return usageError("no PROGRAM to run");
    }
    options.program = command.front();
    options.arguments.assign(command.begin() + 1, command.end());
    if (options.text && options.events) {
        return usageError("--text and --events cannot go together");
    }
    if (pageOption->count() > 0) {
        options.page = page;
    }
    if (timeoutOption->count() > 0) {
        std::istringstream number(timeout);
        number.imbue(std::locale::classic());
        if (!(number >> options.timeoutSeconds) || !number.eof() || !(options.timeoutSeconds > 0.0)) {
            return usageError("--timeout takes a number of seconds above 0, not '" + timeout + "'");
        }
    }
    if (maxLinesOption->count() > 0) {
        std::istringstream number(maxLines);
        number.imbue(std::locale::classic());
        if (maxLines.find_first_not_of("0123456789") != std::string::npos || !(number >> options.maxLines) ||
            options.maxLines == 0) {
            return usageError("--max-lines takes a whole number of lines above 0, not '" + maxLines + "'");
        }
    }
    for (const std::string& value : folders) {
        explore::SourceFolder folder;
        if (const std::optional<std::string> problem = explore::checkSourceFolder(value, folder)) {
            return failure(*problem);
        }
        options.sourceFolders.push_back(std::move(folder));
    }
    return std::nullopt;
}

constexpr std::string_view refusedHelp =
    "The system refused to let gdb trace the program (ptrace). To allow it:\n"
    "  - outside containers, where Yama restricts it: sudo sysctl kernel.yama.ptrace_scope=0\n"
    "  - in a Docker or Podman container: start it with --cap-add=SYS_PTRACE (and, on old versions,\n"
    "    --security-opt seccomp=unconfined)\n"
    "  - a program that is traced already (under strace or another debugger) cannot be traced again";

// The page replaces its old self only when whole, and never replaces the
// program or a file of its sources (OutputFile's protected paths).
int writePageFile(output::OutputFile& file, const std::string& path, const explore::Capture& capture,
                  const explore::Sources& sources, const Options& options, const explore::CallRows* calls)
{
    std::vector<std::string> ownFiles = capture.units;
    ownFiles.insert(ownFiles.end(), capture.files.begin(), capture.files.end());
    for (const explore::SourceFile& source : sources.files()) {
        if (!source.readFrom.empty()) {
            ownFiles.push_back(source.readFrom);
        }
    }
    file.protect(ownFiles);
    if (file.ok()) {
        try {
            explore::writePage(file.stream(), capture, sources, options.program, options.arguments, calls);
        } catch (const explore::CannotRun& problem) {  // zlib without memory: nothing is committed
            return failure("cannot write '" + path + "': " + problem.message);
        }
    }
    if (!file.ok() || !file.commit()) {
        return failure("cannot write '" + path + "': " + file.problem());
    }
    return 0;
}

// The events of the calls, written whole or not at all to -o's file, else to stdout.
int writeEvents(const explore::Capture& capture, const Options& options, const std::string& program)
{
    explore::CallRecords records;
    try {
        records = explore::readCalls(capture.calls);
    } catch (const explore::CannotRun& problem) {
        return failure(problem.message);
    }
    if (!records.refused.empty()) {
        return failure("cannot show the objects of '" + options.program + "': " + records.refused);
    }
    const std::string root = explore::commonFolder(capture.units);
    explore::warnPartlySeen(std::cerr, records.partlySeen);
    const auto writeAll = [&](std::ostream& out) {
        explore::CallEvents events(out, std::cerr, root);
        for (const explore::Call& call : records.calls) {
            events.follow(call);
        }
        if (capture.ending == explore::Ending::signal && capture.signalChain != explore::noChain) {
            events.crashed(capture.signalName, capture.stackOverflow, explore::crashFrames(capture));
        }
    };
    // The trace the program printed, if it prints one, is checked against the calls.
    const auto warnAboutTheTrace = [&]() {
        explore::warnDisagreements(std::cerr, explore::disagreements(records.calls, capture.output), records.calls,
                                   capture, root);
        explore::warnDeadMemberCalls(std::cerr, explore::deadMemberCalls(records.calls, records.memberCalls),
                                     records.calls, records.memberCalls, root);
    };
    if (!options.page) {
        errno = 0;  // so that a failure's reason is this writing's
        writeAll(std::cout);
        const bool written = static_cast<bool>(std::cout.flush());
        const std::string problem = written ? "" : command_line::stdoutProblem();
        warnAboutTheTrace();
        return written ? 0 : failure(problem);
    }
    output::OutputFile file(*options.page, {program});
    std::set<std::string> sourcesSeen(capture.units.begin(), capture.units.end());
    for (const explore::Call& call : records.calls) {
        sourcesSeen.insert(call.file);
    }
    sourcesSeen.erase("");
    file.protect(std::vector<std::string>(sourcesSeen.begin(), sourcesSeen.end()));
    if (file.ok()) {
        writeAll(file.stream());
    }
    if (!file.ok() || !file.commit()) {
        return failure("cannot write '" + *options.page + "': " + file.problem());
    }
    warnAboutTheTrace();
    return 0;
}

// The calls as the page's rows; the witnesses' disagreements on stderr, as
// --events says them. Calls that cannot be read leave the page as the trace
// alone makes it, and say so.
std::optional<explore::CallRows> pageCallRows(explore::Capture& capture, const Options& options)
{
    explore::CallRecords records;
    try {
        records = explore::readCalls(capture.calls);
    } catch (const explore::CannotRun& problem) {
        std::cerr << "waypoint-explore: the page shows no objects from the calls: " << problem.message << '\n';
        return std::nullopt;
    }
    if (!records.refused.empty()) {
        std::cerr << "waypoint-explore: the page shows the objects of " << options.program
                  << " from its trace alone: " << records.refused << '\n';
        return std::nullopt;
    }
    const std::string root = explore::commonFolder(capture.units);
    explore::warnPartlySeen(std::cerr, records.partlySeen);
    std::vector<explore::Disagreement> found;
    if (explore::witnessesTheTrace(records)) {
        found = explore::disagreements(records.calls, capture.output);
        explore::warnDisagreements(std::cerr, found, records.calls, capture, root);
    }
    const std::vector<explore::DeadMemberCall> dead = explore::deadMemberCalls(records.calls, records.memberCalls);
    explore::warnDeadMemberCalls(std::cerr, dead, records.calls, records.memberCalls, root);
    return explore::addCallRows(capture, records, found, dead, root, std::cerr);
}

}  // namespace

int main(int argc, char** argv)
{
    explore::watchEndings();
    Options options;
    try {
        if (const std::optional<int> done = readArguments(argc, argv, options)) {
            return *done;
        }
    } catch (const std::exception& error) {  // an option CLI11 refuses as defined, or no memory
        return failure(std::string("cannot read the options: ") + error.what());
    }
    const std::optional<std::string> gdb = explore::findGdb();
    if (!gdb) {
        return failure("gdb not found: install it (Debian: sudo apt-get install gdb), or name one in WAYPOINT_GDB");
    }
    const std::optional<std::string> program = explore::findProgram(options.program);
    if (!program) {
        return failure("cannot run '" + options.program + "': no executable file of that name");
    }

    // A page that must not be written is refused before the program runs; it is
    // opened only after the run, so that a killed run leaves no new file behind.
    const std::string page = options.page.value_or(explore::baseName(options.program) + ".html");
    const bool toFile = options.events ? options.page.has_value() : !options.text;
    if (const auto refused = toFile ? output::OutputFile::refusal(page, {*program}) : std::nullopt) {
        return failure("cannot write '" + page + "': " + *refused);
    }
    if (options.events) {
        if (const std::optional<std::string> refused = explore::callsRefusal(*program)) {
            return failure("cannot show the objects of '" + options.program + "': " + *refused);
        }
    }

    explore::Request request;
    request.gdb = *gdb;
    request.program = *program;
    request.arguments = options.arguments;
    request.timeoutSeconds = options.timeoutSeconds;
    // In a terminal the learner sees the program's output as it runs, and answers its prompts.
    request.live = !options.text && !options.events && isatty(STDOUT_FILENO) == 1;
    request.maxLines = options.maxLines;
    // The events take standard output: the program's own goes beside its errors, as it writes it.
    // The page shows the objects of every own class from the calls too, where the debug information lets it;
    // --text shows the same rows, so that its names of them are the page's.
    const bool pageCalls = !options.events && !explore::callsRefusal(*program);
    request.calls = options.events || pageCalls;
    request.values = pageCalls && !options.text;  // the page alone shows what is alive, with its values
    request.outputToErrors = options.events;
    explore::Capture capture;
    try {
        capture = explore::capture(request);
    } catch (const explore::CannotRun& problem) {
        return failure(problem.message);
    }
    if (capture.ending == explore::Ending::refused || capture.ending == explore::Ending::failed) {
        const bool refused = capture.gdbLog.find("ptrace: Operation not permitted") != std::string::npos ||
                             capture.gdbLog.find("Could not trace the inferior") != std::string::npos;
        std::cerr << "waypoint-explore: gdb could not trace '" << options.program << "': " << capture.message << '\n';
        if (refused) {
            std::cerr << refusedHelp << '\n';
        } else if (!capture.gdbLog.empty()) {
            std::cerr << "What gdb said:\n" << capture.gdbLog;
        }
        return 2;
    }

    const std::string name = explore::baseName(options.program);
    if (options.events) {
        if (const int status = writeEvents(capture, options, *program); status != 0) {
            return status;
        }
        if (explore::endedBadly(capture)) {
            std::cerr << "waypoint-explore: " << explore::endingText(capture, name) << '\n';
            return 1;
        }
        return 0;
    }
    // The calls that no line shows become rows of the page, before its sources are chosen: their statements too.
    std::optional<explore::CallRows> callRows;
    if (pageCalls) {
        callRows = pageCallRows(capture, options);
    }
    const explore::Sources sources(capture, options.sourceFolders, options.fullPaths, *program);
    if (options.text) {
        errno = 0;
        explore::writeText(std::cout, capture, sources, *program);
        if (!std::cout.flush()) {
            return failure(command_line::stdoutProblem());
        }
    } else {
        output::OutputFile pageFile(page, {*program});
        if (const int status =
                writePageFile(pageFile, page, capture, sources, options, callRows ? &*callRows : nullptr);
            status != 0) {
            return status;
        }
        if (!pageFile.inPlace()) {
            errno = 0;
            std::cout << page << '\n';  // not into the page itself, on /dev/stdout
            if (!std::cout.flush()) {
                return failure(command_line::stdoutProblem() + "; the page is written to " + page);
            }
        }
    }
    for (const explore::SourceFile& source : sources.files()) {
        if (source.stale) {
            std::cerr << "waypoint-explore: " << source.path << " is newer than " << *program
                      << ": its line numbers may be wrong; build the program again\n";
        }
    }
    std::cerr << "waypoint-explore: " << explore::endingText(capture, name) << '\n';
    if (!capture.debugInformation) {
        std::cerr << "waypoint-explore: " << name
                  << " has no debug information: build it with -g to tie its lines to its source\n";
    }
    return explore::endedBadly(capture) ? 1 : 0;
}

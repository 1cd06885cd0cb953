// waypoint-lifelines: reads a waypoint trace and draws every object's life as
// an SVG picture, with its copies, moves, assignments, leaks and dangling
// addresses; or compares two runs in object terms; or labels a trace's
// addresses.

#include "command_line.h"
#include "compare.h"
#include "lifelines.h"
#include "output_file.h"
#include "svg_picture.h"
#include "trace_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* description = "Draws a waypoint trace as an SVG picture of every object's life, compares two\n"
                                    "runs in object terms, or writes a trace with labels for its addresses.";

constexpr const char* footer = R"(Example: waypoint-demo | waypoint-lifelines > lifelines.svg

Warnings about the trace and a summary go to standard error. Drawing keeps
only what the picture needs: its memory grows with the objects alive, not
with the trace (with --lines, also with the lines before FIRST); --compare
and --labels keep whole traces in memory.
Exit status, drawing: 0 when the picture was written, with or without
warnings; 1 when the input holds no trace line or the picture cannot be
written, to OUTPUT or to standard output, memory running out included; 2
for a usage error or an input that cannot be read.
--compare, as diff: 0 when the runs agree, 1 when they differ, 2 on trouble,
such as an output that cannot be written or memory running out.
--labels: 0, or 2 on trouble.  --help, --version: 0, or 1 when it cannot be
written.)";

enum class Mode : std::uint8_t { draw, compare, labels };

struct Options {
    Mode mode = Mode::draw;
    std::string input;  // empty: standard input
    std::string after;  // --compare: the second trace
    std::optional<std::string> output;
    std::uint64_t firstLine = 1;
    std::optional<std::uint64_t> lastLine;  // may lie beyond the trace's end
    std::vector<std::string> classes;       // --class: the classes drawn; empty, every class
};

int usageError(const std::string& problem)
{
    return command_line::usageError("waypoint-lifelines", problem);
}

int failure(int status, const std::string& problem)
{
    std::cerr << "waypoint-lifelines: " << problem << '\n';
    return status;
}

std::string reason()
{
    return std::strerror(errno != 0 ? errno : EIO);
}

// Whether all that was written to stdout reached it: what still sits in a
// buffer is written now, so that its failure is told here and not lost at
// exit. std::cout writes through C's stdout, and its flush flushes that too.
// errno tells why not, when it was cleared before the writing.
bool stdoutWritten()
{
    return static_cast<bool>(std::cout.flush());
}

int stdoutFailed(int status)
{
    return failure(status, command_line::stdoutProblem());
}

// A trace named on the command line: "-" is standard input, kept as "".
std::string tracePath(std::string_view argument)
{
    return argument == "-" ? std::string() : std::string(argument);
}

// A line number of --lines: digits only. One too large for any count stands
// for a line beyond the end.
std::optional<std::uint64_t> lineNumber(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc::result_out_of_range ? std::numeric_limits<std::uint64_t>::max() : value;
}

// Reads FIRST:LAST or FIRST: into the options; what is wrong with it, if anything.
std::optional<std::string> readLines(std::string_view range, Options& options)
{
    const std::string quoted = "'" + std::string(range) + "'";
    const std::size_t colon = range.find(':');
    const std::optional<std::uint64_t> first = lineNumber(range.substr(0, colon));
    const std::string_view lastText = colon == std::string_view::npos ? "" : range.substr(colon + 1);
    const std::optional<std::uint64_t> last = lastText.empty() ? std::nullopt : lineNumber(lastText);
    if (first == std::uint64_t{0} || last == std::uint64_t{0}) {
        return "--lines counts lines from 1, not from 0: " + quoted;
    }
    if (!first || colon == std::string_view::npos || (!lastText.empty() && !last)) {
        return "--lines takes FIRST:LAST or FIRST:, not " + quoted;
    }
    if (last && *last < *first) {
        return "--lines " + quoted + " ends before it starts";
    }
    options.firstLine = *first;
    options.lastLine = last;
    return std::nullopt;
}

// Reads the arguments; returns an exit status when there is nothing more to do.
std::optional<int> readArguments(int argc, const char* const* argv, Options& options)
{
    CLI::App app(description, "waypoint-lifelines");
    command_line::setUp(app,
                        {"waypoint-lifelines [FILE | -] [-o OUTPUT] [--lines FIRST:LAST] [--class NAME]...",
                         "waypoint-lifelines --compare BEFORE AFTER", "waypoint-lifelines --labels [FILE | -]"},
                        footer);
    std::string trace;  // the one trace of drawing and --labels
    std::string output;
    std::string lines;
    std::vector<std::string> compared;
    CLI::Option* traceOption = app.add_option("FILE", trace, "the trace; without it, or with -, standard input");
    CLI::Option* outputOption = app.add_option("-o", output,
                                               "write the SVG to OUTPUT instead of standard output\n"
                                               "(-o - is standard output)");
    outputOption->type_name("OUTPUT");
    CLI::Option* linesOption = app.add_option("--lines", lines,
                                              "draw these lines, counted from 1, as many of them\n"
                                              "as fit in 32,000 pixels; FIRST: draws from FIRST\n"
                                              "to the end, as does a LAST beyond the end. Without\n"
                                              "it, the trace is drawn from its start");
    linesOption->type_name("FIRST:LAST");
    CLI::Option* classOption = app.add_option("--class", options.classes,
                                              "draw only the objects of this class, as an\n"
                                              "--events text names it (a trace's are CWayPoint);\n"
                                              "given again, of each class given");
    // One name each time, all of them kept: a class's name may hold blanks and commas.
    classOption->type_name("NAME")->expected(1)->allow_extra_args(false)->take_all()->delimiter('\0');
    CLI::Option* compareOption = app.add_option("--compare", compared,
                                                "print what one run has that the other has not:\n"
                                                "objects, copies, moves, assignments, shifts,\n"
                                                "destructions and findings, each with its line;\n"
                                                "objects are named #4 Eins, never by address.\n"
                                                "One of the two may be -, standard input");
    // Two values exactly, each as given: CLI11 would split a "[a,b]" for a list.
    compareOption->expected(2)->allow_extra_args(false)->type_name("BEFORE AFTER");
    CLI::Option* labelsOption = app.add_flag("--labels", "write the trace with each address replaced by a\n"
                                                         "label of its object, such as {Eins.2}, the second\n"
                                                         "object named Eins: two runs can then be diffed");
    const command_line::Needs needs{{"-o", "a file name"},
                                    {"--lines", "FIRST:LAST"},
                                    {"--compare", "two traces, BEFORE and AFTER"},
                                    {"--class", "a class name"}};
    std::vector<std::string> extra;
    if (const std::optional<int> done = command_line::parse(
            app, argc, argv, needs, [] { return stdoutFailed(1); }, extra)) {
        return done;
    }
    const bool compare = compareOption->count() > 0;
    const bool labels = labelsOption->count() > 0;
    if (!extra.empty()) {
        return usageError("one trace at a time: '" + extra.front() + "' is one too many");
    }
    if (compare && labels) {
        return usageError("--compare and --labels are two ways of working: give one");
    }
    if (compare && traceOption->count() > 0) {
        return usageError("--compare takes its two traces after it: '" + trace + "' is one too many");
    }
    if (compare && compared.size() != 2) {  // parse() saw to it; the indexes below rely on it
        return usageError("--compare needs two traces, BEFORE and AFTER");
    }
    if (compare) {
        options.input = tracePath(compared[0]);
        options.after = tracePath(compared[1]);
        if (options.input.empty() && options.after.empty()) {
            return usageError("--compare can read only one of BEFORE and AFTER from standard input (-)");
        }
    }
    options.mode = compare ? Mode::compare : labels ? Mode::labels : Mode::draw;
    if ((outputOption->count() > 0 || linesOption->count() > 0) && options.mode != Mode::draw) {
        return usageError("-o and --lines are for drawing, not for --compare or --labels");
    }
    if (classOption->count() > 0 && options.mode != Mode::draw) {
        return usageError("--class is for drawing, not for --compare or --labels");
    }
    if (outputOption->count() > 0 && output != "-") {
        options.output = output;
    }
    if (linesOption->count() > 0) {
        if (const std::optional<std::string> problem = readLines(lines, options)) {
            return usageError(*problem);
        }
    }
    if (traceOption->count() > 0) {
        options.input = tracePath(trace);
    }
    return std::nullopt;
}

constexpr std::size_t messagesChunk = std::size_t{1} << 16;

// Messages for stderr, written in large pieces: a trace may warn on every line.
class Messages
{
public:
    Messages() { text_.reserve(messagesChunk + 256); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    ~Messages() { flush(); }

    Messages& operator<<(std::string_view piece)
    {
        text_.append(piece);
        if (text_.size() >= messagesChunk) {
            flush();
        }
        return *this;
    }
    void flush()
    {
        std::fwrite(text_.data(), 1, text_.size(), stderr);
        text_.clear();
    }

private:
    std::string text_;
};

std::string withGroups(std::size_t n)
{
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

// A trace read whole; views into its text stay valid while it lives.
struct Trace {
    std::string name;  // as messages call it
    trace::TraceText text;
};

// Reads FILE, or stdin for an empty path; an exit status when it cannot.
std::optional<int> readTrace(const std::string& path, Trace& trace)
{
    trace.name = path.empty() ? "stdin" : path;
    const auto closeFile = [](std::FILE* file) { std::fclose(file); };
    std::unique_ptr<std::FILE, decltype(closeFile)> file(nullptr, closeFile);
    std::FILE* input = stdin;
    if (!path.empty()) {
        file.reset(std::fopen(path.c_str(), "rb"));
        if (!file) {
            return failure(2, "cannot read '" + path + "': " + reason());
        }
        input = file.get();
    }
    errno = 0;
    if (!trace.text.read(input)) {
        return failure(2, "cannot read '" + trace.name + "': " + reason());
    }
    if (trace.text.lineCount() >= trace::none) {
        return failure(2, "'" + trace.name + "' has more lines than this tool can count");
    }
    return std::nullopt;
}

void warnAbout(const Trace& trace, const trace::Lifelines& lifelines)
{
    Messages messages;
    for (const trace::Warning& warning : lifelines.warnings()) {
        messages << trace.name << ":" << std::to_string(warning.row + 1ULL)
                 << ": warning: " << lifelines.describe(warning) << "\n";
    }
}

int compareRuns(const Options& options)
{
    Trace before;
    Trace after;
    if (const std::optional<int> failed = readTrace(options.input, before)) {
        return *failed;
    }
    if (const std::optional<int> failed = readTrace(options.after, after)) {
        return *failed;
    }
    const trace::Lifelines beforeLives(before.text);
    const trace::Lifelines afterLives(after.text);
    warnAbout(before, beforeLives);
    warnAbout(after, afterLives);
    for (const Trace* trace : {&before, &after}) {
        if ((trace == &before ? beforeLives : afterLives).traceLines() == 0) {
            return failure(2, "no trace line in '" + trace->name + "'");
        }
    }
    const lifelines::Run beforeRun{before.name, before.text, beforeLives};
    const lifelines::Run afterRun{after.name, after.text, afterLives};
    if (const std::optional<std::string> problem = lifelines::formatsDiffer(beforeRun, afterRun)) {
        return failure(2, *problem);
    }
    const lifelines::Report report = lifelines::compareRuns(beforeRun, afterRun);
    errno = 0;
    std::cout << report.text;
    if (!stdoutWritten()) {
        return stdoutFailed(2);
    }
    return report.differ ? 1 : 0;
}

int writeLabels(const Options& options)
{
    Trace trace;
    if (const std::optional<int> failed = readTrace(options.input, trace)) {
        return *failed;
    }
    const trace::Lifelines lifelines(trace.text);
    if (lifelines.format() == trace::InputFormat::events) {
        return failure(2, "'" + trace.name +
                              "' is an --events text, whose objects go by their numbers already: "
                              "--labels is for waypoint traces");
    }
    warnAbout(trace, lifelines);
    errno = 0;
    lifelines::writeRelabelled(std::cout, trace.text, lifelines);
    return stdoutWritten() ? 0 : stdoutFailed(2);
}

// "line 5" or "lines 5 to 9".
std::string linesText(std::uint64_t first, std::uint64_t last)
{
    return first == last ? "line " + withGroups(first) : "lines " + withGroups(first) + " to " + withGroups(last);
}

// On stderr: which lines the picture holds, when not all of them, and why.
void tellWhatWasDrawn(const Options& options, const lifelines::Drawn& drawn, std::uint64_t lines)
{
    const std::uint64_t wantedEnd = std::min(options.lastLine.value_or(lines), lines);
    const std::string maxSide = withGroups(lifelines::defaultMaxSide) + " pixels";
    if (drawn.endRow < wantedEnd && options.lastLine) {
        std::cerr << "waypoint-lifelines: --lines " << options.firstLine << ":" << *options.lastLine
                  << " is more than fits in " << maxSide << ": drew " << linesText(drawn.firstRow + 1ULL, drawn.endRow)
                  << " of " << withGroups(lines) << "; draw others with --lines FIRST:LAST\n";
    } else if (drawn.endRow - drawn.firstRow < lines) {
        std::cerr << "waypoint-lifelines: drew " << linesText(drawn.firstRow + 1ULL, drawn.endRow) << " of "
                  << withGroups(lines) << (drawn.endRow < wantedEnd ? ", as many as fit in " + maxSide : "")
                  << "; draw others with --lines FIRST:LAST\n";
    }
    if (drawn.objectsLeftOut > 0) {
        std::cerr << "waypoint-lifelines: " << withGroups(drawn.objectsLeftOut)
                  << (drawn.objectsLeftOut == 1 ? " object was" : " objects were") << " made while all "
                  << withGroups(drawn.lanes) << (drawn.lanes == 1 ? " lane that fits was" : " lanes that fit were")
                  << " taken, and " << (drawn.objectsLeftOut == 1 ? "is" : "are") << " not drawn\n";
    }
}

int draw(const Options& options)
{
    // The picture never replaces its own trace; an OUTPUT that cannot be written is refused before it is read.
    const std::vector<std::string> itsTrace{options.input.empty() ? "/dev/stdin" : options.input};
    if (const auto refused = options.output ? output::OutputFile::refusal(*options.output, itsTrace) : std::nullopt) {
        return failure(1, "cannot write '" + *options.output + "': " + *refused);
    }
    // The lines are followed as they are read, and only what a picture of
    // the rows that can be drawn needs is kept: memory grows with the objects
    // alive and the picture, not with the trace. Warnings go out as they come.
    Trace trace;
    trace::Lifelines lifelines;
    Messages messages;
    const std::uint64_t keepFirst = options.firstLine - 1;
    trace.text.keepRows(keepFirst, keepFirst + lifelines::mostRowsDrawn({}));
    lifelines.followAsRead(trace.text, lifelines::listedLife, [&](const trace::Warning& warning) {
        messages << trace.name << ":" << std::to_string(warning.row + 1ULL)
                 << ": warning: " << lifelines.describe(warning) << "\n";
    });
    const std::optional<int> failed = readTrace(options.input, trace);
    messages.flush();
    if (failed) {
        return *failed;
    }
    const std::string& inputName = trace.name;
    const trace::TraceText& text = trace.text;
    if (options.firstLine > text.lineCount() && text.lineCount() > 0) {
        return usageError("--lines starts at line " + withGroups(options.firstLine) + ", but '" + inputName + "' has " +
                          trace::plural(text.lineCount(), "line", "lines"));
    }
    if (lifelines.traceLines() == 0) {
        return failure(1, "no trace line in '" + inputName + "'");
    }

    std::optional<output::OutputFile> file;
    if (options.output) {
        file.emplace(*options.output, itsTrace);
        if (!file->ok()) {
            return failure(1, "cannot write '" + *options.output + "': " + file->problem());
        }
    }
    std::ostream& out = file ? file->stream() : std::cout;
    lifelines::DrawOptions drawing;
    // The trace has fewer lines than `none`: a LAST beyond them means its end, never "none".
    drawing.firstRow = static_cast<std::uint32_t>(options.firstLine - 1);
    drawing.endRow = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(options.lastLine.value_or(text.lineCount()), text.lineCount()));
    drawing.classes = options.classes;
    errno = 0;
    const lifelines::Drawn drawn = lifelines::drawPicture(out, text, lifelines, drawing);
    if (!options.output) {
        if (!stdoutWritten()) {
            return stdoutFailed(1);
        }
    } else if (!file->commit()) {
        return failure(1, "cannot write '" + *options.output + "': " + file->problem());
    }
    tellWhatWasDrawn(options, drawn, text.lineCount());
    if (drawn.otherClasses > 0) {
        std::string classes;
        for (const std::string& name : options.classes) {
            classes.append(classes.empty() ? "" : ", ").append(name);
        }
        std::cerr << "waypoint-lifelines: drew only the objects of " << classes << ": "
                  << trace::plural(drawn.otherClasses, "object", "objects") << " of other classes left out\n";
    }
    std::cerr << lifelines.summary() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        if (const std::optional<int> done = readArguments(argc, argv, options)) {
            return *done;
        }
    } catch (const std::exception& error) {  // an option CLI11 refuses as defined, or no memory
        return failure(2, std::string("cannot read the options: ") + error.what());
    }
    // Memory grows with the trace: a trace too big for it ends with the
    // reason and the status of a picture (or a comparison) not made, never
    // with an abort.
    try {
        switch (options.mode) {
        case Mode::compare:
            return compareRuns(options);
        case Mode::labels:
            return writeLabels(options);
        case Mode::draw:
            break;
        }
        return draw(options);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return failure(options.mode == Mode::draw ? 1 : 2,
                   std::string("out of memory: the trace is too big for the memory this process may use; ") +
                       (options.mode == Mode::draw ? "no picture is written" : "nothing more is written"));
}

// waypoint-lifelines: reads a waypoint trace and draws every object's life as
// an SVG picture, with its copies, moves, assignments, leaks and dangling
// addresses; or compares two runs in object terms; or labels a trace's
// addresses.

#include "compare.h"
#include "lifelines.h"
#include "svg_picture.h"
#include "trace_text.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view usage = R"(Usage: waypoint-lifelines [FILE | -] [-o OUTPUT] [--lines FIRST:LAST]
       waypoint-lifelines --compare BEFORE AFTER
       waypoint-lifelines --labels [FILE | -]
Draws a waypoint trace as an SVG picture of every object's life, compares two
runs in object terms, or writes a trace with labels for its addresses.

  FILE                    the trace; without it, or with -, standard input
  -o OUTPUT               write the SVG to OUTPUT instead of standard output
  --lines FIRST:LAST      draw only these lines (from 1); FIRST: draws from
                          FIRST as many as fit. Without it, a long trace is
                          drawn from its start, up to 32,000 pixels
  --compare BEFORE AFTER  print what one run has that the other has not:
                          objects, copies, moves, assignments, shifts,
                          destructions and findings, each with its line;
                          objects are named #4 Eins, never by address
  --labels                write the trace with each address replaced by a
                          label of its object, such as {Eins.2}, the second
                          object named Eins: two runs can then be diffed
  -h, --help              show this help

Example: waypoint-demo | waypoint-lifelines > lifelines.svg

Warnings about the trace and a summary go to standard error.
Exit status, drawing: 0 when the picture was written, with or without
warnings; 1 when the input holds no trace line or the picture cannot be
written; 2 for a usage error or an input that cannot be read.
--compare, as diff: 0 when the runs agree, 1 when they differ, 2 on trouble.
--labels: 0, or 2 on trouble.
)";

enum class Mode : std::uint8_t { draw, compare, labels };

struct Options {
    Mode mode = Mode::draw;
    std::string input;  // empty: standard input
    std::string after;  // --compare: the second trace
    std::optional<std::string> output;
    std::uint32_t firstLine = 1;
    std::optional<std::uint32_t> lastLine;
};

int usageError(const std::string& problem)
{
    std::cerr << "waypoint-lifelines: " << problem << "\nTry 'waypoint-lifelines --help'.\n";
    return 2;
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

std::optional<std::uint32_t> lineNumber(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

bool readLines(std::string_view range, Options& options)
{
    const std::size_t colon = range.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::optional<std::uint32_t> first = lineNumber(range.substr(0, colon));
    const std::string_view last = range.substr(colon + 1);
    if (!first) {
        return false;
    }
    options.firstLine = *first;
    if (!last.empty()) {
        options.lastLine = lineNumber(last);
        if (!options.lastLine || *options.lastLine < *first) {
            return false;
        }
    }
    return true;
}

// Reads the arguments; returns an exit status when there is nothing more to do.
std::optional<int> readArguments(int argc, char** argv, Options& options)
{
    bool haveInput = false;
    bool drawingOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::cout << usage;
            return std::cout.flush() ? 0 : failure(1, "cannot write the help: " + reason());
        }
        if (argument == "--compare") {
            if (i + 2 >= argc) {
                return usageError("--compare needs two traces, BEFORE and AFTER");
            }
            options.mode = Mode::compare;
            options.input = argv[++i];
            options.after = argv[++i];
            haveInput = true;
        } else if (argument == "--labels") {
            options.mode = Mode::labels;
        } else if (argument == "-o" || argument == "--lines") {
            if (i + 1 == argc) {
                return usageError(std::string(argument) +
                                  (argument == "-o" ? " needs a file name" : " needs FIRST:LAST"));
            }
            drawingOptions = true;
            const std::string_view value = argv[++i];
            if (argument == "-o") {
                options.output = std::string(value);
            } else if (!readLines(value, options)) {
                return usageError("--lines takes FIRST:LAST or FIRST:, lines counted from 1, not '" +
                                  std::string(value) + "'");
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usageError("unknown option '" + std::string(argument) + "'");
        } else if (haveInput) {
            return usageError("one trace at a time: '" + std::string(argument) + "' is one too many");
        } else {
            haveInput = true;
            options.input = argument == "-" ? "" : std::string(argument);
        }
    }
    if (drawingOptions && options.mode != Mode::draw) {
        return usageError("-o and --lines are for drawing, not for --compare or --labels");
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
    const lifelines::Report report =
        lifelines::compareRuns({before.name, before.text, beforeLives}, {after.name, after.text, afterLives});
    std::cout << report.text;
    if (!std::cout.flush()) {
        return failure(2, "cannot write to stdout: " + reason());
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
    warnAbout(trace, lifelines);
    errno = 0;
    lifelines::writeRelabelled(std::cout, trace.text, lifelines);
    return std::cout.flush() ? 0 : failure(2, "cannot write to stdout: " + reason());
}

int draw(const Options& options)
{
    Trace trace;
    if (const std::optional<int> failed = readTrace(options.input, trace)) {
        return *failed;
    }
    const std::string& inputName = trace.name;
    const trace::TraceText& text = trace.text;
    if (options.firstLine > text.lineCount() && text.lineCount() > 0) {
        return usageError("--lines starts at line " + std::to_string(options.firstLine) + ", but '" + inputName +
                          "' has " + std::to_string(text.lineCount()) + " lines");
    }
    const trace::Lifelines lifelines(text);
    warnAbout(trace, lifelines);
    if (lifelines.traceLines() == 0) {
        return failure(1, "no trace line in '" + inputName + "'");
    }

    std::ofstream file;
    if (options.output) {
        file.open(*options.output, std::ios::binary);
        if (!file) {
            return failure(1, "cannot write '" + *options.output + "': " + reason());
        }
    }
    std::ostream& out = options.output ? file : std::cout;
    lifelines::DrawOptions drawing;
    drawing.firstRow = options.firstLine - 1;
    if (options.lastLine) {
        drawing.endRow = *options.lastLine;
    }
    errno = 0;
    const lifelines::Drawn drawn = lifelines::drawPicture(out, text, lifelines, drawing);
    if (!out.flush()) {
        return failure(1, "cannot write '" + options.output.value_or("stdout") + "': " + reason());
    }
    if (drawn.endRow - drawn.firstRow < text.lineCount()) {
        std::cerr << "waypoint-lifelines: drew lines " << withGroups(drawn.firstRow + 1ULL) << " to "
                  << withGroups(drawn.endRow) << " of " << withGroups(text.lineCount())
                  << (options.lastLine ? "" : ", as many as fit in 32,000 pixels")
                  << "; draw others with --lines FIRST:LAST\n";
    }
    if (drawn.objectsLeftOut > 0) {
        std::cerr << "waypoint-lifelines: " << withGroups(drawn.objectsLeftOut) << " objects were made while all "
                  << withGroups(drawn.lanes) << " lanes that fit were taken, and are not drawn\n";
    }
    std::cerr << lifelines.summary() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> done = readArguments(argc, argv, options)) {
        return *done;
    }
    switch (options.mode) {
    case Mode::compare:
        return compareRuns(options);
    case Mode::labels:
        return writeLabels(options);
    case Mode::draw:
        break;
    }
    return draw(options);
}

// waypoint-lifelines: reads a waypoint trace and draws every object's life as
// an SVG picture, with its copies, moves, assignments, leaks and dangling
// addresses.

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
Draws a waypoint trace as an SVG picture of every object's life.

  FILE               the trace; without it, or with -, standard input
  -o OUTPUT          write the SVG to OUTPUT instead of standard output
  --lines FIRST:LAST draw only these lines (from 1); FIRST: draws from FIRST
                     as many as fit. Without it, a long trace is drawn from
                     its start, up to 32,000 pixels
  -h, --help         show this help

Example: waypoint-demo | waypoint-lifelines > lifelines.svg

Warnings about the trace and a summary go to standard error.
Exit status: 0 when the picture was written, with or without warnings;
1 when the input holds no trace line or the picture cannot be written;
2 for a usage error or an input that cannot be read.
)";

struct Options {
    std::string input;  // empty: standard input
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
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::cout << usage;
            return std::cout.flush() ? 0 : failure(1, "cannot write the help: " + reason());
        }
        if (argument == "-o" || argument == "--lines") {
            if (i + 1 == argc) {
                return usageError(std::string(argument) +
                                  (argument == "-o" ? " needs a file name" : " needs FIRST:LAST"));
            }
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

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> done = readArguments(argc, argv, options)) {
        return *done;
    }
    const std::string inputName = options.input.empty() ? "stdin" : options.input;

    trace::TraceText text;
    {
        const auto closeFile = [](std::FILE* file) { std::fclose(file); };
        std::unique_ptr<std::FILE, decltype(closeFile)> file(nullptr, closeFile);
        std::FILE* input = stdin;
        if (!options.input.empty()) {
            file.reset(std::fopen(options.input.c_str(), "rb"));
            if (!file) {
                return failure(2, "cannot read '" + options.input + "': " + reason());
            }
            input = file.get();
        }
        errno = 0;
        if (!text.read(input)) {
            return failure(2, "cannot read '" + inputName + "': " + reason());
        }
    }
    if (text.lineCount() >= trace::none) {
        return failure(2, "'" + inputName + "' has more lines than this tool can count");
    }
    if (options.firstLine > text.lineCount() && text.lineCount() > 0) {
        return usageError("--lines starts at line " + std::to_string(options.firstLine) + ", but '" + inputName +
                          "' has " + std::to_string(text.lineCount()) + " lines");
    }

    const trace::Lifelines lifelines(text);
    {
        Messages messages;
        for (const trace::Warning& warning : lifelines.warnings()) {
            messages << inputName << ":" << std::to_string(warning.row + 1ULL)
                     << ": warning: " << lifelines.describe(warning) << "\n";
        }
    }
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

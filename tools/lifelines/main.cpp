// waypoint-lifelines: reads a waypoint trace and draws every object's life as
// an SVG picture, with its copies, assignments, leaks and dangling addresses.

#include "lifelines.h"
#include "svg_picture.h"
#include "trace_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view usage = R"(Usage: waypoint-lifelines [FILE | -] [-o OUTPUT]
Draws a waypoint trace as an SVG picture of every object's life.

  FILE        the trace; without it, or with -, standard input
  -o OUTPUT   write the SVG to OUTPUT instead of standard output
  -h, --help  show this help

Example: waypoint-demo | waypoint-lifelines > lifelines.svg

Warnings about the trace and a summary go to standard error.
Exit status: 0 when the picture was written, with or without warnings;
1 when the input holds no trace line or the picture cannot be written;
2 for a usage error or an input that cannot be read.
)";

struct Options {
    std::string input;  // empty: standard input
    std::optional<std::string> output;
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
        if (argument == "-o") {
            if (i + 1 == argc) {
                return usageError("-o needs a file name");
            }
            options.output = argv[++i];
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

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> done = readArguments(argc, argv, options)) {
        return *done;
    }
    const std::string inputName = options.input.empty() ? "stdin" : options.input;

    lifelines::TraceText text;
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
    if (text.lineCount() >= lifelines::none) {
        return failure(2, "'" + inputName + "' has more lines than this tool can count");
    }

    lifelines::Lifelines lifelines;
    lifelines.follow(text);
    for (const lifelines::Warning& warning : lifelines.warnings()) {
        std::cerr << inputName << ':' << warning.row + 1 << ": warning: " << lifelines.describe(warning) << '\n';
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
    errno = 0;
    lifelines::drawPicture(out, text, lifelines);
    if (!out.flush()) {
        return failure(1, "cannot write '" + options.output.value_or("stdout") + "': " + reason());
    }
    std::cerr << lifelines.summary() << '\n';
    return 0;
}

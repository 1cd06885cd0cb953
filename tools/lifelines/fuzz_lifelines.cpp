// libFuzzer target: any bytes as a trace or an --events text, parsed,
// followed and drawn. Beyond crashes, hangs and sanitizer reports, it traps
// when the picture holds a control character, which XML does not allow, and
// when a picture of a few rows drawn from the text followed as it is read,
// its warnings or its summary differ from what the whole text gives.

#include "lifelines.h"
#include "svg_picture.h"
#include "trace_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// A picture of a few rows, the first of them chosen by the input's size, as
// the tool draws it: followed as read, keeping only what that picture needs.
// The rows begin in the trace, as the tool's --lines must.
void checkAsRead(std::string_view input, const trace::TraceText& whole, const trace::Lifelines& known)
{
    lifelines::DrawOptions options;
    options.firstRow = static_cast<std::uint32_t>(input.size() % 13 % std::max<std::size_t>(whole.lineCount(), 1));
    options.endRow = options.firstRow + 2 + static_cast<std::uint32_t>(input.size() % 7);
    std::ostringstream expected;
    lifelines::drawPicture(expected, whole, known, options);

    trace::TraceText text;
    text.keepRows(options.firstRow, options.endRow);
    trace::Lifelines lifelines;
    std::string told;
    lifelines.followAsRead(text, lifelines::listedLife, [&](const trace::Warning& warning) {
        told += std::to_string(warning.row) + lifelines.describe(warning) + "\n";
    });
    text.append(input);
    text.finish();
    std::ostringstream picture;
    lifelines::drawPicture(picture, text, lifelines, options);
    std::string all;
    for (const trace::Warning& warning : known.warnings()) {
        all += std::to_string(warning.row) + known.describe(warning) + "\n";
    }
    if (picture.str() != expected.str() || told != all || lifelines.summary() != known.summary()) {
        __builtin_trap();
    }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer calls it by this name
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    trace::TraceText text;
    text.append(std::string_view(reinterpret_cast<const char*>(data), size));
    const trace::Lifelines lifelines(text);
    for (const trace::Warning& warning : lifelines.warnings()) {
        static_cast<void>(lifelines.describe(warning));
    }
    std::ostringstream picture;
    lifelines::drawPicture(picture, text, lifelines);
    for (const char c : picture.str()) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
            __builtin_trap();
        }
    }
    checkAsRead(std::string_view(reinterpret_cast<const char*>(data), size), text, lifelines);
    return 0;
}

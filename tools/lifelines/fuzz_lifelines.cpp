// libFuzzer target: any bytes as a trace, parsed, followed and drawn. Beyond
// crashes, hangs and sanitizer reports, it traps when the picture holds a
// control character, which XML does not allow.

#include "lifelines.h"
#include "svg_picture.h"
#include "trace_text.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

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
    return 0;
}

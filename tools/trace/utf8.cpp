// Checking UTF-8 sequences.

#include "utf8.h"

#include <cstdint>

namespace trace {

// The lead byte gives the length and the first bits of the code, and each continuation byte adds
// six more. An ASCII byte also yields 0, so escapedForTerminal handles those itself. `at` must be
// less than text.size().
std::size_t utf8SequenceAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // 0xc0 and 0xc1 could only begin overlong forms, so two-byte sequences need no overlong test
    // below.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fU;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fU;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07U;
    } else {
        return 0;
    }
    // Must precede the loop, which reads without a bounds check.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0U) != 0x80U) {
            return 0;
        }
        // 0xe2 0x80 0xa6 goes 0x2, 0x80, 0x2026.
        code = (code << 6U) | (byte(at + i) & 0x3fU);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    // Lead 0xf4 can still reach 0x13ffff, hence the upper limit.
    const bool notACharacter = code == 0xfffe || code == 0xffff || code > 0x10ffff;
    return overlong || surrogate || notACharacter ? 0 : length;
}

std::string escapedForTerminal(std::string_view text)
{
    constexpr std::string_view hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        out.append("\\x").push_back(hex[byte >> 4U]);
        out.push_back(hex[byte & 0x0fU]);
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7f) {
            out.push_back(text[at++]);
            continue;
        }
        const std::size_t length = byte < 0x80 ? 0 : utf8SequenceAt(text, at);
        // U+0080 to U+009F, the C1 controls, are 0xc2 0x80 to 0xc2 0x9f.
        const bool c1 = length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
        if (length == 0 || c1) {
            // A C1 control loses both bytes, but a bad byte goes alone, so whatever follows is
            // examined afresh: 0xe2 before "A" gives \xe2A.
            for (std::size_t i = 0; i < (c1 ? 2U : 1U); ++i) {
                escape(static_cast<unsigned char>(text[at++]));
            }
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace trace

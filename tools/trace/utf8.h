// Text from a trace or a source file may hold any bytes; XML, HTML and JSON
// need valid UTF-8. This tells which bytes can pass.

#ifndef TRACE_UTF8_H
#define TRACE_UTF8_H

#include <cstddef>
#include <string_view>

namespace trace {

// The length of the valid, multi-byte UTF-8 sequence that starts at
// text[at], or 0: an overlong form, a surrogate, U+FFFE, U+FFFF, a code
// beyond U+10FFFF or a cut sequence is none.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at);

// The replacement character U+FFFD, for bytes that cannot pass.
constexpr std::string_view replacementCharacter = "\xef\xbf\xbd";

}  // namespace trace

#endif

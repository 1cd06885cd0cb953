// Text from a trace or a source file may hold any bytes; XML, HTML and JSON
// need valid UTF-8, and a terminal must not see a trace's control characters.
// This tells which bytes can pass.

#ifndef TRACE_UTF8_H
#define TRACE_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace trace {

// The length of the valid, multi-byte UTF-8 sequence that starts at
// text[at], or 0: an overlong form, a surrogate, U+FFFE, U+FFFF, a code
// beyond U+10FFFF or a cut sequence is none.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at);

// The replacement character U+FFFD, for bytes that cannot pass.
constexpr std::string_view replacementCharacter = "\xef\xbf\xbd";

// Text from the input as a message may quote it on a terminal: every control
// character (C0, DEL and C1, which a terminal may take as the start of an
// escape sequence) and every byte that is no UTF-8 is written as \xNN.
std::string escapedForTerminal(std::string_view text);

}  // namespace trace

#endif

// Tests of the UTF-8 checks: which sequences pass, and how text from a trace
// is escaped for a terminal.

#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace trace {
namespace {

// Checks the escaping of text for a terminal through a table of input and expected output, and the
// recognition of single UTF-8 sequences through direct calls.
struct EscapeCase {
    const char* what;
    std::string text;
    std::string escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.what;
}

class EscapedForTerminalTest : public ::testing::TestWithParam<EscapeCase>
{};

TEST_P(EscapedForTerminalTest, EscapesWhatATerminalWouldActOn)
{
    EXPECT_EQ(escapedForTerminal(GetParam().text), GetParam().escaped);
}

// The control string is given its length of 10 so that the final NUL is included. In the C1 row
// the literal is split before "2J", since a hex escape takes in every hex digit that follows and
// would swallow the 2. Of a broken sequence each byte is escaped on its own, but the "(" after
// \xc3 is kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapedForTerminalTest,
    ::testing::Values(
        EscapeCase{"printable ASCII", " Eins <1, 1> ~", " Eins <1, 1> ~"},
        EscapeCase{"C0 controls", std::string("\x1b[31m\a\r\t\n\0", 10), "\\x1b[31m\\x07\\x0d\\x09\\x0a\\x00"},
        EscapeCase{"DEL", "a\x7f", "a\\x7f"},
        EscapeCase{"C1 controls as UTF-8",
                   "\xc2\x9b"
                   "2J\xc2\x80\xc2\x9f",
                   "\\xc2\\x9b2J\\xc2\\x80\\xc2\\x9f"},
        EscapeCase{"other characters", "\xc2\xa0\xc3\xa9\xe2\x80\xa6\xf0\x9f\x98\x80",
                   "\xc2\xa0\xc3\xa9\xe2\x80\xa6\xf0\x9f\x98\x80"},
        EscapeCase{"bytes that are no UTF-8", "\xff\xc3(\xe2\x80\xed\xa0\x80", "\\xff\\xc3(\\xe2\\x80\\xed\\xa0\\x80"},
        EscapeCase{"a sequence cut at the end", "A\xf0\x9f\x98", "A\\xf0\\x9f\\x98"}));

TEST(Utf8SequenceAt, TellsValidSequencesFromOthers)
{
    // The result is the length of the sequence in bytes, and 0 means that none may start there.
    EXPECT_EQ(utf8SequenceAt("\xc3\xa9", 0), 2U);
    EXPECT_EQ(utf8SequenceAt("\xe2\x80\xa6", 0), 3U);
    EXPECT_EQ(utf8SequenceAt("\xf0\x9f\x98\x80", 0), 4U);
    EXPECT_EQ(utf8SequenceAt("\xc0\x80", 0), 0U);          // overlong
    EXPECT_EQ(utf8SequenceAt("\xed\xa0\x80", 0), 0U);      // a surrogate
    EXPECT_EQ(utf8SequenceAt("\xef\xbf\xbf", 0), 0U);      // U+FFFF
    EXPECT_EQ(utf8SequenceAt("\xf4\x90\x80\x80", 0), 0U);  // beyond U+10FFFF
}

}  // namespace
}  // namespace trace

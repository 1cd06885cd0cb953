// Tests of the placeholder matcher that the whole-program test relies on:
// a matcher that accepted too much would let a wrong trace pass.

#include "trace_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table below. `matches` says whether traceMismatch must return an empty string;
// `what` names the case in the test's output.
struct MatchCase {
    const char* what;
    std::string expected;
    std::string actual;
    bool matches;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.what;
}

class TraceMismatchTest : public ::testing::TestWithParam<MatchCase>
{};

TEST_P(TraceMismatchTest, AcceptsExactlyTheTracesThatFollowTheRules)
{
    const MatchCase& c = GetParam();
    const std::string problem = traceMismatch(c.expected, c.actual);
    // Only emptiness is compared, so a refused case passes whichever difference is reported; the
    // wording has its own test at the end.
    EXPECT_EQ(problem.empty(), c.matches) << c.what << ": " << problem;
}

// The init and destroyed lines up to the address. They begin and end an object's life, while "see"
// and "from" lines merely use a name.
const std::string born = "CWayPoint<init(3)>: 1 WayPoint: ";
const std::string died = "      ~CWayPoint(): 0 WayPoint: ";

// The cases come in near pairs. With {a} and {b} both at 0x1f, two init lines in a row are
// refused, but a destroyed line for {a} between them makes the same reuse right.
INSTANTIATE_TEST_SUITE_P(
    Rules, TraceMismatchTest,
    ::testing::Values(
        MatchCase{"names bind and repeat", born + "{a} A\nsee {a}\n", born + "0x1f A\nsee 0x1f\n", true},
        MatchCase{"a name meets another address", born + "{a} A\nsee {a}\n", born + "0x1f A\nsee 0x2f\n", false},
        MatchCase{"a null pointer is no address", "see {a}\n", "see 0\n", false},
        MatchCase{"leading zeros are not address text", "see {a}\n", "see 0x01f\n", false},
        MatchCase{"two live objects share an address", born + "{a} A\n" + born + "{b} B\n",
                  born + "0x1f A\n" + born + "0x1f B\n", false},
        MatchCase{"a dead object's address is reused", born + "{a} A\n" + died + "{a} A\n" + born + "{b} B\n",
                  born + "0x1f A\n" + died + "0x1f A\n" + born + "0x1f B\n", true},
        MatchCase{"a history names a dead object", born + "{a} A\n" + died + "{a} A\nfrom {a}\n",
                  born + "0x1f A\n" + died + "0x1f A\nfrom 0x1f\n", true},
        MatchCase{"text differs by one blank", "a  b\n", "a b\n", false},
        MatchCase{"a line is missing", "a\nb\n", "a\n", false}, MatchCase{"a line too many", "a\n", "a\nb\n", false},
        MatchCase{"the last line end is missing", "a\n", "a", false},
        MatchCase{"a carriage return is not the line end here", "a\n", "a\r\n", false}));

TEST(TraceMismatch, NamesTheLineAndBothTexts)
{
    // "b c" and "b d" share two characters, so the difference is at column 3: columns count from
    // 1, as lines do.
    EXPECT_EQ(traceMismatch("a\nb c\n", "a\nb d\n"),
              "line 2: text differs at column 3\n  expected \"b c\"\n  actual   \"b d\"");
}

}  // namespace

// Tests of the trace line parser: each kind of line, the print line's pieces,
// and the lines that start like trace lines but do not parse.

#include "trace_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lifelines {
namespace {

// One line that parses as a trace line, with the pieces expected from it. A piece the line does
// not have is expected as zero or empty, so every case checks all the fields and a value left in
// the wrong one shows up.
struct LineCase {
    const char* what;
    std::string line;
    LineKind kind;
    // Signed, since a line may carry -1. Assigned, moved and printed lines have no count and
    // expect 0, the same value as a count of 0 that is really written.
    std::int64_t count;
    std::uint64_t address;
    std::string name;
    double latitude;
    double longitude;
    // Everything after the closing angle bracket, including the leading blank.
    std::string history;
    // The first address in the history: " =  from 0x10 B copy of 0x30 B" gives 0x10, not 0x30.
    std::uint64_t source;  // 0: none
    // Filled for printed lines only: all the text before "WayPoint: ", with its indentation and
    // its trailing colon and blank.
    std::string label;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LineCase. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.what;
}

class ParseLineTest : public ::testing::TestWithParam<LineCase>
{};

TEST_P(ParseLineTest, ReadsKindAndPieces)
{
    const LineCase& c = GetParam();
    const TraceLine line = parseLine(c.line);
    // A wrong kind ends the test here, because comparing the pieces would then only add noise. The
    // parser's problem text, if there is one, goes into the failure message.
    ASSERT_EQ(line.kind, c.kind) << (line.problem != nullptr ? line.problem : "");
    EXPECT_EQ(line.count, c.count);
    EXPECT_EQ(line.address, c.address);
    EXPECT_EQ(line.name, c.name);
    // Exact comparison works because the coordinates in the table, such as 2.5 and 1e+06, have
    // exact double values. NaN could not be listed there, as it never equals itself.
    EXPECT_EQ(line.latitude, c.latitude);
    EXPECT_EQ(line.longitude, c.longitude);
    EXPECT_EQ(line.history, c.history);
    // A missing source and a source of address 0 look the same after value_or.
    EXPECT_EQ(line.source.value_or(0), c.source);
    EXPECT_EQ(line.label, c.label);
}

// The last cases cover names that are hard to delimit: an empty name leaves two blanks before the
// bracket, and in "a <b <1, 2>" the first " <" belongs to the name.
INSTANTIATE_TEST_SUITE_P(
    TraceLines, ParseLineTest,
    ::testing::Values(
        LineCase{"init3", "CWayPoint<init(3)>: 1 WayPoint: 0x7ffc4af0fba0 Eins <1, 1>", LineKind::init3, 1,
                 0x7ffc4af0fba0, "Eins", 1, 1, "", 0, ""},
        LineCase{"init1", "CWayPoint<init(1)>: 4 WayPoint: 0x7ffc4af0fc80 Eins <1, 1> copy of 0x7ffc4af0fba0 Eins",
                 LineKind::init1, 4, 0x7ffc4af0fc80, "Eins", 1, 1, " copy of 0x7ffc4af0fba0 Eins", 0x7ffc4af0fba0, ""},
        LineCase{"init0", "CWayPoint<init(0)>: 2 WayPoint: 0x10 ??? <-9999, -9999>", LineKind::init0, 2, 0x10, "???",
                 -9999, -9999, "", 0, ""},
        LineCase{"destroyed", "      ~CWayPoint(): 0 WayPoint: 0x10 A <2.5, 1e+06>", LineKind::destroyed, 0, 0x10, "A",
                 2.5, 1e6, "", 0, ""},
        LineCase{"assigned", "CWayPoint<operator=>: WayPoint: 0x20 B <0, 0> =  from 0x10 B copy of 0x30 B",
                 LineKind::assigned, 0, 0x20, "B", 0, 0, " =  from 0x10 B copy of 0x30 B", 0x10, ""},
        LineCase{"moved", "CWayPoint::move(.,.): WayPoint: 0x20 Vier <1, 3>", LineKind::moved, 0, 0x20, "Vier", 1, 3,
                 "", 0, ""},
        LineCase{"labelled print", "        in fkt3: pWp: WayPoint: 0x30 Zwei <1, 2>", LineKind::printed, 0, 0x30,
                 "Zwei", 1, 2, "", 0, "        in fkt3: pWp: "},
        LineCase{"empty name", "CWayPoint<init(3)>: 1 WayPoint: 0x10  <-0.5, 0>", LineKind::init3, 1, 0x10, "", -0.5, 0,
                 "", 0, ""},
        LineCase{"name holding \" <\"", "CWayPoint<init(3)>: 1 WayPoint: 0x10 a <b <1, 2>", LineKind::init3, 1, 0x10,
                 "a <b", 1, 2, "", 0, ""},
        LineCase{"a negative count", "      ~CWayPoint(): -1 WayPoint: 0x10 A <1, 1>", LineKind::destroyed, -1, 0x10,
                 "A", 1, 1, "", 0, ""}));

struct OtherLineCase {
    const char* what;
    std::string line;
    LineKind kind;
    // Empty for plain text. The wording is compared in full, so changing a message in the parser
    // means changing it here.
    std::string problem;  // for a malformed line
};

void PrintTo(const OtherLineCase& c, std::ostream* out)
{
    *out << c.what;
}

class ParseOtherLineTest : public ::testing::TestWithParam<OtherLineCase>
{};

TEST_P(ParseOtherLineTest, TellsTextFromLinesThatDoNotParse)
{
    const TraceLine line = parseLine(GetParam().line);
    EXPECT_EQ(line.kind, GetParam().kind);
    // The std::string on the right makes this a comparison of contents, not of pointers.
    EXPECT_EQ(line.problem != nullptr ? line.problem : "", GetParam().problem);
}

// Lines without a trace prefix or "WayPoint: " are text; the others have to name the first thing
// that fails. Some sit at numeric limits: 17 hex digits exceed 64 bits, twenty nines exceed a
// signed 64-bit count, and 1e999 exceeds a double.
INSTANTIATE_TEST_SUITE_P(
    OtherLines, ParseOtherLineTest,
    ::testing::Values(
        OtherLineCase{"a label", "in main after return from fkt3", LineKind::text, ""},
        OtherLineCase{"an empty line", "", LineKind::text, ""},
        OtherLineCase{"a dangling address", "in main: pWp from pFktFALSCH:   0x7ffc4af0f9c0 <= dangling reference",
                      LineKind::text, ""},
        OtherLineCase{"cut after the address", "CWayPoint<init(3)>: 4 WayPoint: 0x7ff", LineKind::malformed,
                      "no blank after the address"},
        OtherLineCase{"cut inside the coordinates", "CWayPoint<init(3)>: 4 WayPoint: 0x7ff A <1, ", LineKind::malformed,
                      "no coordinates in angle brackets"},
        OtherLineCase{"cut in the prefix", "CWayPoint<init(3)>: 4 Way", LineKind::malformed,
                      "no print line after the prefix"},
        OtherLineCase{"a 17-digit address", "CWayPoint<operator=>: WayPoint: 0x12345678901234567 A <1, 1>",
                      LineKind::malformed, "no address, or one of more than 16 digits"},
        OtherLineCase{"a count out of range", "CWayPoint<init(3)>: 99999999999999999999 WayPoint: 0x1 A <1, 1>",
                      LineKind::malformed, "count out of range"},
        OtherLineCase{"no count", "      ~CWayPoint(): x WayPoint: 0x1 A <1, 1>", LineKind::malformed, "no count"},
        OtherLineCase{"a coordinate out of range", "CWayPoint<init(3)>: 1 WayPoint: 0x1 A <1e999, 1>",
                      LineKind::malformed, "no coordinates in angle brackets"},
        OtherLineCase{"an unknown kind", "CWayPoint<init(2)>: 1 WayPoint: 0x1 A <1, 1>", LineKind::malformed,
                      "unknown kind of trace line"},
        OtherLineCase{"an unreadable history", "CWayPoint<init(1)>: 1 WayPoint: 0x1 A <1, 1> copy of 0x",
                      LineKind::malformed, "unreadable history"},
        OtherLineCase{"a print line without coordinates", "label: WayPoint: 0x1 A", LineKind::malformed,
                      "no coordinates in angle brackets"}));

// Kept out of the table because NaN needs isnan instead of equality. The signs are not checked.
TEST(ParseLine, ReadsTheNumbersTheStreamWritesForInfinityAndNaN)
{
    const TraceLine line = parseLine("CWayPoint::move(.,.): WayPoint: 0x1 A <inf, -nan>");
    ASSERT_EQ(line.kind, LineKind::moved);
    EXPECT_TRUE(std::isinf(line.latitude));
    EXPECT_TRUE(std::isnan(line.longitude));
}

// Collects the addresses in the order in which forEachAddress reports them.
std::vector<std::uint64_t> addressesIn(std::string_view text)
{
    std::vector<std::uint64_t> found;
    forEachAddress(text, [&found](std::uint64_t address) { found.push_back(address); });
    return found;
}

// Only whole words count: not part of a name, and not longer than 64 bits.
TEST(ForEachAddress, FindsAddressesStandingOnTheirOwn)
{
    // Punctuation ends an address, and upper-case digits are accepted.
    EXPECT_EQ(addressesIn("at 0x1f, then 0xABC."), (std::vector<std::uint64_t>{0x1f, 0xabc}));
    EXPECT_EQ(addressesIn("0xffffffffffffffff"), (std::vector<std::uint64_t>{0xffffffffffffffffU}));
    // In turn: a letter in front, a letter behind, no digits, and 2^64, which is one more than the
    // largest address above.
    EXPECT_TRUE(addressesIn("x0x12 0x12g 0x 0x10000000000000000").empty());
}

// A new entry starts at each "copy of". The blank before an entry is dropped, but the one ending
// the last entry stays, as does the double blank inside "=  from".
TEST(ForEachHistoryEntry, SplitsTheChainIntoEntries)
{
    std::vector<std::string> entries;
    forEachHistoryEntry(" =  from 0x1 Vier copy of 0x2 Vier copy of 0x3 ",
                        [&entries](std::string_view entry) { entries.emplace_back(entry); });
    EXPECT_EQ(entries, (std::vector<std::string>{"=  from 0x1 Vier", "copy of 0x2 Vier", "copy of 0x3 "}));
}

// Lower-case digits without padding, and zero keeps its 0x prefix.
TEST(AddressText, IsWhatTheTraceWrites)
{
    EXPECT_EQ(addressText(0x7ffc4af0fba0), "0x7ffc4af0fba0");
    EXPECT_EQ(addressText(0), "0x0");
}

}  // namespace
}  // namespace lifelines

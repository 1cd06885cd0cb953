// Tests of the trace line parser: each kind of line, the print line's pieces,
// and the lines that start like trace lines but do not parse. The lines are
// written out in full on purpose: they pin the format CWayPoint writes.

#include "trace_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace trace {
namespace {

// Feeds literal text to the functions of trace_line.h and the trace format and compares what comes
// back, field by field. Most of the checks are tables: a case struct holds the input and the
// expected result, a PrintTo overload labels it, and a parameterised test runs once for each row.
// Lines that parse as events, plain text or malformed lines, cut positions and --events words have
// a table each. Single tests cover odd memory bytes, locales, and the scanners for addresses and
// history entries. One test goes the other way round, writing lines from the format table and
// parsing them again.
struct LineCase {
    const char* what;
    std::string line;
    Kind kind;
    std::int64_t count;
    std::uint64_t address;
    std::string name;
    double latitude;
    double longitude;
    std::string history;
    std::uint64_t source;  // 0: none
    std::string label;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LineCase. Without it a failing case would be shown as the raw bytes of the struct instead of
// its description.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.what;
}

class ParseLineTest : public ::testing::TestWithParam<LineCase>
{};

// The kind is asserted and the pieces are only expected: a line that is no event of the right kind
// ends the test at once, while wrong pieces are all reported together.
TEST_P(ParseLineTest, ReadsKindAndPieces)
{
    const LineCase& c = GetParam();
    const TraceLine line = parseLine(c.line);
    // On failure the message carries the parser's own reason, which tells more than two differing
    // enum values.
    ASSERT_EQ(line.kind, LineKind::event) << describeProblem(line.problem, line.piece);
    ASSERT_EQ(line.event, c.kind);
    EXPECT_EQ(line.count, c.count);
    EXPECT_EQ(line.address, c.address);
    EXPECT_EQ(line.name, c.name);
    // Exact comparison of doubles works here because the parser and the compiler both turn the
    // same decimal text, such as 2.5 or 1e+06, into the nearest double.
    EXPECT_EQ(line.latitude, c.latitude);
    EXPECT_EQ(line.longitude, c.longitude);
    EXPECT_EQ(line.history, c.history);
    // A line without history has no newest entry and counts as source 0, so a row cannot tell a
    // missing entry from one whose source is 0x0.
    EXPECT_EQ(line.newest ? line.newest->source : 0, c.source);
    EXPECT_EQ(line.label, c.label);
}

// Each row lists its values in the order of LineCase's fields. Kinds without a count, such as
// operator= and print lines, expect 0. The newest history entry is the one written first: " move
// of 0x10 Eins copy of 0x8 Eins" gives source 0x10. A name runs up to the " <" that opens the
// coordinates, so "a <b <1, 2>" yields the name "a <b". Text in front of a lifecycle prefix
// becomes the label, but the six blanks before ~CWayPoint() belong to the prefix, which leaves
// just "no line end" as label.
INSTANTIATE_TEST_SUITE_P(
    TraceLines, ParseLineTest,
    ::testing::Values(
        LineCase{"init(3)", "CWayPoint<init(3)>: 1 WayPoint: 0x7ffc4af0fba0 Eins <1, 1>", Kind::madeNamed, 1,
                 0x7ffc4af0fba0, "Eins", 1, 1, "", 0, ""},
        LineCase{"init(1)", "CWayPoint<init(1)>: 4 WayPoint: 0x7ffc4af0fc80 Eins <1, 1> copy of 0x7ffc4af0fba0 Eins",
                 Kind::madeCopy, 4, 0x7ffc4af0fc80, "Eins", 1, 1, " copy of 0x7ffc4af0fba0 Eins", 0x7ffc4af0fba0, ""},
        LineCase{"init(0)", "CWayPoint<init(0)>: 2 WayPoint: 0x10 ??? <-9999, -9999>", Kind::madeDefault, 2, 0x10,
                 "???", -9999, -9999, "", 0, ""},
        LineCase{"init(&&)", "CWayPoint<init(&&)>: 3 WayPoint: 0x20 Eins <1, 1> move of 0x10 Eins copy of 0x8 Eins",
                 Kind::madeMove, 3, 0x20, "Eins", 1, 1, " move of 0x10 Eins copy of 0x8 Eins", 0x10, ""},
        LineCase{"destroyed", "      ~CWayPoint(): 0 WayPoint: 0x10 A <2.5, 1e+06>", Kind::destroyed, 0, 0x10, "A", 2.5,
                 1e6, "", 0, ""},
        LineCase{"a moved-from object destroyed: no name, no history", "      ~CWayPoint(): 2 WayPoint: 0x10  <1, 1>",
                 Kind::destroyed, 2, 0x10, "", 1, 1, "", 0, ""},
        LineCase{"operator=", "CWayPoint<operator=>: WayPoint: 0x20 B <0, 0> =  from 0x10 B copy of 0x30 B",
                 Kind::assigned, 0, 0x20, "B", 0, 0, " =  from 0x10 B copy of 0x30 B", 0x10, ""},
        LineCase{"operator=(&&)", "CWayPoint<operator=(&&)>: WayPoint: 0x20 B <0, 0> = move from 0x10 B",
                 Kind::moveAssigned, 0, 0x20, "B", 0, 0, " = move from 0x10 B", 0x10, ""},
        LineCase{"move(.,.)", "CWayPoint::move(.,.): WayPoint: 0x20 Vier <1, 3>", Kind::shifted, 0, 0x20, "Vier", 1, 3,
                 "", 0, ""},
        LineCase{"labelled print", "        in fkt3: pWp: WayPoint: 0x30 Zwei <1, 2>", Kind::printed, 0, 0x30, "Zwei",
                 1, 2, "", 0, "        in fkt3: pWp: "},
        LineCase{"empty name", "CWayPoint<init(3)>: 1 WayPoint: 0x10  <-0.5, 0>", Kind::madeNamed, 1, 0x10, "", -0.5, 0,
                 "", 0, ""},
        LineCase{"name holding \" <\"", "CWayPoint<init(3)>: 1 WayPoint: 0x10 a <b <1, 2>", Kind::madeNamed, 1, 0x10,
                 "a <b", 1, 2, "", 0, ""},
        LineCase{"a negative count", "      ~CWayPoint(): -1 WayPoint: 0x10 A <1, 1>", Kind::destroyed, -1, 0x10, "A",
                 1, 1, "", 0, ""},
        // Output the program wrote without a line end stands in front.
        LineCase{"behind text", "no line end      ~CWayPoint(): 2 WayPoint: 0x10 A <1, 1>", Kind::destroyed, 2, 0x10,
                 "A", 1, 1, "", 0, "no line end"},
        LineCase{"behind text that holds a print line's start",
                 "WayPoint: x CWayPoint<operator=>: WayPoint: 0x20 B <0, 0> =  from 0x10 B", Kind::assigned, 0, 0x20,
                 "B", 0, 0, " =  from 0x10 B", 0x10, "WayPoint: x "},
        LineCase{"behind text, the first of two prefixes",
                 "abcCWayPoint<init(0)>: 1 WayPoint: 0x10 CWayPoint<init(3)>: <1, 1>", Kind::madeDefault, 1, 0x10,
                 "CWayPoint<init(3)>:", 1, 1, "", 0, "abc"},
        LineCase{"a labelled print whose name holds a prefix", "x: WayPoint: 0x30 CWayPoint<init(3)>:  <1, 2>",
                 Kind::printed, 0, 0x30, "CWayPoint<init(3)>: ", 1, 2, "", 0, "x: "}));

// The expected problem is the whole sentence from describeProblem, so changing the wording of a
// message means changing these rows too. Rows of kind text leave it empty.
struct OtherLineCase {
    const char* what;
    std::string line;
    LineKind kind;
    std::string problem;  // for a malformed line, as described
};

void PrintTo(const OtherLineCase& c, std::ostream* out)
{
    *out << c.what;
}

class ParseOtherLineTest : public ::testing::TestWithParam<OtherLineCase>
{};

// Both checks are expectations, so a line taken for the wrong kind still shows which problem was
// or was not reported.
TEST_P(ParseOtherLineTest, TellsTextFromLinesThatDoNotParse)
{
    const TraceLine line = parseLine(GetParam().line);
    EXPECT_EQ(line.kind, GetParam().kind);
    // A problem is described just for malformed lines; for others the empty string is compared,
    // which makes a text row with a problem filled in fail.
    EXPECT_EQ(line.kind == LineKind::malformed ? describeProblem(line.problem, line.piece) : "", GetParam().problem);
}

// The rows follow a line from left to right, and the message names the first piece that could not
// be read. The limits are those of the types: 17 hex digits do not fit in 64 bits,
// 99999999999999999999 is above the largest std::int64_t (about 9.2e18), and 1e999 is above the
// largest double (about 1.8e308). An address without "WayPoint: " in front leaves a line plain
// text. In the long piece, the quoted part up to "after" is exactly 40 bytes, and an ellipsis
// stands for the rest.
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
                      "no coordinates \" <latitude, longitude>\" after the address, in ' A <1, '"},
        OtherLineCase{"cut in the prefix", "CWayPoint<init(3)>: 4 Way", LineKind::malformed,
                      "no print line (\"WayPoint: 0x...\") after the prefix, but 'Way'"},
        OtherLineCase{"a 17-digit address", "CWayPoint<operator=>: WayPoint: 0x12345678901234567 A <1, 1>",
                      LineKind::malformed,
                      "no address of 1 to 16 hex digits after \"WayPoint: \", but '0x12345678901234567 A <1, 1>'"},
        OtherLineCase{"a count out of range", "CWayPoint<init(3)>: 99999999999999999999 WayPoint: 0x1 A <1, 1>",
                      LineKind::malformed, "count out of range: '99999999999999999999'"},
        OtherLineCase{"no count", "      ~CWayPoint(): x WayPoint: 0x1 A <1, 1>", LineKind::malformed,
                      "no count after the prefix, but 'x WayPoint: 0x1 A <1, 1>'"},
        OtherLineCase{"a count glued to what follows", "CWayPoint<init(3)>: 4x WayPoint: 0x1 A <1, 1>",
                      LineKind::malformed, "no count after the prefix, but '4x WayPoint: 0x1 A <1, 1>'"},
        OtherLineCase{"a coordinate out of range", "CWayPoint<init(3)>: 1 WayPoint: 0x1 A <1e999, 1>",
                      LineKind::malformed,
                      "no coordinates \" <latitude, longitude>\" after the address, in ' A <1e999, 1>'"},
        OtherLineCase{"an unknown kind", "CWayPoint<init(2)>: 1 WayPoint: 0x1 A <1, 1>", LineKind::malformed,
                      "unknown kind of trace line 'CWayPoint<init(2)>:'; the known kinds are CWayPoint<init(0)>, "
                      "CWayPoint<init(1)>, CWayPoint<init(3)>, CWayPoint<init(&&)>, ~CWayPoint(), "
                      "CWayPoint<operator=>, CWayPoint<operator=(&&)>, CWayPoint::move(.,.)"},
        // The coordinates are there: what cannot be read is the history after them.
        OtherLineCase{"an unknown history entry", "CWayPoint<init(&&)>: 1 WayPoint: 0x1 A <1, 1> moved from 0x2 A",
                      LineKind::malformed,
                      "unreadable history ' moved from 0x2 A' after the coordinates; a history is a chain of "
                      "' copy of 0x...', ' =  from 0x...', ' move of 0x...', ' = move from 0x...' entries"},
        OtherLineCase{"an unreadable history", "CWayPoint<init(1)>: 1 WayPoint: 0x1 A <1, 1> copy of 0x",
                      LineKind::malformed,
                      "unreadable history ' copy of 0x' after the coordinates; a history is a chain of "
                      "' copy of 0x...', ' =  from 0x...', ' move of 0x...', ' = move from 0x...' entries"},
        OtherLineCase{"a long piece is cut",
                      "CWayPoint<init(1)>: 1 WayPoint: 0x1 A <1, 1> from 0x2 and a long tail of words after it",
                      LineKind::malformed,
                      "unreadable history ' from 0x2 and a long tail of words after\xe2\x80\xa6' after the "
                      "coordinates; a history is a chain of ' copy of 0x...', ' =  from 0x...', ' move of 0x...', "
                      "' = move from 0x...' entries"},
        OtherLineCase{"a print line without coordinates", "label: WayPoint: 0x1 A", LineKind::malformed,
                      "no coordinates \" <latitude, longitude>\" after the address, in ' A'"}));

// A dead object's memory may hold anything after its address: the address
// still reads, and the line says so.
TEST(ParseLine, KeepsTheAddressOfAPrintLineThatDoesNotParse)
{
    // The explicit length carries the NUL byte into the string. Built from the pointer alone, the
    // string would end before that byte, after 25 bytes, and the parser would never meet what
    // follows.
    const std::string dead("pWp: WayPoint: 0x7ffc10 \xff\0\x1b <nan", 30);
    const TraceLine garbage = parseLine(dead);
    EXPECT_EQ(garbage.kind, LineKind::malformed);
    // A malformed line normally offers no fields to use; addressRead marks the case where address
    // and label hold good all the same.
    EXPECT_TRUE(garbage.addressRead);
    EXPECT_EQ(garbage.address, 0x7ffc10U);
    EXPECT_EQ(garbage.label, "pWp: ");
    const TraceLine lifecycle = parseLine("      ~CWayPoint(): 2 WayPoint: 0x10 A <1, ");
    EXPECT_EQ(lifecycle.kind, LineKind::malformed);
    // The coordinates are broken here as well and 0x10 is readable, yet the flag stays false:
    // behind a lifecycle prefix, a failed line does not offer its address.
    EXPECT_FALSE(lifecycle.addressRead);
}

// Quoted pieces are cut at a character, never inside one, and escaped.
TEST(DescribeProblem, QuotesWholeCharactersEscaped)
{
    // The two-byte character takes bytes 39 and 40, counted from 0, so a cut after 40 bytes would
    // split it. The quote therefore ends after the 39 letters, and the escape sequence behind them
    // is dropped with it.
    const std::string piece = std::string(39, 'a') + "\xc3\xa9" + "\x1b[2J";
    EXPECT_EQ(describeProblem(Problem::noCount, piece),
              "no count after the prefix, but '" + std::string(39, 'a') + "\xe2\x80\xa6'");
    // Six bytes are short enough to be quoted whole. ESC, DEL and the lone byte 0x9b come out as
    // \x and two hex digits, while the printable "[2J" between them stays as it is.
    EXPECT_EQ(describeProblem(Problem::noCount, "\x1b[2J\x7f\x9b"),
              "no count after the prefix, but '\\x1b[2J\\x7f\\x9b'");
}

struct CutCase {
    std::size_t before;     // bytes of 'a' in front of the character
    std::string character;  // of 2, 3 or 4 bytes, one of which would stand at the cut
};

// Prints the size and the offset rather than the character, which is enough to tell the rows
// apart.
void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.character.size() << " bytes after " << c.before;
}

class DescribeProblemCutTest : public ::testing::TestWithParam<CutCase>
{};

// A character that the cut would split is left out whole, whichever of its bytes the cut falls on.
TEST_P(DescribeProblemCutTest, CutsBeforeACharacterItWouldSplit)
{
    const CutCase& c = GetParam();
    // The letters behind the character show that nothing after the cut returns: the expected text
    // goes from the last 'a' straight to the ellipsis.
    const std::string piece = std::string(c.before, 'a') + c.character + "bbbb";
    EXPECT_EQ(describeProblem(Problem::noCount, piece),
              "no count after the prefix, but '" + std::string(c.before, 'a') + "\xe2\x80\xa6'");
}

// Each character starts before the limit of 40 bytes and ends beyond it. With 37 letters in front,
// a four-byte character fills bytes 37 to 40 and just its last byte is over; with 39 in front,
// just its first byte would fit.
INSTANTIATE_TEST_SUITE_P(Characters, DescribeProblemCutTest,
                         ::testing::Values(CutCase{39, "\xc3\xa9"}, CutCase{38, "\xe2\x82\xac"},
                                           CutCase{39, "\xe2\x82\xac"}, CutCase{37, "\xf0\x9f\x98\x80"},
                                           CutCase{38, "\xf0\x9f\x98\x80"}, CutCase{39, "\xf0\x9f\x98\x80"}));

// The stream writes these values as words, so a reader that accepts digits alone would call such a
// line malformed.
TEST(ParseLine, ReadsTheNumbersTheStreamWritesForInfinityAndNaN)
{
    const TraceLine line = parseLine("CWayPoint::move(.,.): WayPoint: 0x1 A <inf, -nan>");
    ASSERT_EQ(line.kind, LineKind::event);
    ASSERT_EQ(line.event, Kind::shifted);
    EXPECT_TRUE(std::isinf(line.latitude));
    // NaN is unequal to everything, itself included, so EXPECT_EQ could never pass here. The sign
    // of "-nan" is not checked.
    EXPECT_TRUE(std::isnan(line.longitude));
}

// Numbers are read as the stream writes them, whatever the global locale says.
TEST(ParseLine, ReadsNumbersTheSameInAnyLocale)
{
    // Setting a global locale returns the one before it, which is how the old one is saved. It is
    // process-wide state, so each way out of this test has to put it back.
    const std::locale saved = std::locale::global(std::locale::classic());
    try {
        // Constructing a named locale throws std::runtime_error if the system does not have it.
        // That happens before the global locale is changed, so the classic one is still set in the
        // handler.
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        // Restored before the skip, because GTEST_SKIP returns from the test.
        std::locale::global(saved);
        GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    }
    // German uses a comma as decimal separator: a reader that followed the global locale would
    // stop at the point in "2.5" and take it for 2.
    const TraceLine line = parseLine("CWayPoint::move(.,.): WayPoint: 0x1 A <2.5, 1e+06>");
    // Restored before the first assertion: a failing ASSERT returns at once and would leave the
    // German locale to the tests that follow.
    std::locale::global(saved);
    ASSERT_EQ(line.kind, LineKind::event);
    ASSERT_EQ(line.event, Kind::shifted);
    EXPECT_EQ(line.latitude, 2.5);
    EXPECT_EQ(line.longitude, 1e6);
}

// Collects the addresses in the order the scanner reports them, ignoring the other two numbers it
// passes, so that a test can compare a whole text in one go.
std::vector<std::uint64_t> addressesIn(std::string_view text)
{
    std::vector<std::uint64_t> found;
    forEachAddress(text, [&found](std::uint64_t address, std::size_t, std::size_t) { found.push_back(address); });
    return found;
}

// Only whole words count: not part of a name, and not longer than 64 bits.
TEST(ForEachAddress, FindsAddressesStandingOnTheirOwn)
{
    // Digits may be in either case, and punctuation such as the comma or the full stop ends an
    // address.
    EXPECT_EQ(addressesIn("at 0x1f, then 0xABC."), (std::vector<std::uint64_t>{0x1f, 0xabc}));
    EXPECT_EQ(addressesIn("0xffffffffffffffff"), (std::vector<std::uint64_t>{0xffffffffffffffffU}));
    // Four ways to fail: a letter directly in front, a letter that is no hex digit directly
    // behind, no digits at all, and 17 digits, one more than 64 bits can hold.
    EXPECT_TRUE(addressesIn("x0x12 0x12g 0x 0x10000000000000000").empty());
}

TEST(ForEachHistoryEntry, SplitsTheChainIntoEntriesOfEveryKind)
{
    std::vector<std::string> entries;
    // The entries are told apart by their exact blanks: " =  from" has two after the equals sign,
    // " = move from" has one. A name reaches to the start of the next entry, so it may contain a
    // blank like "a b", and the last one here is empty.
    forEachHistoryEntry(" =  from 0x1 Vier copy of 0x2 Vier move of 0x3 a b = move from 0x4 ",
                        [&entries](const HistoryEntry& entry, std::size_t) {
                            // The kind is written as its number, so the expected strings also pin
                            // the order of EntryKind's enumerators: 0 for copy, 1 for assignment,
                            // 2 for move, 3 for move assignment. Reordering the enum breaks this
                            // test.
                            entries.push_back(std::to_string(static_cast<int>(entry.kind)) + " " +
                                              addressText(entry.source) + " '" + std::string(entry.name) + "'");
                        });
    EXPECT_EQ(entries, (std::vector<std::string>{"1 0x1 'Vier'", "0 0x2 'Vier'", "2 0x3 'a b'", "3 0x4 ''"}));
}

// What the tests and the benchmark write is what the parser reads: each kind
// the reader's table finds on a line of its own comes back as itself, with its
// count where it has one, and the kind found in print lines comes back from one.
TEST(TraceFormat, WritesEachKindAsALineTheParserReadsBack)
{
    // The newest entry is put in front, the order in which the parser expects a history.
    const std::string history =
        historyEntry(EntryKind::moveAssign, 0x10, "A") + historyEntry(EntryKind::copy, 0x8, "A");
    const std::string print = printLine(0xabc, "A", "1.5, -2", history);
    // Walks the format table itself, so a kind added there is tested without a change here.
    for (const LineFormat& format : lineFormats) {
        std::string written;
        switch (format.found) {
        case Found::ownLine:
            // The count 7 is passed for every kind with a line of its own, even one that has no
            // count; the check below then expects 0 for those.
            written = lifecycleLine(format.kind, 7, print);
            break;
        case Found::printLine:
            written = "in main: " + print;
            break;
        case Found::nowhere:
            // A kind that is found nowhere must have no prefix that a line could match. The
            // continue goes on with the next format, as there is no line to parse.
            EXPECT_EQ(format.prefix, "") << static_cast<int>(format.kind);
            continue;
        }
        // Asserted inside the loop, so the first format that does not come back as an event ends
        // the whole test; the message shows the line written.
        const TraceLine line = parseLine(written);
        ASSERT_EQ(line.kind, LineKind::event) << written;
        EXPECT_EQ(line.event, format.kind) << written;
        EXPECT_EQ(line.count, format.hasCount ? 7 : 0) << written;
        EXPECT_EQ(line.address, 0xabcU) << written;
        EXPECT_EQ(line.latitude, 1.5) << written;
        EXPECT_EQ(line.history, " = move from 0x10 A copy of 0x8 A") << written;
    }
}

// An empty optional stands for a word that names no kind.
struct WordCase {
    const char* word;
    std::optional<Kind> kind;
};

void PrintTo(const WordCase& c, std::ostream* out)
{
    *out << '"' << c.word << '"';
}

class EventsKindTest : public ::testing::TestWithParam<WordCase>
{};

// The first word of an --events line names its kind; a word of the trace's
// own vocabulary, or one in another case, names none.
TEST_P(EventsKindTest, ReadsTheKindAnEventsLineBeginsWith)
{
    EXPECT_EQ(eventsKind(GetParam().word), GetParam().kind);
}

// "made" gives the general Kind::constructed, not one of the kinds that a lifecycle prefix stands
// for, such as madeNamed or madeDefault.
INSTANTIATE_TEST_SUITE_P(Words, EventsKindTest,
                         ::testing::Values(WordCase{"made", Kind::constructed}, WordCase{"copy", Kind::madeCopy},
                                           WordCase{"move", Kind::madeMove}, WordCase{"assign", Kind::assigned},
                                           WordCase{"move-assign", Kind::moveAssigned},
                                           WordCase{"destroy", Kind::destroyed}, WordCase{"shift", std::nullopt},
                                           WordCase{"print", std::nullopt}, WordCase{"Made", std::nullopt},
                                           WordCase{"", std::nullopt}));

// Addresses are in lower case without leading zeros, and zero keeps one digit.
TEST(AddressText, IsWhatTheTraceWrites)
{
    EXPECT_EQ(addressText(0x7ffc4af0fba0), "0x7ffc4af0fba0");
    EXPECT_EQ(addressText(0), "0x0");
}

}  // namespace
}  // namespace trace

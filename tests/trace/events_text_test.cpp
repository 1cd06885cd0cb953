// Tests of the --events line parser: each kind, the optional source, quoted
// words with C's escapes, a note after the name, the lines that name no
// object, and the lines that do not read. The lines are written out in full:
// they pin the text the explorer writes.

#include "events_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trace {
namespace {

// Feeds single lines to parseEventLine and compares the pieces of the EventLine that comes back
// with values written out by hand. Lines that read go through EventCase, field by field; lines
// that name no object or do not read go through BadCase, which looks at the line's kind, its
// problem and the piece where reading stopped. Two problems are then worded by describeProblem,
// and FirstLineCase asks beginsEventsText which first lines belong to an events text. The tests
// share no state, so a case can be added to its table alone.
struct EventCase {
    const char* what;
    std::string line;
    Kind kind;
    std::uint64_t number;
    std::string className;
    std::uint64_t address;
    // Empty for a line without "from #M". The comparison is between optionals, so a source of 0
    // would not pass for a missing one.
    std::optional<std::uint64_t> from;
    std::string statement;
    std::string name;
    // What follows the name, brackets included. In "... at main.cpp:17 [thread 2]" it stands
    // straight after the statement, and then the name is empty.
    std::string note;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed case as its words;
// without it the struct would be shown as raw bytes.
void PrintTo(const EventCase& c, std::ostream* out)
{
    *out << c.what;
}

class ParseEventLineTest : public ::testing::TestWithParam<EventCase>
{};

TEST_P(ParseEventLineTest, ReadsEveryPiece)
{
    const EventCase& c = GetParam();
    const EventLine line = parseEventLine(c.line);
    // ASSERT ends the case when the line did not read as an event, since the fields below describe
    // one; the message then says what the parser missed.
    ASSERT_EQ(line.kind, LineKind::event) << describeProblem(line.problem, line.piece);
    EXPECT_EQ(line.event, c.kind);
    EXPECT_EQ(line.number, c.number);
    EXPECT_EQ(line.className, c.className);
    EXPECT_EQ(line.address, c.address);
    EXPECT_EQ(line.from, c.from);
    EXPECT_EQ(line.statement, c.statement);
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.note, c.note);
}

// The escapes case is a raw string, so the parser meets the backslashes themselves: \303 and \251
// are octal for the bytes 0xC3 and 0xA9, one accented letter in UTF-8. Quotes around a class,
// statement or name are gone in what is expected, while the spaces and commas inside them stay. A
// statement of ? is kept as that text, not turned into an empty one.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseEventLineTest,
    ::testing::Values(EventCase{"made", "made #1 Holder 0x7fffffffe418 at member_and_base.cpp:23 holder",
                                Kind::constructed, 1, "Holder", 0x7fffffffe418, std::nullopt, "member_and_base.cpp:23",
                                "holder", ""},
                      EventCase{"a copy names its source", "copy #3 Holder 0x7ffe0410 from #1 at holder.cpp:24 copy",
                                Kind::madeCopy, 3, "Holder", 0x7ffe0410, 1, "holder.cpp:24", "copy", ""},
                      EventCase{"move", "move #2 string 0x10 from #1 at own_string.cpp:21 moved", Kind::madeMove, 2,
                                "string", 0x10, 1, "own_string.cpp:21", "moved", ""},
                      EventCase{"assign", "assign #3 Holder 0x10 from #12 at h.cpp:25 copy", Kind::assigned, 3,
                                "Holder", 0x10, 12, "h.cpp:25", "copy", ""},
                      EventCase{"move-assign", "move-assign #3 S 0x10 from #4 at h.cpp:17 second", Kind::moveAssigned,
                                3, "S", 0x10, 4, "h.cpp:17", "second", ""},
                      EventCase{"destroy", "destroy #4 Part 0x7ffe0414 at holder.cpp:16 copy.inner", Kind::destroyed, 4,
                                "Part", 0x7ffe0414, std::nullopt, "holder.cpp:16", "copy.inner", ""},
                      EventCase{"a template's name, quoted", "made #1 \"Box<int, long>\" 0x20 at box.cpp:8 small",
                                Kind::constructed, 1, "Box<int, long>", 0x20, std::nullopt, "box.cpp:8", "small", ""},
                      EventCase{"a quoted statement and name",
                                "copy #2 B 0x20 from #1 at \"my code/box.cpp:9\" \"temporary at my code/box.cpp:9\"",
                                Kind::madeCopy, 2, "B", 0x20, 1, "my code/box.cpp:9", "temporary at my code/box.cpp:9",
                                ""},
                      EventCase{"escapes: octal bytes, a tab, a quote, a backslash",
                                R"(made #3 L 0x40 at b.cpp:10 "caf\303\251\tsa\"id\\")", Kind::constructed, 3, "L",
                                0x40, std::nullopt, "b.cpp:10", "caf\xc3\xa9\tsa\"id\\", ""},
                      EventCase{"a global destroyed after main has no statement", "destroy #7 G 0x4040 at ? global",
                                Kind::destroyed, 7, "G", 0x4040, std::nullopt, "?", "global", ""},
                      EventCase{"a note after the name is kept as it stands",
                                "destroy #1 Song 0x10 at main.cpp:17 first (unwinding) [thread 2]", Kind::destroyed, 1,
                                "Song", 0x10, std::nullopt, "main.cpp:17", "first", "(unwinding) [thread 2]"},
                      EventCase{"a note where the name would be", "destroy #1 Song 0x10 at main.cpp:17 [thread 2]",
                                Kind::destroyed, 1, "Song", 0x10, std::nullopt, "main.cpp:17", "", "[thread 2]"},
                      EventCase{"no name", "made #1 Song 0x10 at main.cpp:12", Kind::constructed, 1, "Song", 0x10,
                                std::nullopt, "main.cpp:12", "", ""}));

struct BadCase {
    const char* what;
    std::string line;
    // Either text, which goes with Problem::none, or malformed, which goes with a named problem.
    LineKind kind;
    Problem problem;
    // For an unknown kind just its word; for a missing number, address, source or statement the
    // rest of the line from there; for a bad quoted word the rest from its opening quote. Empty
    // when the line had ended, or when it is text.
    std::string piece;
};

void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.what;
}

class ParseBadEventLineTest : public ::testing::TestWithParam<BadCase>
{};

TEST_P(ParseBadEventLineTest, SaysWhereItStopsMakingSense)
{
    const EventLine line = parseEventLine(GetParam().line);
    EXPECT_EQ(line.kind, GetParam().kind);
    EXPECT_EQ(line.problem, GetParam().problem);
    EXPECT_EQ(line.piece, GetParam().piece);
}

// A kind's word alone does not make an event: destroy "std::string" at main.cpp:16 is text, while
// made Song 0x10 at main.cpp:12 first is malformed for want of a number. Object numbers begin at
// 1, so #0 brings the same problem as no number at all. In made #1 Song at main.cpp:12 first the
// class is read, and the piece begins at the word "at", which stands where the address belongs.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseBadEventLineTest,
    ::testing::Values(
        BadCase{"a throw names no object: text", "throw Oops at main.cpp:16", LineKind::text, Problem::none, ""},
        BadCase{"a catch with a quoted type", "catch \"std::out_of_range\" at main.cpp:20 (by reference)",
                LineKind::text, Problem::none, ""},
        BadCase{"a blank line", "", LineKind::text, Problem::none, ""},
        // What the explorer writes at a crash.
        BadCase{"a crash", "crash SIGSEGV at mix.cpp:26 in \"main(int, char**)\"", LineKind::text, Problem::none, ""},
        BadCase{"a crash at the stack's guard", "crash SIGSEGV (stack overflow) at deep.cpp:5 in dive(int)",
                LineKind::text, Problem::none, ""},
        BadCase{"a crash's outer frame", "  called from mix.cpp:30 in main()", LineKind::text, Problem::none, ""},
        BadCase{"an object alive at the crash", "alive at the crash #1 Track 0x7fffffffe3b0 made at mix.cpp:19 a",
                LineKind::text, Problem::none, ""},
        BadCase{"a kind's word before a type and a statement names no object either",
                "destroy \"std::string\" at main.cpp:16", LineKind::text, Problem::none, ""},
        BadCase{"an unknown kind", "clone #3 Song 0x10 from #1 at main.cpp:15 third", LineKind::malformed,
                Problem::unknownEvent, "clone"},
        BadCase{"a word of the trace's", "shift #1 Song 0x10 at main.cpp:15 a", LineKind::malformed,
                Problem::unknownEvent, "shift"},
        BadCase{"words that are no event", "hello world", LineKind::malformed, Problem::unknownEvent, "hello"},
        BadCase{"no number", "made Song 0x10 at main.cpp:12 first", LineKind::malformed, Problem::noObjectNumber,
                "Song 0x10 at main.cpp:12 first"},
        BadCase{"number 0", "made #0 Song 0x10 at main.cpp:12 first", LineKind::malformed, Problem::noObjectNumber,
                "#0 Song 0x10 at main.cpp:12 first"},
        BadCase{"nothing after the number", "made #1", LineKind::malformed, Problem::noClass, ""},
        BadCase{"no address", "made #1 Song at main.cpp:12 first", LineKind::malformed, Problem::noEventAddress,
                "at main.cpp:12 first"},
        BadCase{"no source after from", "copy #2 Song 0x40 from at main.cpp:14 second", LineKind::malformed,
                Problem::noSourceNumber, "at main.cpp:14 second"},
        BadCase{"no statement", "made #1 Song 0x10 first", LineKind::malformed, Problem::noStatement, "first"},
        BadCase{"nothing after at", "made #1 Song 0x10 at", LineKind::malformed, Problem::noStatement, "at"},
        BadCase{"a quote not closed", "made #1 \"Box<int 0x10 at b.cpp:1 x", LineKind::malformed,
                Problem::badQuotedWord, "\"Box<int 0x10 at b.cpp:1 x"},
        BadCase{"an escape C has not", R"(made #1 B 0x10 at b.cpp:1 "a\qb")", LineKind::malformed,
                Problem::badQuotedWord, R"("a\qb")"}));

TEST(DescribeProblem, SaysWhatAnEventsLineLacks)
{
    // The piece is quoted inside the message, after what was expected in its place.
    EXPECT_EQ(describeProblem(Problem::noSourceNumber, "at main.cpp:14 second"),
              "no object number \"#M\" after \"from\", but 'at main.cpp:14 second'");
    // The whole list of known kinds is pinned, order included: a kind added to that list changes
    // this text.
    EXPECT_EQ(describeProblem(Problem::unknownEvent, "clone"),
              "unknown kind of --events line 'clone'; the known kinds are copy, move, destroy, assign, move-assign, "
              "found, throw, catch, made");
}

struct FirstLineCase {
    const char* what;
    std::string line;
    // True when the line opens an events text, which says nothing of whether the line itself
    // reads.
    bool events;
};

void PrintTo(const FirstLineCase& c, std::ostream* out)
{
    *out << c.what;
}

class BeginsEventsTextTest : public ::testing::TestWithParam<FirstLineCase>
{};

// The first line tells the two formats apart: a kind's word and an object's
// number, even when the rest of it does not read.
TEST_P(BeginsEventsTextTest, TellsAnEventsTextFromATrace)
{
    EXPECT_EQ(beginsEventsText(GetParam().line), GetParam().events);
}

// The copy line lacks its source after "from" and still counts, so one damaged first line does not
// change the format. "made by hand" begins with a kind's word but has no number behind it, so a
// program that prints such words is not taken for an events text.
INSTANTIATE_TEST_SUITE_P(
    FirstLines, BeginsEventsTextTest,
    ::testing::Values(FirstLineCase{"an event", "made #1 Holder 0x7ffe0418 at holder.cpp:23 holder", true},
                      FirstLineCase{"an event that does not read", "copy #2 Song 0x40 from at main.cpp:14", true},
                      FirstLineCase{"a trace line", "CWayPoint<init(3)>: 1 WayPoint: 0x7fff3223b0a0 Eins <1, 1>",
                                    false},
                      FirstLineCase{"a program's label", "in main before fkt3", false},
                      FirstLineCase{"a word of the trace's", "made by hand", false},
                      FirstLineCase{"empty", "", false}));

}  // namespace
}  // namespace trace

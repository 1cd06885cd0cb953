// Tests of following a trace: lifetimes, the sources of copies, moves and
// assignments, and the findings and warnings, on small traces and on the
// demo's trace as a real run wrote it, and traces at the edges: glued lines,
// a dead object's garbage, objects of unseen birth, counts at their limits,
// bytes a terminal must not see, and lines too long to keep.

#include "lifelines.h"
#include "trace_text.h"

#include "test_files.h"
#include "trace_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trace {
namespace {

using traces::entry;
using traces::line;
using traces::printed;

// Builds small traces and events texts, lets Lifelines follow them and compares its objects,
// events, warnings and summary with what is expected. The fixture LifelinesTest holds the text and
// the model: follow and followBoth append to the text and then build the model, which
// describedWarnings and eventsOf read, so one of the two has to come first. The tables run through
// the same fixture, one test for each case. LifelinesAsRead works the other way round: it attaches
// a model to an empty text, appends afterwards, and compares the result with a model of the whole
// text.
const std::string aAt10 = line(Kind::madeNamed, 1, 0x10, "A");
// The count on a line that makes or destroys an object is how many live after it: 1 once A is
// made, 0 once it is gone. Where B lives on beside A, the tests write the line themselves, with
// count 1.
const std::string aDies = line(Kind::destroyed, 0, 0x10, "A");

class LifelinesTest : public ::testing::Test
{
protected:
    // The text is added to, not replaced: a second call in one test would follow both texts as
    // one, and emplace would destroy the model that the first reference was taken from.
    const Lifelines& follow(const std::string& trace)
    {
        text_.append(trace);
        lifelines_.emplace(text_);
        return *lifelines_;
    }
    // A trace with the calls that printed no line on the rows `calls` names.
    const Lifelines& followBoth(const std::string& rows, std::vector<CallRow> calls)
    {
        // The rows in `calls` count from 0 over the whole of text_, so they match the lines of
        // `rows` as long as nothing was appended before.
        text_.append(rows);
        lifelines_.emplace(text_, std::move(calls));
        return *lifelines_;
    }

    // Warnings stay in the model's order, which the tests compare too. lifelines_ has to hold a
    // model, as dereferencing an empty optional is undefined.
    std::vector<std::string> describedWarnings() const
    {
        std::vector<std::string> described;
        for (const Warning& warning : lifelines_->warnings()) {
            described.push_back(std::to_string(warning.row + 1) + ": " + lifelines_->describe(warning));
        }
        return described;
    }

    // "kind #object <- #source @line" for each event of these kinds.
    std::vector<std::string> eventsOf(const std::set<Kind>& kinds) const
    {
        // The order is that of the events, not of the set `kinds`, so events of different kinds
        // can be checked for their sequence in one list.
        std::vector<std::string> found;
        for (const Event& event : lifelines_->events()) {
            if (kinds.count(event.kind) == 0) {
                continue;
            }
            std::string text = "#" + std::to_string(event.object + 1);
            // Two cases have to stay apart: an event that names no source is written "#1 @1", and
            // one that names a source which was not found is written "#2 <- nothing @3".
            if (event.namesSource) {
                // none is sorted out before the 1 is added; otherwise the marker would be printed
                // as if it were an object's number.
                text += event.source == none ? " <- nothing" : " <- #" + std::to_string(event.source + 1);
            }
            found.push_back(text + " @" + std::to_string(event.row + 1));
        }
        return found;
    }

private:
    // Declared before the model, so it is destroyed after it: the text outlives the model built
    // from it.
    TraceText text_;
    std::optional<Lifelines> lifelines_;
};

TEST_F(LifelinesTest, AnObjectNeverDestroyedIsALeak)
{
    // B is made second and destroyed on the third line, which is row 2; A has no line of its
    // death, so its diedRow stays none and it is the one counted as never destroyed.
    const Lifelines& l = follow(line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeNamed, 2, 0x20, "B") +
                                line(Kind::destroyed, 1, 0x20, "B"));
    ASSERT_EQ(l.objects().size(), 2U);
    EXPECT_EQ(l.objects()[0].diedRow, none);
    EXPECT_EQ(l.objects()[1].diedRow, 2U);
    EXPECT_EQ(l.neverDestroyed(), 1U);
    EXPECT_EQ(l.summary(), "2 objects, 1 never destroyed, 0 lines show a dead object's address");
    EXPECT_TRUE(describedWarnings().empty());
}

// The address a history names is where a copy came from, and a print line's
// address is the object printed: neither is a use of a dangling address.
TEST_F(LifelinesTest, AnAddressShownAfterItsObjectDiedIsDangling)
{
    // Every line that holds this entry holds the address 0x10 of the first object, also after that
    // object's death.
    const std::string copyOfA = entry(EntryKind::copy, 0x10, "A");
    const Lifelines& l = follow(line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeCopy, 2, 0x20, "A", copyOfA) +
                                line(Kind::destroyed, 1, 0x10, "A") + printed("see: ", 0x20, "A", copyOfA) +
                                "pWp is 0x10 <= dangling\n"
                                "pWp is 0x20, alive\n" +
                                printed("label 0x10: ", 0x20, "A", copyOfA));
    EXPECT_EQ(eventsOf({Kind::dangling}), (std::vector<std::string>{"#1 @5", "#1 @7"}));
    EXPECT_EQ(eventsOf({Kind::mentioned}), (std::vector<std::string>{"#2 @6"}));
    EXPECT_EQ(l.danglingLines(), 2U);
    EXPECT_TRUE(describedWarnings().empty());
}

TEST_F(LifelinesTest, AReusedAddressIsANewObject)
{
    // 0x10 stands for #1 on rows 0 and 1 and for #2 from row 2 on. The text on row 3 must be
    // looked up among the living first: found as the dead #1, it would count as a dangling line.
    const Lifelines& l = follow(line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::destroyed, 0, 0x10, "A") +
                                line(Kind::madeNamed, 1, 0x10, "B") + "the new one lives at 0x10\n" +
                                line(Kind::destroyed, 0, 0x10, "B"));
    ASSERT_EQ(l.objects().size(), 2U);
    EXPECT_EQ(l.label(0), "#1 A");
    EXPECT_EQ(l.label(1), "#2 B");
    EXPECT_EQ(l.objects()[1].bornRow, 2U);
    EXPECT_EQ(l.objects()[1].diedRow, 4U);
    EXPECT_EQ(l.danglingLines(), 0U);
    EXPECT_TRUE(describedWarnings().empty());
}

// A move makes a new object from its source, which lives on, moved from.
TEST_F(LifelinesTest, AMoveMakesAnObjectAndLeavesItsSourceAlive)
{
    const Lifelines& l = follow(
        line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeMove, 2, 0x20, "A", entry(EntryKind::move, 0x10, "A")) +
        line(Kind::madeNamed, 3, 0x30, "B") +
        line(Kind::moveAssigned, 0, 0x10, "B", entry(EntryKind::moveAssign, 0x30, "B")) +
        line(Kind::destroyed, 2, 0x30, "") + line(Kind::destroyed, 1, 0x20, "A") + line(Kind::destroyed, 0, 0x10, "B"));
    ASSERT_EQ(l.objects().size(), 3U);
    EXPECT_EQ(l.objects()[1].made, Kind::madeMove);
    EXPECT_EQ(eventsOf({Kind::madeNamed, Kind::madeMove, Kind::moveAssigned}),
              (std::vector<std::string>{"#1 @1", "#2 <- #1 @2", "#3 @3", "#1 <- #3 @4"}));
    EXPECT_EQ(l.neverDestroyed(), 0U);
    EXPECT_TRUE(describedWarnings().empty());
}

// The count starts at the first one read; after a disagreement the line's own count holds.
// Where the reader's table and the model's meet: a line of each kind the
// reader finds on its own line becomes an event of that kind; a kind that
// makes an object makes one of that kind; the model takes the source of just
// the kinds whose history names where the object came from.
TEST_F(LifelinesTest, EachKindOfLineBecomesAnEventOfItsKind)
{
    // Going through the reader's own table means that a format added there is tried here without a
    // change to this test.
    for (const LineFormat& format : lineFormats) {
        if (format.found != Found::ownLine) {
            continue;
        }
        const KindMeaning& meaning = meaningOf(format.kind);
        const bool dies = format.kind == Kind::destroyed;
        TraceText text;
        // Two objects live, at 0x10 and 0x20, and the third line is of the kind under test. A kind
        // that makes an object gets the free address 0x30 and count 3; destroyed gets 0x20 and
        // count 1; the others get 0x20 and count 0. The entry naming 0x10 is passed for each kind,
        // so the checks below also show which kinds leave it alone.
        text.append(line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeNamed, 2, 0x20, "B") +
                    line(format.kind,
                         meaning.makes ? 3
                         : dies        ? 1
                                       : 0,
                         meaning.makes ? 0x30 : 0x20, "A", entry(EntryKind::copy, 0x10, "A")));
        const Lifelines l(text);
        const std::string what(format.prefix);
        EXPECT_TRUE(l.warnings().empty()) << what;
        // back() on an empty vector is undefined, so the test has to stop here when no event came.
        ASSERT_FALSE(l.events().empty()) << what;
        const Event& event = l.events().back();
        EXPECT_EQ(event.kind, format.kind) << what;
        EXPECT_EQ(event.row, 2U) << what;
        EXPECT_EQ(l.objects().size(), meaning.makes ? 3U : 2U) << what;
        // For a kind that makes nothing, the last object is still B, made by a madeNamed line.
        EXPECT_EQ(l.objects().back().made, meaning.makes ? format.kind : Kind::madeNamed) << what;
        // Indexes count from 0: a new object is 2, and the object at 0x20 is 1.
        EXPECT_EQ(event.object, meaning.makes ? 2U : 1U) << what;
        // Whether a kind has a source is written down twice, in the reader's format and in the
        // model's meaning; this line fails when one is changed without the other.
        EXPECT_EQ(meaning.takesSource, format.origin.has_value()) << what;
        // The object at 0x10 was made first, so a source that is taken has index 0.
        EXPECT_EQ(event.source, format.origin ? 0U : none) << what;
        EXPECT_EQ(l.objects()[1].diedRow, dies ? 2U : none) << what;
    }
}

TEST_F(LifelinesTest, ACountThatDisagreesIsWarnedOnce)
{
    // The first count, 5, is taken as it stands although one object was seen. The second should be
    // 6 and is 7, which is warned; counting goes on from 7, so 8 and then 7 again agree. Had it
    // gone on from 6, each later line would be warned as well.
    follow(line(Kind::madeNamed, 5, 0x10, "A") + line(Kind::madeNamed, 7, 0x20, "B") +
           line(Kind::madeNamed, 8, 0x30, "C") + line(Kind::destroyed, 7, 0x30, "C"));
    EXPECT_EQ(describedWarnings(), std::vector<std::string>{"2: count 7, but 6 objects are alive"});
}

TEST_F(LifelinesTest, LinesThatContradictTheObjectsAreWarned)
{
    const Lifelines& l = follow(line(Kind::madeNamed, 1, 0x40, "A") + line(Kind::destroyed, 0, 0x40, "A") +  // 1, 2
                                line(Kind::destroyed, 0, 0x40, "A") +                                        // 3
                                line(Kind::assigned, 0, 0x40, "A", entry(EntryKind::assign, 0x50, "B")) +    // 4
                                line(Kind::shifted, 0, 0x40, "A") +                                          // 5
                                line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::destroyed, 0, 0x10, "A") +  // 6, 7
                                printed("it was: ", 0x10, "A") +                                             // 8
                                line(Kind::madeNamed, 1, 0x60, "C") + line(Kind::madeNamed, 2, 0x60, "D") +  // 9, 10
                                "CWayPoint<init(3)>: 3 WayPoint: 0x70 E <1, 1\n");                           // 11
    EXPECT_EQ(describedWarnings(),
              (std::vector<std::string>{
                  "3: destroyed at 0x40, where nothing lives: #1 A died there on line 2",
                  "4: assigned at 0x40, where nothing lives: #1 A died there on line 2",
                  "5: shifted by move(.,.) at 0x40, where nothing lives: #1 A died there on line 2",
                  "8: prints 0x10, but #2 A died there on line 7",
                  "10: #4 D made at 0x60, where #3 C made on line 9 still lives",
                  std::string("11: unreadable trace line: no coordinates \" <latitude, ") +
                      "longitude>\" after the address, in ' E <1, 1'",
              }));
    // The object that was made over ends there, and is not counted as a leak.
    ASSERT_EQ(l.objects().size(), 4U);
    // #3 C has no line of its death. The line that made #4 D at its address, row 9, is taken as
    // its end, which leaves D as the one object never destroyed.
    EXPECT_TRUE(l.objects()[2].overwritten);
    EXPECT_EQ(l.objects()[2].diedRow, 9U);
    EXPECT_EQ(l.neverDestroyed(), 1U);
    // A print of a dead object is a kind of its own, apart from the dangling addresses found in
    // plain text.
    EXPECT_EQ(eventsOf({Kind::useAfterDestruction}), std::vector<std::string>{"#2 @8"});
}

// What a trace says in the end: its warnings, each with its line, and the summary.
struct TraceCase {
    const char* what;
    std::string trace;
    // The full list in order: a warning too many fails the case just as a missing one does. Where
    // one line brings two, the warning about its count comes first.
    std::vector<std::string> warnings;
    std::string summary;
};

// Lets a failed case appear under its words instead of its bytes.
void PrintTo(const TraceCase& c, std::ostream* out)
{
    *out << c.what;
}

// LifelinesTest is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LifelinesTraceTest : public LifelinesTest, public ::testing::WithParamInterface<TraceCase>
{};

// The summary is compared whole, so its singular and plural forms and the parts it leaves out at
// zero, such as the objects of unseen birth, are pinned too.
TEST_P(LifelinesTraceTest, WarnsAndSums)
{
    const Lifelines& l = follow(GetParam().trace);
    EXPECT_EQ(describedWarnings(), GetParam().warnings);
    EXPECT_EQ(l.summary(), GetParam().summary);
}

// Count 2 fits behind aAt10. It may also open a trace, as in the case where C replaces B at 0x20,
// since the first count read is taken as the start.
const std::string bAt20 = line(Kind::madeNamed, 2, 0x20, "B");
// Its count of 1 leaves one other object alive, so a trace that ends here without A's death has
// something never destroyed.
const std::string bDies = line(Kind::destroyed, 1, 0x20, "B");
// The end of a summary in which no dead address was shown; an events text's summary does not have
// this part.
const std::string none0 = "0 lines show a dead object's address";
// The largest signed 64-bit number, 2 to the power 63, less 1.
constexpr const char* largestCount = "9223372036854775807";

// A print of a dead object shows what its memory holds now: any bytes.
std::string deadPrint(std::string_view rest)
{
    // The address is fixed at 0x20, where B or C was made in the cases that use this; `rest`
    // follows it unchanged, so a case can break off the name or the coordinates anywhere.
    return "pWp: " + std::string(printStart) + "0x20" + std::string(rest) + "\n";
}

// A dead object's print is warned as such even when its name and coordinates are garbage, while a
// broken print at an address where an object lives now is unreadable. The number said to be alive
// stops at 0: after a first count of 0, one more death is told as "0 objects", not -1. Upwards it
// passes the signed limit: 9223372036854775807 and one more object are told as
// 9223372036854775808. A quoted piece is cut after 40 bytes, here "Way" and 37 times x, and ends
// in an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Traces, LifelinesTraceTest,
    ::testing::Values(
        TraceCase{"a trace line behind text without a line end",
                  aAt10 + "no line end" + line(Kind::destroyed, 0, 0x10, "A"),
                  {},
                  "1 object, 0 never destroyed, " + none0},
        TraceCase{"an address in the text in front of a trace line",
                  aAt10 + bAt20 + bDies + "it was 0x20" + line(Kind::destroyed, 0, 0x10, "A"),
                  {},
                  "2 objects, 0 never destroyed, 1 line shows a dead object's address"},
        TraceCase{"a dead object printed",
                  aAt10 + bAt20 + bDies + deadPrint(" B <1, 1>"),
                  {"4: prints 0x20, but #2 B died there on line 3"},
                  "2 objects, 1 never destroyed, 1 line shows a dead object's address"},
        TraceCase{"a dead object printed with garbage where its name and coordinates were",
                  aAt10 + bAt20 + bDies +
                      deadPrint(std::string(" \xff\x1b[2J") + std::string(2, '\0') + " <nan, 1e99999>") +
                      deadPrint(" \xc3 <1, "),
                  {"4: prints 0x20, but #2 B died there on line 3", "5: prints 0x20, but #2 B died there on line 3"},
                  "2 objects, 1 never destroyed, 2 lines show a dead object's address"},
        TraceCase{
            "a print at an address where an object died and another lives now",
            bAt20 + bDies + line(Kind::madeNamed, 2, 0x20, "C") + printed("p: ", 0x20, "C") + deadPrint(" C <1, "),
            {"5: unreadable trace line: no coordinates \" <latitude, longitude>\" after the address, in ' C <1, '"},
            "2 objects, 1 never destroyed, " + none0},
        TraceCase{"a copy of an object that an assignment renamed",
                  aAt10 + bAt20 + line(Kind::assigned, 0, 0x10, "B", entry(EntryKind::assign, 0x20, "B")) +
                      line(Kind::madeCopy, 3, 0x30, "B",
                           entry(EntryKind::copy, 0x10, "B") + entry(EntryKind::assign, 0x20, "B")),
                  {},
                  "3 objects, 3 never destroyed, " + none0},
        TraceCase{"a line showing two dead addresses is one line",
                  aAt10 + bAt20 + bDies + line(Kind::destroyed, 0, 0x10, "A") + "0x10 and 0x20\n" +
                      "0x20: " + deadPrint(" B <1, 1>"),
                  {"6: prints 0x20, but #2 B died there on line 3"},
                  "2 objects, 0 never destroyed, 2 lines show a dead object's address"},
        TraceCase{"an unreadable line, quoted up to a cut",
                  aAt10 + "CWayPoint<init(3)>: 2 Way" + std::string(50, 'x') + "\n",
                  {"2: unreadable trace line: no print line (\"WayPoint: 0x...\") after the prefix, but 'Way" +
                   std::string(37, 'x') + "\xe2\x80\xa6'"},
                  "1 object, 1 never destroyed, " + none0},
        TraceCase{"a print where nothing was made",
                  aAt10 + printed("p: ", 0x9000, "B"),
                  {"2: printed at 0x9000, where the trace made no object: #2 B, of unseen birth, is followed "
                   "from this line"},
                  "2 objects (1 of unseen birth), 2 never destroyed, " + none0},
        TraceCase{"a trace that begins in the middle of a run",
                  printed("p: ", 0x10, "A") + line(Kind::shifted, 0, 0x20, "B") + line(Kind::destroyed, 0, 0x10, "A") +
                      line(Kind::destroyed, 0, 0x20, "B") +
                      line(Kind::assigned, 0, 0x30, "C", entry(EntryKind::assign, 0x40, "C")),
                  {"1: printed at 0x10, where the trace made no object: #1 A, of unseen birth, is followed from "
                   "this line",
                   "2: shifted by move(.,.) at 0x20, where the trace made no object: #2 B, of unseen birth, is "
                   "followed from this line",
                   "5: assigned at 0x30, where the trace made no object: #3 C, of unseen birth, is followed from "
                   "this line",
                   "5: #3 C assigned from 0x40 C, but nothing has lived at 0x40"},
                  "3 objects (3 of unseen birth), 1 never destroyed, " + none0},
        TraceCase{"a count that would fall below zero",
                  line(Kind::destroyed, 0, 0x10, "A") + line(Kind::destroyed, 5, 0x20, "B"),
                  {"1: destroyed at 0x10, where the trace made no object: #1 A, of unseen birth, is followed from "
                   "this line",
                   "2: count 5, but 0 objects are alive",
                   "2: destroyed at 0x20, where the trace made no object: #2 B, of unseen birth, is followed from "
                   "this line"},
                  "2 objects (2 of unseen birth), 0 never destroyed, " + none0},
        TraceCase{"a count one short",
                  line(Kind::madeNamed, 0, 0x10, "A") + line(Kind::madeNamed, 0, 0x20, "B") +
                      line(Kind::madeNamed, 1, 0x30, "C") + line(Kind::destroyed, 0, 0x30, "C"),
                  {"2: count 0, but 1 object is alive"},
                  "3 objects, 2 never destroyed, " + none0},
        TraceCase{"the largest count and one more object",
                  "CWayPoint<init(3)>: " + std::string(largestCount) + " WayPoint: 0x10 A <1, 1>\n" +
                      "CWayPoint<init(3)>: " + std::string(largestCount) + " WayPoint: 0x20 B <1, 1>\n" +
                      "CWayPoint<init(3)>: 9223372036854775808 WayPoint: 0x30 C <1, 1>\n",
                  {"2: count 9223372036854775807, but 9223372036854775808 objects are alive",
                   "3: unreadable trace line: count out of range: '9223372036854775808'"},
                  "2 objects, 2 never destroyed, " + none0},
        TraceCase{"the smallest count and one object fewer",
                  aAt10 + "      ~CWayPoint(): -9223372036854775808 WayPoint: 0x10 A <1, 1>\n" + aAt10 +
                      "      ~CWayPoint(): -9223372036854775808 WayPoint: 0x10 A <1, 1>\n",
                  {"2: count -9223372036854775808, but 0 objects are alive", "3: count 1, but 0 objects are alive",
                   "4: count -9223372036854775808, but 0 objects are alive"},
                  "2 objects, 0 never destroyed, " + none0},
        TraceCase{"control characters and bytes that are no UTF-8, quoted",
                  aAt10 +
                      line(Kind::madeCopy, 2, 0x20, "\x1b]0;x\x07\xc2\x9b\xff\xc3\xa9",
                           entry(EntryKind::copy, 0x10, "\x1b[2J")) +
                      "CWayPoint<init(3)>: 3 WayPoint: 0x30 \x1b[31m\r <1, 1\n",
                  {"2: #2 \\x1b]0;x\\x07\\xc2\\x9b\\xff\xc3\xa9 copy of 0x10 \\x1b[2J, but #1 A lives there under "
                   "another name",
                   "3: unreadable trace line: no coordinates \" <latitude, longitude>\" after the address, in "
                   "' \\x1b[31m\\x0d <1, 1'"},
                  "2 objects, 2 never destroyed, " + none0},
        TraceCase{"a line longer than 1 MiB",
                  aAt10 + std::string(longestLine + 10, 'x') + "\n" + line(Kind::destroyed, 0, 0x10, "A"),
                  {"2: a line of 1048586 bytes: only its first 1048576 (1 MiB) are read"},
                  "1 object, 0 never destroyed, " + none0}));

// A learner's operator= without its guard prints an assignment from the
// object itself: its source is that object, not an address where nothing lives.
TEST_F(LifelinesTest, ASelfAssignmentIsFromTheObjectItself)
{
    // Target and source are both 0x10, where #1 lives, so the event holds the same index twice. A
    // source looked up as if its object had gone would read "<- nothing" and bring a warning.
    follow(aAt10 + line(Kind::assigned, 0, 0x10, "A", entry(EntryKind::assign, 0x10, "A")));
    EXPECT_EQ(describedWarnings(), std::vector<std::string>{});
    EXPECT_EQ(eventsOf({Kind::assigned}), std::vector<std::string>{"#1 <- #1 @2"});
}

// Each trace brings exactly one warning, and the event it belongs to is the last one that makes or
// assigns an object.
struct SourceCase {
    const char* what;
    std::string trace;
    std::string warning;  // with its line number
    std::string source;   // the event, as eventsOf writes it
};

void PrintTo(const SourceCase& c, std::ostream* out)
{
    *out << c.what;
}

class LifelinesSourceTest : public LifelinesTest, public ::testing::WithParamInterface<SourceCase>
{};

// A copy, move or assignment from where no object lives is never tied to
// another object: it is warned, with what the tool knows of that address.
TEST_P(LifelinesSourceTest, ASourceThatIsNotWhatItClaimsIsWarned)
{
    follow(GetParam().trace);
    // Comparing with a list of one also shows that the lines leading up to the event bring no
    // warning.
    EXPECT_EQ(describedWarnings(), std::vector<std::string>{GetParam().warning});
    // Deaths are left out, so that back() below is the copy, move or assignment under test,
    // whatever else the trace holds.
    const std::vector<std::string> made =
        eventsOf({Kind::madeNamed, Kind::madeCopy, Kind::madeMove, Kind::assigned, Kind::moveAssigned});
    // Guards back(), which is undefined on an empty vector.
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back(), GetParam().source);
}

// In the first four cases nothing lives at the source's address, and the event ends in "<-
// nothing". In the last one C lives there while the history says A: the source is still #2, and
// the warning tells of the other name. The assignment's warning calls its target #2 B, the name it
// had before that line, although the line itself prints A.
INSTANTIATE_TEST_SUITE_P(
    Sources, LifelinesSourceTest,
    ::testing::Values(SourceCase{"a copy of a dead object",
                                 aAt10 + aDies + line(Kind::madeCopy, 1, 0x20, "A", entry(EntryKind::copy, 0x10, "A")),
                                 "3: #2 A copy of 0x10 A, but #1 A died there on line 2", "#2 <- nothing @3"},
                      SourceCase{"a copy from an address never seen",
                                 aAt10 + line(Kind::madeCopy, 2, 0x20, "A", entry(EntryKind::copy, 0x9000, "A")),
                                 "2: #2 A copy of 0x9000 A, but nothing has lived at 0x9000", "#2 <- nothing @2"},
                      SourceCase{"an assignment from a dead object",
                                 aAt10 + line(Kind::madeNamed, 2, 0x20, "B") + line(Kind::destroyed, 1, 0x10, "A") +
                                     line(Kind::assigned, 0, 0x20, "A", entry(EntryKind::assign, 0x10, "A")),
                                 "4: #2 B assigned from 0x10 A, but #1 A died there on line 3", "#2 <- nothing @4"},
                      SourceCase{"a move from an address never seen",
                                 aAt10 + line(Kind::madeMove, 2, 0x20, "A", entry(EntryKind::move, 0x30, "A")),
                                 "2: #2 A move of 0x30 A, but nothing has lived at 0x30", "#2 <- nothing @2"},
                      SourceCase{"a history naming A where C lives",
                                 aAt10 + aDies + line(Kind::madeNamed, 1, 0x10, "C") +
                                     line(Kind::madeCopy, 2, 0x20, "A", entry(EntryKind::copy, 0x10, "A")),
                                 "4: #3 A copy of 0x10 A, but #2 C lives there under another name", "#3 <- #2 @4"}));

// Following the lines as they are read, for a picture of some rows, finds
// what following the whole text finds, tells every warning as it comes, and
// keeps what a picture of those rows shows: their text, warnings and
// events, the objects alive when they begin or made in them; before and
// after them, only the changes of those objects (here fewer than it may
// keep of each); no history.
TEST(LifelinesAsRead, KeepsWhatAPictureOfItsRowsShows)
{
    // The rows from `first` up to but not including `end`: rows 10 to 39, thirty in all.
    constexpr std::uint32_t first = 10;
    constexpr std::uint32_t end = 40;
    // The limit on how many changes of one object are kept outside the rows; untoldLife is
    // expected to be 0 below because no object here comes near it.
    constexpr std::size_t lifeKept = 1000;
    for (const char* fixture : {"demo.txt", "moves.txt", "newline-crash.txt"}) {
        // The added line prints at 0x9000 with a byte that no UTF-8 text holds, and has no line
        // end. It is the last line of the text, well behind the rows to keep.
        const std::string trace = readFile(fixturePath(fixture)) + "0x9000: WayPoint: 0x9000 x\xff <1, 1>";
        TraceText whole;
        whole.append(trace);
        // The model of the whole text is the measure for everything the other one keeps.
        const Lifelines known(whole);
        TraceText some;
        // keepRows and followAsRead come before append: the lines are followed while they arrive,
        // and those outside the rows are not kept for a later pass.
        some.keepRows(first, end);
        Lifelines asRead;
        std::vector<std::string> told;
        // The callback writes each warning down at once, with asRead's own words. Afterwards
        // warnings() holds those of the rows alone, so the others could not be collected from
        // there.
        asRead.followAsRead(some, lifeKept, [&](const Warning& warning) {
            told.push_back(std::to_string(warning.row) + " " + asRead.describe(warning));
        });
        some.append(trace);
        // Says that no more text comes; the last line has no line end that could have told so.
        some.finish();
        std::vector<std::size_t> keptRows;
        some.forEachLine([&keptRows](std::size_t row, std::string_view) { keptRows.push_back(row); });
        // Thirty rows are expected. Stopping here when the number differs also keeps front() off
        // an empty vector.
        ASSERT_EQ(keptRows.size(), end - first) << fixture;
        EXPECT_EQ(keptRows.front(), first) << fixture;

        // The totals cover the whole text, although most of what they count is not held any more.
        EXPECT_EQ(asRead.summary(), known.summary()) << fixture;
        EXPECT_EQ(asRead.lineCount(), known.lineCount()) << fixture;
        std::vector<std::string> all;
        std::vector<std::string> ofTheRows;
        // One pass fills two lists: `all` for what was told during the reading, `ofTheRows` for
        // what may still be held after it.
        for (const Warning& warning : known.warnings()) {
            all.push_back(std::to_string(warning.row) + " " + known.describe(warning));
            if (warning.row >= first && warning.row < end) {
                ofTheRows.push_back(all.back());
            }
        }
        EXPECT_EQ(told, all) << fixture;
        std::vector<std::string> kept;
        for (const Warning& warning : asRead.warnings()) {
            kept.push_back(std::to_string(warning.row) + " " + asRead.describe(warning));
        }
        EXPECT_EQ(kept, ofTheRows) << fixture;

        // Held: the objects alive at the first row, and those made in the rows.
        std::vector<bool> held(known.objects().size());
        std::uint32_t madeBeforeEnd = 0;
        std::uint32_t heldCount = 0;
        // Objects stand in order of their birth, so the loop may stop at the first one born at row
        // 40 or later. Afterwards madeBeforeEnd is both their number and the index of the first
        // object beyond them.
        for (; madeBeforeEnd < known.objects().size() && known.objects()[madeBeforeEnd].bornRow < end;
             ++madeBeforeEnd) {
            const Object& object = known.objects()[madeBeforeEnd];
            // An object that died on row 9 was gone when the rows began; one that dies on row 10
            // itself still belongs to them. Those born within the rows pass by the same test, as
            // they cannot die before their birth.
            held[madeBeforeEnd] = object.diedRow == none || object.diedRow >= first;
            heldCount += held[madeBeforeEnd] ? 1 : 0;
        }
        ASSERT_EQ(asRead.objects().size(), heldCount) << fixture;
        // This and the next check are about the fixtures: without objects that died before the
        // rows and others made after them, the comparison would pass even if nothing were left
        // out.
        EXPECT_LT(heldCount, madeBeforeEnd) << fixture;  // some died before the rows
        EXPECT_LT(madeBeforeEnd, known.objects().size()) << fixture;
        for (std::uint32_t o = 0; o < known.objects().size(); ++o) {
            // `o` is an object's number by birth in the whole text. asRead holds fewer objects, so
            // an object that was let go must have no place among them.
            if (!held[o]) {
                EXPECT_EQ(asRead.placeOf(o), none) << fixture << " #" << o + 1;
                continue;
            }
            ASSERT_NE(asRead.placeOf(o), none) << fixture << " #" << o + 1;
            // Number and place have to lead back to each other; a slip by one would otherwise
            // compare two different objects.
            EXPECT_EQ(asRead.objectAtPlace(asRead.placeOf(o)), o) << fixture;
            EXPECT_EQ(asRead.label(o), known.label(o)) << fixture;
            // objects() is indexed by place, while label and lastName take the number. The row of
            // death must agree even when it lies behind the rows.
            EXPECT_EQ(asRead.objects()[asRead.placeOf(o)].diedRow, known.objects()[o].diedRow) << fixture;
            EXPECT_EQ(asRead.lastName(o), known.lastName(o)) << fixture;
        }
        // Goes through every row of the text, so the rows before and after the kept ones are shown
        // to answer none. Histories answer none on the kept rows too.
        for (std::uint32_t row = 0; row < known.lineCount(); ++row) {
            const bool keptRow = row >= first && row < end;
            EXPECT_EQ(asRead.objectOnRow(row), keptRow ? known.objectOnRow(row) : none) << fixture << " " << row;
            EXPECT_EQ(asRead.historyOnRow(row), none) << fixture << " " << row;
        }

        // Outside the rows, the changes of the objects held.
        const auto drawable = [&](std::uint32_t object) {
            // The test for none has to come first: the later ones stop it from being used as an
            // index into `held`. An object made at or after row 40 is not drawable, even though it
            // has an entry there.
            return object != none && object < madeBeforeEnd && held[object];
        };
        std::vector<std::string> wanted;
        for (const Event& event : known.events()) {
            const bool changes = meaningOf(event.kind).changes;
            // A move changes its source as well as its target, so it is kept when either is held.
            // A copy leaves its source as it was and is kept outside the rows for its own object
            // alone.
            const bool drawnChange =
                changes && (drawable(event.object) || (meaningOf(event.kind).isMove && drawable(event.source)));
            // Within the rows each event is wanted, whatever its kind and object; outside them the
            // change of a held object is what counts.
            if ((event.row >= first && event.row < end) || drawnChange) {
                wanted.push_back(std::to_string(event.row) + " " + std::to_string(event.object) + " " +
                                 std::to_string(event.source));
            }
        }
        std::vector<std::string> got;
        for (const Event& event : asRead.events()) {
            got.push_back(std::to_string(event.row) + " " + std::to_string(event.object) + " " +
                          std::to_string(event.source));
        }
        // Sources are compared as numbers by birth, so they stay the same even where the object
        // they name is not held.
        EXPECT_EQ(got, wanted) << fixture;
        // Shows that some events were really let go, which equal lists alone would not.
        EXPECT_LT(got.size(), known.events().size()) << fixture;
        for (std::uint32_t o = 0; o < madeBeforeEnd; ++o) {
            EXPECT_EQ(asRead.untoldLife(o), 0U) << fixture << " #" << o + 1;
            if (held[o]) {
                // EXPECT_NE on two conditions asks that exactly one holds: an object born before
                // row 10 has something for movedBefore to return, one born within the rows gets
                // null.
                EXPECT_NE(asRead.movedBefore(o) != nullptr, known.objects()[o].bornRow >= first) << fixture;
            }
        }
    }
}

// An --events text: objects known by their numbers, each of its class, named
// after its variable; a member at its holder's address is an object of its own.
TEST_F(LifelinesTest, FollowsTheObjectsOfAnEventsText)
{
    // The events text takes the same way through follow as a trace; the format is found from the
    // text itself.
    const Lifelines& l = follow(readFile(fixturePath("events-two-classes.txt")));
    EXPECT_EQ(l.format(), InputFormat::events);
    EXPECT_TRUE(describedWarnings().empty());
    std::vector<std::string> objects;
    for (std::uint32_t o = 0; o < l.objects().size(); ++o) {
        // Writes the lines of birth and death counted from 1, as in "1-9". It fits this fixture,
        // where each object dies: a diedRow of none would come out as a number.
        objects.push_back(l.label(o) + " : " + std::string(l.objects()[o].className) + " " +
                          std::to_string(l.objects()[o].bornRow + 1) + "-" +
                          std::to_string(l.objects()[o].diedRow + 1));
    }
    EXPECT_EQ(objects, (std::vector<std::string>{"#1 holder : Holder 1-9", "#2 holder.inner : Part 2-10",
                                                 "#3 copy : Holder 3-7", "#4 copy.inner : Part 4-8"}));
    // Copying or assigning a Holder brings a line for the Part inside it as well, so the events
    // come in pairs with sources of their own: #3 from #1, then #4 from #2.
    EXPECT_EQ(eventsOf({Kind::madeCopy, Kind::assigned}),
              (std::vector<std::string>{"#3 <- #1 @3", "#4 <- #2 @4", "#3 <- #1 @5", "#4 <- #2 @6"}));
    // An events text's summary has no part about dead addresses, unlike that of a trace.
    EXPECT_EQ(l.summary(), "4 objects, 0 never destroyed");
    EXPECT_EQ(l.traceLines(), 10U);
}

TEST_F(LifelinesTest, TellsEachKindOfAnEventsTextByItsWord)
{
    const Lifelines& l = follow(readFile(fixturePath("events-copies-moves.txt")));
    EXPECT_EQ(eventsOf({Kind::constructed}), (std::vector<std::string>{"#1 @1", "#2 @2"}));
    EXPECT_EQ(eventsOf({Kind::madeCopy, Kind::madeMove}), (std::vector<std::string>{"#3 <- #1 @3", "#4 <- #3 @4"}));
    EXPECT_EQ(eventsOf({Kind::assigned}), (std::vector<std::string>{"#1 <- #4 @5"}));
    EXPECT_EQ(eventsOf({Kind::moveAssigned}), (std::vector<std::string>{"#3 <- #4 @6"}));
    // #2 is missing from the deaths: it is the one the summary counts as never destroyed.
    EXPECT_EQ(eventsOf({Kind::destroyed}), (std::vector<std::string>{"#4 @7", "#3 @8", "#1 @9"}));
    EXPECT_EQ(l.objects()[1].made, Kind::constructed);
    // An object without a variable goes by the place of its new expression; the index 1 is object
    // #2.
    EXPECT_EQ(l.name(1), "new at main.cpp:13");
    EXPECT_EQ(l.summary(), "4 objects, 1 never destroyed");
}

// A name found later replaces the one an object was made with, as a trace's new name does.
TEST_F(LifelinesTest, AnEventsLineWithAnotherNameRenamesItsObject)
{
    const Lifelines& l = follow("made #1 S 0x10 at a.cpp:1 \"temporary at a.cpp:1\"\n"
                                "destroy #1 S 0x10 at a.cpp:5 kept\n");
    // The later name leads, and the one it was made with stays in brackets, so both can be found
    // in the text.
    EXPECT_EQ(l.labelAs(0, l.lastName(0)), "#1 kept (made as temporary at a.cpp:1)");
    ASSERT_EQ(l.renames().size(), 1U);
    // Row 1 is the destroy line: a name counts even when the object's last line is the first to
    // bring it.
    EXPECT_EQ(l.renames()[0].row, 1U);
}

// A trace and, between its lines, the calls that printed none: the calls
// number only what they saw (a leg as #7, the trace's waypoint as #1), the
// model every object by birth across both. The copy that printed nothing is
// born at its call, from the waypoint at its source's address, named as that
// one, and counted among the living as the printed counts count it; the legs'
// address is none of the trace's objects'.
TEST_F(LifelinesTest, FollowsATraceAndTheCallsBesideItAsOneModel)
{
    // The calls stand on rows 0, 2, 3, 5 and 6. The true on row 2 marks the waypoint's copy, whose
    // source is looked up by the address 0x10 rather than by the text's "#1", which is the leg in
    // this model. The copy prints nothing yet raises the number alive to 2, so the 1 printed at
    // its death on row 4 agrees. The legs' calls leave that number alone.
    const Lifelines& l =
        followBoth("made #7 Leg 0x40 at a.cpp:3 leg\n" + aAt10 +
                       "copy #2 CWayPoint 0x20 from #1 at a.cpp:4 leg.end\n"
                       "copy #9 Leg 0x50 from #7 at a.cpp:5 other\n" +
                       line(Kind::destroyed, 1, 0x20, "A") +
                       "destroy #9 Leg 0x50 at a.cpp:6 other\n"
                       "destroy #7 Leg 0x40 at a.cpp:6 leg\n" +
                       aDies + "the leg was at 0x40\n",
                   {{0, false, {}}, {2, true, 0x10}, {3, false, 0x40}, {5, false, {}}, {6, false, {}}});
    EXPECT_EQ(l.format(), InputFormat::both);
    std::vector<std::string> objects;
    for (std::uint32_t o = 0; o < l.objects().size(); ++o) {
        objects.push_back(l.label(o) + " : " + std::string(l.objects()[o].className) + " " +
                          std::to_string(l.objects()[o].bornRow + 1) + "-" +
                          std::to_string(l.objects()[o].diedRow + 1));
    }
    EXPECT_EQ(objects, (std::vector<std::string>{"#1 leg : Leg 1-7", "#2 A : CWayPoint 2-8", "#3 A : CWayPoint 3-5",
                                                 "#4 other : Leg 4-6"}));
    // The copied waypoint comes from #2 and the copied leg from #1, although the calls' own
    // numbers for these sources were #1 and #7.
    EXPECT_EQ(eventsOf({Kind::madeCopy}), (std::vector<std::string>{"#3 <- #2 @3", "#4 <- #1 @4"}));
    EXPECT_EQ(describedWarnings(), std::vector<std::string>{});
    // The last line names 0x40, where the leg lived and died. That address belongs to a call's
    // object and not to the trace's, so the line is not counted.
    EXPECT_EQ(l.summary(), "4 objects, 0 never destroyed, 0 lines show a dead object's address");
}

// A waypoint that a call made from no source goes by the name the first line
// that shows it prints; a call's source where nothing lives is warned in the
// trace's words.
TEST_F(LifelinesTest, AWaypointACallMadeIsNamedByItsFirstLine)
{
    // Row 0 makes a waypoint under the name wp, and aDies prints the name A for it. Row 2 copies
    // from 0x70, where nothing lives, and no later line prints that copy, so it keeps the call's
    // name, lost.
    const Lifelines& l = followBoth("made #1 CWayPoint 0x10 at a.cpp:3 wp\n" + aDies +
                                        "copy #2 CWayPoint 0x30 from #5 at a.cpp:4 lost\n",
                                    {{0, true, {}}, {2, true, 0x70}});
    EXPECT_EQ(l.label(0), "#1 A");
    // Taking the printed name in place of wp fills in the name it was made with and is not a
    // renaming.
    EXPECT_TRUE(l.renames().empty());
    // The source appears as its address without a name, as the call gives no more than that; a
    // trace's history would add one, as in "copy of 0x9000 A".
    EXPECT_EQ(describedWarnings(),
              (std::vector<std::string>{"3: #2 lost copy of 0x70, but nothing has lived at 0x70"}));
}

TEST_F(LifelinesTest, TheObjectsOfATraceAreOfClassCWayPoint)
{
    const Lifelines& l = follow(aAt10 + aDies);
    EXPECT_EQ(l.format(), InputFormat::trace);
    EXPECT_EQ(l.objects()[0].className, "CWayPoint");
}

struct EventsCase {
    const char* what;
    std::string events;
    std::vector<std::string> warnings;
    std::string summary;
};

void PrintTo(const EventsCase& c, std::ostream* out)
{
    *out << c.what;
}

class LifelinesEventsTest : public LifelinesTest, public ::testing::WithParamInterface<EventsCase>
{};

// Does for events texts what LifelinesTraceTest does for traces; the format is not told to the
// model here either.
TEST_P(LifelinesEventsTest, WarnsAndSums)
{
    const Lifelines& l = follow(GetParam().events);
    EXPECT_EQ(describedWarnings(), GetParam().warnings);
    EXPECT_EQ(l.summary(), GetParam().summary);
}

// Two objects at one address are in order when their classes differ, as with a member in its
// holder; two of class S at 0x10 are warned, and the first ends there. A number out of turn is
// warned once: #5 becomes #2 here, and destroy #5 still finds it. A source that no line made
// becomes an object of unseen birth without a name, so a single copy line yields two objects.
// Those alive at a crash are counted apart from those never destroyed.
INSTANTIATE_TEST_SUITE_P(
    EventsTexts, LifelinesEventsTest,
    ::testing::Values(
        EventsCase{"a member at its holder's address",
                   "made #1 Holder 0x10 at h.cpp:1 h\nmade #2 Part 0x10 at h.cpp:1 h.inner\n"
                   "destroy #2 Part 0x10 at h.cpp:2 h.inner\ndestroy #1 Holder 0x10 at h.cpp:2 h\n",
                   {},
                   "2 objects, 0 never destroyed"},
        EventsCase{"destroyed, never made",
                   "destroy #1 S 0x10 at a.cpp:3 x\n",
                   {"1: #1 x, which no line made, is of unseen birth: followed from this line"},
                   "1 object (1 of unseen birth), 0 never destroyed"},
        EventsCase{"copied from one never made",
                   "copy #2 S 0x20 from #1 at a.cpp:4 y\n",
                   {"1: #1 (no name), which no line made, is of unseen birth: followed from this line"},
                   "2 objects (1 of unseen birth), 2 never destroyed"},
        EventsCase{"destroyed twice",
                   "made #1 S 0x10 at a.cpp:1 x\ndestroy #1 S 0x10 at a.cpp:2 x\ndestroy #1 S 0x10 at a.cpp:3 x\n",
                   {"3: destroyed #1 x, which died on line 2"},
                   "1 object, 0 never destroyed"},
        EventsCase{"assigned after its death",
                   "made #1 S 0x10 at a.cpp:1 x\nmade #2 S 0x20 at a.cpp:1 y\ndestroy #1 S 0x10 at a.cpp:2 x\n"
                   "assign #1 S 0x10 from #2 at a.cpp:3 x\n",
                   {"4: assigned #1 x, which died on line 3"},
                   "2 objects, 1 never destroyed"},
        EventsCase{"copied from one that died",
                   "made #1 S 0x10 at a.cpp:1 x\ndestroy #1 S 0x10 at a.cpp:2 x\ncopy #2 S 0x20 from #1 at a.cpp:3 y\n",
                   {"3: #2 y copied from #1 x, which died on line 2"},
                   "2 objects, 1 never destroyed"},
        EventsCase{"made where one of its class was not seen to die",
                   "made #1 S 0x10 at a.cpp:1 x\nmade #2 S 0x10 at a.cpp:2 y\n",
                   {"2: #2 y made at 0x10, where #1 x made on line 1 still lives"},
                   "2 objects, 1 never destroyed"},
        EventsCase{"numbered out of turn",
                   "made #1 S 0x10 at a.cpp:1 x\nmade #5 S 0x20 at a.cpp:2 y\ndestroy #5 S 0x20 at a.cpp:3 y\n",
                   {"2: made #5, but the objects made before it number 1: it is #2 y here"},
                   "2 objects, 1 never destroyed"},
        EventsCase{"a line that does not read, and one that names no object",
                   "made #1 S 0x10 at a.cpp:1 x\ncopy #2 S 0x20 from at a.cpp:2 y\nthrow E at a.cpp:3\n",
                   {"2: unreadable --events line: no object number \"#M\" after \"from\", but 'at a.cpp:2 y'"},
                   "1 object, 1 never destroyed"},
        // The objects alive at a crash are no leaks; one made after it, were there such, would be.
        EventsCase{"a crash with an object alive",
                   "made #1 S 0x10 at a.cpp:1 x\nmade #2 S 0x20 at a.cpp:2 y\ndestroy #2 S 0x20 at a.cpp:3 y\n"
                   "crash SIGSEGV (stack overflow) at a.cpp:5 in f(int)\n  called from a.cpp:9 in main()\n"
                   "alive at the crash #1 S 0x10 made at a.cpp:1 x\n",
                   {},
                   "2 objects, 1 alive at the crash"},
        EventsCase{"made after the crash",
                   "made #1 S 0x10 at a.cpp:1 x\ncrash SIGABRT at a.cpp:2 in main()\nmade #2 S 0x20 at a.cpp:3 y\n",
                   {},
                   "2 objects, 1 alive at the crash, 1 never destroyed"}));

TEST_F(LifelinesTest, FollowsTheDemosOwnTrace)
{
    // A run recorded whole: the numbers below belong to this fixture and change when it is
    // recorded anew.
    const Lifelines& l = follow(readFile(fixturePath("demo.txt")));

    EXPECT_EQ(l.objects().size(), 19U);
    EXPECT_TRUE(describedWarnings().empty());
    EXPECT_EQ(l.summary(), "19 objects, 1 never destroyed, 2 lines show a dead object's address");
    // Index 13 is object #14, the one that the summary counts as never destroyed.
    EXPECT_EQ(l.label(13), "#14 fktFALSCH");
    EXPECT_EQ(l.objects()[13].diedRow, none);
    EXPECT_EQ(eventsOf({Kind::dangling}), (std::vector<std::string>{"#16 @54", "#17 @58"}));
    // wp1 is #1, its copy for fkt3 #4; pEins #5 and its copy #8; wp #9, wp4 #10,
    // fkt's parameter #11 and result #12; pFkt's #13; the leaked heap waypoint #14 and its copy #15.
    EXPECT_EQ(eventsOf({Kind::assigned}),
              (std::vector<std::string>{"#9 <- #12 @35", "#9 <- #15 @47", "#9 <- #10 @71"}));
    std::vector<std::string> copies;
    for (const std::string& made : eventsOf({Kind::madeNamed, Kind::madeCopy, Kind::madeDefault, Kind::madeMove})) {
        // The kinds asked for include those made without a source, which eventsOf writes without
        // an arrow. Dropping them leaves the copies and moves.
        if (made.find("<-") != std::string::npos) {
            copies.push_back(made);
        }
    }
    EXPECT_EQ(copies, (std::vector<std::string>{"#4 <- #1 @5", "#8 <- #5 @16", "#11 <- #10 @32", "#12 <- #11 @34",
                                                "#15 <- #14 @46"}));
}

}  // namespace
}  // namespace trace

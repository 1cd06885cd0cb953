// Tests of following a trace: lifetimes, copy and assignment sources, and the
// findings and warnings, on small hand-written traces and on the demo's own.

#include "lifelines.h"
#include "trace_text.h"

#include "demo_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lifelines {
namespace {

// Each test feeds a trace to follow(), which stores the text and lets Lifelines read it, then
// checks the objects, events and warnings that come out. GoogleTest builds a new fixture for every
// test, so no trace sees objects left by another. Rows count from 0 in the data but lines count
// from 1 in warning texts, so one line can be row 4 in one check and 5 in another. The last test
// follows the output of the real demo and finds its objects by name instead of by fixed address.
class LifelinesTest : public ::testing::Test
{
protected:
    // The reference returned is to the fixture's own member, so it stays valid until the test
    // ends.
    const Lifelines& follow(const std::string& trace)
    {
        text_.append(trace);
        lifelines_.follow(text_);
        return lifelines_;
    }

    // Puts the line number before the text, so that one comparison checks both place and wording:
    // a warning on row 1 becomes "2: ...".
    std::vector<std::string> describedWarnings() const
    {
        std::vector<std::string> described;
        for (const Warning& warning : lifelines_.warnings()) {
            described.push_back(std::to_string(warning.row + 1) + ": " + lifelines_.describe(warning));
        }
        return described;
    }

    // Keeps the order of events() and returns pointers instead of copies, so use the result before
    // following more text.
    std::vector<const Event*> eventsOf(EventKind kind) const
    {
        std::vector<const Event*> found;
        for (const Event& event : lifelines_.events()) {
            if (event.kind == kind) {
                found.push_back(&event);
            }
        }
        return found;
    }

private:
    // Declared before lifelines_, so it is destroyed after the object that has read it.
    TraceText text_;
    Lifelines lifelines_;
};

// Only 0x20 gets a destructor line, on row 2, so the object at 0x10 stays open. It counts in
// neverDestroyed() and in the summary but brings no warning.
TEST_F(LifelinesTest, AnObjectNeverDestroyedIsALeak)
{
    const Lifelines& l = follow("CWayPoint<init(3)>: 1 WayPoint: 0x10 A <1, 1>\n"
                                "CWayPoint<init(3)>: 2 WayPoint: 0x20 B <1, 1>\n"
                                "      ~CWayPoint(): 1 WayPoint: 0x20 B <1, 1>\n");
    // ASSERT ends the test here on a wrong size, because the indexing below would otherwise run
    // past the end.
    ASSERT_EQ(l.objects().size(), 2U);
    EXPECT_EQ(l.objects()[0].diedRow, none);
    EXPECT_EQ(l.objects()[1].diedRow, 2U);
    EXPECT_EQ(l.neverDestroyed(), 1U);
    EXPECT_EQ(l.summary(), "2 objects, 1 never destroyed, 0 dangling addresses");
    EXPECT_TRUE(describedWarnings().empty());
}

// The address a history names is where a copy came from, and a print line's
// address is the object printed: neither is a use of a dangling address.
TEST_F(LifelinesTest, AnAddressShownAfterItsObjectDiedIsDangling)
{
    // The object at 0x10 dies on row 2. Row 3 names it only as a source and row 5 names a living
    // object, which leaves rows 4 and 6. On row 6 the address stands in the label before the
    // printed object, so it counts even though the same line also has 0x10 in its history.
    const Lifelines& l = follow("CWayPoint<init(3)>: 1 WayPoint: 0x10 A <1, 1>\n"
                                "CWayPoint<init(1)>: 2 WayPoint: 0x20 A <1, 1> copy of 0x10 A\n"
                                "      ~CWayPoint(): 1 WayPoint: 0x10 A <1, 1>\n"
                                "see: WayPoint: 0x20 A <1, 1> copy of 0x10 A\n"
                                "pWp is 0x10 <= dangling\n"
                                "pWp is 0x20, alive\n"
                                "label 0x10: WayPoint: 0x20 A <1, 1> copy of 0x10 A\n");
    const std::vector<const Event*> dangling = eventsOf(EventKind::dangling);
    ASSERT_EQ(dangling.size(), 2U);
    EXPECT_EQ(dangling[0]->row, 4U);
    EXPECT_EQ(dangling[1]->row, 6U);
    EXPECT_EQ(dangling[0]->object, 0U);
    EXPECT_EQ(l.danglingAddresses(), 2U);
    EXPECT_TRUE(describedWarnings().empty());
}

TEST_F(LifelinesTest, AReusedAddressIsANewObject)
{
    // Row 3 shows 0x10 while B lives there, so the address must be matched with its current
    // object; matched with the dead A, it would be reported as dangling.
    const Lifelines& l = follow("CWayPoint<init(3)>: 1 WayPoint: 0x10 A <1, 1>\n"
                                "      ~CWayPoint(): 0 WayPoint: 0x10 A <1, 1>\n"
                                "CWayPoint<init(3)>: 1 WayPoint: 0x10 B <2, 2>\n"
                                "the new one lives at 0x10\n"
                                "      ~CWayPoint(): 0 WayPoint: 0x10 B <2, 2>\n");
    ASSERT_EQ(l.objects().size(), 2U);
    EXPECT_EQ(l.objects()[0].name, "A");
    EXPECT_EQ(l.objects()[1].name, "B");
    EXPECT_EQ(l.objects()[1].bornRow, 2U);
    EXPECT_EQ(l.objects()[1].diedRow, 4U);
    EXPECT_EQ(l.danglingAddresses(), 0U);
    EXPECT_TRUE(describedWarnings().empty());
}

// The count starts at the first one read; after a disagreement the line's own count holds.
TEST_F(LifelinesTest, ACountThatDisagreesIsWarnedOnce)
{
    // The first line says 5, so the second should say 6 but says 7. Going on from 7, the next
    // lines are expected to say 8 and 7, and they do. Going on from 6 would bring a warning for
    // them too.
    follow("CWayPoint<init(3)>: 5 WayPoint: 0x10 A <1, 1>\n"
           "CWayPoint<init(3)>: 7 WayPoint: 0x20 B <1, 1>\n"
           "CWayPoint<init(3)>: 8 WayPoint: 0x30 C <1, 1>\n"
           "      ~CWayPoint(): 7 WayPoint: 0x30 C <1, 1>\n");
    EXPECT_EQ(describedWarnings(), std::vector<std::string>{"2: count 7, but 6 objects are alive"});
}

TEST_F(LifelinesTest, LinesThatContradictTheObjectsAreWarned)
{
    // Row 0 sets the count to 3 although nothing is known to live at 0x40, and the later counts 4,
    // 3, 4 and 5 follow from it without a warning. The last line lacks its closing bracket, so it
    // makes no object.
    const Lifelines& l = follow("      ~CWayPoint(): 3 WayPoint: 0x40 A <1, 1>\n"
                                "CWayPoint<operator=>: WayPoint: 0x40 A <1, 1> =  from 0x50 B\n"
                                "CWayPoint::move(.,.): WayPoint: 0x40 A <1, 1>\n"
                                "CWayPoint<init(3)>: 4 WayPoint: 0x10 A <1, 1>\n"
                                "      ~CWayPoint(): 3 WayPoint: 0x10 A <1, 1>\n"
                                "it was: WayPoint: 0x10 A <1, 1>\n"
                                "CWayPoint<init(3)>: 4 WayPoint: 0x60 C <1, 1>\n"
                                "CWayPoint<init(3)>: 5 WayPoint: 0x60 D <1, 1>\n"
                                "CWayPoint<init(3)>: 6 WayPoint: 0x70 E <1, 1\n");
    EXPECT_EQ(describedWarnings(), (std::vector<std::string>{
                                       "1: destroyed at 0x40, where nothing lives",
                                       "2: assigned at 0x40, where nothing lives",
                                       "3: moved at 0x40, where nothing lives",
                                       "6: prints 0x10, destroyed on line 5",
                                       "8: made at 0x60, where an object made on line 7 still lives",
                                       "9: unreadable trace line: no coordinates in angle brackets",
                                   }));
    // The object that was made over ends there, and is not counted as a leak.
    ASSERT_EQ(l.objects().size(), 3U);
    // This is C, ended on row 7 when D is made at the same address. D is the one never destroyed,
    // since A died on row 4.
    EXPECT_TRUE(l.objects()[1].overwritten);
    EXPECT_EQ(l.objects()[1].diedRow, 7U);
    EXPECT_EQ(l.neverDestroyed(), 1U);
    ASSERT_EQ(eventsOf(EventKind::useAfterDestruction).size(), 1U);
    EXPECT_EQ(eventsOf(EventKind::useAfterDestruction)[0]->object, 0U);
}

using AddressPairs = std::multiset<std::pair<std::string, std::string>>;

TEST_F(LifelinesTest, FollowsTheDemosOwnTrace)
{
    const DemoTrace demo = runDemo();
    const Lifelines& l = follow(demo.text);
    // A trace that differs does not stop the test in runDemo(), so a name may be missing here;
    // at() then throws, which fails the test.
    auto at = [&demo](const char* name) { return demo.address.at(name); };

    EXPECT_EQ(l.objects().size(), 19U);
    EXPECT_TRUE(describedWarnings().empty());
    EXPECT_EQ(l.summary(), "19 objects, 1 never destroyed, 2 dangling addresses");

    std::vector<std::string> leaked;
    for (const Object& object : l.objects()) {
        if (object.diedRow == none) {
            leaked.push_back(addressText(object.address));
        }
    }
    EXPECT_EQ(leaked, std::vector<std::string>{at("leaked")});

    // A multiset ignores the order of the events but keeps repeated pairs, so a finding reported
    // twice fails the comparison.
    AddressPairs dangling;
    for (const Event* event : eventsOf(EventKind::dangling)) {
        dangling.insert({addressText(l.objects()[event->object].address), std::to_string(event->row + 1)});
    }
    EXPECT_EQ(dangling, (AddressPairs{{at("pLocal"), "54"}, {at("rLocal"), "58"}}));

    // (object, source) for every copy and every assignment.
    const auto pairsOf = [&](EventKind kind) {
        AddressPairs pairs;
        for (const Event* event : eventsOf(kind)) {
            // EXPECT works in a lambda that returns a value; ASSERT would not compile here,
            // because it leaves with a plain return.
            EXPECT_NE(event->source, none) << "the source was alive";
            pairs.insert({addressText(l.objects()[event->object].address), addressText(event->sourceAddress)});
        }
        return pairs;
    };
    // The pairs form a chain: wp4 is copied to parameter and parameter to result, which is then
    // assigned to wp below.
    EXPECT_EQ(pairsOf(EventKind::copy), (AddressPairs{{at("copy1"), at("wp1")},
                                                      {at("copy2"), at("pEins")},
                                                      {at("parameter"), at("wp4")},
                                                      {at("result"), at("parameter")},
                                                      {at("leakedCopy"), at("leaked")}}));
    EXPECT_EQ(pairsOf(EventKind::assign),
              (AddressPairs{{at("wp"), at("result")}, {at("wp"), at("leakedCopy")}, {at("wp"), at("wp4")}}));
}

}  // namespace
}  // namespace lifelines

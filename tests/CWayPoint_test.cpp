// Tests of the waypoint model: the print line, the traced lifecycle with its
// counts and histories, the address text, and the coordinate operations.

#include "CWayPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Collects what is written to std::cout, and how much had been written at each flush.
class CapturedOutput : public std::stringbuf
{
public:
    // An entry equals the length of the text at that flush, so a flush right after a newline
    // records the offset just past it.
    std::vector<std::size_t> flushedAt;

protected:
    // std::endl flushes std::cout, which ends up here. Returning 0 reports success; -1 would set
    // the stream's bad bit and silence later output.
    int sync() override
    {
        flushedAt.push_back(str().size());
        return 0;
    }
};

// The address text the trace must show: "0x" and lowercase hex digits, no fill.
std::string addressText(const void* address)
{
    // Built without hexString, so that a test comparing the two does not check the function
    // against itself. The local stream also keeps std::hex from leaking into std::cout.
    std::ostringstream text;
    text << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(address);
    return text.str();
}

std::string at(const CWayPoint& wp)
{
    return addressText(&wp);
}

// The number a lifecycle line shows after its prefix.
int countOn(const std::string& line)
{
    // The first ": " ends the prefix and stoi stops at the next space: "CWayPoint<init(3)>: 5
    // WayPoint: ..." gives 5. An assignment line has no number there, so stoi would throw.
    return std::stoi(line.substr(line.find(": ") + 2));
}

// Points std::cout at captured_ for the length of a test. Waypoints local to a test body die
// before TearDown, so their destructor lines are captured as well.
class CWayPointTest : public ::testing::Test
{
protected:
    void SetUp() override { saved_ = std::cout.rdbuf(&captured_); }
    // Must run before captured_ is destroyed with the fixture, or std::cout would keep a pointer
    // to a dead buffer.
    void TearDown() override { std::cout.rdbuf(saved_); }

    // The lines written since the last call.
    std::vector<std::string> takeLines()
    {
        std::vector<std::string> lines;
        // taken_ is at most the length of the text, which grows and is not cleared; when nothing
        // is new, substr returns an empty string and the result is an empty vector.
        std::istringstream text(captured_.str().substr(taken_));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        taken_ = captured_.str().size();
        return lines;
    }

    // The print line of wp alone.
    std::string printed(const CWayPoint& wp)
    {
        // Drops whatever is pending, constructor lines included, so a test that still needs those
        // lines must take them before calling this.
        takeLines();
        wp.print();
        const std::vector<std::string> lines = takeLines();
        // Any other number of lines yields a text such as "(0 lines)", which matches no print line
        // and shows the count in the failure message.
        return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " lines)";
    }

    CapturedOutput captured_;

private:
    std::streambuf* saved_ = nullptr;
    std::size_t taken_ = 0;
};

struct PrintCase {
    std::string name;
    double latitude;
    double longitude;
    // Starts with the space that follows the address, so an empty name leaves two spaces before
    // "<".
    std::string afterAddress;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe the
// parameter in its messages.
void PrintTo(const PrintCase& c, std::ostream* out)
{
    *out << '"' << c.name << "\" " << c.latitude << ", " << c.longitude;
}

class CWayPointPrintTest : public CWayPointTest, public ::testing::WithParamInterface<PrintCase>
{};

// Numbers use the stream's default format: six significant digits, no forced point.
TEST_P(CWayPointPrintTest, WritesAddressNameCoordinatesAndHistory)
{
    const PrintCase& c = GetParam();
    const CWayPoint wp(c.name, c.latitude, c.longitude);
    EXPECT_EQ(printed(wp), "WayPoint: " + at(wp) + c.afterAddress);
}

// 1234567 needs seven digits and so turns to exponent form; 0.1 + 0.2 is slightly above 0.3 but
// rounds to it; negative zero keeps its sign.
INSTANTIATE_TEST_SUITE_P(NumberFormats, CWayPointPrintTest,
                         ::testing::Values(PrintCase{"Eins", 1.0, 1.0, " Eins <1, 1>"},
                                           PrintCase{"Halb", 2.5, -9999.0, " Halb <2.5, -9999>"},
                                           PrintCase{"", 0.0, -0.5, "  <0, -0.5>"},
                                           PrintCase{"Gross", 1234567.0, 0.1 + 0.2, " Gross <1.23457e+06, 0.3>"},
                                           PrintCase{"Klein", -0.0, 1e-5, " Klein <-0, 1e-05>"}));

TEST_F(CWayPointTest, EachLifecycleOperationWritesOneLineWithTheLiveCount)
{
    // The addresses are kept as text outside the block because the waypoints are gone by the time
    // the lines are checked.
    std::string a;
    std::string b;
    std::string c;
    {
        const CWayPoint first("A", 1.0, 2.0);
        const CWayPoint copy(first);
        CWayPoint made;
        made = first;
        a = at(first);
        b = at(copy);
        c = at(made);
    }
    const std::vector<std::string> lines = takeLines();
    // Three constructions, one assignment and three destructions. ASSERT ends the test on a
    // mismatch, before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), 7U);
    // The count is static and shared by the whole process, so expectations are relative to the
    // first line: with n = 1 the lines show 1, 2, 3 and then 2, 1, 0.
    const int n = countOn(lines[0]);
    EXPECT_GE(n, 1);
    const auto count = [n](int delta) { return std::to_string(n + delta) + " "; };
    EXPECT_EQ(lines[0], "CWayPoint<init(3)>: " + count(0) + "WayPoint: " + a + " A <1, 2>");
    EXPECT_EQ(lines[1], "CWayPoint<init(1)>: " + count(1) + "WayPoint: " + b + " A <1, 2> copy of " + a + " A");
    EXPECT_EQ(lines[2], "CWayPoint<init(0)>: " + count(2) + "WayPoint: " + c + " ??? <-9999, -9999>");
    EXPECT_EQ(lines[3], "CWayPoint<operator=>: WayPoint: " + c + " A <1, 2> =  from " + a + " A");
    // Destroyed in reverse order; the count no longer includes the dying object.
    EXPECT_EQ(lines[4], "      ~CWayPoint(): " + count(1) + "WayPoint: " + c + " A <1, 2> =  from " + a + " A");
    EXPECT_EQ(lines[5], "      ~CWayPoint(): " + count(0) + "WayPoint: " + b + " A <1, 2> copy of " + a + " A");
    EXPECT_EQ(lines[6], "      ~CWayPoint(): " + count(-1) + "WayPoint: " + a + " A <1, 2>");
}

// Each generation puts its own entry in front of the chain it inherits;
// assignment drops the target's own history.
TEST_F(CWayPointTest, HistoriesChainThroughCopiesAndAssignments)
{
    const CWayPoint eins("Eins", 1.0, 1.0);
    const CWayPoint copy(eins);
    const CWayPoint copyOfCopy(copy);
    // Newest entry first: copyOfCopy names copy, then repeats the history that copy already
    // carried, which names eins.
    const std::string copyEntries = " copy of " + at(copy) + " Eins copy of " + at(eins) + " Eins";
    EXPECT_EQ(printed(copyOfCopy), "WayPoint: " + at(copyOfCopy) + " Eins <1, 1>" + copyEntries);

    CWayPoint target("Ziel", 5.0, 6.0);
    target = copy;
    const std::string assignedEntries = " =  from " + at(copy) + " Eins copy of " + at(eins) + " Eins";
    EXPECT_EQ(printed(target), "WayPoint: " + at(target) + " Eins <1, 1>" + assignedEntries);

    const CWayPoint copyOfAssigned(target);
    EXPECT_EQ(printed(copyOfAssigned),
              "WayPoint: " + at(copyOfAssigned) + " Eins <1, 1> copy of " + at(target) + " Eins" + assignedEntries);

    // eins has no history, so the target's longer chain shrinks to a single entry instead of
    // growing.
    target = eins;
    EXPECT_EQ(printed(target), "WayPoint: " + at(target) + " Eins <1, 1> =  from " + at(eins) + " Eins");
}

TEST_F(CWayPointTest, SelfAssignmentWritesAndChangesNothing)
{
    const CWayPoint eins("Eins", 1.0, 1.0);
    CWayPoint copy(eins);
    const std::string before = printed(copy);
    takeLines();
    // The alias makes this a self-assignment at run time without spelling out copy = copy, which
    // compilers may warn about.
    CWayPoint& same = copy;
    // operator= must return the object itself even when it skips the work. Without its address
    // check, the history would gain an entry and a line would be written.
    EXPECT_EQ(&(copy = same), &copy);
    EXPECT_TRUE(takeLines().empty());
    EXPECT_EQ(printed(copy), before);
}

TEST_F(CWayPointTest, EveryLineIsFlushedAsItEnds)
{
    {
        // The inner block makes both destructor lines part of the text examined below.
        CWayPoint west("West", 0.0, -10.0);
        const CWayPoint east(west);
        west = east;
        west.move(1.0, 1.0);
        west.printLongitudeRelation(east);
    }
    const std::string text = captured_.str();
    std::vector<std::size_t> lineEnds;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // Offset just past the newline, the size the buffer has when std::endl flushes: "ab\n"
            // gives 3.
            lineEnds.push_back(i + 1);
        }
    }
    EXPECT_EQ(lineEnds.size(), 7U);
    // Comparing whole vectors catches a missing flush and also an extra one in the middle of a
    // line.
    EXPECT_EQ(captured_.flushedAt, lineEnds);
}

TEST_F(CWayPointTest, GetNameReturnsANewStringWithTheName)
{
    // Checked at compile time: returning a const reference to the member would stop the build
    // here.
    static_assert(std::is_same_v<decltype(std::declval<const CWayPoint&>().getName()), std::string>,
                  "getName hands out a copy, not access to the member");
    const CWayPoint unnamed("", 0.0, 0.0);
    const CWayPoint eins("Eins", 1.0, 1.0);
    EXPECT_EQ(unnamed.getName(), "");
    EXPECT_EQ(eins.getName(), "Eins");
}

TEST_F(CWayPointTest, MovesChainOnTheSameObjectAndTraceEachStep)
{
    const CWayPoint origin("Vier", 3.0, 4.0);
    CWayPoint wp(origin);
    const std::string history = " copy of " + at(origin) + " Vier";
    takeLines();

    // From <3, 4> the first step gives <1, 3> and the second <0, 0>. The history stays as it was,
    // since a move adds no entry.
    CWayPoint& moved = wp.move(-2.0, -1.0).move(-1.0, -3.0);
    // A move by zero still writes its line, hence the third expected entry.
    wp.move(0.0, 0.0);

    EXPECT_EQ(&moved, &wp);
    const std::string prefix = "CWayPoint::move(.,.): WayPoint: " + at(wp) + " Vier ";
    const std::vector<std::string> expected{prefix + "<1, 3>" + history, prefix + "<0, 0>" + history,
                                            prefix + "<0, 0>" + history};
    EXPECT_EQ(takeLines(), expected);
}

TEST_F(CWayPointTest, PrintLongitudeRelationStatesEastOrWest)
{
    const CWayPoint east("Ost", 0.0, 10.0);
    const CWayPoint west("West", 0.0, -10.0);
    takeLines();
    east.printLongitudeRelation(west);
    west.printLongitudeRelation(east);
    east.printLongitudeRelation(east);  // equal longitudes are never east
    const std::vector<std::string> expected{"Ost liegt oestlich von West", "West liegt westlich von Ost",
                                            "Ost liegt westlich von Ost"};
    EXPECT_EQ(takeLines(), expected);
}

struct EastCase {
    double longitude;
    double otherLongitude;
    bool east;
};

void PrintTo(const EastCase& c, std::ostream* out)
{
    *out << c.longitude << " against " << c.otherLongitude;
}

class CWayPointEastOfTest : public CWayPointTest, public ::testing::WithParamInterface<EastCase>
{};

TEST_P(CWayPointEastOfTest, IsTrueOnlyForAStrictlyGreaterLongitude)
{
    const EastCase& c = GetParam();
    const CWayPoint wp("wp", 0.0, c.longitude);
    const CWayPoint other("other", 0.0, c.otherLongitude);
    // Clears the two constructor lines, so the check for emptiness below shows that eastOf itself
    // writes nothing.
    takeLines();
    EXPECT_EQ(wp.eastOf(other), c.east);
    EXPECT_TRUE(takeLines().empty());
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Covers greater, equal and smaller longitudes, the default constructor's -9999, and a NaN on the
// left, on the right and on both sides.
INSTANTIATE_TEST_SUITE_P(Longitudes, CWayPointEastOfTest,
                         ::testing::Values(EastCase{2.0, 1.0, true}, EastCase{1.0, 1.0, false},
                                           EastCase{1.0, 2.0, false}, EastCase{-9999.0, 0.0, false},
                                           EastCase{nan, 1.0, false}, EastCase{1.0, nan, false},
                                           EastCase{nan, nan, false}));

// The whole address, never cut, whatever width addresses have.
TEST(HexString, IsTheWholeAddressInLowercaseHex)
{
    const int onStack = 0;
    const auto onHeap = std::make_unique<int>(0);
    const bool wide = sizeof(std::uintptr_t) >= 8;
    // The top bit is set and the hex digits all differ, so a cut, a sign mix-up or uppercase
    // letters would show: keeping just the low 32 bits of the wide value would print 0x76543210.
    const std::uintptr_t high = wide ? static_cast<std::uintptr_t>(0xfedcba9876543210U) : 0xfedcba98U;
    const void* highAddress = reinterpret_cast<const void*>(high);  // NOLINT(performance-no-int-to-ptr): test data

    EXPECT_EQ(hexString(highAddress), wide ? "0xfedcba9876543210" : "0xfedcba98");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a small address, as test data
    EXPECT_EQ(hexString(reinterpret_cast<const void*>(std::uintptr_t{0x10})), "0x10");
    // Real stack and heap addresses vary between runs, so they are compared with addressText
    // instead of a fixed string.
    for (const void* address : {static_cast<const void*>(&onStack), static_cast<const void*>(onHeap.get())}) {
        EXPECT_EQ(hexString(address), addressText(address));
    }
}

// A reader finds the object a history names by its address: the print line
// and the history must write one object's address as the same characters.
TEST_F(CWayPointTest, PrintLineAndHistoryWriteAnAddressAlike)
{
    const CWayPoint source("Eins", 1.0, 1.0);
    const std::string sourceLine = printed(source);
    const CWayPoint copy(source);
    const std::string copyLine = printed(copy);

    const std::string printStart = "WayPoint: ";
    const std::string copyEntry = " copy of ";
    // rfind with position 0 can match only at the very start, which makes it a prefix test; the
    // substr below relies on that prefix.
    ASSERT_EQ(sourceLine.rfind(printStart, 0), 0U) << sourceLine;
    const std::size_t entry = copyLine.find(copyEntry);
    ASSERT_NE(entry, std::string::npos) << copyLine;
    // Takes the characters between the prefix and the next space: "WayPoint: 0x10 Eins <1, 1>"
    // gives "0x10".
    const std::string shown =
        sourceLine.substr(printStart.size(), sourceLine.find(' ', printStart.size()) - printStart.size());
    const std::size_t named = entry + copyEntry.size();
    // Both sides are cut from real output, so this checks that the two places agree, whatever the
    // address format is.
    EXPECT_EQ(copyLine.substr(named, copyLine.find(' ', named) - named), shown);
}

}  // namespace

// The page of a run whose special members' calls were caught: a class that
// prints nothing has its objects in the page, each event a row of its own
// between the output's rows, where it happened; a throw, a catch, an unwinding,
// a second thread and a crash's objects are rows too; a program that prints a
// waypoint trace keeps it as its objects' source, a call it printed no line of
// becomes a row, and where the trace and the calls disagree is marked at the
// row, naming both statements; a program without debug information gets the
// page the trace alone makes. Read from the page's data block with a real
// JSON parser.

#include "child_process.h"
#include "page_data_block.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string program(const char* name)
{
    return std::string(TEST_PROGRAMS) + "/" + name;
}

// The page's data block; `errors`, when given, gets what the explorer wrote to stderr.
nlohmann::json pageOf(const char* name, int status, std::string* errors = nullptr)
{
    const std::string page = temporaryPath(std::string(name) + ".html");
    ChildSetup setup;
    setup.arguments = {"-o", page, program(name)};
    setup.timeoutSeconds = 120.0;
    const ChildResult run = runChild(WAYPOINT_EXPLORE, setup);
    EXPECT_EQ(run.exitCode, status) << run.errors;
    if (errors != nullptr) {
        *errors = run.errors;
    }
    return pageData(readFile(page));
}

// A row as the page shows it: where it came from ("stdout", "stderr", "call") and its text.
using Row = std::pair<std::string, std::string>;

std::vector<Row> rowsOf(const nlohmann::json& data)
{
    std::vector<Row> rows;
    const std::string text = data["rows"]["text"];
    const std::vector<std::string> lines = linesOf(text);
    for (std::size_t row = 0; row < data["rows"]["count"].get<std::size_t>(); ++row) {
        const std::size_t origin = data["rows"]["origin"][row];
        rows.emplace_back(data["origins"][origin]["stream"], row < lines.size() ? lines[row] : "");
    }
    return rows;
}

std::vector<std::string> classesOf(const nlohmann::json& data)
{
    std::vector<std::string> classes;
    for (std::size_t i = 1; i < data["objects"].size(); i += 9) {
        classes.push_back(data["names"][data["objects"][i].get<std::size_t>()]);
    }
    return classes;
}

// An address, as the rows' patterns write it.
const std::string A = "0x[0-9a-f]+";

struct PageCase {
    const char* program;
    int status;
    bool calls;               // whether the calls were caught
    const char* objectsFrom;  // "trace" or "calls"
    std::vector<Row> rows;    // the stream and a pattern of the text of each row, in order
    std::vector<std::string> classes;
    std::vector<std::pair<int, std::string>> disagreements;  // row, a pattern of what it says
};

void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.program;
}

class PageCallsTest : public ::testing::TestWithParam<PageCase>
{};

TEST_P(PageCallsTest, ShowsEachCallThatNoLineShowsAsARowWhereItHappened)
{
    const PageCase& c = GetParam();
    const nlohmann::json data = pageOf(c.program, c.status);
    ASSERT_TRUE(data.is_object());
    EXPECT_EQ(data["calls"], c.calls);
    EXPECT_EQ(data["objectsFrom"], c.objectsFrom);
    const std::vector<Row> rows = rowsOf(data);
    ASSERT_EQ(rows.size(), c.rows.size()) << data["rows"]["text"];
    for (std::size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row].first, c.rows[row].first) << "row " << row << ": " << rows[row].second;
        EXPECT_TRUE(std::regex_match(rows[row].second, std::regex(c.rows[row].second)))
            << "row " << row << ": " << rows[row].second << "\nexpected: " << c.rows[row].second;
    }
    EXPECT_EQ(classesOf(data), c.classes);
    ASSERT_EQ(data["disagreements"].size(), c.disagreements.size()) << data["disagreements"];
    for (std::size_t i = 0; i < c.disagreements.size(); ++i) {
        EXPECT_EQ(data["disagreements"][i][0], c.disagreements[i].first);
        const std::string said = data["disagreements"][i][1];
        EXPECT_TRUE(std::regex_match(said, std::regex(c.disagreements[i].second))) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, PageCallsTest,
    ::testing::Values(
        // Nothing printed: every call is a row, the compiler's copies and the members' too.
        PageCase{"member_and_base",
                 0,
                 true,
                 "calls",
                 {{"call", "made #1 Holder " + A + " at member_and_base.cpp:23 holder"},
                  {"call", "made #2 Part " + A + " at member_and_base.cpp:16 holder.inner"},
                  {"call", "copy #3 Holder " + A + " from #1 at member_and_base.cpp:24 copy"},
                  {"call", "copy #4 Part " + A + " from #2 at member_and_base.cpp:16 copy.inner"},
                  {"call", "assign #3 Holder " + A + " from #1 at member_and_base.cpp:25 copy"},
                  {"call", "assign #4 Part " + A + " from #2 at member_and_base.cpp:16 copy.inner"},
                  {"call", "destroy #3 Holder " + A + " at member_and_base.cpp:27 copy"},
                  {"call", "destroy #4 Part " + A + " at member_and_base.cpp:16 copy.inner"},
                  {"call", "destroy #1 Holder " + A + " at member_and_base.cpp:27 holder"},
                  {"call", "destroy #2 Part " + A + " at member_and_base.cpp:16 holder.inner"}},
                 {"Holder", "Part", "Holder", "Part"},
                 {}},
        // A class whose lines are no waypoint trace: each call stands before the line its member printed,
        // and a line to stderr keeps its place among them.
        PageCase{"silent_copy",
                 0,
                 true,
                 "calls",
                 {{"call", "made #1 CPoint " + A + " at silent_copy.cpp:16 first"},
                  {"stdout", "CPoint<init\\(0\\)>: made"},
                  {"stderr", "to stderr"},
                  {"call", "copy #2 CPoint " + A + " from #1 at silent_copy.cpp:18 second"},
                  {"call", "destroy #2 CPoint " + A + " at silent_copy.cpp:20 second"},
                  {"stdout", "~CPoint\\(\\): destroyed"},
                  {"call", "destroy #1 CPoint " + A + " at silent_copy.cpp:20 first"},
                  {"stdout", "~CPoint\\(\\): destroyed"}},
                 {"CPoint", "CPoint"},
                 {}},
        // The way of an exception, and the destruction it runs.
        PageCase{"throws",
                 0,
                 true,
                 "calls",
                 {{"call", "made #1 Guard " + A + " at throws.cpp:18 outer"},
                  {"call", "made #2 Guard " + A + " at throws.cpp:12 inner"},
                  {"call", "throw std::runtime_error at throws.cpp:13"},
                  {"call", "destroy #2 Guard " + A + " at throws.cpp:14 inner \\(unwinding\\)"},
                  {"call", "catch std::runtime_error at throws.cpp:21"},
                  {"call", "made #3 Guard " + A + " at throws.cpp:22 handling"},
                  {"call", "destroy #3 Guard " + A + " at throws.cpp:23 handling"},
                  {"call", "destroy #1 Guard " + A + " at throws.cpp:25 outer"}},
                 {"Guard", "Guard", "Guard"},
                 {}},
        // A crash: its frames, then the objects still alive, after every other row: rows of the crash, no calls.
        PageCase{"crash_alive",
                 1,
                 true,
                 "calls",
                 {{"call", "made #1 Keeper " + A + " at crash_alive.cpp:25 kept"},
                  {"call", "made #2 Keeper " + A + " at crash_alive.cpp:19 inner"},
                  {"crash", "crash SIGSEGV at crash_alive.cpp:14 in poke\\(int\\)"},
                  {"crash", "  called from crash_alive.cpp:20 in fill\\(int\\)"},
                  {"crash", "  called from crash_alive.cpp:26 in main\\(\\)"},
                  {"crash", "alive at the crash #1 Keeper " + A + " made at crash_alive.cpp:25 kept"},
                  {"crash", "alive at the crash #2 Keeper " + A + " made at crash_alive.cpp:19 inner"}},
                 {"Keeper", "Keeper"},
                 {}},
        PageCase{"two_threads",
                 0,
                 true,
                 "calls",
                 {{"call", "made #1 Counter " + A + " at two_threads.cpp:19 first"},
                  {"call", "made #2 Counter " + A + " at two_threads.cpp:13 mine \\[thread 2\\]"},
                  {"call", "made #3 Counter " + A +
                               " at two_threads.cpp:14 \"temporary at two_threads.cpp:14\" \\[thread 2\\]"},
                  {"call", "destroy #3 Counter " + A +
                               " at two_threads.cpp:14 \"temporary at two_threads.cpp:14\" \\[thread 2\\]"},
                  {"call", "destroy #2 Counter " + A + " at two_threads.cpp:15 mine \\[thread 2\\]"},
                  {"call", "destroy #1 Counter " + A + " at two_threads.cpp:23 first"}},
                 {"Counter", "Counter", "Counter"},
                 {}},
        // A waypoint trace stays the first witness of its objects; the copy that printed nothing is a row
        // between lines 1 and 2, an object of the model born there, and each disagreement is marked where it
        // is, naming the call's statement and the line's.
        PageCase{"witnesses",
                 0,
                 true,
                 "both",
                 {{"stdout", "CWayPoint<init\\(3\\)>: 1 WayPoint: " + A + " Eins <0, 0>"},
                  {"call", "copy #2 CWayPoint " + A + " from #1 at witnesses.cpp:45 copied"},
                  {"stdout", "CWayPoint<init\\(1\\)>: 3 WayPoint: " + A + " Eins <0, 0> copy of " + A + " Eins"},
                  {"stdout", "CWayPoint<init\\(0\\)>: 3 WayPoint: " + A + " Eins <0, 0>"},
                  {"stdout", "      ~CWayPoint\\(\\): 2 WayPoint: " + A + " Eins <0, 0>"},
                  {"stdout", "      ~CWayPoint\\(\\): 1 WayPoint: " + A + " Eins <0, 0>"},
                  {"stdout", "      ~CWayPoint\\(\\): 0 WayPoint: " + A + " Eins <0, 0>"}},
                 {"CWayPoint", "CWayPoint", "CWayPoint", "CWayPoint"},
                 {{1, "the call copy CWayPoint " + A +
                          " at witnesses.cpp:45 printed no trace line: does that special member of CWayPoint write "
                          "one, or did the compiler write it\\?"},
                  {2, "line 2 of the output, written at witnesses.cpp:23, says copy, but its call was move "
                      "CWayPoint " +
                          A + " at witnesses.cpp:46"},
                  {3, "line 3 of the output, written at witnesses.cpp:35, says made, but no call of a special "
                      "member was there"}}},
        // A trace of one class beside a class that prints nothing: the calls of the other class and the copy
        // that printed nothing are rows, in the words of --events, numbered by birth across both.
        PageCase{"both_sources",
                 0,
                 true,
                 "both",
                 {{"stdout", "CWayPoint<init\\(3\\)>: 1 WayPoint: " + A + " Eins <0, 0>"},
                  {"call", "made #2 Leg " + A + " at both_sources.cpp:39 leg"},
                  {"call", "copy #3 CWayPoint " + A + " from #1 at both_sources.cpp:32 leg.end"},
                  {"call", "destroy #2 Leg " + A + " at both_sources.cpp:41 leg"},
                  {"stdout", "      ~CWayPoint\\(\\): 1 WayPoint: " + A + " Eins <0, 0>"},
                  {"stdout", "      ~CWayPoint\\(\\): 0 WayPoint: " + A + " Eins <0, 0>"}},
                 {"CWayPoint", "Leg", "CWayPoint"},
                 {{2, "the call copy CWayPoint " + A +
                          " at both_sources.cpp:32 printed no trace line: does that special member of CWayPoint "
                          "write one, or did the compiler write it\\?"}}},
        // No debug information: no call is caught, and the page is what the trace shows.
        PageCase{"plain",
                 0,
                 false,
                 "trace",
                 {{"stdout", "CWayPoint<init\\(3\\)>: 1 WayPoint: " + A + " Eins <1, 1>"},
                  {"stdout", "CWayPoint<init\\(3\\)>: 2 WayPoint: " + A + " Zwei <1, 2>"},
                  {"stdout", "      ~CWayPoint\\(\\): 1 WayPoint: " + A + " Zwei <1, 2>"},
                  {"stdout", "      ~CWayPoint\\(\\): 0 WayPoint: " + A + " Eins <1, 1>"}},
                 {"CWayPoint", "CWayPoint"},
                 {}}),
    [](const ::testing::TestParamInfo<PageCase>& param) { return std::string(param.param.program); });

// A call row is tied to the statement that made the call: its chain's frame
// is that file and line, which the page marks in the sources.
TEST(PageCalls, TiesACallRowToTheStatementThatMadeTheCall)
{
    const nlohmann::json data = pageOf("member_and_base", 0);
    ASSERT_TRUE(data.is_object());
    const std::size_t chain = data["rows"]["chain"][2];
    const nlohmann::json& frame = data["frames"][data["chains"][2 * chain].get<std::size_t>()];
    EXPECT_EQ(data["files"][frame[0].get<std::size_t>()]["name"], "member_and_base.cpp");
    EXPECT_EQ(frame[1], 24);  // Holder copy = holder;
    EXPECT_EQ(data["files"][frame[0].get<std::size_t>()]["lines"][23], "    Holder copy = holder;");
}

// Each row of a crash is tied to what it names: the crash to its frame with
// the frames outside it, as the ending is; a frame further out to that frame
// with its callers; an object alive at the crash to the statement that made it.
TEST(PageCalls, TiesEachRowOfACrashToWhatItNames)
{
    const nlohmann::json data = pageOf("crash_alive", 1);
    ASSERT_TRUE(data.is_object());
    // Each row's chain as "line function", innermost first.
    const auto chainOf = [&data](std::size_t row) {
        std::vector<std::string> frames;
        for (long long chain = data["rows"]["chain"][row]; chain >= 0;) {
            const auto at = 2 * static_cast<std::size_t>(chain);
            const nlohmann::json& frame = data["frames"][data["chains"][at].get<std::size_t>()];
            chain = data["chains"][at + 1];
            EXPECT_EQ(data["files"][frame[0].get<std::size_t>()]["name"], "crash_alive.cpp");
            frames.push_back(std::to_string(frame[1].get<int>()) + " " + frame[2].get<std::string>());
        }
        return frames;
    };
    using Frames = std::vector<std::string>;
    EXPECT_EQ(chainOf(2), (Frames{"14 poke(int)", "20 fill(int)", "26 main()"}));
    EXPECT_EQ(data["rows"]["chain"][2], data["ending"]["chain"]);
    EXPECT_EQ(chainOf(3), (Frames{"20 fill(int)", "26 main()"}));
    EXPECT_EQ(chainOf(4), (Frames{"26 main()"}));
    EXPECT_EQ(chainOf(5), (Frames{"25 "}));  // kept's statement, as its call's row names it
    EXPECT_EQ(chainOf(6), (Frames{"19 "}));
    EXPECT_EQ(data["rows"]["chain"][5], data["rows"]["chain"][0]);
    // They are told as the crash's, not as calls.
    const nlohmann::json& crash = data["origins"][data["rows"]["origin"][2].get<std::size_t>()];
    EXPECT_EQ(crash["text"], "the crash: its frames and the objects alive at it");
}

// The objects of a class that prints nothing are the page's: each born and
// dead on the row of its call, as the lanes draw them.
TEST(PageCalls, DrawsTheObjectsOfAClassThatPrintsNothingFromTheirRows)
{
    const nlohmann::json data = pageOf("throws", 0);
    ASSERT_TRUE(data.is_object());
    const nlohmann::json& objects = data["objects"];
    ASSERT_EQ(objects.size(), 3U * 9U);
    std::vector<std::pair<long long, long long>> lives;  // born, died
    long long born = 0;
    for (std::size_t i = 0; i < objects.size(); i += 9) {
        born += objects[i + 6].get<long long>();
        lives.emplace_back(born, born + objects[i + 7].get<long long>());
    }
    // outer from row 0 to the last; inner from row 1 to its unwinding on row 3; handling on rows 5 and 6.
    EXPECT_EQ(lives, (std::vector<std::pair<long long, long long>>{{0, 7}, {1, 3}, {5, 6}}));
    EXPECT_EQ(data["summary"], "3 objects, 0 never destroyed");
}

// A member function called on a dead object is a mark at the row where the
// call happened, in the words of the warning on stderr, which the page's run
// writes as --events does: at the line the function wrote, else at a call row
// of its own, between the calls before and after it.
struct DeadCallCase {
    const char* program;
    std::vector<Row> rows;  // the stream and a pattern of the text of each row, in order
    int marked;             // the row of the mark
    std::string said;       // a pattern of the mark's text, and of the warning after "warning: "
};

void PrintTo(const DeadCallCase& c, std::ostream* out)
{
    *out << c.program;
}

class PageDeadCallsTest : public ::testing::TestWithParam<DeadCallCase>
{};

TEST_P(PageDeadCallsTest, MarksTheCallAtItsRowInTheWarningsWords)
{
    const DeadCallCase& c = GetParam();
    std::string errors;
    const nlohmann::json data = pageOf(c.program, 0, &errors);
    ASSERT_TRUE(data.is_object());
    const std::vector<Row> rows = rowsOf(data);
    ASSERT_EQ(rows.size(), c.rows.size()) << data["rows"]["text"];
    for (std::size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row].first, c.rows[row].first) << "row " << row << ": " << rows[row].second;
        EXPECT_TRUE(std::regex_match(rows[row].second, std::regex(c.rows[row].second)))
            << "row " << row << ": " << rows[row].second << "\nexpected: " << c.rows[row].second;
    }
    ASSERT_EQ(data["deadAddresses"].size(), 1U) << data["deadAddresses"];
    EXPECT_EQ(data["deadAddresses"][0][0], c.marked);
    const std::string said = data["deadAddresses"][0][1];
    EXPECT_TRUE(std::regex_match(said, std::regex(c.said))) << said;
    EXPECT_TRUE(std::regex_search(errors, std::regex("(^|\n)waypoint-explore: warning: " + c.said + "\n"))) << errors;
    EXPECT_EQ(data["disagreements"].size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, PageDeadCallsTest,
    ::testing::Values(
        // A class that prints nothing: the call is a row of its own, after the local's end, before kept's.
        DeadCallCase{"dead_member",
                     {{"call", "made #1 Tally " + A + " at dead_member.cpp:56 kept"},
                      {"call", "made #2 Log " + A + " at dead_member.cpp:59 log"},
                      {"call", "destroy #2 Log " + A + " at dead_member.cpp:61 log"},
                      {"call", "made #3 Tally " + A + " at dead_member.cpp:48 local"},
                      {"call", "destroy #3 Tally " + A + " at dead_member.cpp:50 local"},
                      {"call", "Tally::where\\(\\) called at dead_member.cpp:63 on " + A},
                      {"call", "destroy #1 Tally " + A + " at dead_member.cpp:65 kept"}},
                     5,
                     "Tally::where\\(\\) called at dead_member.cpp:63 on " + A +
                         ", the address of a dead Tally, destroyed at dead_member.cpp:50"},
        // The function writes a line: the line is marked, and no row is added. The same call on a live
        // object, on line 1, is no fault.
        DeadCallCase{"dead_print",
                     {{"call", "made #1 Lamp " + A + " at dead_print.cpp:38 kept"},
                      {"stdout", "shining at " + A},
                      {"call", "made #2 Lamp " + A + " at dead_print.cpp:30 local"},
                      {"call", "destroy #2 Lamp " + A + " at dead_print.cpp:32 local"},
                      {"stdout", "after the return"},
                      {"stdout", "shining at " + A},
                      {"call", "destroy #1 Lamp " + A + " at dead_print.cpp:44 kept"}},
                     5,
                     "Lamp::shine\\(\\) called at dead_print.cpp:42 on " + A +
                         ", the address of a dead Lamp, destroyed at dead_print.cpp:32"}),
    [](const ::testing::TestParamInfo<DeadCallCase>& param) { return std::string(param.param.program); });

// An object of the model, as the page's data block gives it.
struct Drawn {
    std::string name;
    std::string className;
    std::string made;  // the --events word of the kind that made it
    long long born = 0;
    long long died = 0;  // -1: never destroyed
    bool operator==(const Drawn& other) const
    {
        return name == other.name && className == other.className && made == other.made && born == other.born &&
               died == other.died;
    }
};

void PrintTo(const Drawn& d, std::ostream* out)
{
    *out << d.name << " : " << d.className << " " << d.made << " rows " << d.born << ".." << d.died;
}

struct BothCase {
    const char* program;
    std::vector<Drawn> objects;
    std::vector<std::array<long long, 3>> takes;  // the row, object and source of each copy, move or assignment
};

void PrintTo(const BothCase& c, std::ostream* out)
{
    *out << c.program;
}

class BothSourcesTest : public ::testing::TestWithParam<BothCase>
{};

// A copy that printed no line is born at its call row, from the object it was
// copied from, not of unseen birth from the first line that shows it; the
// other class's objects are drawn beside the trace's, numbered by birth.
TEST_P(BothSourcesTest, DrawsEveryObjectFromTheSourceThatSawItsBirth)
{
    const BothCase& c = GetParam();
    const nlohmann::json data = pageOf(c.program, 0);
    ASSERT_TRUE(data.is_object());
    const nlohmann::json& objects = data["objects"];
    std::vector<Drawn> drawn;
    long long born = 0;
    for (std::size_t i = 0; i < objects.size(); i += 9) {
        born += objects[i + 6].get<long long>();
        const long long life = objects[i + 7];
        drawn.push_back({data["names"][objects[i].get<std::size_t>()], data["names"][objects[i + 1].get<std::size_t>()],
                         data["kinds"][objects[i + 5].get<std::size_t>()]["name"], born, life < 0 ? -1 : born + life});
    }
    EXPECT_EQ(drawn, c.objects);
    std::vector<std::array<long long, 3>> takes;
    long long row = 0;
    const nlohmann::json& events = data["events"];
    for (std::size_t i = 0; i < events.size(); i += 4) {
        row += events[i].get<long long>();
        if (events[i + 3].get<long long>() != -1) {
            takes.push_back({row, events[i + 2].get<long long>(), events[i + 3].get<long long>()});
        }
    }
    EXPECT_EQ(takes, c.takes);
    for (const nlohmann::json& warning : data["warnings"]) {
        EXPECT_EQ(warning[1].get<std::string>().find("unseen"), std::string::npos) << warning;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, BothSourcesTest,
    ::testing::Values(
        // The leg and its end, a copy of the waypoint that printed nothing, between the trace's lines.
        BothCase{
            "both_sources",
            {{"Eins", "CWayPoint", "made", 0, 5}, {"leg", "Leg", "made", 1, 3}, {"Eins", "CWayPoint", "copy", 2, 4}},
            {{2, 2, 0}}},
        // The copy that printed nothing lives from its call row to its printed destruction, named as the
        // waypoint it copied; the move that printed a copy's line is the trace's, from the same source.
        BothCase{"witnesses",
                 {{"Eins", "CWayPoint", "made", 0, 6},
                  {"Eins", "CWayPoint", "copy", 1, 5},
                  {"Eins", "CWayPoint", "copy", 2, 3},
                  {"Eins", "CWayPoint", "made", 3, 4}},
                 {{1, 1, 0}, {2, 2, 0}}}),
    [](const ::testing::TestParamInfo<BothCase>& param) { return std::string(param.param.program); });

}  // namespace

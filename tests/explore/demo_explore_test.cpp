// Explores the lesson's demo: each line of its trace is tied to the statement
// the lesson says wrote it. Lines are found by their text and statements by
// their source text, so that the test reads like the lesson; a change to
// myCode/ may make it fail, as the lesson's other tests do.

#include "child_process.h"
#include "page_data_block.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Traced {
    std::string text;
    std::vector<std::string> frames;  // "main.cpp:109 in main()", innermost first
};

// The demo's trace as waypoint-explore --text writes it.
const std::vector<Traced>& demoLines()
{
    static const std::vector<Traced> lines = [] {
        ChildSetup setup;
        setup.arguments = {"--text", WAYPOINT_DEMO};
        setup.timeoutSeconds = 120.0;
        const ChildResult run = runChild(WAYPOINT_EXPLORE, setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        std::vector<Traced> traced;
        std::istringstream text(run.output);
        const std::regex written(R"(^\d+: (.*)$)");
        const std::regex frame(R"(^    at (\S+:\d+ in .*?)(: .*)?$)");
        for (std::string line; std::getline(text, line);) {
            std::smatch match;
            if (std::regex_match(line, match, frame) && !traced.empty()) {
                traced.back().frames.push_back(match[1]);
            } else if (std::regex_match(line, match, written)) {
                traced.push_back({match[1], {}});
            }
        }
        return traced;
    }();
    return lines;
}

// The lines of myCode/main.cpp that the statement starting with `statement`
// spans, up to the one that ends it with ';' (or the brace line itself).
std::pair<int, int> linesOf(const std::string& statement)
{
    std::ifstream file(MAIN_SOURCE);
    int number = 0;
    int first = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        const std::size_t start = line.find_first_not_of(' ');
        if (first == 0 && start != std::string::npos && line.compare(start, statement.size(), statement) == 0) {
            first = number;
        }
        const std::string code = line.substr(0, line.find("//"));
        if (first != 0 && (code.find(';') != std::string::npos || code.find('}') != std::string::npos)) {
            return {first, number};
        }
    }
    return {first, first};
}

// Whether a frame, "main.cpp:N in F", is at one of the lines, in function F.
bool isIn(const std::string& frame, std::pair<int, int> lines, const std::string& function)
{
    std::smatch match;
    if (!std::regex_match(frame, match, std::regex(R"(main\.cpp:(\d+) in (.*))"))) {
        return false;
    }
    const int line = std::stoi(match[1]);
    return line >= lines.first && line <= lines.second && match[2] == function;
}

struct Tie {
    const char* what;
    std::string line;       // a regular expression for the whole trace line
    int occurrence;         // which of the lines it matches, from 1; 0 for all of them
    int matches;            // how many lines it matches
    std::string statement;  // the start of a source line in myCode/main.cpp
    std::string function;
};

void PrintTo(const Tie& t, std::ostream* out)
{
    *out << t.what;
}

class DemoExploreTest : public ::testing::TestWithParam<Tie>
{};

TEST_P(DemoExploreTest, TiesTheLineToTheStatementThatWroteIt)
{
    const Tie& tie = GetParam();
    const std::pair<int, int> statement = linesOf(tie.statement);
    ASSERT_NE(statement.first, 0) << "no line of myCode/main.cpp starts with " << tie.statement;
    int seen = 0;
    for (const Traced& line : demoLines()) {
        if (!std::regex_match(line.text, std::regex(tie.line))) {
            continue;
        }
        ++seen;
        if (tie.occurrence == 0 || seen == tie.occurrence) {
            const bool tied = std::any_of(line.frames.begin(), line.frames.end(), [&](const std::string& frame) {
                return isIn(frame, statement, tie.function);
            });
            EXPECT_TRUE(tied) << "'" << line.text << "' is not tied to main.cpp:" << statement.first << " in "
                              << tie.function << "; its frames are:\n"
                              << ::testing::PrintToString(line.frames);
        }
    }
    EXPECT_EQ(seen, tie.matches) << "lines that match " << tie.line << ": the trace differs from the lesson's";
}

const std::string address = R"(0x[0-9a-f]+)";

INSTANTIATE_TEST_SUITE_P(
    Lesson, DemoExploreTest,
    ::testing::Values(
        Tie{"the copy for fkt3's by-value parameter",
            "CWayPoint<init\\(1\\)>: 4 WayPoint: " + address + " Eins <1, 1> copy of " + address + " Eins", 1, 1,
            "fkt3(wp1, &wp2, wp3);", "main()"},
        Tie{"the copy made for fkt's result",
            "CWayPoint<init\\(1\\)>: 7 WayPoint: " + address + " Vier <3, 4> copy of " + address + " Vier copy of " +
                address + " Vier",
            1, 1, "return wp;", "(anonymous namespace)::fkt(CWayPoint)"},
        Tie{"the destruction of fkt's parameter, at the end of the calling statement",
            "      ~CWayPoint\\(\\): 5 WayPoint: " + address + " Vier <3, 4> copy of " + address + " Vier", 1, 1,
            "wp = fkt(wp4);", "main()"},
        Tie{"the assignment of fkt's result", "CWayPoint<operator=>: WayPoint: " + address + " Vier <3, 4> .*", 1, 1,
            "wp = fkt(wp4);", "main()"},
        Tie{"the five destructions at the closing brace of their block",
            "      ~CWayPoint\\(\\): (5 WayPoint: " + address + " Vier <0, 0>|4 WayPoint: " + address +
                " Vier <0, 0> =  from " + address + " Vier|3 WayPoint: " + address +
                " Drei <1, 3>|2 WayPoint: " + address + " Zwei <1, 2>|1 WayPoint: " + address + " Eins <1, 1>)",
            0, 5, "}  // wp4, wp, wp3, wp2 and wp1 are destroyed here", "main()"},
        Tie{"a dangling address, printed by main",
            "in main: pWp from pFktFALSCH:   " + address + " <= dangling reference .*", 1, 1,
            "std::cout << \"in main: pWp from pFktFALSCH:", "main()"}));

// The demo's objects seen from their special members' calls, not from its
// trace: as many of each kind as the trace shows, the copy for fkt3's
// by-value parameter at the call, the trace itself on stderr meanwhile, and
// the two dangling addresses that the trace prints warned as dead.
TEST(DemoEvents, SeeFromTheCallsWhatTheTraceShows)
{
    ChildSetup setup;
    setup.arguments = {"--events", WAYPOINT_DEMO};
    setup.timeoutSeconds = 120.0;
    const ChildResult run = runChild(WAYPOINT_EXPLORE, setup);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    std::map<std::string, int> kinds;
    std::vector<std::string> events;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        ++kinds[line.substr(0, line.find(' '))];
        events.push_back(line);
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"assign", 3}, {"copy", 5}, {"destroy", 18}, {"made", 14}}));
    ASSERT_GE(events.size(), 4U);
    EXPECT_TRUE(std::regex_match(events[3], std::regex("copy #4 CWayPoint 0x[0-9a-f]+ from #1 at main\\.cpp:" +
                                                       std::to_string(linesOf("fkt3(wp1, &wp2, wp3);").first) +
                                                       " \"temporary at main\\.cpp:[0-9]+\"")))
        << events[3];
    EXPECT_EQ(run.errors.rfind("CWayPoint<init(3)>: 1 WayPoint: 0x", 0), 0U) << run.errors.substr(0, 200);
    // The trace agrees with the calls; the two addresses it shows of objects
    // that had died are dead in the calls' eyes too: each warning names the
    // statement that printed the address and the end of the function whose
    // local it was.
    std::vector<std::string> warnings;
    std::istringstream errors(run.errors);
    for (std::string line; std::getline(errors, line);) {
        if (line.rfind("waypoint-explore:", 0) == 0) {
            warnings.push_back(line);
        }
    }
    ASSERT_EQ(warnings.size(), 2U) << run.errors;
    const std::regex dead("waypoint-explore: warning: line [0-9]+ of the output, written at main\\.cpp:([0-9]+), "
                          "shows 0x[0-9a-f]+, the address of a dead CWayPoint, destroyed at main\\.cpp:([0-9]+)");
    const std::array<std::pair<const char*, const char*>, 2> statements{
        {{"std::cout << \"in main: pWp from pFktFALSCH:", "return opaqueAddress(wp);"},
         {"std::cout << \"in main: pWp from rFktFALSCH:", "return *opaqueAddress(wp);"}}};
    for (std::size_t i = 0; i < 2; ++i) {
        std::smatch found;
        ASSERT_TRUE(std::regex_match(warnings[i], found, dead)) << warnings[i];
        const auto [first, last] = linesOf(statements[i].first);
        EXPECT_GE(std::stoi(found[1]), first) << warnings[i];
        EXPECT_LE(std::stoi(found[1]), last) << warnings[i];
        // The function's closing brace, where its local is destroyed.
        EXPECT_EQ(std::stoi(found[2]), linesOf(statements[i].second).first + 1) << warnings[i];
    }
}

// The demo's page, whose run catches the calls too: the same 19 waypoints as
// its trace shows, each made and destroyed on the lines the lesson's trace
// has (tests/expected_trace.txt), no row but the trace's, as every call
// printed its line, and the two dead addresses marked at their lines.
TEST(DemoPage, ShowsTheLessonsWaypointsWithTheCallsCaught)
{
    const std::filesystem::path page =
        std::filesystem::temp_directory_path() / ("demo-page-" + std::to_string(getpid()) + ".html");
    ChildSetup setup;
    setup.arguments = {"-o", page.string(), WAYPOINT_DEMO};
    setup.timeoutSeconds = 120.0;
    const ChildResult run = runChild(WAYPOINT_EXPLORE, setup);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    std::ostringstream read;
    read << std::ifstream(page).rdbuf();
    std::filesystem::remove(page);
    const nlohmann::json data = pageData(read.str());
    ASSERT_TRUE(data.is_object());
    EXPECT_EQ(data["calls"], true);
    EXPECT_EQ(data["objectsFrom"], "trace");
    EXPECT_EQ(data["rows"]["count"], 80);
    EXPECT_EQ(data["origins"].size(), 1U);  // standard output alone: no call row
    struct Life {
        std::string name;
        std::string made;
        long long bornLine;
        long long diedLine;  // -1: never destroyed
    };
    // By hand, from the lesson's trace.
    const std::vector<Life> expected{
        {"Eins", "made", 1, 80},
        {"Zwei", "made", 2, 79},
        {"Drei", "made", 3, 78},
        {"Eins", "copy", 5, 9},
        {"pEins", "made", 12, 22},
        {"pZwei", "made", 13, 23},
        {"pDrei", "made", 14, 24},
        {"pEins", "copy", 16, 20},
        {"fkt", "made", 27, 77},
        {"Vier", "made", 30, 76},
        {"Vier", "copy", 32, 37},
        {"Vier", "copy", 34, 36},
        {"pFkt", "made", 40, 42},
        {"fktFALSCH", "made", 45, -1},
        {"fktFALSCH", "copy", 46, 48},
        {"pFktFALSCH", "made", 52, 53},
        {"rFktFALSCH", "made", 56, 57},
        {"rFktMOEGLICHaberSINNLOS", "made", 60, 62},
        {"rFktMOEGLICHaberSINNLOS", "made", 64, 66},
    };
    const nlohmann::json& objects = data["objects"];
    ASSERT_EQ(objects.size(), expected.size() * 9);
    long long born = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::size_t at = 9 * i;
        born += objects[at + 6].get<long long>();
        const long long life = objects[at + 7].get<long long>();
        EXPECT_EQ(data["names"][objects[at].get<std::size_t>()], expected[i].name) << "#" << i + 1;
        EXPECT_EQ(data["names"][objects[at + 1].get<std::size_t>()], "CWayPoint") << "#" << i + 1;
        EXPECT_EQ(data["kinds"][objects[at + 5].get<std::size_t>()]["name"], expected[i].made) << "#" << i + 1;
        EXPECT_EQ(born + 1, expected[i].bornLine) << "#" << i + 1;
        EXPECT_EQ(life < 0 ? -1 : born + life + 1, expected[i].diedLine) << "#" << i + 1;
    }
    EXPECT_EQ(data["summary"], "19 objects, 1 never destroyed, 2 lines show a dead object's address");
    // The trace and the calls agree; the two dangling addresses are said to be a dead object's, not a disagreement.
    EXPECT_TRUE(data["disagreements"].empty()) << data["disagreements"];
    const nlohmann::json& marks = data["deadAddresses"];
    ASSERT_EQ(marks.size(), 2U) << marks;
    const std::regex dead("line ([0-9]+) of the output, written at main\\.cpp:[0-9]+, shows 0x[0-9a-f]+, the "
                          "address of a dead CWayPoint, destroyed at main\\.cpp:[0-9]+");
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string said = marks[i][1];
        std::smatch found;
        ASSERT_TRUE(std::regex_match(said, found, dead)) << said;
        EXPECT_EQ(std::stoi(found[1]), marks[i][0].get<int>() + 1) << said;  // marked at the line it names
    }
    // The lines that print the dangling addresses.
    std::vector<std::string> rows;
    std::istringstream text(data["rows"]["text"].get<std::string>());
    for (std::string row; std::getline(text, row);) {
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 80U);
    EXPECT_EQ(marks[0][0], 53);
    EXPECT_EQ(rows[53].rfind("in main: pWp from pFktFALSCH: ", 0), 0U) << rows[53];
    EXPECT_EQ(marks[1][0], 57);
    EXPECT_EQ(rows[57].rfind("in main: pWp from rFktFALSCH: ", 0), 0U) << rows[57];
}

}  // namespace

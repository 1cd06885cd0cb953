// Runs the demo under a memory checker (valgrind memcheck, or the sanitizers
// the demo was built with): the trace stays the same, nothing touches memory
// it must not, and exactly one block leaks, the heap waypoint of fktFALSCH.

#include "child_process.h"
#include "test_files.h"
#include "trace_pattern.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// Sums the first number group of every match of `pattern` in `text`.
int sumOf(const std::string& text, const std::string& pattern)
{
    int sum = 0;
    const std::regex re(pattern);
    for (auto match = std::sregex_iterator(text.begin(), text.end(), re); match != std::sregex_iterator(); ++match) {
        sum += std::stoi((*match)[1]);
    }
    return sum;
}

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

struct CheckedRun {
    ChildResult run;
    std::string report;
};

CheckedRun runUnderTheChecker()
{
    ChildSetup setup;
    setup.timeoutSeconds = 120.0;
#if defined(VALGRIND)
    const std::string log = temporaryPath("memcheck.log");
    // Leaks are counted from the summary, so they are not errors here: the
    // exit code tells of invalid reads, writes and frees alone.
    setup.arguments = {"--leak-check=full",   "--show-leak-kinds=all", "--errors-for-leak-kinds=none",
                       "--error-exitcode=99", "--log-file=" + log,     WAYPOINT_DEMO};
    CheckedRun checked{runChild(VALGRIND, setup), ""};
    checked.report = readFile(log);
#else
    setup.environment = std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=1", "UBSAN_OPTIONS=print_stacktrace=1"};
    CheckedRun checked{runChild(WAYPOINT_DEMO, setup), ""};
    checked.report = checked.run.errors;
#endif
    return checked;
}

int leakedBlocks(const std::string& report)
{
#if defined(VALGRIND)
    return sumOf(report, R"((?:definitely|indirectly|possibly) lost: [\d,]+ bytes in (\d+) blocks)");
#else
    return sumOf(report, R"((?:Direct|Indirect) leak of \d+ byte\(s\) in (\d+) object\(s\))");
#endif
}

// One test, so that the demo runs under the checker once: each test of a
// suite would be a process of its own, and run it again.
TEST(MemoryCheck, SeesTheSameTraceNoFaultAndOnlyTheHeapWaypointOfFktFALSCHLeak)
{
    const CheckedRun checked = runUnderTheChecker();
    const std::string& report = checked.report;

    EXPECT_EQ(traceMismatch(readFile(EXPECTED_TRACE), checked.run.output), "")
        << "the trace differs from the lesson's, tests/expected_trace.txt: expected after a change to myCode/";
#if defined(VALGRIND)
    EXPECT_EQ(checked.run.errors, "");
    EXPECT_EQ(checked.run.exitCode, 0) << report;
    EXPECT_EQ(occurrences(report, "ERROR SUMMARY: 0 errors"), 1) << report;
#else
    // A sanitizer stops at the first fault; the leak check at exit must be the only report.
    EXPECT_EQ(occurrences(report, "ERROR: "), 1) << report;
    EXPECT_EQ(occurrences(report, "ERROR: LeakSanitizer: detected memory leaks"), 1) << report;
    EXPECT_EQ(occurrences(report, "runtime error"), 0) << report;
#endif
    // The leak is the program's lesson: a second leak fails, and so does a fixed one.
    EXPECT_EQ(leakedBlocks(report), 1) << report;
    EXPECT_NE(report.find("fktFALSCH()"), std::string::npos) << report;
}

}  // namespace

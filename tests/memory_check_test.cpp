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

class MemoryCheck : public ::testing::Test
{
protected:
    // One run under the checker serves every test.
    static void SetUpTestSuite()
    {
        ChildSetup setup;
        setup.timeoutSeconds = 120.0;
#if defined(VALGRIND)
        const std::string log = temporaryPath("memcheck.log");
        // Leaks are counted from the summary, so they are not errors here: the
        // exit code tells of invalid reads, writes and frees alone.
        setup.arguments = {"--leak-check=full",   "--show-leak-kinds=all", "--errors-for-leak-kinds=none",
                           "--error-exitcode=99", "--log-file=" + log,     WAYPOINT_DEMO};
        run_ = runChild(VALGRIND, setup);
        report_ = readFile(log);
#else
        setup.environment = std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=1", "UBSAN_OPTIONS=print_stacktrace=1"};
        run_ = runChild(WAYPOINT_DEMO, setup);
        report_ = run_.errors;
#endif
    }

    static int leakedBlocks()
    {
#if defined(VALGRIND)
        return sumOf(report_, R"((?:definitely|indirectly|possibly) lost: [\d,]+ bytes in (\d+) blocks)");
#else
        return sumOf(report_, R"((?:Direct|Indirect) leak of \d+ byte\(s\) in (\d+) object\(s\))");
#endif
    }

    static ChildResult run_;
    static std::string report_;
};

ChildResult MemoryCheck::run_;
std::string MemoryCheck::report_;

TEST_F(MemoryCheck, TraceIsUnchanged)
{
    EXPECT_EQ(traceMismatch(readFile(EXPECTED_TRACE), run_.output), "");
}

TEST_F(MemoryCheck, FindsNoInvalidAccessAndNoUndefinedBehaviour)
{
#if defined(VALGRIND)
    EXPECT_EQ(run_.errors, "");
    EXPECT_EQ(run_.exitCode, 0) << report_;
    EXPECT_EQ(occurrences(report_, "ERROR SUMMARY: 0 errors"), 1) << report_;
#else
    // A sanitizer stops at the first fault; the leak check at exit must be the only report.
    EXPECT_EQ(occurrences(report_, "ERROR: "), 1) << report_;
    EXPECT_EQ(occurrences(report_, "ERROR: LeakSanitizer: detected memory leaks"), 1) << report_;
    EXPECT_EQ(occurrences(report_, "runtime error"), 0) << report_;
#endif
}

// The leak is the program's lesson: a second leak fails, and so does a fixed one.
TEST_F(MemoryCheck, ExactlyTheHeapWaypointOfFktFALSCHLeaks)
{
    EXPECT_EQ(leakedBlocks(), 1) << report_;
    EXPECT_NE(report_.find("fktFALSCH()"), std::string::npos) << report_;
}

}  // namespace

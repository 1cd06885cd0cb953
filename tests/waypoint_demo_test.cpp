// Runs the built waypoint-demo and compares its whole trace with the expected
// trace kept beside this file.

#include "child_process.h"
#include "trace_pattern.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(WaypointDemo, WritesTheExpectedTraceAndNothingElse)
{
    const std::string expected = readFile(EXPECTED_TRACE);
    ASSERT_FALSE(expected.empty()) << "cannot read " << EXPECTED_TRACE;

    const ChildResult run = runChild(WAYPOINT_DEMO);

    EXPECT_EQ(traceMismatch(expected, run.output), "");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0);
}

}  // namespace

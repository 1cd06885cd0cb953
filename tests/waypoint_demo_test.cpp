// Runs the built waypoint-demo: its whole trace against the expected trace kept
// beside this file, in any surroundings, and its exit when the trace cannot be
// written.

#include "child_process.h"
#include "linux_only.h"
#include "test_files.h"
#include "trace_pattern.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

namespace {

// Said with every difference from the lesson's trace.
constexpr const char* notTheLesson =
    "the trace differs from the lesson's, tests/expected_trace.txt: expected after a change to myCode/";

const std::string& expectedTrace()
{
    static const std::string trace = readFile(EXPECTED_TRACE);
    return trace;
}

// The first n lines of a text, each with its line end.
std::string firstLines(const std::string& text, std::size_t n)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < n && end != std::string::npos; ++i) {
        end = text.find('\n', end);
        end = end == std::string::npos ? end : end + 1;
    }
    return text.substr(0, end);
}

TEST(WaypointDemo, WritesTheExpectedTraceAndNothingElse)
{
    ASSERT_FALSE(expectedTrace().empty()) << "cannot read " << EXPECTED_TRACE;

    const ChildResult run = runChild(WAYPOINT_DEMO);

    EXPECT_EQ(traceMismatch(expectedTrace(), run.output), "") << notTheLesson;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0);
}

struct Surroundings {
    const char* what;
    ChildSetup setup;
};

void PrintTo(const Surroundings& s, std::ostream* out)
{
    *out << s.what;
}

class WaypointDemoSurroundingsTest : public ::testing::TestWithParam<Surroundings>
{};

TEST_P(WaypointDemoSurroundingsTest, DoNotChangeTheTrace)
{
    const ChildResult run = runChild(WAYPOINT_DEMO, GetParam().setup);
    EXPECT_EQ(traceMismatch(expectedTrace(), run.output), "") << notTheLesson;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.timedOut);
}

ChildSetup withArguments()
{
    ChildSetup setup;
    setup.arguments = {"--help", "-v", "no-such-file.txt"};
    return setup;
}

ChildSetup withInput(Channel input)
{
    ChildSetup setup;
    setup.input = input;
    return setup;
}

ChildSetup withEnvironment(std::vector<std::string> variables)
{
    ChildSetup setup;
    setup.environment = std::move(variables);
    return setup;
}

ChildSetup withClosedErrors()
{
    ChildSetup setup;
    setup.errors = Channel::closed;
    return setup;
}

INSTANTIATE_TEST_SUITE_P(Ignored, WaypointDemoSurroundingsTest,
                         ::testing::Values(Surroundings{"arguments", withArguments()},
                                           Surroundings{"stdin open and empty", withInput(Channel::captured)},
                                           Surroundings{"stdin closed", withInput(Channel::closed)},
                                           Surroundings{"stderr closed", withClosedErrors()},
                                           Surroundings{"empty environment", withEnvironment({})},
                                           // A decimal comma here would show that a locale leaked into the numbers.
                                           Surroundings{"German locale",
                                                        withEnvironment({"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"})}));

struct WriteFailure {
    const char* what;
    ChildSetup setup;
    std::string reason;
    std::optional<LinuxFeature> needs;
};

void PrintTo(const WriteFailure& f, std::ostream* out)
{
    *out << f.what;
}

class WaypointDemoWriteFailureTest : public ::testing::TestWithParam<WriteFailure>
{};

TEST_P(WaypointDemoWriteFailureTest, IsReportedWithTheSystemsReason)
{
    if (const auto why = GetParam().needs ? whyMissing(*GetParam().needs) : std::nullopt) {
        GTEST_SKIP() << *why;
    }
    const ChildResult run = runChild(WAYPOINT_DEMO, GetParam().setup);
    EXPECT_EQ(run.errors, "waypoint-demo: write error: " + GetParam().reason + "\n");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1);
}

ChildSetup withOutput(Channel output)
{
    ChildSetup setup;
    setup.output = output;
    return setup;
}

ChildSetup readerGoneWithBrokenPipeIgnored()
{
    ChildSetup setup;
    setup.stopReadingAfterLines = 3;
    setup.ignoreBrokenPipe = true;
    return setup;
}

INSTANTIATE_TEST_SUITE_P(
    Stdout, WaypointDemoWriteFailureTest,
    ::testing::Values(WriteFailure{"full device", withOutput(Channel::fullDevice), "No space left on device",
                                   LinuxFeature::fullDevice},
                      WriteFailure{"closed", withOutput(Channel::closed), "Bad file descriptor", std::nullopt},
                      WriteFailure{"reader gone, SIGPIPE ignored", readerGoneWithBrokenPipeIgnored(), "Broken pipe",
                                   LinuxFeature::pipeSize}));

// The destroyed lines written on the way out of main are part of the trace:
// a failure there must not end as a success. The file may take the first 77
// lines of a run: the write fails in the middle of the last five.
TEST(WaypointDemo, ReportsAFailureInTheLastLines)
{
    const ChildResult normal = runChild(WAYPOINT_DEMO);
    ASSERT_EQ(traceMismatch(expectedTrace(), normal.output), "") << notTheLesson;

    ChildSetup setup;
    setup.output = Channel::file;
    setup.outputFile = temporaryPath("limited-output.txt");
    setup.outputFileLimit = firstLines(normal.output, 77).size();
    const ChildResult run = runChild(WAYPOINT_DEMO, setup);

    const std::string written = readFile(setup.outputFile);
    if (!whyMissing(LinuxFeature::fixedAddresses)) {
        EXPECT_EQ(written, normal.output.substr(0, setup.outputFileLimit));
    } else {
        // Another run, other addresses, maybe other line lengths: the lines
        // before the last five must be whole, and the rest cut short.
        EXPECT_EQ(traceMismatch(firstLines(expectedTrace(), 75), firstLines(written, 75)), "") << notTheLesson;
        EXPECT_LT(written.size(), normal.output.size());
    }
    EXPECT_EQ(run.errors, "waypoint-demo: write error: File too large\n");
    EXPECT_EQ(run.exitCode, 1);
}

// Like `waypoint-demo | head -n 3`: the program ends at once, as a filter does.
TEST(WaypointDemo, EndsAtOnceWhenTheReaderStops)
{
    if (const auto why = whyMissing(LinuxFeature::pipeSize)) {
        GTEST_SKIP() << *why;
    }
    ChildSetup setup;
    setup.stopReadingAfterLines = 3;
    setup.timeoutSeconds = 5.0;
    const ChildResult run = runChild(WAYPOINT_DEMO, setup);

    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(traceMismatch(firstLines(expectedTrace(), 3), run.output), "") << notTheLesson;
    EXPECT_EQ(run.errors, "");
}

// Where Linux's system calls are missing, the checks that need them are
// skipped and say why; this runs them so, in a child of this very test.
TEST(WaypointDemo, SkipsTheLinuxOnlyChecksWhereTheirSystemCallsAreMissing)
{
    ChildSetup setup;
    setup.environment = std::vector<std::string>{"WAYPOINT_TEST_WITHOUT=full-device,pipe-size,fixed-addresses"};
    setup.arguments = {"--gtest_filter=Stdout/WaypointDemoWriteFailureTest.*:WaypointDemo.EndsAtOnceWhenTheReaderStops:"
                       "WaypointDemo.ReportsAFailureInTheLastLines"};
    setup.timeoutSeconds = 60.0;
    const ChildResult run = runChild(DEMO_TEST, setup);

    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* skipped : {"Stdout/WaypointDemoWriteFailureTest.IsReportedWithTheSystemsReason/0",
                                "Stdout/WaypointDemoWriteFailureTest.IsReportedWithTheSystemsReason/2",
                                "WaypointDemo.EndsAtOnceWhenTheReaderStops"}) {
        EXPECT_NE(run.output.find(std::string("[  SKIPPED ] ") + skipped), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("needs /dev/full, a device on which every write fails (WAYPOINT_TEST_WITHOUT)"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("needs F_SETPIPE_SZ, to give a pipe one page (WAYPOINT_TEST_WITHOUT)"), std::string::npos)
        << run.output;
    // Without fixed addresses this one compares with placeholders, and still runs.
    EXPECT_NE(run.output.find("[       OK ] WaypointDemo.ReportsAFailureInTheLastLines"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 2 tests."), std::string::npos) << run.output;
}

}  // namespace

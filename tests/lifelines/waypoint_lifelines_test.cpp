// Runs the built waypoint-lifelines: on the demo's trace, with every usage and
// input error and every output failure, on bad input of every kind, and
// rendered in a browser.

#include "child_process.h"
#include "linux_only.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string tool = WAYPOINT_LIFELINES;
const std::string demoSummary = "19 objects, 1 never destroyed, 2 lines show a dead object's address\n";

std::string writeFile(const std::string& name, const std::string& content)
{
    std::string path = temporaryPath(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Whether xmllint finds the file well-formed; an empty text when it does.
std::string notWellFormed(const std::string& path)
{
    ChildSetup setup;
    setup.arguments = {"--noout", path};
    const ChildResult run = runChild(XMLLINT, setup);
    return run.exitCode == 0 ? "" : run.errors + " (exit " + std::to_string(run.exitCode) + ")";
}

const std::string& demoTrace()
{
    static const std::string trace = readFile(fixturePath("demo.txt"));
    return trace;
}

// `waypoint-demo | waypoint-lifelines > lifelines.svg`, with the trace on stdin.
TEST(WaypointLifelines, DrawsTheDemoFromStandardInput)
{
    ChildSetup setup;
    setup.input = Channel::file;
    setup.inputFile = writeFile("demo.txt", demoTrace());
    setup.output = Channel::file;
    setup.outputFile = temporaryPath("demo.svg");
    const ChildResult run = runChild(tool, setup);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, demoSummary);
    EXPECT_EQ(notWellFormed(setup.outputFile), "");
    EXPECT_EQ(readFile(setup.outputFile).rfind("<?xml", 0), 0U);
}

struct Outcome {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    std::string errors;  // a regular expression for all of stderr
};

void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << o.what;
}

class WaypointLifelinesOutcomeTest : public ::testing::TestWithParam<Outcome>
{};

TEST_P(WaypointLifelinesOutcomeTest, EndsWithTheRightStatusAndMessage)
{
    ChildSetup setup;
    for (const std::string& argument : GetParam().arguments) {
        // "@name" stands for a file of the test's own, made before the run.
        setup.arguments.push_back(argument[0] == '@' ? temporaryPath(argument.substr(1)) : argument);
    }
    writeFile("demo-input.txt", demoTrace());
    writeFile("empty.txt", "");
    writeFile("text-only.txt", "in main after return from fkt3\n\n");
    const ChildResult run = runChild(tool, setup);

    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_TRUE(std::regex_match(run.errors, std::regex(GetParam().errors))) << run.errors;
}

const std::string usage = R"(waypoint-lifelines: .*\nTry 'waypoint-lifelines --help'.\n)";

INSTANTIATE_TEST_SUITE_P(
    Arguments, WaypointLifelinesOutcomeTest,
    ::testing::Values(
        Outcome{"help", {"--help"}, 0, ""},
        Outcome{"a file, written to a file", {"@demo-input.txt", "-o", "@out.svg"}, 0, demoSummary},
        Outcome{"an unknown option", {"--colour"}, 2, usage},
        Outcome{"-o without a file", {"@demo-input.txt", "-o"}, 2, usage},
        Outcome{"two inputs", {"@demo-input.txt", "@demo-input.txt"}, 2, usage},
        Outcome{"a missing file",
                {"@no-such-file.txt"},
                2,
                "waypoint-lifelines: cannot read '.*no-such-file.txt': No such file or directory\n"},
        Outcome{"a directory", {"/"}, 2, "waypoint-lifelines: cannot read '/': Is a directory\n"},
        Outcome{"an empty file", {"@empty.txt"}, 1, "waypoint-lifelines: no trace line in '.*empty.txt'\n"},
        Outcome{"no trace line", {"@text-only.txt"}, 1, "waypoint-lifelines: no trace line in '.*text-only.txt'\n"},
        Outcome{"--lines without a range", {"@demo-input.txt", "--lines"}, 2, usage},
        Outcome{"--lines backwards", {"@demo-input.txt", "--lines", "9:3"}, 2, usage},
        Outcome{"--lines from line 0", {"@demo-input.txt", "--lines", "0:3"}, 2, usage},
        Outcome{"--lines past the end", {"@demo-input.txt", "--lines", "81:"}, 2, usage},
        Outcome{"--lines in the middle",
                {"@demo-input.txt", "--lines", "27:47", "-o", "@part.svg"},
                0,
                "waypoint-lifelines: drew lines 27 to 47 of 80; draw others with --lines FIRST:LAST\n" + demoSummary}));

TEST(WaypointLifelines, PrintsUsageForHelp)
{
    ChildSetup setup;
    setup.arguments = {"-h"};
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("Usage: waypoint-lifelines [FILE | -] [-o OUTPUT] [--lines FIRST:LAST]\n", 0), 0U);
}

struct OutputFailure {
    const char* what;
    Channel stdoutGoes;
    std::vector<std::string> arguments;
    std::string errors;
    std::optional<LinuxFeature> needs;
};

void PrintTo(const OutputFailure& f, std::ostream* out)
{
    *out << f.what;
}

class WaypointLifelinesOutputFailureTest : public ::testing::TestWithParam<OutputFailure>
{};

// The demo's picture is small: it is written in one piece at the end, and a
// failure there must still be told, with a status that says so.
TEST_P(WaypointLifelinesOutputFailureTest, EndsWithStatusOneAndTheReason)
{
    if (const auto why = GetParam().needs ? whyMissing(*GetParam().needs) : std::nullopt) {
        GTEST_SKIP() << *why;
    }
    ChildSetup setup;
    setup.arguments = GetParam().arguments;
    setup.arguments.insert(setup.arguments.begin(), fixturePath("demo.txt"));
    setup.output = GetParam().stdoutGoes;
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WaypointLifelinesOutputFailureTest,
    ::testing::Values(OutputFailure{"stdout full",
                                    Channel::fullDevice,
                                    {},
                                    "waypoint-lifelines: cannot write 'stdout': No space left on device\n",
                                    LinuxFeature::fullDevice},
                      OutputFailure{"stdout closed",
                                    Channel::closed,
                                    {},
                                    "waypoint-lifelines: cannot write 'stdout': Bad file descriptor\n",
                                    std::nullopt},
                      OutputFailure{"a file on a full device",
                                    Channel::captured,
                                    {"-o", "/dev/full"},
                                    "waypoint-lifelines: cannot write '/dev/full': No space left on device\n",
                                    LinuxFeature::fullDevice},
                      OutputFailure{"a file in a missing folder",
                                    Channel::captured,
                                    {"-o", "/no/such/folder/x.svg"},
                                    "waypoint-lifelines: cannot write '/no/such/folder/x.svg': No such file or "
                                    "directory\n",
                                    std::nullopt}));

std::string randomBytes(std::size_t size)
{
    std::mt19937 generator(20261221);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(byte(generator));
    }
    return bytes;
}

std::string withCrLf(const std::string& text)
{
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

const std::string oneLine = "CWayPoint<init(3)>: 1 WayPoint: 0x10 Eins <1, 1>\n";

struct BadInput {
    const char* what;
    std::string content;
    int exitCode;
    std::string errors;  // a regular expression for all of stderr
};

void PrintTo(const BadInput& b, std::ostream* out)
{
    *out << b.what;
}

class WaypointLifelinesBadInputTest : public ::testing::TestWithParam<BadInput>
{};

// Never a crash and never a hang: a picture with warnings, or a message.
TEST_P(WaypointLifelinesBadInputTest, IsDrawnOrRefusedWithAMessage)
{
    ChildSetup setup;
    setup.arguments = {writeFile("bad-input.txt", GetParam().content), "-o", temporaryPath("bad-input.svg")};
    setup.timeoutSeconds = 30;
    std::remove(setup.arguments.back().c_str());
    const ChildResult run = runChild(tool, setup);

    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_TRUE(std::regex_match(run.errors, std::regex(GetParam().errors))) << run.errors;
    if (run.exitCode == 0) {
        EXPECT_EQ(notWellFormed(setup.arguments.back()), "");
    }
}

const std::string oneObject = "1 object, 1 never destroyed, 0 lines show a dead object's address\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, WaypointLifelinesBadInputTest,
    ::testing::Values(
        BadInput{"binary garbage", randomBytes(1 << 16) + "\n" + oneLine, 0, "([^\n]*\n)*" + oneObject},
        BadInput{"invalid UTF-8", "CWayPoint<init(3)>: 1 WayPoint: 0x10 \xff\xfe\xc0 <1, 1>\nbad \x80 text\n", 0,
                 oneObject},
        BadInput{
            "lines of several megabytes, cut at 1 MiB",
            std::string(5 << 20, 'x') + "\n" + oneLine + std::string(3 << 20, ' ') + "WayPoint: 0x10 Eins <1, 1>\n", 0,
            ".*:1: warning: a line of 5242880 bytes: only its first 1048576 \\(1 MiB\\) are read\n"
            ".*:3: warning: a line of 3145754 bytes: only its first 1048576 \\(1 MiB\\) are read\n" +
                oneObject},
        BadInput{"a trace that begins in the middle of a run: each warning once",
                 "      ~CWayPoint(): 0 WayPoint: 0x10 A <1, 1>\n      ~CWayPoint(): 0 WayPoint: 0x20 B <1, 1>\n", 0,
                 ".*:1: warning: destroyed at 0x10, where the trace made no object: #1 A, of unseen birth, is "
                 "followed from this line\n"
                 ".*:2: warning: destroyed at 0x20, where the trace made no object: #2 B, of unseen birth, is "
                 "followed from this line\n"
                 "2 objects \\(2 of unseen birth\\), 0 never destroyed, 0 lines show a dead object's address\n"},
        BadInput{"CRLF line ends", withCrLf(oneLine + "      ~CWayPoint(): 0 WayPoint: 0x10 Eins <1, 1>\n"), 0,
                 "1 object, 0 never destroyed, 0 lines show a dead object's address\n"},
        BadInput{"an empty file", "", 1, "waypoint-lifelines: no trace line in '.*'\n"},
        BadInput{"truncated lines only", "CWayPoint<init(3)>: 4 WayPoint: 0x7ff\nCWayPoint<init(3)>: 4 Way", 1,
                 ".*:1: warning: unreadable trace line: no blank after the address\n"
                 ".*:2: warning: unreadable trace line: no print line .* after the prefix, but 'Way'\n"
                 "waypoint-lifelines: no trace line in '.*'\n"},
        BadInput{"numbers out of range",
                 oneLine + "CWayPoint<init(3)>: 99999999999999999999 WayPoint: 0x20 A <1, 1>\n"
                           "CWayPoint<init(3)>: 2 WayPoint: 0x123456789abcdef01 A <1, 1>\n"
                           "CWayPoint<init(3)>: 2 WayPoint: 0x30 A <1e400, 1>\n",
                 0,
                 ".*:2: warning: unreadable trace line: count out of range: '99999999999999999999'\n"
                 ".*:3: warning: unreadable trace line: no address of 1 to 16 hex digits .*\n"
                 ".*:4: warning: unreadable trace line: no coordinates .* in ' A <1e400, 1>'\n" +
                     oneObject}));

struct ExperimentCase {
    const char* fixture;
    std::string errors;  // all of stderr
};

void PrintTo(const ExperimentCase& c, std::ostream* out)
{
    *out << c.fixture;
}

class WaypointLifelinesExperimentTest : public ::testing::TestWithParam<ExperimentCase>
{};

// The traces of the README's experiments, as real runs of the changed code
// wrote them: each is drawn, and what the tool finds in it is said.
TEST_P(WaypointLifelinesExperimentTest, IsDrawnWithWhatItFinds)
{
    ChildSetup setup;
    setup.arguments = {fixturePath(GetParam().fixture), "-o", temporaryPath("experiment.svg")};
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, GetParam().errors);
    EXPECT_EQ(notWellFormed(setup.arguments.back()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, WaypointLifelinesExperimentTest,
    ::testing::Values(
        ExperimentCase{"const-ref.txt", "17 objects, 1 never destroyed, 2 lines show a dead object's address\n"},
        ExperimentCase{"moves.txt", "19 objects, 1 never destroyed, 2 lines show a dead object's address\n"},
        ExperimentCase{"vector.txt", "25 objects, 1 never destroyed, 2 lines show a dead object's address\n"},
        // Cut by the crash in the middle of line 64: the rest stayed in the stream's buffer.
        ExperimentCase{"newline-crash.txt",
                       fixturePath("newline-crash.txt") +
                           ":64: warning: unreadable trace line: no coordinates \" <latitude, "
                           "longitude>\" after the address, in ' rFktMOEGLICHaberSIN'\n"
                           "18 objects, 6 never destroyed, 2 lines show a dead object's address\n"}));

struct ComparisonCase {
    const char* what;
    std::string before;  // fixtures
    std::string after;
    int exitCode;
    std::string output;  // all of stdout, with @BEFORE and @AFTER for the paths
};

void PrintTo(const ComparisonCase& c, std::ostream* out)
{
    *out << c.what;
}

class WaypointLifelinesCompareTest : public ::testing::TestWithParam<ComparisonCase>
{};

TEST_P(WaypointLifelinesCompareTest, SaysWhatChangedInObjectTermsAsDiffDoes)
{
    const ComparisonCase& c = GetParam();
    ChildSetup setup;
    setup.arguments = {"--compare", fixturePath(c.before), fixturePath(c.after)};
    const ChildResult run = runChild(tool, setup);
    std::string expected = std::regex_replace(c.output, std::regex("@BEFORE"), fixturePath(c.before));
    expected = std::regex_replace(expected, std::regex("@AFTER"), fixturePath(c.after));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.find("0x"), std::string::npos) << "an address in the comparison";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WaypointLifelinesCompareTest,
    ::testing::Values(ComparisonCase{"two runs of the lesson, at other addresses", "demo.txt", "demo-second-run.txt", 0,
                                     "The runs agree in object terms. @BEFORE: 19 objects, @AFTER: 19 objects.\n"},
                      ComparisonCase{"fkt3 takes const CWayPoint&", "demo.txt", "const-ref.txt", 1,
                                     "@BEFORE lines 4-11, @AFTER lines 4-9:\n"
                                     "- 5: #4 Eins copied from #1 Eins\n"
                                     "- 9: #4 Eins destroyed\n"
                                     "@BEFORE lines 15-21, @AFTER lines 13-17:\n"
                                     "- 16: #8 pEins copied from #5 pEins\n"
                                     "- 20: #8 pEins destroyed\n"
                                     "4 removed, 0 added. @BEFORE: 19 objects, @AFTER: 17 objects.\n"},
                      ComparisonCase{"moves added to CWayPoint", "demo.txt", "moves.txt", 1,
                                     "@BEFORE lines 33-35, @AFTER lines 33-35:\n"
                                     "- 34: #12 Vier copied from #11 Vier\n"
                                     "- 35: #9 fkt assigned from #12 Vier\n"
                                     "+ 34: #12 Vier moved from #11 Vier\n"
                                     "+ 35: #9 fkt move-assigned from #12 Vier\n"
                                     "@BEFORE line 47, @AFTER line 47:\n"
                                     "- 47: #9 fkt assigned from #15 fktFALSCH\n"
                                     "+ 47: #9 fkt move-assigned from #15 fktFALSCH\n"
                                     "3 removed, 3 added. @BEFORE: 19 objects, @AFTER: 19 objects.\n"},
                      // Run with the demo's CWayPoint: a copy of Eins, then that copy passed by value; the
                      // second run passes Eins by value first. The numbers of later objects move up by one.
                      ComparisonCase{"a copy more, between copies both runs make", "copies.txt", "copies-one-more.txt",
                                     1,
                                     "@BEFORE after line 2, @AFTER lines 3-5:\n"
                                     "+ 3: #3 Eins copied from #1 Eins\n"
                                     "+ 5: #3 Eins destroyed\n"
                                     "0 removed, 2 added. @BEFORE: 3 objects, @AFTER: 4 objects.\n"},
                      ComparisonCase{"the other way round", "const-ref.txt", "demo.txt", 1,
                                     "@BEFORE lines 4-9, @AFTER lines 4-11:\n"
                                     "+ 5: #4 Eins copied from #1 Eins\n"
                                     "+ 9: #4 Eins destroyed\n"
                                     "@BEFORE lines 13-17, @AFTER lines 15-21:\n"
                                     "+ 16: #8 pEins copied from #5 pEins\n"
                                     "+ 20: #8 pEins destroyed\n"
                                     "0 removed, 4 added. @BEFORE: 17 objects, @AFTER: 19 objects.\n"}));

// Ended as diff ends when the runs differ, though the differences are not listed.
TEST(WaypointLifelines, SaysRunsTooDifferentToListDiffer)
{
    std::string before;
    std::string after;
    for (int i = 0; i < 300; ++i) {
        before +=
            "CWayPoint<init(3)>: 1 WayPoint: 0x10 Eins <1, 1>\n      ~CWayPoint(): 0 WayPoint: 0x10 Eins <1, 1>\n";
        after += "CWayPoint<init(3)>: 1 WayPoint: 0x10 Zwei <1, 1>\n      ~CWayPoint(): 0 WayPoint: 0x10 Zwei <1, 1>\n";
    }
    ChildSetup setup;
    setup.arguments = {"--compare", writeFile("before.txt", before), writeFile("after.txt", after)};
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "The runs differ in more than 500 happenings: too many to list. " + setup.arguments[1] +
                              ": 300 objects, " + setup.arguments[2] + ": 300 objects.\n");
    EXPECT_EQ(run.errors, "");
}

TEST(WaypointLifelines, ComparesNothingItCannotRead)
{
    ChildSetup setup;
    setup.arguments = {"--compare", fixturePath("demo.txt"), temporaryPath("no-such-trace.txt")};
    const ChildResult missing = runChild(tool, setup);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.errors.find("cannot read"), std::string::npos) << missing.errors;
    EXPECT_EQ(missing.output, "");

    setup.arguments = {"--compare", writeFile("no-trace.txt", "hello\n"), fixturePath("demo.txt")};
    const ChildResult noTrace = runChild(tool, setup);
    EXPECT_EQ(noTrace.exitCode, 2);
    EXPECT_NE(noTrace.errors.find("no trace line in"), std::string::npos) << noTrace.errors;
}

// With labels in place of addresses, two runs of one program read the same,
// and a plain diff shows what a change to the code changed.
TEST(WaypointLifelines, LabelsAddressesByTheirObjectsSoThatRunsCanBeDiffed)
{
    ChildSetup setup;
    setup.arguments = {"--labels", fixturePath("demo.txt")};
    const ChildResult first = runChild(tool, setup);
    setup.arguments = {"--labels", fixturePath("demo-second-run.txt")};
    const ChildResult second = runChild(tool, setup);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.errors, "");
    EXPECT_EQ(first.output, second.output);
    EXPECT_EQ(first.output.find("0x"), std::string::npos);

    const std::vector<std::string> lines = linesOf(first.output);
    ASSERT_EQ(lines.size(), 80U);
    EXPECT_EQ(lines[4], "CWayPoint<init(1)>: 4 WayPoint: {Eins.2} Eins <1, 1> copy of {Eins.1} Eins");
    // Each entry of a history names the object that lived at its address when the entry was made.
    EXPECT_EQ(lines[34], "CWayPoint<operator=>: WayPoint: {fkt.1} Vier <3, 4> =  from {Vier.3} Vier copy of "
                         "{Vier.2} Vier copy of {Vier.1} Vier");
    EXPECT_EQ(lines[53], "in main: pWp from pFktFALSCH:   {pFktFALSCH.1} <= dangling reference (no more valid "
                         "after auto delete on return)");

    setup.arguments = {"--labels", writeFile("unknown.txt", "CWayPoint<init(1)>: 1 WayPoint: 0x20 A <1, 1> copy of "
                                                            "0x10 A\nshows 0x30 and 0x10 and 0x30\n")};
    EXPECT_EQ(runChild(tool, setup).output, "CWayPoint<init(1)>: 1 WayPoint: {A.1} A <1, 1> copy of {unknown.1} A\n"
                                            "shows {unknown.2} and {unknown.1} and {unknown.2}\n");
}

// Reads a PNG as RGB pixels; false if it is not one.
bool readPng(const std::string& path, png_image& image, std::vector<png_byte>& pixels)
{
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

// The demo's picture as a browser draws it: the SVG's own size, with the
// colours of the lifelines, the copies and the findings in it.
TEST(WaypointLifelines, RendersInABrowser)
{
    if (std::string(CHROMIUM).empty()) {
        GTEST_SKIP() << "no chromium found: configure with -DWAYPOINT_CHROMIUM=/path/to/chromium";
    }
    ChildSetup draw;
    draw.arguments = {writeFile("render.txt", demoTrace()), "-o", temporaryPath("render.svg")};
    ASSERT_EQ(runChild(tool, draw).exitCode, 0);
    const std::string svg = readFile(draw.arguments.back());
    std::smatch size;
    ASSERT_TRUE(std::regex_search(svg, size, std::regex(R"(<svg [^>]*width='(\d+)' height='(\d+)')")));

    ChildSetup render;
    const std::string png = temporaryPath("render.png");
    std::remove(png.c_str());
    render.arguments = {"-DCHROMIUM=" + std::string(CHROMIUM), "-DSVG=" + draw.arguments.back(), "-DPNG=" + png, "-P",
                        RENDER_SCRIPT};
    render.timeoutSeconds = 120;
    const ChildResult rendered = runChild(CMAKE_COMMAND, render);
    ASSERT_EQ(rendered.exitCode, 0) << rendered.output << rendered.errors;

    png_image image;
    std::vector<png_byte> pixels;
    ASSERT_TRUE(readPng(png, image, pixels));
    EXPECT_EQ(image.width, std::stoul(size[1]));
    EXPECT_EQ(image.height, std::stoul(size[2]));
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        colours.insert(static_cast<std::uint32_t>(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]));
    }
    EXPECT_EQ(colours.count(0x1f77b4), 1U) << "no lifeline made from name and coordinates";
    EXPECT_EQ(colours.count(0xff7f0e), 1U) << "no copy";
    EXPECT_EQ(colours.count(0xd62728), 1U) << "no finding";
    EXPECT_GT(colours.size(), 16U) << "hardly anything drawn";
}

}  // namespace

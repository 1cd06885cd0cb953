// The command lines of both tools, as a user meets them: a usage error is
// one line and a hint, exit 2, and nothing written or run; --help and
// --version end with 0 and look alike in both; and everything after the
// explorer's PROGRAM is the program's own, though it looks like an option.

#include "child_process.h"
#include "linux_only.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Runs the two command-line tools as child processes and compares exit code, stdout and stderr
// with exact expectations. The paths of the tools and of a helper program come from the build, and
// a test whose program has an empty path is skipped. Each group of tests pairs a table of cases
// with one parameterised test, which builds the arguments, runs the child and checks the result.
// The groups cover wrong usage, help and version, the same two on a stdout that cannot be written,
// and arguments passed on to the explored program.
const std::string lifelines = WAYPOINT_LIFELINES;
const std::string explorer = WAYPOINT_EXPLORE;
const std::string echoes = ECHOES;

// The stream is a temporary that ends with its statement, so the content is flushed and the file
// closed before the path is returned and a child can read it. Binary mode keeps the newlines as
// given.
std::string writeFile(const std::string& name, const std::string& content)
{
    std::string path = temporaryPath(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Uses lstat rather than stat, so that a symbolic link counts as existing even when its target
// does not.
bool exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// One wrong command line and the complaint expected for it. The arguments may hold placeholders,
// because the table is built before the test has made its temporary paths.
struct BadUsage {
    const char* what;
    const char* tool;  // "waypoint-lifelines" or "waypoint-explore"
    // "@trace" is a trace of the test's own, "@out" a file that must not be
    // made, "@ran" one that the explored program (touch) would make if it ran.
    std::vector<std::string> arguments;
    std::string problem;  // the first line of stderr, after "TOOL: "
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter; without it a failing case would be printed as raw bytes.
void PrintTo(const BadUsage& b, std::ostream* out)
{
    *out << b.tool << ", " << b.what;
}

class BadUsageTest : public ::testing::TestWithParam<BadUsage>
{};

// Checks stderr in full, so a second complaint fails as much as a wrong one, and then looks for
// the files that a tool would leave behind had it gone on despite the error.
TEST_P(BadUsageTest, IsOneLineAndAHintWithExit2AndNothingWritten)
{
    const BadUsage& b = GetParam();
    const std::string tool = b.tool;
    const std::string path = tool == "waypoint-lifelines" ? lifelines : explorer;
    if (path.empty()) {
        GTEST_SKIP() << tool << " is not built here";
    }
    const std::string trace = writeFile("usage-trace.txt", "CWayPoint<init(3)>: 1 WayPoint: 0x10 A <1, 1>\n");
    const std::string out = temporaryPath("usage-out.svg");
    const std::string ran = temporaryPath("usage-ran");
    // Leftovers of an earlier run would look like output written now. The result is ignored, since
    // having nothing to remove is the normal case.
    std::remove(out.c_str());
    std::remove(ran.c_str());
    ChildSetup setup;
    // A placeholder is replaced only when it is the whole argument; anything else, such as
    // "--timeout=0", goes to the tool unchanged.
    for (const std::string& argument : b.arguments) {
        setup.arguments.push_back(argument == "@trace" ? trace
                                  : argument == "@out" ? out
                                  : argument == "@ran" ? ran
                                                       : argument);
    }
    const ChildResult run = runChild(path, setup);

    EXPECT_EQ(run.exitCode, 2);
    // For "no PROGRAM to run" from the explorer this expects "waypoint-explore: no PROGRAM to
    // run", a newline, "Try 'waypoint-explore --help'." and a final newline.
    EXPECT_EQ(run.errors, tool + ": " + b.problem + "\nTry '" + tool + " --help'.\n");
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(exists(out)) << "the output was written";
    EXPECT_FALSE(exists(ran)) << "the program ran";
}

// Options that take a value are tried with the value missing, malformed and given twice, in both
// spellings, "--timeout 5" and "--timeout=6". Most rows name "@out" or "@ran", so that a tool
// which acts before it has checked its whole command line is caught by the file it makes.
INSTANTIATE_TEST_SUITE_P(
    Tools, BadUsageTest,
    ::testing::Values(
        BadUsage{"an unknown long option",
                 "waypoint-lifelines",
                 {"--colour", "@trace", "-o", "@out"},
                 "unknown option '--colour'"},
        BadUsage{
            "an unknown short option", "waypoint-lifelines", {"@trace", "-x", "-o", "@out"}, "unknown option '-x'"},
        BadUsage{"-o at the end", "waypoint-lifelines", {"@trace", "-o"}, "-o needs a file name"},
        BadUsage{"--lines at the end",
                 "waypoint-lifelines",
                 {"@trace", "-o", "@out", "--lines"},
                 "--lines needs FIRST:LAST"},
        BadUsage{"--compare with one trace before an option",
                 "waypoint-lifelines",
                 {"--compare", "@trace", "--labels"},
                 "--compare needs two traces, BEFORE and AFTER"},
        BadUsage{"-o given twice",
                 "waypoint-lifelines",
                 {"@trace", "-o", "@out", "--lines", "1:", "-o", "@out"},
                 "-o is given twice"},
        BadUsage{"--lines= with no colon",
                 "waypoint-lifelines",
                 {"--lines=5", "@trace", "-o", "@out"},
                 "--lines takes FIRST:LAST or FIRST:, not '5'"},
        BadUsage{"a second trace after --",
                 "waypoint-lifelines",
                 {"-o", "@out", "--", "@trace", "-x"},
                 "one trace at a time: '-x' is one too many"},
        BadUsage{
            "an unknown long option", "waypoint-explore", {"--colour", "touch", "@ran"}, "unknown option '--colour'"},
        BadUsage{
            "an unknown option before --", "waypoint-explore", {"-q", "--", "touch", "@ran"}, "unknown option '-q'"},
        BadUsage{"-o at the end", "waypoint-explore", {"-o"}, "-o needs a value"},
        BadUsage{"--timeout at the end", "waypoint-explore", {"--timeout"}, "--timeout needs a value"},
        BadUsage{"--max-lines at the end", "waypoint-explore", {"--max-lines"}, "--max-lines needs a value"},
        BadUsage{"a timeout of 0",
                 "waypoint-explore",
                 {"--timeout=0", "touch", "@ran"},
                 "--timeout takes a number of seconds above 0, not '0'"},
        BadUsage{"a timeout with a unit",
                 "waypoint-explore",
                 {"--timeout", "5s", "touch", "@ran"},
                 "--timeout takes a number of seconds above 0, not '5s'"},
        BadUsage{"a negative line bound",
                 "waypoint-explore",
                 {"--max-lines", "-5", "touch", "@ran"},
                 "--max-lines takes a whole number of lines above 0, not '-5'"},
        BadUsage{"a line bound with a fraction",
                 "waypoint-explore",
                 {"--max-lines", "1.5", "touch", "@ran"},
                 "--max-lines takes a whole number of lines above 0, not '1.5'"},
        BadUsage{
            "-o given twice", "waypoint-explore", {"-o", "@out", "-o", "@out", "touch", "@ran"}, "-o is given twice"},
        BadUsage{"--timeout given twice",
                 "waypoint-explore",
                 {"--timeout", "5", "--timeout=6", "touch", "@ran"},
                 "--timeout is given twice"},
        BadUsage{"--text with --events",
                 "waypoint-explore",
                 {"--text", "--events", "touch", "@ran"},
                 "--text and --events cannot go together"},
        BadUsage{"options only", "waypoint-explore", {"-o", "@out", "--text"}, "no PROGRAM to run"},
        BadUsage{"nothing after --", "waypoint-explore", {"-o", "@out", "--"}, "no PROGRAM to run"}));

// One tool and one option that asks it for information instead of work.
struct Asked {
    const char* tool;
    const char* option;
};

void PrintTo(const Asked& a, std::ostream* out)
{
    *out << a.tool << " " << a.option;
}

class AskedTest : public ::testing::TestWithParam<Asked>
{};

// --help and --version answer on stdout, and end with 0; both tools' helps
// have the same layout: the usage first, the options in one column of
// meanings, --help and --version last among them.
TEST_P(AskedTest, AnswersOnStdoutWithExit0)
{
    const std::string tool = GetParam().tool;
    const std::string option = GetParam().option;
    const std::string path = tool == "waypoint-lifelines" ? lifelines : explorer;
    if (path.empty()) {
        GTEST_SKIP() << tool << " is not built here";
    }
    ChildSetup setup;
    setup.arguments = {option};
    const ChildResult run = runChild(path, setup);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    if (option == "--version") {
        // The whole output is compared, so the version is that one line and nothing else.
        EXPECT_EQ(run.output, tool + " " + WAYPOINT_VERSION + "\n");
        return;
    }
    // Searching backwards from position 0 can match only at the start of the text, which makes
    // this a test for the prefix.
    EXPECT_EQ(run.output.rfind("Usage: " + tool + " ", 0), 0U) << run.output;
    // The blank line at the end belongs to the pattern: a further option listed below --version
    // would break the match.
    const std::string lastRows = "\n  -h, --help              show this help\n"
                                 "  --version               show the version\n\n";
    EXPECT_NE(run.output.find(lastRows), std::string::npos) << run.output;
    // Every option's row and each line of its meaning start where the others do.
    const std::regex row("  (-[^ ]*|[A-Z]+)( [^ ]+)*  +([^ ].*)");
    // A row is two spaces, an option or a word in capitals, further words one space apart, then at
    // least two spaces and the meaning. Lines of another shape are passed over. The column counts
    // from 0: "  -h, --help" is 12 characters and 14 spaces follow, so the meaning starts at 26.
    for (const std::string& line : linesOf(run.output)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            EXPECT_EQ(match.position(3), 26) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, AskedTest,
                         ::testing::Values(Asked{"waypoint-lifelines", "--help"}, Asked{"waypoint-lifelines", "-h"},
                                           Asked{"waypoint-lifelines", "--version"},
                                           Asked{"waypoint-explore", "--help"}, Asked{"waypoint-explore", "-h"},
                                           Asked{"waypoint-explore", "--version"}));

// One request for help or version, together with the broken stdout the tool is given and the exit
// code it must end with.
struct AskedOnABadStdout {
    const char* tool;
    const char* option;
    Channel stdoutGoes;
    int exitCode;  // each tool's status for trouble with its output
};

void PrintTo(const AskedOnABadStdout& a, std::ostream* out)
{
    *out << a.tool << " " << a.option << (a.stdoutGoes == Channel::closed ? ", stdout closed" : ", stdout full");
}

class AskedOnABadStdoutTest : public ::testing::TestWithParam<AskedOnABadStdout>
{};

// The help or the version that cannot be written (a full disk, a closed
// stdout) is told in one line with the reason, and the tool fails.
TEST_P(AskedOnABadStdoutTest, SaysWhyAndFails)
{
    const AskedOnABadStdout& a = GetParam();
    const std::string tool = a.tool;
    const std::string path = tool == "waypoint-lifelines" ? lifelines : explorer;
    if (path.empty()) {
        GTEST_SKIP() << tool << " is not built here";
    }
    // Only the full-disk cases depend on the device. The cases with a closed stdout run even where
    // it is missing.
    if (const auto why = a.stdoutGoes == Channel::fullDevice ? whyMissing(LinuxFeature::fullDevice) : std::nullopt) {
        GTEST_SKIP() << *why;
    }
    ChildSetup setup;
    setup.arguments = {a.option};
    setup.output = a.stdoutGoes;
    const ChildResult run = runChild(path, setup);

    // Checked apart from the exit code, so that a tool killed by a signal is told from one that
    // reports the trouble itself.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, a.exitCode);
    // These are the C library's English texts for EBADF and ENOSPC, so the tool has to pass on the
    // real cause of the failed write.
    const std::string reason = a.stdoutGoes == Channel::closed ? "Bad file descriptor" : "No space left on device";
    EXPECT_EQ(run.errors, tool + ": cannot write to stdout: " + reason + "\n");
}

// Builds the eight combinations of two tools, two options and two kinds of broken stdout. The
// expected status depends on the tool alone: 1 for waypoint-lifelines, 2 for waypoint-explore.
std::vector<AskedOnABadStdout> askedOnABadStdout()
{
    std::vector<AskedOnABadStdout> cases;
    // std::pair deduces const char* from the literals. Both pairs thus have the same type despite
    // names of different length, as the braced list requires.
    for (const auto& [tool, status] : {std::pair{"waypoint-lifelines", 1}, std::pair{"waypoint-explore", 2}}) {
        for (const char* option : {"--help", "--version"}) {
            for (const Channel channel : {Channel::fullDevice, Channel::closed}) {
                cases.push_back({tool, option, channel, status});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tools, AskedOnABadStdoutTest, ::testing::ValuesIn(askedOnABadStdout()));

// A command line split at PROGRAM. The test puts the path of echoes between the two parts.
struct AfterProgram {
    const char* what;
    std::vector<std::string> before;  // the explorer's own, before PROGRAM
    std::vector<std::string> after;   // PROGRAM's
};

void PrintTo(const AfterProgram& a, std::ostream* out)
{
    *out << a.what;
}

class AfterProgramTest : public ::testing::TestWithParam<AfterProgram>
{};

// What follows PROGRAM reaches it as it is, options, "--" and "[a,b]"
// included, and the explorer takes none of it.
TEST_P(AfterProgramTest, IsTheProgramsOwn)
{
    // Either path may be empty, and the test needs both programs.
    if (explorer.empty() || echoes.empty()) {
        GTEST_SKIP() << "the explorer or gdb is missing";
    }
    const AfterProgram& a = GetParam();
    ChildSetup setup;
    // The order is the point of the test: the same "--text" is the explorer's before the path of
    // echoes and the program's after it.
    setup.arguments = a.before;
    setup.arguments.push_back(echoes);
    setup.arguments.insert(setup.arguments.end(), a.after.begin(), a.after.end());
    setup.timeoutSeconds = 120.0;
    const ChildResult run = runChild(explorer, setup);

    // The explorer does not pass the program's status on: echoes ends with 3, the explorer with 1,
    // and the 3 appears in the message.
    EXPECT_EQ(run.exitCode, 1) << "echoes exits with 3: " << run.errors;
    EXPECT_EQ(run.errors, "waypoint-explore: echoes exited with 3\n");
    std::vector<std::string> expected;
    // The arguments are numbered from 1. For "[a,b]", "" and "-" the lines are "1: argument:
    // [a,b]", "2: argument: " and "3: argument: -", so an empty argument still has its line.
    for (std::size_t i = 0; i < a.after.size(); ++i) {
        expected.push_back(std::to_string(i + 1) + ": argument: " + a.after[i]);
    }
    std::vector<std::string> written;
    // Keeps the lines that start in the first column; indented and empty ones are left out of the
    // comparison. Comparing whole lists then catches an argument that is lost, added, split or out
    // of order.
    for (const std::string& line : linesOf(run.output)) {
        if (!line.empty() && line[0] != ' ') {
            written.push_back(line);
        }
    }
    EXPECT_EQ(written, expected);
}

// The cases use the explorer's own option names, a second "--" after the first, and values that a
// careless hand-over could split or drop: a bracketed list, an empty string and a lone dash.
INSTANTIATE_TEST_SUITE_P(
    Explorer, AfterProgramTest,
    ::testing::Values(
        AfterProgram{"options of the explorer's own", {"--text"}, {"--help", "--version", "-o", "x", "--timeout"}},
        AfterProgram{"after --", {"--text", "--"}, {"--text", "--", "-q"}},
        AfterProgram{"a list and an empty one", {"--timeout=60", "--text"}, {"[a,b]", "", "-"}}));

}  // namespace

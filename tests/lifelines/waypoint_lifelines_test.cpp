// Runs the built waypoint-lifelines: on the demo's trace, with every usage and
// input error and every output failure, on bad input of every kind, and
// rendered in a browser.

#include "child_process.h"
#include "linux_only.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The path of the built program comes from a macro that the build has to define. The tests that
// check the tool start it through runChild as a separate process, or through prlimit, so what they
// judge is its exit status, its signal, its streams and its files.
const std::string tool = WAYPOINT_LIFELINES;
// Used both as exact text and inside regular expressions. That works because it holds no character
// that a regular expression treats specially; a bracket or a dot added here would change what the
// patterns accept.
const std::string demoSummary = "19 objects, 1 never destroyed, 2 lines show a dead object's address\n";

// Writes a count as the tool's messages do, with a comma before each group of three digits. It
// works from the right, so an insertion does not shift the places still to come: 4294967296 gets
// commas at 7, 4 and 1 and becomes 4,294,967,296. n must not be negative, as a minus sign would be
// counted as a digit.
std::string withGroups(long long n)
{
    std::string digits = std::to_string(n);
    // The bound is above 3, not from 3 on: a number of exactly three digits, such as 100, would
    // otherwise begin with a comma.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

// Makes an input file under the name temporaryPath gives it and returns that path. A caller that
// asks temporaryPath for the same name gets the file made here, which the "@name" arguments rely
// on.
std::string writeFile(const std::string& name, const std::string& content)
{
    std::string path = temporaryPath(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a child process can open the file. Binary mode keeps the bytes as given, which the CRLF and
    // garbage inputs need. A file already there is overwritten.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Whether xmllint finds the file well-formed; an empty text when it does.
std::string notWellFormed(const std::string& path)
{
    ChildSetup setup;
    setup.arguments = {"--noout", path};
    const ChildResult run = runChild(XMLLINT, setup);
    // Text is returned instead of a bool, so that a comparison with "" prints the parser's own
    // complaint when it fails. The exit status is added because xmllint could fail without writing
    // anything, and that must not look like success.
    return run.exitCode == 0 ? "" : run.errors + " (exit " + std::to_string(run.exitCode) + ")";
}

// A trace line as the picture holds it, as a regular expression: markup escaped.
std::string markupOf(const std::string& line)
{
    std::string out;
    for (const char c : line) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // Two layers are needed, as the result is searched for in SVG text by a regular
            // expression. CWayPoint<init(3)> becomes CWayPoint&lt;init\(3\)&gt;: the angle
            // brackets as the picture spells them, the round ones escaped so that they do not form
            // a group. The entities added above hold no special character and need no backslash.
            if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
                out += '\\';
            }
            out += c;
        }
    }
    return out;
}

// The shortest trace with an object in it: one is made and stays alive. The same text opens what
// repeated() builds, and the memory test subtracts this length to count the repetitions, so the
// two have to stay equal.
const std::string oneLine = "CWayPoint<init(3)>: 1 WayPoint: 0x10 Eins <1, 1>\n";

const std::string& demoTrace()
{
    // A local static: the fixture is read at the first call and shared by later ones. Callers get
    // a reference to it and must copy it before changing anything.
    static const std::string trace = readFile(fixturePath("demo.txt"));
    return trace;
}

// `waypoint-demo | waypoint-lifelines > lifelines.svg`, with the trace on stdin.
TEST(WaypointLifelines, DrawsTheDemoFromStandardInput)
{
    // No argument is given, so the tool has to take its input from stdin and put the picture on
    // stdout. The summary goes to stderr, where it cannot get mixed into the SVG, and is therefore
    // compared exactly.
    ChildSetup setup;
    setup.input = Channel::file;
    setup.inputFile = writeFile("demo.txt", demoTrace());
    setup.output = Channel::file;
    setup.outputFile = temporaryPath("demo.svg");
    const ChildResult run = runChild(tool, setup);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, demoSummary);
    EXPECT_EQ(notWellFormed(setup.outputFile), "");
    // rfind with position 0 can match only at the start, so this asks whether the file begins with
    // the XML declaration. Even a blank in front of it would make the document ill-formed.
    EXPECT_EQ(readFile(setup.outputFile).rfind("<?xml", 0), 0U);
}

// One command line and how it must end. Arguments that begin with @ are turned into temporary
// paths by the test, since those paths are not known when the table is written.
struct Outcome {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    std::string errors;  // a regular expression for all of stderr
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as Outcome. Without it a failing case would be shown as the raw bytes of the
// struct, not by its name.
void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << o.what;
}

class WaypointLifelinesOutcomeTest : public ::testing::TestWithParam<Outcome>
{};

// The arguments are translated first and the files written after, which works because
// temporaryPath only names a file. "@out.svg" gets a path but no content: the tool has to create
// it. The three inputs are written for each case, whether it uses them or not.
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
    // regex_match has to cover the whole of stderr, not just a part. As a dot does not match a
    // line end, a message or summary line beyond the expected ones makes the case fail.
    EXPECT_TRUE(std::regex_match(run.errors, std::regex(GetParam().errors))) << run.errors;
    // A tool that writes a new file and renames it over the target would, if run with enough
    // rights, turn /dev/null into an ordinary file for the whole machine. So it is checked to be a
    // character device still. The word struct is needed because stat is also the name of the
    // function.
    struct stat null {};
    EXPECT_TRUE(stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode)) << "/dev/null was replaced";
}

// The second line of the usage errors. It is used in patterns and also compared as plain text, so
// its full stop stands for itself in one place and for any character in the other; both accept the
// real message.
const std::string tryHelp = "Try 'waypoint-lifelines --help'.\n";
// Accepts any wording of the first line, but exactly two lines in all. It serves the cases where
// only the kind of error matters; cases whose wording matters spell it out.
const std::string usage = "waypoint-lifelines: .*\n" + tryHelp;

// The statuses follow one scheme: 0 for a drawn picture or the help, 2 for a wrong command line or
// an input that cannot be read, and 1 for an input that was read but holds no trace line. Since
// the messages are patterns, the round brackets in "(-)" are escaped, while paths are left open
// with ".*".
INSTANTIATE_TEST_SUITE_P(
    Arguments, WaypointLifelinesOutcomeTest,
    ::testing::Values(
        Outcome{"help", {"--help"}, 0, ""},
        Outcome{"a file, written to a file", {"@demo-input.txt", "-o", "@out.svg"}, 0, demoSummary},
        Outcome{"/dev/null, written in place", {"@demo-input.txt", "-o", "/dev/null"}, 0, demoSummary},
        Outcome{"/dev/stdout, written in place", {"@demo-input.txt", "-o", "/dev/stdout"}, 0, demoSummary},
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
        Outcome{"--compare and --labels",
                {"--labels", "--compare", "@demo-input.txt", "@demo-input.txt"},
                2,
                "waypoint-lifelines: --compare and --labels are two ways of working: give one\n" + tryHelp},
        Outcome{"a trace besides --compare's two",
                {"@demo-input.txt", "--compare", "@demo-input.txt", "@demo-input.txt"},
                2,
                "waypoint-lifelines: --compare takes its two traces after it: '.*demo-input.txt' is one too many\n" +
                    tryHelp},
        Outcome{"--compare given twice",
                {"--compare", "@demo-input.txt", "@demo-input.txt", "--compare", "@demo-input.txt", "@demo-input.txt"},
                2,
                "waypoint-lifelines: --compare is given twice\n" + tryHelp},
        Outcome{"--compare reading stdin twice",
                {"--compare", "-", "-"},
                2,
                "waypoint-lifelines: --compare can read only one of BEFORE and AFTER from standard input \\(-\\)\n" +
                    tryHelp},
        Outcome{"-o given twice",
                {"@demo-input.txt", "-o", "@out.svg", "-o", "@out.svg"},
                2,
                "waypoint-lifelines: -o is given twice\n" + tryHelp},
        Outcome{"--lines given twice",
                {"@demo-input.txt", "--lines", "1:", "--lines", "3:"},
                2,
                "waypoint-lifelines: --lines is given twice\n" + tryHelp},
        Outcome{"--lines with --compare",
                {"--compare", "@demo-input.txt", "@demo-input.txt", "--lines", "1:"},
                2,
                "waypoint-lifelines: -o and --lines are for drawing, not for --compare or --labels\n" + tryHelp},
        Outcome{"--class with --compare",
                {"--compare", "@demo-input.txt", "@demo-input.txt", "--class", "Part"},
                2,
                "waypoint-lifelines: --class is for drawing, not for --compare or --labels\n" + tryHelp},
        Outcome{"-o with --labels",
                {"--labels", "@demo-input.txt", "-o", "@out.svg"},
                2,
                "waypoint-lifelines: -o and --lines are for drawing, not for --compare or --labels\n" + tryHelp}));

// A command line that ends before an option has its values. Here errors is compared as exact text,
// unlike the patterns in Outcome.
struct MissingValue {
    std::vector<std::string> arguments;
    std::string errors;
};

void PrintTo(const MissingValue& m, std::ostream* out)
{
    // These cases carry no name of their own, so the arguments themselves tell them apart in the
    // test's output.
    for (const std::string& argument : m.arguments) {
        *out << argument << ' ';
    }
}

class WaypointLifelinesMissingValueTest : public ::testing::TestWithParam<MissingValue>
{};

// An option whose values are not all there is a usage error, found without
// reading beyond the last argument.
TEST_P(WaypointLifelinesMissingValueTest, IsAUsageError)
{
    ChildSetup setup;
    setup.arguments = GetParam().arguments;
    const ChildResult run = runChild(tool, setup);
    // A signal of 0 means that the tool ended by itself. The argument list closes with a null
    // pointer, and taking that for an option's value would most likely crash, which would show
    // here.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, GetParam().errors);
    EXPECT_EQ(run.output, "");
}

// Expected also when a trace stands in front of --compare: in "a.txt --compare b.txt" the first
// file does not count as one of the two, so a value is still lacking.
const std::string compareNeedsTwo = "waypoint-lifelines: --compare needs two traces, BEFORE and AFTER\n" + tryHelp;

// The tests do not create a.txt or b.txt. As the message must match exactly, a complaint about an
// unreadable file would fail: the command line has to be judged before a file is opened.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WaypointLifelinesMissingValueTest,
    ::testing::Values(
        MissingValue{{"--compare"}, compareNeedsTwo}, MissingValue{{"--compare", "a.txt"}, compareNeedsTwo},
        MissingValue{{"a.txt", "--compare", "b.txt"}, compareNeedsTwo},
        MissingValue{{"-o"}, "waypoint-lifelines: -o needs a file name\n" + tryHelp},
        MissingValue{{"a.txt", "-o"}, "waypoint-lifelines: -o needs a file name\n" + tryHelp},
        MissingValue{{"--lines"}, "waypoint-lifelines: --lines needs FIRST:LAST\n" + tryHelp},
        MissingValue{{"a.txt", "-o", "b.svg", "--lines"}, "waypoint-lifelines: --lines needs FIRST:LAST\n" + tryHelp},
        MissingValue{{"a.txt", "--class"}, "waypoint-lifelines: --class needs a class name\n" + tryHelp}));

// 1,800 objects made, then destroyed: more alive at once than lanes fit.
std::string wideTrace()
{
    // Each address is a decimal number set between "0x" and a final 0, so the first object lies at
    // 0x10000 and the last at 0x27990. They are all different and at least 16 bytes apart, and no
    // object takes the place of another.
    std::string trace;
    for (int i = 0; i < 1800; ++i) {
        trace += "CWayPoint<init(3)>: " + std::to_string(i + 1) + " WayPoint: 0x" + std::to_string(1000 + i) +
                 "0 A <1, 1>\n";
    }
    // The decrement inside the condition makes i run from 1799 down to 0. So objects die in the
    // reverse of the order they were made, and the count printed is the number still alive, ending
    // at 0. With the 1800 lines above this gives the 3,600 lines that the expected message names.
    for (int i = 1800; i-- > 0;) {
        trace +=
            "      ~CWayPoint(): " + std::to_string(i) + " WayPoint: 0x" + std::to_string(1000 + i) + "0 A <1, 1>\n";
    }
    return trace;
}

// A long trace: one object made and destroyed, again and again.
std::string longTrace(int lines)
{
    std::string trace;
    // Each turn adds two lines, so 5000 lines mean 2500 objects, the number in summaryOf5000; an
    // odd number would come out one line short. The objects share one address, one after the
    // other, so few lanes are needed and it is the rows that run out of room.
    for (int i = 0; i < lines / 2; ++i) {
        trace += "CWayPoint<init(3)>: 1 WayPoint: 0x10 A <1, 1>\n      ~CWayPoint(): 0 WayPoint: 0x10 A <1, 1>\n";
    }
    return trace;
}

// One use of --lines and its result. Where the exit status is not 0, firstLine and lastLine are
// not looked at and stand at 0.
struct LinesCase {
    const char* what;
    std::string trace;
    std::vector<std::string> arguments;  // before the trace's path
    int exitCode;
    std::string errors;   // a regular expression for all of stderr
    long long firstLine;  // drawn, when the picture is written
    long long lastLine;   // 0: as many as fit, fewer than the trace's lines
};

void PrintTo(const LinesCase& c, std::ostream* out)
{
    *out << c.what;
}

class WaypointLifelinesLinesTest : public ::testing::TestWithParam<LinesCase>
{};

// --lines at its edges: a line 0, a range backwards or beyond the end, numbers
// too large for any count, and ranges larger than a picture can hold.
TEST_P(WaypointLifelinesLinesTest, DrawsTheLinesAskedForOrSaysWhyNot)
{
    const LinesCase& c = GetParam();
    ChildSetup setup;
    setup.arguments = c.arguments;
    setup.arguments.push_back(writeFile("lines-trace.txt", c.trace));
    const std::string svg = temporaryPath("lines.svg");
    // The cases may share this path. Without the removal, a picture left from an earlier run could
    // be taken for one that this run wrote, above all where the tool is expected to write none.
    std::remove(svg.c_str());
    setup.arguments.insert(setup.arguments.end(), {"-o", svg});
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(std::regex_match(run.errors, std::regex(c.errors))) << run.errors;
    if (c.exitCode != 0) {
        // With the old file gone before the run, empty text here means that a refused range left
        // no picture behind. The checks that follow read the picture, so the case ends at this
        // point.
        EXPECT_EQ(readFile(svg), "");
        return;
    }
    // The matches refer to characters inside picture and are not copies. That string therefore has
    // to live as long as drawn is used, and it may not be a temporary.
    std::smatch drawn;
    const std::string picture = readFile(svg);
    ASSERT_TRUE(std::regex_search(picture, drawn, std::regex("data-first-line='(\\d+)' data-lines='(\\d+)'")));
    EXPECT_EQ(std::stoll(drawn[1]), c.firstLine);
    // The first row drawn shows that line's own text, however far into the trace it lies.
    const std::string firstText = linesOf(c.trace).at(static_cast<std::size_t>(c.firstLine - 1));
    // Finds the row by its number and compares its text. A tool that numbered rows correctly but
    // took the text from the wrong place in the trace would pass the number check above and fail
    // here. The coordinates are left open, so the layout may change.
    EXPECT_TRUE(std::regex_search(picture, std::regex("<text class='line' data-line='" + std::to_string(c.firstLine) +
                                                      "' x='\\d+' y='\\d+'>" + markupOf(firstText) + "</text>")))
        << "line " << c.firstLine << " is not drawn with its text";
    const long long last = std::stoll(drawn[1]) + std::stoll(drawn[2]) - 1;
    if (c.lastLine != 0) {
        EXPECT_EQ(last, c.lastLine);
    } else {
        // The exact number of rows that fit depends on the layout, so only bounds are asked for:
        // more than 1000 lines past the first, yet short of the trace's end.
        EXPECT_GT(last, c.firstLine + 1000);
        EXPECT_LT(last, static_cast<long long>(linesOf(c.trace).size()));
        // The message has to name the very line at which the picture stops. If that were 1234, it
        // would have to hold " to 1,234 of ", with the comma that withGroups puts in.
        EXPECT_NE(run.errors.find(" to " + withGroups(last) + " of "), std::string::npos) << run.errors;
    }
}

const std::string summaryOf5000 = "2500 objects, 0 never destroyed, 0 lines show a dead object's address\n";

INSTANTIATE_TEST_SUITE_P(
    Ranges, WaypointLifelinesLinesTest,
    ::testing::Values(
        LinesCase{"in the middle",
                  demoTrace(),
                  {"--lines", "27:47"},
                  0,
                  "waypoint-lifelines: drew lines 27 to 47 of 80; draw others with --lines FIRST:LAST\n" + demoSummary,
                  27,
                  47},
        LinesCase{"one line",
                  demoTrace(),
                  {"--lines", "5:5"},
                  0,
                  "waypoint-lifelines: drew line 5 of 80; draw others with --lines FIRST:LAST\n" + demoSummary,
                  5,
                  5},
        LinesCase{"from a line to the end",
                  demoTrace(),
                  {"--lines", "70:"},
                  0,
                  "waypoint-lifelines: drew lines 70 to 80 of 80; draw others with --lines FIRST:LAST\n" + demoSummary,
                  70,
                  80},
        LinesCase{"the last line",
                  demoTrace(),
                  {"--lines", "80:80"},
                  0,
                  "waypoint-lifelines: drew line 80 of 80; draw others with --lines FIRST:LAST\n" + demoSummary,
                  80,
                  80},
        LinesCase{"all of them", demoTrace(), {"--lines", "1:80"}, 0, demoSummary, 1, 80},
        LinesCase{"LAST beyond the end: to the end", demoTrace(), {"--lines", "1:81"}, 0, demoSummary, 1, 80},
        LinesCase{"LAST the largest 32-bit number", demoTrace(), {"--lines", "1:4294967295"}, 0, demoSummary, 1, 80},
        LinesCase{"LAST beyond 32 bits", demoTrace(), {"--lines", "1:4294967296"}, 0, demoSummary, 1, 80},
        LinesCase{"LAST beyond 64 bits",
                  demoTrace(),
                  {"--lines", "3:99999999999999999999999"},
                  0,
                  "waypoint-lifelines: drew lines 3 to 80 of 80; draw others with --lines FIRST:LAST\n" + demoSummary,
                  3,
                  80},
        LinesCase{"FIRST beyond the end",
                  demoTrace(),
                  {"--lines", "81:"},
                  2,
                  "waypoint-lifelines: --lines starts at line 81, but '.*' has 80 lines\n" + tryHelp,
                  0,
                  0},
        LinesCase{"FIRST far beyond the end",
                  demoTrace(),
                  {"--lines", "4294967296:"},
                  2,
                  "waypoint-lifelines: --lines starts at line 4,294,967,296, but '.*' has 80 lines\n" + tryHelp,
                  0,
                  0},
        LinesCase{"beyond the end of a trace of one line",
                  oneLine,
                  {"--lines", "2:"},
                  2,
                  "waypoint-lifelines: --lines starts at line 2, but '.*' has 1 line\n" + tryHelp,
                  0,
                  0},
        LinesCase{"backwards",
                  demoTrace(),
                  {"--lines", "9:3"},
                  2,
                  "waypoint-lifelines: --lines '9:3' ends before it starts\n" + tryHelp,
                  0,
                  0},
        LinesCase{"line 0",
                  demoTrace(),
                  {"--lines", "0"},
                  2,
                  "waypoint-lifelines: --lines counts lines from 1, not from 0: '0'\n" + tryHelp,
                  0,
                  0},
        LinesCase{"from line 0",
                  demoTrace(),
                  {"--lines", "0:3"},
                  2,
                  "waypoint-lifelines: --lines counts lines from 1, not from 0: '0:3'\n" + tryHelp,
                  0,
                  0},
        LinesCase{"to line 0",
                  demoTrace(),
                  {"--lines", "3:0"},
                  2,
                  "waypoint-lifelines: --lines counts lines from 1, not from 0: '3:0'\n" + tryHelp,
                  0,
                  0},
        LinesCase{"no colon",
                  demoTrace(),
                  {"--lines", "5"},
                  2,
                  "waypoint-lifelines: --lines takes FIRST:LAST or FIRST:, not '5'\n" + tryHelp,
                  0,
                  0},
        LinesCase{"not a number",
                  demoTrace(),
                  {"--lines", "3:x"},
                  2,
                  "waypoint-lifelines: --lines takes FIRST:LAST or FIRST:, not '3:x'\n" + tryHelp,
                  0,
                  0},
        LinesCase{"a sign",
                  demoTrace(),
                  {"--lines", "+3:5"},
                  2,
                  "waypoint-lifelines: --lines takes FIRST:LAST or FIRST:, not '\\+3:5'\n" + tryHelp,
                  0,
                  0},
        LinesCase{"a long trace, from its start",
                  longTrace(5000),
                  {},
                  0,
                  "waypoint-lifelines: drew lines 1 to [0-9,]+ of 5,000, as many as fit in 32,000 pixels; draw others "
                  "with --lines FIRST:LAST\n" +
                      summaryOf5000,
                  1,
                  0},
        LinesCase{"a range larger than a picture holds",
                  longTrace(5000),
                  {"--lines", "101:4294967295"},
                  0,
                  "waypoint-lifelines: --lines 101:4294967295 is more than fits in 32,000 pixels: drew lines 101 to "
                  "[0-9,]+ of 5,000; draw others with --lines FIRST:LAST\n" +
                      summaryOf5000,
                  101,
                  0},
        LinesCase{"more objects alive at once than lanes fit",
                  wideTrace(),
                  {},
                  0,
                  "waypoint-lifelines: drew lines 1 to [0-9,]+ of 3,600, as many as fit in 32,000 pixels; draw others "
                  "with --lines FIRST:LAST\n"
                  "waypoint-lifelines: [0-9]{3} objects were made while all 1,[0-9]{3} lanes that fit were taken, and "
                  "are not drawn\n"
                  "1800 objects, 0 never destroyed, 0 lines show a dead object's address\n",
                  1,
                  0},
        LinesCase{"the end of a long trace",
                  longTrace(5000),
                  {"--lines", "4001:"},
                  0,
                  "waypoint-lifelines: drew lines 4,001 to 5,000 of 5,000; draw others with --lines FIRST:LAST\n" +
                      summaryOf5000,
                  4001,
                  5000}));

// Sanitizers reserve more address space than any such limit allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
// GCC tells of the address sanitizer through a macro, Clang through __has_feature. The question
// stands in an #if of its own because a preprocessor that does not know __has_feature could not
// parse the call, even behind a defined() in the same condition.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Runs the tool with at most `megabytes` of address space.
ChildResult runWithin(std::size_t megabytes, const std::vector<std::string>& arguments)
{
    ChildSetup setup;
    setup.timeoutSeconds = 300.0;  // a debug build on a busy machine reads some 30,000 lines a second
    // The shift turns megabytes into bytes: 20 becomes 20971520. prlimit sets the limit on itself
    // and then runs the tool in its own place, so the exit status and the signal that come back
    // are the tool's.
    setup.arguments = {"--as=" + std::to_string(megabytes << 20), tool};
    setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
    return runChild("/usr/bin/prlimit", setup);
}

// Builds a trace of at least the given number of bytes: a line that makes object #1, then whole
// copies of line. The result goes past the wanted size by less than one copy. line must not be
// empty, or the loop would not end.
std::string repeated(const std::string& line, std::size_t bytes)
{
    std::string text = "CWayPoint<init(3)>: 1 WayPoint: 0x10 Eins <1, 1>\n";
    // The text stays shorter than this sum, so the string does not have to grow by copying tens of
    // megabytes in this process.
    text.reserve(bytes + line.size());
    while (text.size() < bytes) {
        text += line;
    }
    return text;
}

// The shared start of the message. What follows the semicolon depends on the mode, since drawing
// leaves no picture, while the other two modes may have written something by then.
const std::string outOfMemory =
    "waypoint-lifelines: out of memory: the trace is too big for the memory this process may use; ";

// The callers skip their test when this is false, so a machine without prlimit, or a build whose
// sanitizer needs huge address ranges, does not report a failure.
bool withinLimitsPossible()
{
    return !sanitized && access("/usr/bin/prlimit", X_OK) == 0;
}

// What a large trace repeats and how many objects must be counted in it. The expected total is 1
// for the opening line, plus objectsEach for each repetition, plus besides.
struct BoundedCase {
    const char* what;
    std::string repeated;     // after a line that makes #1, again and again
    std::size_t objectsEach;  // the objects each repetition makes
    // The case that prints an object at 0x1 on each line needs a 1 here. The trace does not show
    // that object being made, so it is counted once, as of unseen birth, however many lines print
    // it: 1 + 0 + 1 = 2 objects.
    std::size_t besides;      // and the objects it makes besides them and #1
    std::string rest;         // of the summary, after the number of objects
    std::string firstLine;    // --lines FIRST: draws from there, if given
};

void PrintTo(const BoundedCase& c, std::ostream* out)
{
    *out << c.what;
}

class WaypointLifelinesBoundedTest : public ::testing::TestWithParam<BoundedCase>
{};

// Drawing keeps what a picture of the rows it can draw needs: memory grows
// with the objects alive, not with the trace. A trace more than twice as large
// as the memory the tool may use is drawn, whatever it repeats: text, a
// line without end, prints of one object, objects made and destroyed, an
// object assigned from each new one; drawn from the middle, where of the
// objects made before it only their deaths are kept.
TEST_P(WaypointLifelinesBoundedTest, DrawsATraceLargerThanItsMemory)
{
    if (!withinLimitsPossible()) {
        GTEST_SKIP() << "needs prlimit (util-linux), and a build without sanitizers";
    }
    const BoundedCase& c = GetParam();
    // The trace made below is 48 MiB, 2.4 times this limit. Holding its text in memory would fail
    // whatever else the tool does, so the limit and the size have to be changed together.
    constexpr std::size_t limit = 20;  // megabytes of address space
    const std::string trace = repeated(c.repeated, std::size_t{48} << 20);
    const std::size_t repetitions = (trace.size() - oneLine.size()) / c.repeated.size();
    const std::string path = writeFile("bounded.txt", trace);
    const std::string picture = temporaryPath("bounded.svg");
    std::vector<std::string> arguments{path, "-o", picture};
    if (!c.firstLine.empty()) {
        arguments.insert(arguments.end(), {"--lines", c.firstLine + ":"});
    }
    const ChildResult run = runWithin(limit, arguments);
    // An allocation failure that nobody catches ends a C++ program through abort, which shows as a
    // signal. It is checked first, so that this is told apart from an ordinary error status.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::size_t objects = 1 + repetitions * c.objectsEach + c.besides;
    const std::string summary = std::to_string(objects) + c.rest + "\n";
    // The subtraction below is unsigned. If stderr were shorter than the summary it would wrap to
    // a huge number and substr would throw, so the test stops here and shows what was written.
    ASSERT_GE(run.errors.size(), summary.size()) << run.errors;
    // Only the end is compared, since other lines may come first, such as the note on which rows
    // were drawn or the warning about a line that is too long.
    EXPECT_EQ(run.errors.substr(run.errors.size() - summary.size()), summary);
    EXPECT_EQ(notWellFormed(picture), "");
}

// The repeated pieces differ in what a careless reader would pile up: skipped text, one line that
// grows, prints of a living object, finished lives, and a history of assignments. In the last one,
// #1 at 0x10 lives on and takes its value from an object that dies on the next line, so what is
// kept about #1 must not grow with each assignment.
INSTANTIATE_TEST_SUITE_P(
    Traces, WaypointLifelinesBoundedTest,
    ::testing::Values(
        BoundedCase{"text", "text, no trace\n", 0, 0,
                    " object, 1 never destroyed, 0 lines show a dead object's address", ""},
        BoundedCase{"a line without end", "x", 0, 0, " object, 1 never destroyed, 0 lines show a dead object's address",
                    ""},
        BoundedCase{"one object printed on every line", "0x1: WayPoint: 0x1 a <1, 1>\n", 0, 1,
                    " objects (1 of unseen birth), 2 never destroyed, 0 lines show a dead object's address", ""},
        BoundedCase{"objects made and destroyed",
                    "CWayPoint<init(3)>: 2 WayPoint: 0x20 A <1, 1>\n      ~CWayPoint(): 1 WayPoint: 0x20 A <1, 1>\n", 1,
                    0, " objects, 1 never destroyed, 0 lines show a dead object's address", ""},
        BoundedCase{"objects made and destroyed, drawn from the middle",
                    "CWayPoint<init(3)>: 2 WayPoint: 0x20 A <1, 1>\n      ~CWayPoint(): 1 WayPoint: 0x20 A <1, 1>\n", 1,
                    0, " objects, 1 never destroyed, 0 lines show a dead object's address", "500000"},
        BoundedCase{"an object assigned from each new one",
                    "CWayPoint<init(3)>: 2 WayPoint: 0x20 B <1, 1>\nCWayPoint<operator=>: WayPoint: 0x10 B <1, 1> =  "
                    "from 0x20 B\n      ~CWayPoint(): 1 WayPoint: 0x20 B <1, 1>\n",
                    1, 0, " objects, 1 never destroyed, 0 lines show a dead object's address", ""}));

// Where the objects alive do not fit, and for --labels and --compare, which
// keep the whole trace, the reason and the documented status, never an abort.
TEST(WaypointLifelines, SaysWhenMemoryRunsOut)
{
    // The limit is set by prlimit, and a sanitized build could not start under it, so the test is
    // skipped where either stands in the way.
    if (!withinLimitsPossible()) {
        GTEST_SKIP() << "needs prlimit (util-linux), and a build without sanitizers";
    }
    constexpr std::size_t limit = 40;  // megabytes of address space
    // Plain text after one object. The trace is larger than the 40 MB allowed, so the two modes
    // that keep it whole have to run out, although there is next to nothing to draw.
    const std::string text = writeFile("much-text.txt", repeated("text, no trace\n", 48 << 20));

    std::string alive = "CWayPoint<init(3)>: 1 WayPoint: 0x10 Eins <1, 1>\n";
    // None of these objects is destroyed, so 400000 are alive at the end. The text takes only
    // about 22 million bytes, well under the limit: it is what the tool keeps for each living
    // object that has to use up the memory. The addresses are decimal digits read as hexadecimal,
    // so they do not repeat.
    for (std::uint64_t i = 2; i <= 400000; ++i) {
        alive += "CWayPoint<init(3)>: " + std::to_string(i) + " WayPoint: 0x" + std::to_string(i) + "0 A <1, 1>\n";
    }
    const std::string objects = writeFile("many-objects.txt", alive);
    // What differs between the modes: the command line, the status and the end of the message.
    // Drawing ends with 1, while --labels and --compare end with 2, as they do when stdout cannot
    // be written.
    struct Mode {
        std::vector<std::string> arguments;
        int exitCode;
        std::string written;
    };
    for (const Mode& mode : {Mode{{objects, "-o", temporaryPath("many-objects.svg")}, 1, "no picture is written"},
                             Mode{{"--labels", text}, 2, "nothing more is written"},
                             Mode{{"--compare", text, text}, 2, "nothing more is written"}}) {
        const ChildResult run = runWithin(limit, mode.arguments);
        EXPECT_EQ(run.signal, 0) << mode.arguments.front();
        EXPECT_EQ(run.exitCode, mode.exitCode) << mode.arguments.front();
        // An exact comparison: a partial summary or a second message after the memory ran out
        // would fail.
        EXPECT_EQ(run.errors, outOfMemory + mode.written + "\n") << mode.arguments.front();
    }
}

TEST(WaypointLifelines, PrintsUsageForHelp)
{
    // Takes the short form -h, while --help is in the table of outcomes. Only the first line of
    // the text is fixed here, so the rest of the help can be reworded without touching the test.
    ChildSetup setup;
    setup.arguments = {"-h"};
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind(
                  "Usage: waypoint-lifelines [FILE | -] [-o OUTPUT] [--lines FIRST:LAST] [--class NAME]...\n", 0),
              0U);
}

// A command line with "-" somewhere in it, and the start of what must come out. Whether that is
// looked for on stdout or in a file follows from the arguments: a case that holds "@out" expects
// it in the file.
struct StdinCase {
    const char* what;
    std::vector<std::string> arguments;  // "@demo" is the demo's trace, "@out" a file of the test's own
    int exitCode;
    std::string output;  // the start of stdout, or of @out; @DEMO for the demo's path
};

void PrintTo(const StdinCase& c, std::ostream* out)
{
    *out << c.what;
}

class WaypointLifelinesStdinTest : public ::testing::TestWithParam<StdinCase>
{};

// "-" is standard input wherever a trace may stand, and standard output as
// -o's file: never an unknown option, never a file named "-".
TEST_P(WaypointLifelinesStdinTest, ReadsStandardInputForADash)
{
    const StdinCase& c = GetParam();
    const std::string out = temporaryPath("stdin-out.svg");
    // A picture from an earlier case would defeat the last check, which expects this path to hold
    // nothing when the output goes to stdout.
    std::remove(out.c_str());
    ChildSetup setup;
    bool toFile = false;
    for (const std::string& argument : c.arguments) {
        // Once set it stays set, so it does not matter whether "@out" stands before or after "-".
        toFile = toFile || argument == "@out";
        setup.arguments.push_back(argument == "@demo" ? fixturePath("demo.txt") : argument == "@out" ? out : argument);
    }
    // Stdin holds the demo in each case, also where the trace is named as a file and only the
    // output is "-". There the tool has no need to read it.
    setup.input = Channel::file;
    setup.inputFile = writeFile("stdin-demo.txt", demoTrace());
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    const std::string expected = std::regex_replace(c.output, std::regex("@DEMO"), fixturePath("demo.txt"));
    const std::string written = toFile ? readFile(out) : run.output;
    // Compares just the start, as long as the expected text. If the output is shorter, substr
    // returns all there is and the comparison fails, so empty output is not accepted.
    EXPECT_EQ(written.substr(0, expected.size()), expected);
    // The other side of the same rule: the output appears in one place only. A picture written
    // both to the file and to stdout would pass the check above and fail here.
    EXPECT_EQ(toFile ? run.output : readFile(out), "");
}

const std::string xmlStart = "<?xml version='1.0' encoding='UTF-8'?>\n<svg ";
const std::string agree = "The runs agree in object terms. ";

// The same option is tried with "-" before and after it, because a parser that takes each dash for
// the start of an option would fail in some positions only. In messages the input is called stdin,
// not "-". The last case compares two different runs and so expects status 1.
INSTANTIATE_TEST_SUITE_P(
    Positions, WaypointLifelinesStdinTest,
    ::testing::Values(
        StdinCase{"drawing, alone", {"-"}, 0, xmlStart},
        StdinCase{"drawing, before -o", {"-", "-o", "@out"}, 0, xmlStart},
        StdinCase{"drawing, after -o", {"-o", "@out", "-"}, 0, xmlStart},
        StdinCase{"drawing, after --lines", {"--lines", "2:", "-"}, 0, xmlStart},
        StdinCase{"drawing, -o - is stdout", {"@demo", "-o", "-"}, 0, xmlStart},
        StdinCase{
            "labels, after --labels", {"--labels", "-"}, 0, "CWayPoint<init(3)>: 1 WayPoint: {Eins.1} Eins <1, 1>"},
        StdinCase{"labels, before --labels", {"-", "--labels"}, 0, "CWayPoint<init(3)>: 1 WayPoint: {Eins.1} Eins"},
        StdinCase{"compare, before", {"--compare", "-", "@demo"}, 0, agree + "stdin: 19 objects, @DEMO: 19 objects.\n"},
        StdinCase{"compare, after", {"--compare", "@demo", "-"}, 0, agree + "@DEMO: 19 objects, stdin: 19 objects.\n"},
        StdinCase{"compare, against another run",
                  {"--compare", "-", fixturePath("const-ref.txt")},
                  1,
                  "stdin lines 4-11, " + fixturePath("const-ref.txt") +
                      " lines 4-9:\n- 5: #4 Eins copied from #1 Eins\n"}));

// /dev/stderr is written in place, and is stderr, not stdout.
TEST(WaypointLifelines, WritesThePictureToDevStderrInPlace)
{
    ChildSetup setup;
    // Picture and summary now share one stream, so their order can be checked: the declaration has
    // to come first, and the summary directly after the closing tag.
    setup.arguments = {fixturePath("demo.txt"), "-o", "/dev/stderr"};
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    // A failure shows the first 80 characters, not the whole picture.
    EXPECT_EQ(run.errors.rfind(xmlStart, 0), 0U) << run.errors.substr(0, 80);
    EXPECT_NE(run.errors.find("</svg>\n" + demoSummary), std::string::npos);
}

// One mode of the tool combined with one way in which stdout can fail. The status is the one that
// mode uses for trouble, so it differs between the modes.
struct StdoutFailure {
    std::string what;
    std::vector<std::string> arguments;  // "@demo" is the demo's trace
    Channel stdoutGoes;
    int exitCode;
};

void PrintTo(const StdoutFailure& f, std::ostream* out)
{
    *out << f.what << (f.stdoutGoes == Channel::closed ? ", stdout closed" : ", stdout full");
}

class WaypointLifelinesStdoutFailureTest : public ::testing::TestWithParam<StdoutFailure>
{};

// Each mode's output is small enough to sit in the stream's buffer until the
// end: its failure is still told, with the status the mode gives trouble.
TEST_P(WaypointLifelinesStdoutFailureTest, EndsWithAnErrorAndTheReason)
{
    const StdoutFailure& f = GetParam();
    // Only the full device needs something of the system, so only then is whyMissing asked. It
    // gives a reason if the feature is lacking and nothing otherwise. A closed stdout needs no
    // such check.
    if (const auto why = f.stdoutGoes == Channel::fullDevice ? whyMissing(LinuxFeature::fullDevice) : std::nullopt) {
        GTEST_SKIP() << *why;
    }
    ChildSetup setup;
    for (const std::string& argument : f.arguments) {
        setup.arguments.push_back(argument == "@demo" ? fixturePath("demo.txt") : argument);
    }
    // With a closed stdout the child starts without that descriptor, and with a full device the
    // writes fail for lack of space. Both failures may show only when the buffer is flushed, so a
    // tool that does not check its last flush would end with 0.
    setup.output = f.stdoutGoes;
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, f.exitCode);
    const std::string reason = f.stdoutGoes == Channel::closed ? "Bad file descriptor" : "No space left on device";
    const std::string message = "waypoint-lifelines: cannot write to stdout: " + reason + "\n";
    // The comparison is exact, so after a failed write the tool may not print its usual summary,
    // nor the note on the rows drawn, as if the picture had arrived.
    EXPECT_EQ(run.errors, message);
}

std::vector<StdoutFailure> stdoutFailures()
{
    // Drawing and help end with 1. The other two modes end with 2, because for --compare a 1
    // already means that the runs differ, and a script could not tell a full disk from a real
    // difference. This holds even where the two traces are the same and success would give 0.
    const std::vector<std::pair<std::vector<std::string>, int>> modes{
        {{"--help"}, 1},
        {{"-h"}, 1},
        {{"@demo"}, 1},
        {{"@demo", "--lines", "1:1"}, 1},  // a picture smaller than the stream's buffer
        {{"@demo", "-o", "-"}, 1},
        {{"--labels", "@demo"}, 2},
        {{"--compare", "@demo", "@demo"}, 2},
        {{"--compare", "@demo", fixturePath("const-ref.txt")}, 2},
    };
    std::vector<StdoutFailure> failures;
    for (const auto& [arguments, status] : modes) {
        std::string name;
        for (const std::string& argument : arguments) {
            // A full path would put the folders of one machine into the case's name, so an
            // argument with a slash is shown as FILE. "@demo" has none and stays readable.
            name += (name.empty() ? "" : " ") + (argument.find('/') == std::string::npos ? argument : "FILE");
        }
        // Each mode is paired with both failures, so the eight modes above give sixteen cases. A
        // mode added to the list gets both without further work.
        for (const Channel channel : {Channel::fullDevice, Channel::closed}) {
            failures.push_back({name, arguments, channel, status});
        }
    }
    return failures;
}

// The cases come from a function and not from a written list, so they are numbered in the order it
// builds them: for each mode first the full device, then the closed stdout.
INSTANTIATE_TEST_SUITE_P(Modes, WaypointLifelinesStdoutFailureTest, ::testing::ValuesIn(stdoutFailures()));

// What stands at -o's "@out" before the run.
enum class Before { nothing, oldPicture, readOnlyPicture, link, folder, theTrace };

// One way in which writing the picture must fail, with what stands at the target beforehand. The
// last two members have defaults, so a case names them only when it needs an existing target or a
// limit on the file's size.
struct OutputFailure {
    const char* what;
    Channel stdoutGoes;
    std::vector<std::string> arguments;  // "@out" is a path in a folder of the test's own
    std::string errors;                  // "@out" stands for that path
    std::optional<LinuxFeature> needs;
    Before before = Before::nothing;
    // The case with a full disk sets 4096, which has to stay below the size of the demo's picture.
    // If the picture fitted, the write would succeed and the case would fail.
    std::size_t fileLimit = 0;  // bytes the tool may write to a file, as on a full disk
};

// Short and unlike a real picture, so that even a partly written new one is noticed when the
// content is compared after the run.
const std::string oldPicture = "<svg>the old picture</svg>\n";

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
    // The need is optional, and without one the case runs on each system. whyMissing is asked only
    // when there is a value, since reading an empty optional is undefined.
    if (const auto why = GetParam().needs ? whyMissing(*GetParam().needs) : std::nullopt) {
        GTEST_SKIP() << *why;
    }
    const OutputFailure& failure = GetParam();
    namespace fs = std::filesystem;
    // The target gets a folder to itself, so that the listing afterwards shows each file the tool
    // may have left. It is cleared first, because a run that was broken off could have left files
    // in it; remove_all accepts a folder that is not there.
    const std::string folder = temporaryPath("output-folder");
    fs::remove_all(folder);
    fs::create_directory(folder);
    const std::string out = folder + "/picture.svg";
    std::string trace = fixturePath("demo.txt");
    switch (failure.before) {
    case Before::nothing:
        break;
    case Before::oldPicture:
    case Before::readOnlyPicture:
        std::ofstream(out, std::ios::binary) << oldPicture;
        // The permissions are set after the content is written, as a file that is already
        // read-only could not be filled by an ordinary user. The two cases differ in the owner's
        // right to write.
        fs::permissions(out, failure.before == Before::oldPicture ? fs::perms::owner_read | fs::perms::owner_write
                                                                  : fs::perms::owner_read | fs::perms::group_read);
        break;
    case Before::link:
        std::ofstream(folder + "/real.svg", std::ios::binary) << oldPicture;
        // The target of the link is relative, so it is looked up in the folder that holds the
        // link. Reading through the link gives the text of real.svg, and so the later check covers
        // the file behind the link too.
        fs::create_symlink("real.svg", out);
        break;
    case Before::folder:
        fs::create_directory(out);
        break;
    case Before::theTrace:
        std::ofstream(out, std::ios::binary) << demoTrace();
        // Input and output become one file. If the tool opened the output before noticing this,
        // the trace would be emptied, and the content check below would show it.
        trace = out;
        break;
    }
    // Taken before the run and compared after it. If nothing stands at the target, both readings
    // have to be empty, so a partly written picture left there is also found.
    const std::string contentBefore = readFile(out);
    // A set, because a folder is listed in no fixed order and two listings could differ in order
    // alone. A default-made directory_iterator marks the end.
    std::set<fs::path> entriesBefore{fs::directory_iterator(folder), fs::directory_iterator()};

    ChildSetup setup;
    setup.arguments = {trace};
    for (const std::string& argument : failure.arguments) {
        setup.arguments.push_back(argument == "@out" ? out : argument);
    }
    setup.output = failure.stdoutGoes;
    // Limits the size of a file the tool writes. The expected reason, File too large, is the
    // system's answer to a write past such a limit. The signal check below matters here, as by
    // default that write also raises a signal that kills the process.
    setup.outputFileLimit = failure.fileLimit;
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.signal, 0);
    // regex_replace fills in each "@out". The case of the trace being drawn needs this twice, once
    // for the output and once for the input that is the same file.
    EXPECT_EQ(run.errors, std::regex_replace(failure.errors, std::regex("@out"), out));
    EXPECT_EQ(readFile(out), contentBefore) << "the old file was changed";
    // Finds temporary files: a tool that prepares the picture beside the target and then fails has
    // to remove its own file again.
    EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(folder), fs::directory_iterator()), entriesBefore)
        << "a file was left beside the target";
    fs::remove_all(folder);
}

// Permission bits do not stop root, so for root the system would allow the write and the refusal
// has to come from the tool's own look at the file. Other users get the system's reason. The
// expected text follows the user who runs the test.
const std::string readOnlyReason = geteuid() == 0 ? "the file is read-only" : "Permission denied";

// The reasons are of two kinds. Some are the system's own words, such as Is a directory; others
// are the tool's rules, for things the system would allow: writing to a device, through a link, or
// over the trace itself. The missing folder is named outright, so in that case the test's own
// folder just has to stay empty.
INSTANTIATE_TEST_SUITE_P(
    Outputs, WaypointLifelinesOutputFailureTest,
    ::testing::Values(OutputFailure{"a device other than /dev/null",
                                    Channel::captured,
                                    {"-o", "/dev/full"},
                                    "waypoint-lifelines: cannot write '/dev/full': it is a device; of devices only "
                                    "/dev/null, /dev/stdout and /dev/stderr are written\n",
                                    std::nullopt},
                      OutputFailure{"a full disk, with the old picture kept",
                                    Channel::captured,
                                    {"-o", "@out"},
                                    "waypoint-lifelines: cannot write '@out': File too large\n",
                                    std::nullopt,
                                    Before::oldPicture,
                                    4096},
                      OutputFailure{"a read-only picture, whoever runs the test",
                                    Channel::captured,
                                    {"-o", "@out"},
                                    "waypoint-lifelines: cannot write '@out': " + readOnlyReason + "\n",
                                    std::nullopt,
                                    Before::readOnlyPicture},
                      OutputFailure{"a symbolic link",
                                    Channel::captured,
                                    {"-o", "@out"},
                                    "waypoint-lifelines: cannot write '@out': it is a symbolic link, which is never "
                                    "written through; name the file itself\n",
                                    std::nullopt,
                                    Before::link},
                      OutputFailure{"a folder",
                                    Channel::captured,
                                    {"-o", "@out"},
                                    "waypoint-lifelines: cannot write '@out': Is a directory\n",
                                    std::nullopt,
                                    Before::folder},
                      OutputFailure{"the trace being drawn",
                                    Channel::captured,
                                    {"-o", "@out"},
                                    "waypoint-lifelines: cannot write '@out': it is the same file as '@out', which is "
                                    "never overwritten\n",
                                    std::nullopt,
                                    Before::theTrace},
                      OutputFailure{"a file in a missing folder",
                                    Channel::captured,
                                    {"-o", "/no/such/folder/x.svg"},
                                    "waypoint-lifelines: cannot write '/no/such/folder/x.svg': No such file or "
                                    "directory\n",
                                    std::nullopt}));

// Garbage that is the same in each run with the same standard library, because the seed is fixed.
// A failure can then be repeated.
std::string randomBytes(std::size_t size)
{
    std::mt19937 generator(20261221);
    // Draws int values and casts them afterwards, since the standard does not allow a char type
    // for this distribution. Both ends are included, so all 256 byte values can occur, line ends
    // and zeros among them.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(byte(generator));
    }
    return bytes;
}

std::string withCrLf(const std::string& text)
{
    // Puts a carriage return before each line feed. The text must have plain line ends to begin
    // with, or its carriage returns would be doubled.
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

// A damaged input and its result: 0 when something in it can still be drawn, 1 when no trace line
// is left. The errors are a pattern because the warnings begin with a temporary path.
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
    // Turns a hang into a failure: after this many seconds the run counts as timed out, and the
    // first check below reports it.
    setup.timeoutSeconds = 30;
    // The last argument is the picture's path. With the old file removed, the later check for
    // well-formed XML can pass only on a picture that this run has written.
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

// The summary when just the object from one good line is left. Several patterns end with it, which
// shows that the bad lines around it did not add or lose an object.
const std::string oneObject = "1 object, 1 never destroyed, 0 lines show a dead object's address\n";

// The long line shows where its number comes from: 3 MiB of blanks are 3145728 bytes, and the
// print after them has 26, which makes 3145754. Since only the first 1048576 bytes are read, that
// print is not seen. The numbers out of range each pass one limit: a count too large for 64 bits,
// an address of 17 hex digits, and a coordinate beyond the largest double.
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

// A recorded run and the full text the tool writes to stderr for it. The totals belong to the
// fixture, so a fixture recorded anew needs its line here checked too.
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
    // The picture's path is the last argument. A finding such as a dead object's address must not
    // lead to broken markup, so the SVG is parsed as well.
    EXPECT_EQ(notWellFormed(setup.arguments.back()), "");
}

// The totals show what each change did compared with the demo's 19 objects: const-ref.txt has two
// fewer, moves.txt has the same number and vector.txt has six more. The crashed run gives a
// warning with path and line before its summary and is still drawn with status 0.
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

// Two recorded runs and the complete comparison. Real paths are put in for @BEFORE and @AFTER,
// because the tool names the files as it was given them.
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
    // Done in two steps, one for each marker. Both may become the same path, as in the case that
    // compares a text with itself.
    std::string expected = std::regex_replace(c.output, std::regex("@BEFORE"), fixturePath(c.before));
    expected = std::regex_replace(expected, std::regex("@AFTER"), fixturePath(c.after));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.errors, "");
    // Addresses change from run to run, so one in this output would make it useless for comparing.
    // The check covers the agreeing runs as well as the differing ones.
    EXPECT_EQ(run.output.find("0x"), std::string::npos) << "an address in the comparison";
}

// An object that one run lacks appears as two happenings, its birth and its death. With
// const-ref.txt the copies #4 and #8 are gone, hence 4 removed and 19 against 17 objects. That the
// later objects have other numbers in the two runs is not reported as a difference. The reversed
// case expects the same happenings with plus in place of minus. The status is 0 for agreement and
// 1 for a difference, as with diff.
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
                      // The copy passed by value twice: which of its two copies is the one more, nothing tells.
                      ComparisonCase{"a copy more, like its sibling", "copies.txt", "copies-shown-twice.txt", 1,
                                     "@BEFORE after line 5, @AFTER lines 6-8:\n"
                                     "+ 6: #4 Eins copied from #2 Eins\n"
                                     "+ 8: #4 Eins destroyed\n"
                                     "Ambiguous: #4 Eins or #3 Eins of @AFTER could be the one it has more: they are "
                                     "born alike and live alike.\n"
                                     "0 removed, 2 added. @BEFORE: 3 objects, @AFTER: 4 objects.\n"},
                      // A learner's Song: the third one moved, then copied once the move constructor is gone;
                      // the heap object freed in the second run.
                      ComparisonCase{"two --events texts: a move become a copy, a leak mended",
                                     "events-copies-moves.txt", "events-copies-moves-second.txt", 1,
                                     "Per class, @BEFORE -> @AFTER:\n"
                                     "  Song: 4 objects, 1 -> 2 copies, 1 -> 0 moves, 1 assignment, 1 move-assignment, "
                                     "3 -> 4 destructions\n"
                                     "@BEFORE line 4, @AFTER line 4:\n"
                                     "- 4: #4 third : Song moved from #3 second\n"
                                     "+ 4: #4 third : Song copied from #3 second\n"
                                     "@BEFORE after line 9, @AFTER line 10:\n"
                                     "- end: #2 new at main.cpp:13 : Song never destroyed\n"
                                     "+ 10: #2 new at main.cpp:13 : Song destroyed\n"
                                     "2 removed, 2 added. @BEFORE: 4 objects, @AFTER: 4 objects.\n"},
                      ComparisonCase{"an --events text against itself", "events-two-classes.txt",
                                     "events-two-classes.txt", 0,
                                     "Per class, @BEFORE -> @AFTER:\n"
                                     "  Holder: 2 objects, 1 copy, 0 moves, 1 assignment, 0 move-assignments, "
                                     "2 destructions\n"
                                     "  Part: 2 objects, 1 copy, 0 moves, 1 assignment, 0 move-assignments, "
                                     "2 destructions\n"
                                     "The runs agree in object terms. @BEFORE: 4 objects, @AFTER: 4 objects.\n"},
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
    // Each turn makes and destroys one object, under another name in each run. So nothing matches,
    // and either run alone has 300 x 2 = 600 happenings, more than the 500 that the message gives
    // as the limit.
    for (int i = 0; i < 300; ++i) {
        before +=
            "CWayPoint<init(3)>: 1 WayPoint: 0x10 Eins <1, 1>\n      ~CWayPoint(): 0 WayPoint: 0x10 Eins <1, 1>\n";
        after += "CWayPoint<init(3)>: 1 WayPoint: 0x10 Zwei <1, 1>\n      ~CWayPoint(): 0 WayPoint: 0x10 Zwei <1, 1>\n";
    }
    ChildSetup setup;
    setup.arguments = {"--compare", writeFile("before.txt", before), writeFile("after.txt", after)};
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 1);
    // The totals are still given for both files, so the user learns something although the list is
    // left out. The two paths are taken from the arguments, which are the files just written.
    EXPECT_EQ(run.output, "The runs differ in more than 500 happenings: too many to list. " + setup.arguments[1] +
                              ": 300 objects, " + setup.arguments[2] + ": 300 objects.\n");
    EXPECT_EQ(run.errors, "");
}

TEST(WaypointLifelines, ComparesNothingItCannotRead)
{
    ChildSetup setup;
    // The first trace can be read and the second does not exist, since temporaryPath only gives
    // its name. Stdout has to stay empty, so nothing may be printed on the strength of one half.
    setup.arguments = {"--compare", fixturePath("demo.txt"), temporaryPath("no-such-trace.txt")};
    const ChildResult missing = runChild(tool, setup);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.errors.find("cannot read"), std::string::npos) << missing.errors;
    EXPECT_EQ(missing.output, "");

    // This file can be read but holds no trace line. Drawing such a file ends with 1; here it has
    // to be 2, because 1 would say that the runs differ.
    setup.arguments = {"--compare", writeFile("no-trace.txt", "hello\n"), fixturePath("demo.txt")};
    const ChildResult noTrace = runChild(tool, setup);
    EXPECT_EQ(noTrace.exitCode, 2);
    EXPECT_NE(noTrace.errors.find("no trace line in"), std::string::npos) << noTrace.errors;
}

// A trace and an --events text are two ways of seeing a run: not compared.
TEST(WaypointLifelines, SaysWhenTheRunsComparedAreOfTwoFormats)
{
    ChildSetup setup;
    // Both files are good inputs on their own, so only the pairing can be the reason for the
    // error. The message names which file is of which kind.
    setup.arguments = {"--compare", fixturePath("demo.txt"), fixturePath("events-two-classes.txt")};
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "waypoint-lifelines: '" + fixturePath("demo.txt") + "' is a waypoint trace and '" +
                              fixturePath("events-two-classes.txt") +
                              "' is an --events text: --compare compares two runs seen alike, two traces or two "
                              "--events texts\n");

    // Labels put an object's name in place of an address, and an --events text already names its
    // objects by number. The tool has to say so and not hand the text back unchanged.
    setup.arguments = {"--labels", fixturePath("events-two-classes.txt")};
    const ChildResult labels = runChild(tool, setup);
    EXPECT_EQ(labels.exitCode, 2);
    EXPECT_EQ(labels.output, "");
    EXPECT_EQ(labels.errors, "waypoint-lifelines: '" + fixturePath("events-two-classes.txt") +
                                 "' is an --events text, whose objects go by their numbers already: --labels is for "
                                 "waypoint traces\n");
}

// An --events text is drawn as a trace is; a line that does not read is
// warned with its number, as a trace's is, and the picture is still drawn.
TEST(WaypointLifelines, DrawsAnEventsTextAndWarnsOfTheLinesItCannotRead)
{
    ChildSetup setup;
    setup.arguments = {fixturePath("events-bad-line.txt"), "-o", temporaryPath("events.svg")};
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 0);
    const std::string at = fixturePath("events-bad-line.txt");
    // The whole of stderr: one warning for each of the two bad lines, with path and line, then the
    // summary. For an --events text the summary has no part about lines that show a dead object's
    // address.
    EXPECT_EQ(run.errors,
              at +
                  ":2: warning: unreadable --events line: no object number \"#M\" after \"from\", but "
                  "'at main.cpp:14 second'\n" +
                  at +
                  ":3: warning: unreadable --events line: unknown kind of --events line 'clone'; "
                  "the known kinds are copy, move, destroy, assign, move-assign, found, throw, catch, made\n"
                  "1 object, 0 never destroyed\n");
    EXPECT_EQ(notWellFormed(temporaryPath("events.svg")), "");
    const std::string svg = readFile(temporaryPath("events.svg"));
    // The lines that name no object stay rows of text, and the note after a name stays too.
    EXPECT_NE(svg.find(">throw Oops at main.cpp:16</text>"), std::string::npos);
    EXPECT_NE(svg.find(">destroy #1 Song 0x7ffc5a10 at main.cpp:17 first (unwinding) [thread 2]</text>"),
              std::string::npos);
    // The name and class in the title show that the object was followed in spite of the bad lines
    // around it, and not just copied as rows of text.
    EXPECT_NE(svg.find("<title>#1 first : Song</title>"), std::string::npos);
}

// The warnings of an --events text, whether it is read whole or for a few
// rows after an object died: a later line may name the dead object by its
// number, and the warning names it as fully either way, though its address
// served another object since.
struct DeadNamedCase {
    const char* what;
    std::string events;
    // The first line to draw, followed by a colon. Deaths in these texts happen before it, so the
    // tool has to remember them from the part that it reads but does not draw.
    std::string lines;  // --lines
    // Without the path, which the test puts in front, as the file is written only when the test
    // runs. The order counts.
    std::vector<std::string> warnings;
};

void PrintTo(const DeadNamedCase& c, std::ostream* out)
{
    *out << c.what;
}

class WaypointLifelinesDeadNamedTest : public ::testing::TestWithParam<DeadNamedCase>
{};

TEST_P(WaypointLifelinesDeadNamedTest, NamesTheDeadAsFullyReadForAFewRowsAsReadWhole)
{
    const DeadNamedCase& c = GetParam();
    const std::string events = writeFile("dead-named.txt", c.events);
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings) {
        expected.push_back(events + ":" + warning);
    }
    // Two runs on the same file, first without and then with --lines, and the same expected
    // warnings for both. An empty list of arguments stands for the whole text.
    for (const std::vector<std::string>& lines : {std::vector<std::string>{}, {"--lines", c.lines}}) {
        SCOPED_TRACE(lines.empty() ? "read whole" : "--lines " + c.lines);
        ChildSetup setup;
        setup.arguments = lines;
        // The picture does not matter here, so it goes to /dev/null.
        setup.arguments.insert(setup.arguments.end(), {events, "-o", "/dev/null"});
        const ChildResult run = runChild(tool, setup);
        EXPECT_EQ(run.exitCode, 0);
        std::vector<std::string> warnings;
        for (const std::string& line : linesOf(run.errors)) {
            // Keeps just the warnings. The note on the rows drawn appears only when --lines leaves
            // some out, so comparing all of stderr would find a difference that is meant to be
            // there.
            if (line.find(": warning: ") != std::string::npos) {
                warnings.push_back(line);
            }
        }
        EXPECT_EQ(warnings, expected) << run.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EventsTexts, WaypointLifelinesDeadNamedTest,
    ::testing::Values(DeadNamedCase{"copied from, after another class lived and died at its address",
                                    "made #1 Song 0x10 at a.cpp:1 first\n"
                                    "copy #2 Song 0x20 from #1 at a.cpp:2 copy\n"
                                    "destroy #2 Song 0x20 at a.cpp:3 copy\n"
                                    "made #3 Tag 0x20 at a.cpp:4 tag\n"
                                    "destroy #3 Tag 0x20 at a.cpp:5 tag\n"
                                    "copy #4 Song 0x40 from #2 at a.cpp:6 late\n",
                                    "6:",
                                    {"6: warning: #4 late copied from #2 copy, which died on line 3"}},
                      DeadNamedCase{"assigned from and destroyed again, after another died at its address",
                                    "made #1 Song 0x10 at a.cpp:1 first\n"
                                    "destroy #1 Song 0x10 at a.cpp:2 first\n"
                                    "made #2 Song 0x10 at a.cpp:3 second\n"
                                    "destroy #2 Song 0x10 at a.cpp:4 second\n"
                                    "made #3 Song 0x30 at a.cpp:5 third\n"
                                    "assign #3 Song 0x30 from #1 at a.cpp:6 third\n"
                                    "destroy #1 Song 0x10 at a.cpp:7 first\n",
                                    "5:",
                                    {"6: warning: #3 third assigned from #1 first, which died on line 2",
                                     "7: warning: destroyed #1 first, which died on line 2"}},
                      // Overwritten: its life ends where the other is made over it.
                      DeadNamedCase{"copied from one another was made over",
                                    "made #1 Song 0x10 at a.cpp:1 first\n"
                                    "made #2 Song 0x10 at a.cpp:2 over\n"
                                    "destroy #2 Song 0x10 at a.cpp:3 over\n"
                                    "copy #3 Song 0x30 from #1 at a.cpp:4 late\n",
                                    "4:",
                                    {"2: warning: #2 over made at 0x10, where #1 first made on line 1 still lives",
                                     "4: warning: #3 late copied from #1 first, which died on line 2"}}));

// The summary of a run that crashed counts its survivors as alive at the
// crash, not as never destroyed; a run that ended keeps its leaks.
TEST(WaypointLifelines, SumsTheObjectsAliveAtACrashApartFromLeaks)
{
    ChildSetup setup;
    setup.arguments = {fixturePath("events-crash.txt"), "-o", temporaryPath("crash.svg")};
    const ChildResult crashed = runChild(tool, setup);
    EXPECT_EQ(crashed.exitCode, 0);
    EXPECT_EQ(crashed.errors, "2 objects, 2 alive at the crash\n");
    // The picture has to agree with the summary: objects alive at the crash are not called leaks
    // there either.
    EXPECT_EQ(readFile(temporaryPath("crash.svg")).find("never destroyed"), std::string::npos);
    // The opposite case, a run that came to its end: the object left over is counted as never
    // destroyed.
    setup.arguments = {fixturePath("events-copies-moves.txt"), "-o", "/dev/null"};
    const ChildResult ended = runChild(tool, setup);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.errors, "4 objects, 1 never destroyed\n");
}

// The classes asked for and the lanes that must result. The labels are written as the SVG holds
// them, so a template's angle brackets appear as &lt; and &gt;.
struct ClassFilterCase {
    const char* what;
    const char* fixture;
    std::vector<std::string> classes;
    std::set<std::string> labels;  // the objects that have lanes
    std::string errors;            // all of stderr
};

void PrintTo(const ClassFilterCase& c, std::ostream* out)
{
    *out << c.what;
}

class WaypointLifelinesClassTest : public ::testing::TestWithParam<ClassFilterCase>
{};

// --class leaves the objects of the other classes out of the picture, and says so.
TEST_P(WaypointLifelinesClassTest, DrawsOnlyTheClassesAskedFor)
{
    ChildSetup setup;
    setup.arguments = {fixturePath(GetParam().fixture), "-o", temporaryPath("classes.svg")};
    for (const std::string& name : GetParam().classes) {
        // --class takes one name and may be given again, so the option is repeated for each. A
        // name with a blank in it, such as Box<int, long>, is passed as one argument.
        setup.arguments.insert(setup.arguments.end(), {"--class", name});
    }
    const ChildResult run = runChild(tool, setup);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, GetParam().errors);
    const std::string svg = readFile(temporaryPath("classes.svg"));
    std::set<std::string> labels;
    // The title is read up to the next angle bracket, which works because brackets inside a name
    // are escaped in the SVG. The expression is a named object because the iterators below keep a
    // pointer to it, as they do to the text in svg.
    const std::regex label("<g class='label' data-object='[0-9]+'><title>([^<]*)</title>");
    for (auto found = std::sregex_iterator(svg.begin(), svg.end(), label); found != std::sregex_iterator(); ++found) {
        labels.insert((*found)[1]);
    }
    // Compares whole sets, so a lane too many fails just as a missing one does, whatever their
    // order in the picture.
    EXPECT_EQ(labels, GetParam().labels);
}

// The filter changes what is drawn, not what is counted: the cases on this fixture expect all 4
// objects in the summary, even the one in which no object has a lane.
const std::string twoClassesSummary = "4 objects, 0 never destroyed\n";

// The left-out number is the total less the lanes: 4 objects with 2 of Part leave 2, and 3 objects
// with 2 boxes leave 1. If both classes are named, nothing is left out and the note is not
// printed. A class without objects is no error: the status stays 0.
INSTANTIATE_TEST_SUITE_P(
    Classes, WaypointLifelinesClassTest,
    ::testing::Values(
        ClassFilterCase{"one class",
                        "events-two-classes.txt",
                        {"Part"},
                        {"#2 holder.inner : Part", "#4 copy.inner : Part"},
                        "waypoint-lifelines: drew only the objects of Part: 2 objects of other classes left out\n" +
                            twoClassesSummary},
        ClassFilterCase{"both classes, as without --class",
                        "events-two-classes.txt",
                        {"Holder", "Part"},
                        {"#1 holder : Holder", "#2 holder.inner : Part", "#3 copy : Holder", "#4 copy.inner : Part"},
                        twoClassesSummary},
        ClassFilterCase{"a template's name, its blank and comma as given",
                        "events-template.txt",
                        {"Box<int, long>"},
                        {"#1 small : Box&lt;int, long&gt;", "#2 temporary at my code/box.cpp:9 : Box&lt;int, long&gt;"},
                        "waypoint-lifelines: drew only the objects of Box<int, long>: 1 object of other classes left "
                        "out\n3 objects, 0 never destroyed\n"},
        ClassFilterCase{"a class with no object",
                        "events-two-classes.txt",
                        {"Song"},
                        {},
                        "waypoint-lifelines: drew only the objects of Song: 4 objects of other classes left out\n" +
                            twoClassesSummary}));

// With labels in place of addresses, two runs of one program read the same,
// and a plain diff shows what a change to the code changed.
TEST(WaypointLifelines, LabelsAddressesByTheirObjectsSoThatRunsCanBeDiffed)
{
    // The two fixtures are runs of the same program with different addresses. If the labels are
    // right, the outputs are equal to the last character, without a sorting or matching step.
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
    // The number in a label counts the objects of one name: {Eins.2} is the second object called
    // Eins, copied from the first.
    EXPECT_EQ(lines[4], "CWayPoint<init(1)>: 4 WayPoint: {Eins.2} Eins <1, 1> copy of {Eins.1} Eins");
    // Each entry of a history names the object that lived at its address when the entry was made.
    EXPECT_EQ(lines[34], "CWayPoint<operator=>: WayPoint: {fkt.1} Vier <3, 4> =  from {Vier.3} Vier copy of "
                         "{Vier.2} Vier copy of {Vier.1} Vier");
    // The address is shown here after its object has died. The label still names that object, so
    // the dangling reference can be seen without looking up an address.
    EXPECT_EQ(lines[53], "in main: pWp from pFktFALSCH:   {pFktFALSCH.1} <= dangling reference (no more valid "
                         "after auto delete on return)");

    // Addresses at which the trace made no object are numbered as unknown in the order they first
    // appear: 0x10 is met first and becomes unknown.1, 0x30 becomes unknown.2. The same address
    // keeps its number on later lines and when it is repeated in one line.
    setup.arguments = {"--labels", writeFile("unknown.txt", "CWayPoint<init(1)>: 1 WayPoint: 0x20 A <1, 1> copy of "
                                                            "0x10 A\nshows 0x30 and 0x10 and 0x30\n")};
    EXPECT_EQ(runChild(tool, setup).output, "CWayPoint<init(1)>: 1 WayPoint: {A.1} A <1, 1> copy of {unknown.1} A\n"
                                            "shows {unknown.2} and {unknown.1} and {unknown.2}\n");

    // A dead object's print, whatever garbage follows its address, names the object that died there.
    setup.arguments = {"--labels", writeFile("dead.txt", "CWayPoint<init(3)>: 1 WayPoint: 0x10 A <1, 1>\n"
                                                         "      ~CWayPoint(): 0 WayPoint: 0x10 A <1, 1>\n"
                                                         "in main: WayPoint: 0x10 \x01 <nan, 1>\n")};
    EXPECT_EQ(linesOf(runChild(tool, setup).output).back(), "in main: WayPoint: {A.1} \x01 <nan, 1>");
}

// Reads a PNG as RGB pixels; false if it is not one.
bool readPng(const std::string& path, png_image& image, std::vector<png_byte>& pixels)
{
    // libpng's simplified interface asks for a cleared structure with the version set before the
    // first call.
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    // The order matters. Opening the file fills in its size and its own pixel format; setting the
    // format afterwards asks for a conversion to three bytes per pixel; and PNG_IMAGE_SIZE depends
    // on that format, so the buffer can be sized only then.
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    // A stride of 0 means rows without gaps, which the pixel loop relies on. This call also
    // releases what the opening call allocated, whether it succeeds or not, while width and height
    // stay readable for the caller.
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

// The demo's picture as a browser draws it: the SVG's own size, with the
// colours of the lifelines, the copies and the findings in it.
TEST(WaypointLifelines, RendersInABrowser)
{
    // A missing browser skips the test and does not fail it, so the rest of the suite can run on a
    // machine without one.
    if (std::string(CHROMIUM).empty()) {
        GTEST_SKIP() << "no chromium found: configure with -DWAYPOINT_CHROMIUM=/path/to/chromium";
    }
    ChildSetup draw;
    draw.arguments = {writeFile("render.txt", demoTrace()), "-o", temporaryPath("render.svg")};
    ASSERT_EQ(runChild(tool, draw).exitCode, 0);
    const std::string svg = readFile(draw.arguments.back());
    // Holds positions inside svg, which stays alive to the end of the test. The size is read from
    // the picture itself, so the test does not depend on one layout.
    std::smatch size;
    ASSERT_TRUE(std::regex_search(svg, size, std::regex(R"(<svg [^>]*width='(\d+)' height='(\d+)')")));

    ChildSetup render;
    const std::string png = temporaryPath("render.png");
    // With an old image removed, a browser that writes nothing cannot pass with the picture of an
    // earlier run.
    std::remove(png.c_str());
    // CMake runs the script named after -P, and the variables have to be defined before it on the
    // command line: definitions that come later would not be seen by the script.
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
    // Steps through the buffer one pixel, so three bytes, at a time. The set keeps each colour
    // once, however large the picture is.
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        // Packs red, green and blue into one number in the order of an SVG colour: the bytes 1f,
        // 77 and b4 become 0x1f77b4.
        colours.insert(static_cast<std::uint32_t>(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]));
    }
    // Counting in a set gives 0 or 1, so this asks whether the exact colour occurs at all. Edges
    // are blended with the background, so at least one pixel has to lie fully inside the line.
    EXPECT_EQ(colours.count(0x1f77b4), 1U) << "no lifeline made from name and coordinates";
    EXPECT_EQ(colours.count(0xff7f0e), 1U) << "no copy";
    EXPECT_EQ(colours.count(0xd62728), 1U) << "no finding";
    // A blank page would have a single colour. Smoothed text and lines bring in many shades, so
    // few colours would mean that the text or most of the shapes did not appear.
    EXPECT_GT(colours.size(), 16U) << "hardly anything drawn";
}

}  // namespace

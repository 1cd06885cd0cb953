// Runs the built waypoint-explore on small programs: lines that are never
// flushed, a crash, arguments and input passed through, a program that does
// not end, one without debug information, which sources a page may hold and
// how it names them; and every way it can fail.

#include "child_process.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string explorer = WAYPOINT_EXPLORE;

// The number of the first line of a source file that holds `text`, or 0;
// the line itself, without the blanks around it, in `found`.
int lineHolding(const std::string& path, const std::string& text, std::string* found = nullptr)
{
    std::ifstream file(path);
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (line.find(text) != std::string::npos) {
            if (found != nullptr) {
                *found = line.substr(line.find_first_not_of(' '));
            }
            return number;
        }
    }
    return 0;
}

std::string program(const char* name)
{
    return std::string(TEST_PROGRAMS) + "/" + name;
}

std::string source(const char* name)
{
    return std::string(TEST_SOURCES) + "/" + name;
}

ChildResult explore(std::vector<std::string> arguments, ChildSetup setup = {})
{
    setup.arguments = std::move(arguments);
    setup.timeoutSeconds = 120.0;
    return runChild(explorer, setup);
}

// What --text writes after the line "N: ...": its frames, "    at ..." each.
std::vector<std::string> framesOf(const std::string& text, int line)
{
    const std::vector<std::string> lines = linesOf(text);
    const std::string start = std::to_string(line) + ": ";
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(start, 0) != 0) {
            continue;
        }
        while (++i < lines.size() && lines[i].rfind("    at ", 0) == 0) {
            frames.push_back(lines[i]);
        }
        break;
    }
    return frames;
}

// Lines written with '\n' and never flushed are each tied to the statement
// that ended them, not to whatever flushed them at the end.
TEST(WaypointExplore, TiesLinesThatAreNeverFlushedToTheirOwnStatements)
{
    const ChildResult run = explore({"--text", program("unflushed")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    struct Written {
        int line;
        const char* statement;
    };
    for (const Written& e : {Written{1, R"("the first line holds)"}, Written{2, R"("the second line\n")"},
                             Written{3, R"("the third line, in ")"}}) {
        std::string text;
        const int statement = lineHolding(source("unflushed.cpp"), e.statement, &text);
        ASSERT_GT(statement, 0) << e.statement;
        EXPECT_EQ(framesOf(run.output, e.line),
                  std::vector<std::string>{"    at unflushed.cpp:" + std::to_string(statement) + " in main(): " + text})
            << run.output;
    }
    EXPECT_EQ(run.errors, "waypoint-explore: unflushed exited with 0\n");
}

// A line as --text shows it: where it came from ("stderr", ...), its text,
// its statements' frames, innermost first, and where each statement's bytes
// begin when several wrote it.
struct Shown {
    std::string origin;
    std::string text;
    std::vector<std::string> frames;  // "buffering.cpp:28"
    std::vector<std::string> pieces;  // "1: buffering.cpp:30"
};

std::vector<Shown> shownLines(const std::string& text)
{
    std::vector<Shown> shown;
    const std::regex written(R"(^\d+(?: \(([^)]*)\))?: (.*)$)");
    const std::regex frame(R"(^    at (\S+:\d+) in .*$)");
    const std::regex piece(R"(^    from byte (\d+): (.*)$)");
    for (const std::string& line : linesOf(text)) {
        std::smatch match;
        if (std::regex_match(line, match, written)) {
            shown.push_back({match[1], match[2], {}, {}});
        } else if (!shown.empty() && std::regex_match(line, match, frame)) {
            shown.back().frames.push_back(match[1]);
        } else if (!shown.empty() && std::regex_match(line, match, piece)) {
            shown.back().pieces.push_back(std::string(match[1]) + ": " + std::string(match[2]));
        }
    }
    return shown;
}

std::string joined(const std::vector<Shown>& lines, bool errors)
{
    std::string text;
    for (const Shown& line : lines) {
        if ((line.origin.find("stderr") != std::string::npos) == errors) {
            text += line.text + "\n";
        }
    }
    return text;
}

// "buffering.cpp:N" of the statement that starts with `statement`.
std::string statementAt(const char* file, const std::string& statement)
{
    const int line = lineHolding(source(file), statement);
    return line == 0 ? "no line holds " + statement : std::string(file) + ":" + std::to_string(line);
}

struct Buffering {
    const char* mode;
    // Each line and the statement that wrote its last byte ("" for none of the program's own).
    std::vector<std::pair<std::string, std::string>> ties;
};

void PrintTo(const Buffering& b, std::ostream* out)
{
    *out << b.mode;
}

class WaypointExploreBufferingTest : public ::testing::TestWithParam<Buffering>
{};

// The capture changes nothing of what the program writes, nor of its order:
// its standard output as into a file, its standard error, and both together
// as under 2>&1 are what the program writes without the explorer; and each
// line is tied to the statement that wrote it, not to the one that flushed it.
TEST_P(WaypointExploreBufferingTest, ShowsTheProgramsOwnOutputEachLineTiedToItsStatement)
{
    const Buffering& c = GetParam();
    ChildSetup alone;
    alone.arguments = {c.mode};
    alone.output = Channel::file;
    alone.outputFile = temporaryPath(std::string("buffering-") + c.mode + ".out");
    const ChildResult native = runChild(program("buffering"), alone);
    ASSERT_EQ(native.exitCode, 0);
    ChildSetup together;
    const std::string both = temporaryPath(std::string("buffering-") + c.mode + ".both");
    together.arguments = {"-c", R"(exec "$0" "$1" > "$2" 2>&1)", program("buffering"), c.mode, both};
    ASSERT_EQ(runChild("/bin/sh", together).exitCode, 0);

    const ChildResult run = explore({"--text", program("buffering"), c.mode});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<Shown> lines = shownLines(run.output);
    EXPECT_EQ(joined(lines, false), readFile(alone.outputFile));
    EXPECT_EQ(run.errors, native.errors + "waypoint-explore: buffering exited with 0\n") << "stderr passes through";
    EXPECT_EQ(joined(lines, true), native.errors);
    std::string all;
    for (const Shown& line : lines) {
        all += line.text + "\n";
    }
    EXPECT_EQ(all, readFile(both)) << "in the order of 2>&1";
    // Found by its text: the order is the program's, which differs from one C++ library to another.
    ASSERT_EQ(lines.size(), c.ties.size()) << run.output;
    for (const Shown& line : lines) {
        const auto tie =
            std::find_if(c.ties.begin(), c.ties.end(),
                         [&line](const std::pair<std::string, std::string>& t) { return t.first == line.text; });
        ASSERT_NE(tie, c.ties.end()) << "an unexpected line: " << line.text;
        const std::string innermost = line.frames.empty() ? "" : line.frames.front();
        EXPECT_EQ(innermost, tie->second.empty() ? "" : statementAt("buffering.cpp", tie->second)) << line.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WaypointExploreBufferingTest,
    ::testing::Values(
        Buffering{"cout",
                  {{"cout: a line ended by a newline", "std::cout << \"cout: a line ended by a newline"},
                   {"cout: a line of 3 pieces", "std::cout << \"cout: a line of "},
                   {"cout: a line begun here, ended by another statement", "std::cout << \"ended by another"},
                   {"cout: a line ended by endl", "std::cout << \"cout: a line ended by endl"}}},
        Buffering{"nosync",
                  {{"nosync: std::cout's own buffer, first", "std::cout << \"nosync: std::cout's own buffer"},
                   {"nosync: std::cout again, third", "std::cout << \"nosync: std::cout again"},
                   {"nosync: printf's buffer, second", "std::printf(\"nosync: printf's buffer"},
                   {"nosync: printf last", "std::printf(\"nosync: printf last"}}},
        Buffering{"stdio",
                  {{"stdio: printf 1", "std::printf(\"stdio: printf"},
                   {"stdio: std::cout", "std::cout << \"stdio: std::cout"},
                   {"stdio: puts", "std::puts("},
                   {"stdio: fwrite", "std::fwrite("},
                   {"stdio: fputs", "std::fputs("},
                   {"p", "std::putchar('\\n')"}}},
        Buffering{"exit",
                  {{"exit: first, in the buffer until the end", "std::cout << \"exit: first"},
                   {"exit: second, in the same buffer", "std::printf(\"exit: second"},
                   {"exit: from the helper that ends the program", "std::cout << \"exit: from the helper"}}},
        Buffering{"stderr",
                  {{"stderr: stdout's first", "std::cout << \"stderr: stdout's first"},
                   {"stderr: std::cerr's first", "std::cerr << "},
                   {"stderr: fprintf to stderr", "std::fprintf(stderr"},
                   {"stderr: std::clog", "std::clog << "},
                   {"stderr: stdout's second", "std::printf(\"stderr: stdout's second"},
                   {"stderr: stdout's last", "std::cout << \"stderr: stdout's last"}}},
        // Writes to another descriptor are not output, and take no line's statement.
        Buffering{"otherfd",
                  {{"otherfd: before writes to another descriptor", "std::cout << \"otherfd: before"},
                   {"otherfd: after them", "std::cout << \"otherfd: after"}}},
        // Bytes that no flush claimed are no statement's, not the last flush's.
        Buffering{"syscall",
                  {{"syscall: a line of std::cout's", "std::cout << \"syscall: a line of"},
                   {"syscall: bytes no call of the C library wrote", ""},
                   {"syscall: std::cout's last", "std::cout << \"syscall: std::cout's last"}}}));

// A line that two statements wrote names where each one's bytes begin.
TEST(WaypointExplore, NamesEachStatementOfALineThatSeveralWrote)
{
    const ChildResult run = explore({"--text", program("buffering"), "cout"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const Shown& line : shownLines(run.output)) {
        std::vector<std::string> expected;
        if (line.text == "cout: a line begun here, ended by another statement") {
            expected = {"1: " + statementAt("buffering.cpp", "std::cout << \"cout: a line begun here"),
                        "26: " + statementAt("buffering.cpp", "std::cout << \"ended by another")};
        }
        EXPECT_EQ(line.pieces, expected) << line.text;
    }
}

// Statements in a shared library of the program's are its own, as the executable's are.
TEST(WaypointExplore, TiesLinesToStatementsInASharedLibraryOfTheProgramsOwn)
{
    const ChildResult run = explore({"--text", program("greets")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<Shown> lines = shownLines(run.output);
    ASSERT_EQ(lines.size(), 3U) << run.output;
    EXPECT_EQ(lines[0].frames, std::vector<std::string>{statementAt("greets.cpp", "std::cout << \"the executable")});
    const std::vector<std::string> greeting{statementAt("greeter.cpp", "std::cout << \"greeting "),
                                            statementAt("greets.cpp", "greeter.greet(2);")};
    EXPECT_EQ(lines[1].frames, greeting) << lines[1].text;
    EXPECT_EQ(lines[2].frames, greeting) << lines[2].text;
}

// In a terminal, a program that prompts is used as without the explorer: its
// prompt shows before it reads, the answer typed reaches it, its output shows
// as it runs; and the page holds the answer at its place, marked as input.
TEST(WaypointExplore, ShowsAPromptInTheTerminalAndTheAnswerInThePage)
{
    if (std::string(PYTHON3).empty()) {
        GTEST_SKIP() << "no python3, to give the explorer a terminal";
    }
    const std::string page = temporaryPath("prompts.html");
    std::remove(page.c_str());
    ChildSetup setup;
    setup.arguments = {TERMINAL_SCRIPT, "Your name? ", "Ada", explorer, "-o", page, program("prompts")};
    setup.timeoutSeconds = 120.0;
    const ChildResult run = runChild(PYTHON3, setup);
    ASSERT_EQ(run.exitCode, 0) << "124: the prompt never showed\n" << run.output << run.errors;
    EXPECT_NE(run.output.find("Your name? Ada\r\nHello, Ada!\r\n"), std::string::npos) << run.output;
    const std::string html = readFile(page);
    EXPECT_NE(html.find(">Your name? </text>"), std::string::npos);
    EXPECT_NE(html.find(">Ada</text>"), std::string::npos);
    EXPECT_NE(html.find(">Hello, Ada!</text>"), std::string::npos);
    EXPECT_NE(html.find("\"lineOrigins\":[\"\",\"input\",\"\"]"), std::string::npos) << "the answer is marked as input";
}

class WaypointExploreTerminalTest : public ::testing::TestWithParam<const char*>
{};

// In a terminal the program's output is what it shows there without the
// explorer, where stdout is line-buffered and stderr comes between its lines.
TEST_P(WaypointExploreTerminalTest, ShowsWhatTheProgramShowsWithoutIt)
{
    if (std::string(PYTHON3).empty()) {
        GTEST_SKIP() << "no python3, to give the explorer a terminal";
    }
    ChildSetup alone;
    alone.arguments = {TERMINAL_SCRIPT, "", "", program("buffering"), GetParam()};
    const ChildResult native = runChild(PYTHON3, alone);
    ASSERT_EQ(native.exitCode, 0);
    const std::string page = temporaryPath(std::string("terminal-") + GetParam() + ".html");
    ChildSetup explored;
    explored.arguments = {TERMINAL_SCRIPT, "", "", explorer, "-o", page, program("buffering"), GetParam()};
    explored.timeoutSeconds = 120.0;
    const ChildResult run = runChild(PYTHON3, explored);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, native.output + page + "\r\nwaypoint-explore: buffering exited with 0\r\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, WaypointExploreTerminalTest, ::testing::Values("cout", "nosync", "stderr", "exit"));

// The page holds the lines in the order the terminal showed them.
TEST(WaypointExplore, HoldsTheLinesInTheOrderATerminalShowedThem)
{
    if (std::string(PYTHON3).empty()) {
        GTEST_SKIP() << "no python3, to give the explorer a terminal";
    }
    const std::string page = temporaryPath("terminal-order.html");
    ChildSetup explored;
    explored.arguments = {TERMINAL_SCRIPT, "", "", explorer, "-o", page, program("buffering"), "stderr"};
    explored.timeoutSeconds = 120.0;
    ASSERT_EQ(runChild(PYTHON3, explored).exitCode, 0);
    EXPECT_NE(readFile(page).find("\"lineOrigins\":[\"\",\"stderr\",\"\",\"stderr\",\"stderr\",\"\"]"),
              std::string::npos);
}

// A forked child's lines are the child's, to stdout or stderr, each tied to
// the child's statement, flushed at its exit() as the program's are at its own.
TEST(WaypointExplore, TiesAForkedChildsLinesToTheChild)
{
    const ChildResult run = explore({"--text", program("forks")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<Shown> lines = shownLines(run.output);
    ASSERT_EQ(lines.size(), 4U) << run.output;
    const std::regex child(R"(process [0-9]+)");
    const std::regex childErrors(R"(stderr, process [0-9]+)");
    EXPECT_EQ(lines[0].origin, "");
    EXPECT_TRUE(std::regex_match(lines[1].origin, child)) << lines[1].origin;
    EXPECT_TRUE(std::regex_match(lines[2].origin, childErrors)) << lines[2].origin;
    EXPECT_EQ(lines[1].origin, lines[2].origin.substr(std::string("stderr, ").size()));
    EXPECT_EQ(lines[3].origin, "");
    const std::vector<std::string> statements{"std::cout << \"parent: before", "std::cout << \"child: a line",
                                              "std::cerr << \"child: to its", "std::cout << \"parent: after"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].frames, std::vector<std::string>{statementAt("forks.cpp", statements[i])}) << lines[i].text;
    }
}

// Memory is named by what it is: the end of .bss is static data, though the
// map shows it as anonymous memory; a block malloc maps for itself is heap; a
// second thread's stack is a stack. And that thread's lines are its own.
TEST(WaypointExplore, NamesEachKindOfMemoryAndTheThreadThatWrote)
{
    const std::string page = temporaryPath("regions.html");
    const ChildResult run = explore({"-o", page, program("regions")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string html = readFile(page);
    const std::size_t from = html.find("\"lineAddresses\":");
    const std::size_t to = html.find("\"objects\":", from);
    ASSERT_NE(to, std::string::npos);
    const std::string addresses = html.substr(from, to - from);
    std::vector<std::string> regions;
    const std::regex region(R"re(\["0x[0-9a-f]+","([a-z-]+)"\])re");
    for (auto match = std::sregex_iterator(addresses.begin(), addresses.end(), region); match != std::sregex_iterator();
         ++match) {
        regions.push_back((*match)[1]);
    }
    EXPECT_EQ(regions, (std::vector<std::string>{"static-data", "static-data", "heap", "heap", "stack", "stack"}));
    EXPECT_NE(html.find("\"lineOrigins\":[\"\",\"\",\"\",\"\",\"thread 2\",\"thread 2\"]"), std::string::npos);
}

// The page holds the program's own text only as escaped data: the script
// element ends where the page ends it, and no comment starts.
TEST(WaypointExplore, KeepsTextThatLooksLikeMarkupFromBreakingThePage)
{
    const std::string page = temporaryPath("unflushed.html");
    const ChildResult run = explore({"-o", page, program("unflushed")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, page + "\n");
    const std::string html = readFile(page);
    const auto count = [&html](const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = html.find(part); at != std::string::npos; at = html.find(part, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("</script>"), 2U) << "the data's end and the script's end";
    EXPECT_EQ(count("<!--"), 0U);
    EXPECT_EQ(count("]]>"), 0U);
    EXPECT_NE(html.find("the first line holds &lt;/script&gt; and &lt;!-- and ]]&gt;"), std::string::npos);
    EXPECT_NE(html.find("the first line holds \\u003c/script\\u003e and \\u003c!-- and ]]\\u003e"), std::string::npos);
}

TEST(WaypointExplore, KeepsTheTraceUpToACrashAndNamesTheSignal)
{
    const std::string page = temporaryPath("crashes.html");
    const ChildResult run = explore({"-o", page, program("crashes")});
    const int crash = lineHolding(source("crashes.cpp"), "std::raise(SIGSEGV);");
    const std::string ending = "crashes was ended by SIGSEGV at crashes.cpp:" + std::to_string(crash) +
                               "; the trace shows what it wrote until then";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "waypoint-explore: " + ending + "\n");
    const std::string html = readFile(page);
    EXPECT_NE(html.find(ending), std::string::npos);
    EXPECT_NE(html.find(">in main before the crash</text>"), std::string::npos);
    EXPECT_EQ(html.find(">never written</text>"), std::string::npos);
}

// No shell reads the arguments, and the program reads this one's input.
TEST(WaypointExplore, PassesArgumentsAndInputThroughAsTheyAre)
{
    ChildSetup setup;
    setup.input = Channel::file;
    setup.inputFile = temporaryPath("input.txt");
    std::ofstream(setup.inputFile) << "first line of input\nsecond $HOME\n";
    const ChildResult run = explore({"--text", program("echoes"), "two words", "$HOME", "; touch gone", "*", "--text",
                                     "it's \"quoted\"", "back\\slash", "`id`"},
                                    setup);
    EXPECT_EQ(run.exitCode, 1) << "echoes exits with 3";
    EXPECT_EQ(run.errors, "waypoint-explore: echoes exited with 3\n");
    std::vector<std::string> lines;
    const std::regex written(R"(^\d+: (.*)$)");
    for (const std::string& line : linesOf(run.output)) {
        std::smatch match;
        if (std::regex_match(line, match, written)) {
            lines.push_back(match[1]);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"argument: two words", "argument: $HOME", "argument: ; touch gone",
                                               "argument: *", "argument: --text", "argument: it's \"quoted\"",
                                               "argument: back\\slash", "argument: `id`", "input: first line of input",
                                               "input: second $HOME"}));
}

TEST(WaypointExplore, StopsAProgramThatDoesNotEnd)
{
    ChildSetup setup;
    setup.input = Channel::captured;  // open and empty: the program waits for ever
    const std::string page = temporaryPath("echoes.html");
    const ChildResult run = explore({"-o", page, "--timeout", "1", program("echoes"), "waiting"}, setup);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.timedOut);
    const std::string ending = "echoes did not end and was stopped after the timeout";
    EXPECT_NE(run.errors.find(ending), std::string::npos) << run.errors;
    EXPECT_NE(readFile(page).find(ending), std::string::npos);
    EXPECT_NE(readFile(page).find(">argument: waiting</text>"), std::string::npos);
}

// Ctrl-C ends the program, as without the explorer, and the page is still written.
TEST(WaypointExplore, PassesCtrlCOnToTheProgramAndStillWritesThePage)
{
    ChildSetup setup;
    setup.input = Channel::captured;  // the program waits for its input
    setup.signalToSend = SIGINT;
    setup.sendSignalAfterSeconds = 2.0;
    const std::string page = temporaryPath("interrupted.html");
    const ChildResult run = explore({"-o", page, program("echoes"), "interrupted"}, setup);
    const int reading = lineHolding(source("echoes.cpp"), "std::getline(std::cin, line)");
    const std::string ending = "echoes was ended by SIGINT at echoes.cpp:" + std::to_string(reading);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(ending), std::string::npos) << run.errors;
    EXPECT_NE(readFile(page).find(ending), std::string::npos);
    EXPECT_NE(readFile(page).find(">argument: interrupted</text>"), std::string::npos);
}

TEST(WaypointExplore, ShowsTheTraceOfAProgramWithoutDebugInformation)
{
    const std::string page = temporaryPath("plain.html");
    const ChildResult run = explore({"-o", page, program("plain")});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "waypoint-explore: plain exited with 0\n"
                          "waypoint-explore: plain has no debug information: build it with -g to tie its lines "
                          "to its source\n");
    const std::string html = readFile(page);
    EXPECT_NE(html.find("No debug information: the trace and the picture are here"), std::string::npos);
    EXPECT_NE(html.find("class='lifeline named' data-object='2'"), std::string::npos);
    EXPECT_NE(html.find("\"debug\":false"), std::string::npos);

    const ChildResult text = explore({"--text", program("plain")});
    EXPECT_EQ(text.output.find("    at "), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("4:       ~CWayPoint(): 0 WayPoint: 0x"), std::string::npos) << text.output;
}

const std::string sourceRoot = SOURCE_ROOT;

// The page's record of the file it names `name`: whether it holds it, and
// why not; empty when the page names no such file.
std::string fileRecord(const std::string& html, const std::string& name)
{
    const std::regex record(R"(\{"name":")" + std::regex_replace(name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                            R"(","embedded":(true|false),"whyNot":"[^"]*","stale":(true|false))");
    std::smatch found;
    return std::regex_search(html, found, record) ? found.str() : std::string();
}

std::string embedded(const std::string& name)
{
    return R"({"name":")" + name + R"(","embedded":true,"whyNot":"","stale":false)";
}

std::string notEmbedded(const std::string& name, const std::string& reason)
{
    return R"({"name":")" + name + R"(","embedded":false,"whyNot":")" + reason + R"(","stale":false)";
}

// The file that is not text, with NUL bytes, which CMake cannot write. It is
// written anew only when it differs, through a name of this process's own.
void writeBinaryFixture()
{
    const std::string path = sourceRoot + "/binary.dat";
    constexpr std::string_view bytes("marker binary.dat\n\0\x01\x02\x7f\xfe text after\n", 35);
    if (readFile(path) == bytes) {
        return;
    }
    const std::string partial = temporaryPath("binary.dat");
    std::ofstream(partial, std::ios::binary) << bytes;
    ASSERT_EQ(std::rename(partial.c_str(), path.c_str()), 0);
}

// Surroundings that do not depend on the user's: a home folder that holds nothing.
ChildSetup withHome(const std::string& home)
{
    ChildSetup setup;
    const char* path = std::getenv("PATH");
    setup.environment =
        std::vector<std::string>{"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"), "HOME=" + home};
    return setup;
}

struct SourceCase {
    const char* what;
    std::vector<std::string> options;
    std::string name;    // as the page names the file
    std::string reason;  // why it is not embedded; empty when it is
    const char* marker;  // the file's first line
    bool shown;          // whether the page holds the marker
};

void PrintTo(const SourceCase& c, std::ostream* out)
{
    *out << c.what;
}

class WaypointExploreSourcesTest : public ::testing::TestWithParam<SourceCase>
{};

// The page holds a file's text only when the file is under the program's
// source root or a --source-dir, regular, text and 1 MiB at most; it names
// the others as not embedded, and why.
TEST_P(WaypointExploreSourcesTest, HoldsOnlyTheProgramsOwnSources)
{
    writeBinaryFixture();
    const std::string page = temporaryPath("sources.html");
    std::vector<std::string> arguments = GetParam().options;
    arguments.insert(arguments.end(), {"-o", page, program("sources")});
    const ChildResult run = explore(arguments, withHome("/nonexistent-home"));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "waypoint-explore: sources exited with 0\n");
    const std::string html = readFile(page);
    const SourceCase& c = GetParam();
    EXPECT_EQ(fileRecord(html, c.name), c.reason.empty() ? embedded(c.name) : notEmbedded(c.name, c.reason));
    EXPECT_EQ(html.find(GetParam().marker) != std::string::npos, GetParam().shown) << GetParam().marker;
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaypointExploreSourcesTest,
    ::testing::Values(
        SourceCase{"a file of the root", {}, "sources.cpp", "", "// Writes one line from a statement", true},
        SourceCase{"a file of just 1 MiB", {}, "one-mib.txt", "", "marker one-mib.txt", true},
        SourceCase{"a file of a byte more", {}, "big.txt", "larger than 1 MiB", "marker big.txt", false},
        SourceCase{"a file outside, as /etc/shadow",
                   {},
                   OUTSIDE_FOLDER "/shadow",
                   "outside the source root",
                   "marker shadow",
                   false},
        // gdb names the file the link leads to.
        SourceCase{"a link in the root to a file outside",
                   {},
                   OUTSIDE_FOLDER "/shadow",
                   "outside the source root",
                   "root:$6$",
                   false},
        SourceCase{"a file that is not text", {}, "binary.dat", "not text", "marker binary.dat", false},
        SourceCase{"a file that is not there", {}, "missing.txt", "not found", "from missing", true},
        SourceCase{"a folder", {}, "folder.txt", "not a regular file", "from folder", true},
        SourceCase{"a file of another folder",
                   {},
                   EXTRA_FOLDER "/extra.txt",
                   "outside the source root",
                   "marker extra.txt",
                   false},
        SourceCase{"a file of a folder given with --source-dir",
                   {"--source-dir", EXTRA_FOLDER},
                   "extra/extra.txt",
                   "",
                   "marker extra.txt",
                   true}));

// A shared page does not show where the learner's home folder is.
TEST(WaypointExplore, NamesPathsRelativeToTheSourceRootUnlessAskedForFullPaths)
{
    const std::string home = TEST_BUILD_FOLDER;  // holds the program, its root and the files outside
    const std::string page = temporaryPath("home.html");
    const ChildResult run = explore({"-o", page, program("sources")}, withHome(home));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string html = readFile(page);
    EXPECT_EQ(html.find(home), std::string::npos);
    EXPECT_EQ(fileRecord(html, "sources.cpp"), embedded("sources.cpp"));
    EXPECT_EQ(fileRecord(html, "~/outside/shadow"), notEmbedded("~/outside/shadow", "outside the source root"));
    EXPECT_NE(html.find("<h1>~/programs/sources</h1>"), std::string::npos);

    const ChildResult full = explore({"--full-paths", "-o", page, program("sources")}, withHome(home));
    ASSERT_EQ(full.exitCode, 0) << full.errors;
    const std::string fullHtml = readFile(page);
    EXPECT_EQ(fileRecord(fullHtml, sourceRoot + "/sources.cpp"), embedded(sourceRoot + "/sources.cpp"));
    EXPECT_NE(fullHtml.find("<h1>" + program("sources") + "</h1>"), std::string::npos);
}

// The units of a shared library of the program's own count for its source
// root: sources beside the executable's folder are the program's too.
TEST(WaypointExplore, TakesTheSourceRootOverTheProgramsOwnSharedLibraries)
{
    const std::string page = temporaryPath("split.html");
    const ChildResult run = explore({"-o", page, program("split_greets")}, withHome("/nonexistent-home"));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string html = readFile(page);
    EXPECT_EQ(fileRecord(html, "app/greets.cpp"), embedded("app/greets.cpp"));
    EXPECT_EQ(fileRecord(html, "library/greeter.cpp"), embedded("library/greeter.cpp"));
}

// A source edited after the build: its lines may have moved.
TEST(WaypointExplore, SaysWhenASourceIsNewerThanTheProgram)
{
    const std::string old = temporaryPath("old-sources");
    {
        std::ifstream from(program("sources"), std::ios::binary);
        std::ofstream to(old, std::ios::binary);
        to << from.rdbuf();
    }
    ASSERT_EQ(chmod(old.c_str(), 0700), 0);
    const std::array<struct timespec, 2> longAgo{{{946684800, 0}, {946684800, 0}}};  // 2000-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), longAgo.data(), 0), 0);
    const std::string page = temporaryPath("stale.html");
    const ChildResult run = explore({"-o", page, old}, withHome("/nonexistent-home"));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("waypoint-explore: " + sourceRoot + "/sources.cpp is newer than " + old +
                              ": its line numbers may be wrong"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("big.txt"), std::string::npos) << "a file not embedded is not read: " << run.errors;
    const std::string html = readFile(page);
    EXPECT_EQ(fileRecord(html, "sources.cpp"),
              "{\"name\":\"sources.cpp\",\"embedded\":true,\"whyNot\":\"\",\"stale\":true");
}

// Whether the text is UTF-8 throughout: no stray byte, no overlong form, no
// surrogate, nothing beyond U+10FFFF.
bool isUtf8(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        unsigned int code = lead;
        if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07U;
        } else if (lead >= 0xe0) {
            length = 3;
            code = lead & 0x0fU;
        } else if (lead >= 0xc2 && lead < 0xe0) {
            length = 2;
            code = lead & 0x1fU;
        } else if (lead >= 0x80) {
            return false;
        }
        if (lead >= 0xf5 || at + length > text.size()) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xc0U) != 0x80U) {
                return false;
            }
            code = (code << 6U) | (next & 0x3fU);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
            (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        at += length;
    }
    return true;
}

// Garbage bytes in a trace reach the page's data as U+FFFD, never raw.
TEST(WaypointExplore, HoldsBytesThatAreNotUtf8AsReplacementCharacters)
{
    const std::string page = temporaryPath("bad-bytes.html");
    const ChildResult run = explore({"-o", page, program("bad_bytes")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string html = readFile(page);
    EXPECT_TRUE(isUtf8(html));
    // "B\xc3(d\xed\xa0\x80e\x80": each byte that cannot pass is one U+FFFD.
    EXPECT_TRUE(std::regex_search(
        html, std::regex(R"("histories":\[\[2," copy of 0x[0-9a-f]+ B\\ufffd\(d\\ufffd\\ufffd\\ufffde\\ufffd"\]\])")))
        << html;
    const std::string replaced = "\xef\xbf\xbd";  // U+FFFD
    EXPECT_NE(
        html.find(" B" + replaced + "(d" + replaced + replaced + replaced + "e" + replaced + " &lt;1, 1&gt;</text>"),
        std::string::npos)
        << "the trace line in the picture";
}

struct PageTarget {
    const char* what;
    std::string target;  // "@program" is a copy of the program, "@link" a hard link to it
};

void PrintTo(const PageTarget& t, std::ostream* out)
{
    *out << t.what;
}

class WaypointExplorePageTargetTest : public ::testing::TestWithParam<PageTarget>
{};

// A page is never written over the program or a file of its sources, however it is named.
TEST_P(WaypointExplorePageTargetTest, RefusesToReplaceTheProgramOrItsSources)
{
    const std::string copy = temporaryPath("target-program");
    {
        std::ifstream from(program("sources"), std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    ASSERT_EQ(chmod(copy.c_str(), 0700), 0);
    const std::string link = temporaryPath("target-link");
    ASSERT_EQ(::link(copy.c_str(), link.c_str()), 0);
    const std::string target = GetParam().target == "@program" ? copy
                               : GetParam().target == "@link"  ? link
                                                               : GetParam().target;
    const std::string before = readFile(target);
    ASSERT_FALSE(before.empty());

    const ChildResult run = explore({"-o", target, copy});
    const std::string after = readFile(target);
    if (after != before && GetParam().target[0] != '@') {
        std::ofstream(target, std::ios::binary) << before;  // the fixture is shared
    }
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(std::regex_match(run.errors, std::regex("waypoint-explore: cannot write '" + target +
                                                        "': it is the same file as '[^'\n]+', which is never "
                                                        "overwritten\n")))
        << run.errors;
    EXPECT_TRUE(after == before) << "the file changed";
}

INSTANTIATE_TEST_SUITE_P(Targets, WaypointExplorePageTargetTest,
                         ::testing::Values(PageTarget{"the program", "@program"},
                                           PageTarget{"the program by another name", "@link"},
                                           PageTarget{"an embedded source", sourceRoot + "/sources.cpp"},
                                           PageTarget{"a source not embedded", sourceRoot + "/big.txt"}));

struct Refusal {
    const char* what;
    std::vector<std::string> arguments;  // "@name" is a file of the test's own, as targetsOfTheTest makes them
    std::string errors;                  // a regular expression for all of stderr
    std::vector<std::string> environment;
};

// The files the refusals name, made anew for each: the page (absent), a
// read-only page, and a symbolic link to the page.
std::map<std::string, std::string> targetsOfTheTest()
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> targets{{"@page", temporaryPath("refused.html")},
                                               {"@read-only-page", temporaryPath("read-only.html")},
                                               {"@page-link", temporaryPath("page-link.html")}};
    for (const auto& [name, path] : targets) {
        fs::remove(path);
    }
    std::ofstream(targets.at("@read-only-page")) << "the old page\n";
    fs::permissions(targets.at("@read-only-page"), fs::perms::owner_read | fs::perms::group_read);
    fs::create_symlink(targets.at("@page"), targets.at("@page-link"));
    return targets;
}

// The names a new file beside `path` may have: a file left behind would be among them.
std::vector<std::string> leftBeside(const std::string& path)
{
    namespace fs = std::filesystem;
    const std::string start = "." + fs::path(path).filename().string() + ".";
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        if (entry.path().filename().string().rfind(start, 0) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

void PrintTo(const Refusal& r, std::ostream* out)
{
    *out << r.what;
}

class WaypointExploreRefusalTest : public ::testing::TestWithParam<Refusal>
{};

// Exit 2, a message that says what to do, and no page.
TEST_P(WaypointExploreRefusalTest, WritesNoPageAndSaysWhy)
{
    ChildSetup setup;
    const std::map<std::string, std::string> targets = targetsOfTheTest();
    std::map<std::string, std::string> contentBefore;
    for (const auto& [name, path] : targets) {
        contentBefore[name] = readFile(path);
    }
    for (const std::string& argument : GetParam().arguments) {
        setup.arguments.push_back(targets.count(argument) != 0 ? targets.at(argument) : argument);
    }
    if (!GetParam().environment.empty()) {
        setup.environment = GetParam().environment;
    }
    setup.timeoutSeconds = 120.0;
    const ChildResult run = runChild(explorer, setup);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(std::regex_match(run.errors, std::regex(GetParam().errors))) << run.errors;
    for (const auto& [name, path] : targets) {
        EXPECT_EQ(readFile(path), contentBefore[name]) << name << " was written";
        EXPECT_EQ(leftBeside(path), std::vector<std::string>{}) << name;
    }
}

const std::string tryHelp = "\nTry 'waypoint-explore --help'.\n";

INSTANTIATE_TEST_SUITE_P(
    Problems, WaypointExploreRefusalTest,
    ::testing::Values(
        Refusal{"no program", {"-o", "@page"}, "waypoint-explore: no PROGRAM to run" + tryHelp, {}},
        Refusal{"a timeout that is no number", {"--timeout", "soon", program("plain")}, ".*not 'soon'" + tryHelp, {}},
        Refusal{"an unknown option", {"--colour", program("plain")}, ".*unknown option '--colour'" + tryHelp, {}},
        Refusal{"a program that is not there",
                {"-o", "@page", program("no-such-program")},
                "waypoint-explore: cannot run '.*no-such-program': no executable file of that name\n",
                {}},
        Refusal{"gdb missing",
                {"-o", "@page", program("plain")},
                "waypoint-explore: gdb not found: install it \\(Debian: sudo apt-get install gdb\\), or name one in "
                "WAYPOINT_GDB\n",
                {"PATH=/nonexistent"}},
        Refusal{"a page that cannot be written",
                {"-o", "/no/such/folder/page.html", program("plain")},
                "waypoint-explore: cannot write '/no/such/folder/page.html': No such file or directory\n",
                {}},
        Refusal{"a page that is a folder",
                {"-o", TEST_PROGRAMS, program("plain")},
                "waypoint-explore: cannot write '.*': Is a directory\n",
                {}},
        Refusal{"a read-only page, whoever runs the test",
                {"-o", "@read-only-page", program("plain")},
                "waypoint-explore: cannot write '.*read-only.html': (the file is read-only|Permission denied)\n",
                {}},
        Refusal{"a page that is a symbolic link",
                {"-o", "@page-link", program("plain")},
                "waypoint-explore: cannot write '.*page-link.html': it is a symbolic link, which is never written "
                "through; name the file itself\n",
                {}},
        Refusal{"a page that is a device other than /dev/null",
                {"-o", "/dev/zero", program("plain")},
                "waypoint-explore: cannot write '/dev/zero': it is a device; of devices only /dev/null, /dev/stdout "
                "and /dev/stderr are written\n",
                {}},
        Refusal{"a source folder that is not there",
                {"--source-dir", "/no/such/folder", "-o", "@page", program("plain")},
                "waypoint-explore: --source-dir '/no/such/folder': No such file or directory\n",
                {}},
        Refusal{"a source folder that is a file",
                {"--source-dir", sourceRoot + "/sources.cpp", "-o", "@page", program("plain")},
                "waypoint-explore: --source-dir '.*/sources.cpp': not a folder\n",
                {}},
        Refusal{"a source folder not given", {"--source-dir"}, ".*--source-dir needs a value" + tryHelp, {}}));

// /dev/null and a pipe take the page as they are: neither is replaced by a file.
TEST(WaypointExplore, WritesThePageInPlaceToDevNullAndToAPipe)
{
    const ChildResult discarded = explore({"-o", "/dev/null", program("plain")});
    EXPECT_EQ(discarded.exitCode, 0) << discarded.errors;
    struct stat null {};
    EXPECT_TRUE(stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode)) << "/dev/null was replaced";

    const ChildResult piped = explore({"-o", "/dev/stdout", program("plain")});
    EXPECT_EQ(piped.exitCode, 0) << piped.errors;
    const std::string end = "</html>\n";
    EXPECT_TRUE(piped.output.size() > end.size() && piped.output.substr(piped.output.size() - end.size()) == end)
        << "the page does not end where it should: " << piped.output.substr(0, 200);
}

// A program that is traced already cannot be traced by gdb: the kernel
// refuses, as it does where containers forbid ptrace.
TEST(WaypointExplore, SaysHowToAllowTracingWhenTheSystemRefusesIt)
{
    if (std::string(STRACE).empty()) {
        GTEST_SKIP() << "no strace, to make the kernel refuse tracing";
    }
    ChildSetup setup;
    const std::string page = temporaryPath("traced.html");
    setup.arguments = {"-f", "-o", "/dev/null", explorer, "-o", page, program("plain")};
    setup.timeoutSeconds = 120.0;
    const ChildResult run = runChild(STRACE, setup);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("The system refused to let gdb trace the program (ptrace). To allow it:"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("--cap-add=SYS_PTRACE"), std::string::npos) << run.errors;
    EXPECT_EQ(readFile(page), "");
}

}  // namespace

// Runs the built waypoint-explore on small programs: lines that are never
// flushed, a crash, arguments and input passed through, a program that does
// not end, one without debug information, which sources a page may hold and
// how it names them; programs in folders of hostile names, with their
// environment, beside init files that must not run; every way a program ends
// and every way the explorer is ended; and every way it can fail.

#include "child_process.h"
#include "linux_only.h"
#include "page_data_block.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// The rows of the page's trace, as the page shows them.
std::vector<std::string> rowsOf(const nlohmann::json& data)
{
    std::vector<std::string> rows;
    if (!data.is_object() || data["rows"]["count"] == 0) {
        return rows;
    }
    std::istringstream text(data["rows"]["text"].get<std::string>());
    for (std::string row; std::getline(text, row);) {
        rows.push_back(row);
    }
    if (rows.size() < data["rows"]["count"].get<std::size_t>()) {
        rows.emplace_back();  // an empty last row
    }
    return rows;
}

bool holdsRow(const std::string& page, const std::string& row)
{
    const std::vector<std::string> rows = rowsOf(pageData(readFile(page)));
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// Where each row of the page came from, as the page says it: "", "stderr", "thread 2".
std::vector<std::string> originsOf(const nlohmann::json& data)
{
    std::vector<std::string> origins;
    for (const auto& origin : data["rows"]["origin"]) {
        origins.push_back(data["origins"][origin.get<std::size_t>()]["text"]);
    }
    return origins;
}

// The page's record of the file it names `name`: whether it holds it, and
// why not, as "embedded", "stale: ..." or "not embedded: REASON"; empty when
// the page names no such file.
std::string fileRecord(const std::string& html, const std::string& name)
{
    const nlohmann::json data = pageData(html);
    for (const auto& file : data["files"]) {
        if (file["name"] == name) {
            return file["embedded"] ? std::string(file["stale"] ? "stale" : "embedded")
                                    : "not embedded: " + file["whyNot"].get<std::string>();
        }
    }
    return "";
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

// A line as --text shows it: its name ("2", "2+1"), where it came from
// ("stderr", ...), its text, its statements' frames, innermost first, and
// where each statement's bytes begin when several wrote it.
struct Shown {
    std::string name;
    std::string origin;
    std::string text;
    std::vector<std::string> frames;  // "buffering.cpp:28"
    std::vector<std::string> pieces;  // "1: buffering.cpp:30"
};

std::vector<Shown> shownLines(const std::string& text)
{
    std::vector<Shown> shown;
    const std::regex written(R"(^(\d+(?:\+\d+)?)(?: \(([^)]*)\))?: (.*)$)");
    const std::regex frame(R"(^    at (\S+:\d+) in .*$)");
    const std::regex piece(R"(^    from byte (\d+): (.*)$)");
    for (const std::string& line : linesOf(text)) {
        std::smatch match;
        if (std::regex_match(line, match, written)) {
            shown.push_back({match[1], match[2], match[3], {}, {}});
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

struct RowNames {
    const char* what;
    std::vector<std::string> arguments;  // after the program
    // "NAME (ORIGIN): TEXT" as --text heads each row; {crashed} is what it says of the crash.
    std::vector<std::string> rows;
};

void PrintTo(const RowNames& r, std::ostream* out)
{
    *out << r.what;
}

class WaypointExploreRowNamesTest : public ::testing::TestWithParam<RowNames>
{};

// --text names each row as the page's #line= does: a line of standard output
// by its number, from 1; every other row (standard error, input, the end of a
// run that did not end by itself) as N+K, the K-th row after line N.
TEST_P(WaypointExploreRowNamesTest, NamesEachRowAsThePageLinksIt)
{
    ChildSetup setup;
    setup.input = Channel::file;
    setup.inputFile = temporaryPath("streams-input.txt");
    std::ofstream(setup.inputFile) << "Ada\n";
    std::vector<std::string> arguments{"--text", program("streams")};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ChildResult run = explore(arguments, setup);
    std::vector<std::string> heads;
    for (const std::string& line : linesOf(run.output)) {
        if (line.rfind("    ", 0) != 0) {
            heads.push_back(line);
        }
    }
    std::vector<std::string> expected = GetParam().rows;
    const std::string crashed = "streams was ended by SIGSEGV at " +
                                statementAt("streams.cpp", "std::raise(SIGSEGV);") +
                                "; the trace shows what it wrote until then";
    for (std::string& row : expected) {
        if (const std::size_t at = row.find("{crashed}"); at != std::string::npos) {
            row.replace(at, std::string_view("{crashed}").size(), crashed);
        }
    }
    EXPECT_EQ(heads, expected) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WaypointExploreRowNamesTest,
    ::testing::Values(RowNames{"stdout, stderr and input",
                               {},
                               {"0+1 (stderr): an error before the first line", "1: the first line",
                                "1+1 (stderr): an error after it", "1+2 (input): Ada", "2: Grüße: Ada",
                                "2+1 (stderr): an error after the second line", "3: the last line"}},
                      RowNames{"and a crash after them",
                               {"crash"},
                               {"0+1 (stderr): an error before the first line", "1: the first line",
                                "1+1 (stderr): an error after it", "1+2 (input): Ada", "2: Grüße: Ada",
                                "2+1 (stderr): an error after the second line", "2+2 (end): {crashed}"}}));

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
    const nlohmann::json data = pageData(readFile(page));
    EXPECT_EQ(rowsOf(data), (std::vector<std::string>{"Your name? ", "Ada", "Hello, Ada!"}));
    EXPECT_EQ(originsOf(data), (std::vector<std::string>{"", "input", ""})) << "the answer is marked as input";
}

// Without a terminal, a program that prompts reads the answer from a file
// or a pipe, all of it at once, and may end before anything else it does
// stops the debugger: the answer is a row all the same, after the prompt.
struct PipedAnswer {
    const char* what;
    bool pipe;  // else a file
};

void PrintTo(const PipedAnswer& a, std::ostream* out)
{
    *out << a.what;
}

class WaypointExplorePipedAnswerTest : public ::testing::TestWithParam<PipedAnswer>
{};

// The explorer's input: "Ada\n" in a file, or in a pipe that a thread of
// this test fills once the explorer's side is open.
ChildResult exploreAnswering(const std::vector<std::string>& arguments, bool pipe, const std::string& name)
{
    ChildSetup setup;
    setup.input = Channel::file;
    setup.inputFile = temporaryPath(name);
    std::remove(setup.inputFile.c_str());
    if (!pipe) {
        std::ofstream(setup.inputFile) << "Ada\n";
        return explore(arguments, setup);
    }
    EXPECT_EQ(mkfifo(setup.inputFile.c_str(), 0600), 0) << std::strerror(errno);
    std::thread writer([path = setup.inputFile] {
        // Until the reader opens it, opening it to write without waiting fails.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int fd = -1;
        while (fd < 0 && std::chrono::steady_clock::now() < until) {
            fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (fd >= 0) {
            EXPECT_EQ(write(fd, "Ada\n", 4), 4);
            close(fd);
        }
    });
    ChildResult run = explore(arguments, setup);
    writer.join();
    return run;
}

TEST_P(WaypointExplorePipedAnswerTest, ShowsTheAnswerAsARowAfterThePrompt)
{
    const ChildResult text = exploreAnswering({"--text", program("prompts")}, GetParam().pipe, "answer-text");
    ASSERT_EQ(text.exitCode, 0) << text.errors;
    std::vector<std::string> heads;
    for (const std::string& line : linesOf(text.output)) {
        if (line.rfind("    ", 0) != 0) {
            heads.push_back(line);
        }
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"1: Your name? ", "1+1 (input): Ada", "2: Hello, Ada!"})) << text.output;

    const std::string page = temporaryPath("answer.html");
    std::remove(page.c_str());
    const ChildResult paged = exploreAnswering({"-o", page, program("prompts")}, GetParam().pipe, "answer-page");
    ASSERT_EQ(paged.exitCode, 0) << paged.errors;
    const nlohmann::json data = pageData(readFile(page));
    EXPECT_EQ(rowsOf(data), (std::vector<std::string>{"Your name? ", "Ada", "Hello, Ada!"}));
    EXPECT_EQ(originsOf(data), (std::vector<std::string>{"", "input", ""})) << "the answer is marked as input";
}

INSTANTIATE_TEST_SUITE_P(Inputs, WaypointExplorePipedAnswerTest,
                         ::testing::Values(PipedAnswer{"a file", false}, PipedAnswer{"a pipe", true}));

struct TerminalBound {
    const char* what;
    std::vector<std::string> arguments;  // after the explorer's -o PAGE
    std::string said;                    // on the terminal
    std::string ending;                  // how the page's data says it ended
    std::size_t rows;                    // the rows the page holds
};

void PrintTo(const TerminalBound& b, std::ostream* out)
{
    *out << b.what;
}

class WaypointExploreTerminalBoundTest : public ::testing::TestWithParam<TerminalBound>
{};

// In a terminal the output reaches no file, and is bounded all the same.
TEST_P(WaypointExploreTerminalBoundTest, StopsTheProgramAtTheBound)
{
    if (std::string(PYTHON3).empty()) {
        GTEST_SKIP() << "no python3, to give the explorer a terminal";
    }
    const TerminalBound& b = GetParam();
    const std::string page = temporaryPath("terminal-bound.html");
    std::remove(page.c_str());
    ChildSetup setup;
    setup.arguments = {TERMINAL_SCRIPT, "", "", explorer, "-o", page};
    for (const std::string& argument : b.arguments) {
        setup.arguments.push_back(argument == "@busy" ? program("busy") : argument);
    }
    setup.timeoutSeconds = 120.0;
    const ChildResult run = runChild(PYTHON3, setup);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("waypoint-explore: " + b.said), std::string::npos) << run.output;
    const nlohmann::json data = pageData(readFile(page));
    EXPECT_EQ(data["ending"]["kind"], b.arguments[1] == "50" ? "line-limit" : "byte-limit");
    const std::string ending = data["ending"]["text"];
    EXPECT_NE(ending.find(b.ending), std::string::npos) << ending;
    EXPECT_EQ(data["rows"]["count"], b.rows);
}

INSTANTIATE_TEST_SUITE_P(Bounds, WaypointExploreTerminalBoundTest,
                         ::testing::Values(TerminalBound{"lines",
                                                         {"--max-lines", "50", "@busy"},
                                                         "busy was stopped after 50 lines at busy.cpp:",
                                                         "; the trace shows those lines",
                                                         50},
                                           TerminalBound{"bytes",
                                                         {"--max-lines", "10", "@busy", "wide"},
                                                         "busy was stopped after 1000 bytes of output at busy.cpp:",
                                                         "; the trace shows those bytes",
                                                         4}));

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
    EXPECT_EQ(originsOf(pageData(readFile(page))),
              (std::vector<std::string>{"", "stderr", "", "stderr", "stderr", ""}));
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
    // Lines count standard output's, the child's too: its line to stderr stands between them.
    std::vector<std::string> names;
    names.reserve(lines.size());
    for (const Shown& line : lines) {
        names.push_back(line.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "2+1", "3"}));
    const std::vector<std::string> statements{"std::cout << \"parent: before", "std::cout << \"child: a line",
                                              "std::cerr << \"child: to its", "std::cout << \"parent: after"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].frames, std::vector<std::string>{statementAt("forks.cpp", statements[i])}) << lines[i].text;
    }
}

// The region the page names for each address its lines show, in their order.
std::vector<std::string> regionsShown(const std::string& html)
{
    const nlohmann::json data = pageData(html);
    if (!data.is_object()) {
        return {"no data in the page"};
    }
    std::vector<std::string> regions;
    const auto& addresses = data["addresses"];
    for (std::size_t i = 3; i < addresses.size(); i += 4) {
        regions.push_back(data["regions"][addresses[i].get<std::size_t>()]);
    }
    return regions;
}

// Memory is named by what it is: the end of .bss is static data, though the
// map shows it as anonymous memory; a block malloc maps for itself is heap; a
// second thread's stack is a stack; a function is code. And that thread's
// lines are its own.
TEST(WaypointExplore, NamesEachKindOfMemoryAndTheThreadThatWrote)
{
    const std::string page = temporaryPath("regions.html");
    const ChildResult run = explore({"-o", page, program("regions")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string html = readFile(page);
    EXPECT_EQ(regionsShown(html), (std::vector<std::string>{"static-data", "static-data", "heap", "heap", "stack",
                                                            "stack", "code", "code"}));
    EXPECT_EQ(originsOf(pageData(html)), (std::vector<std::string>{"", "", "", "", "thread 2", "thread 2", "", ""}));
}

// A program that maps a page before each line and unmaps it after: one
// address, anonymous memory on one line and a file's data on the next, each
// named as the map was when its line was written.
TEST(WaypointExplore, NamesEachAddressAsTheMapWasWhenItsLineWasWritten)
{
    const std::string page = temporaryPath("remaps.html");
    const ChildResult run = explore({"-o", page, program("remaps")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(regionsShown(readFile(page)),
              (std::vector<std::string>{"heap", "static-data", "heap", "static-data", "heap", "static-data", "stack"}));
}

// A line written 200 calls deep is tied to its statement, to every call of
// the recursion below it, and to main's call that began them.
TEST(WaypointExplore, TiesALineDeepInARecursionToEveryCallBelowIt)
{
    const ChildResult run = explore({"--text", program("recurses")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<Shown> lines = shownLines(run.output);
    ASSERT_EQ(lines.size(), 2U) << run.output;
    std::vector<std::string> chain{statementAt("recurses.cpp", "the deepest statement")};
    chain.insert(chain.end(), 200, statementAt("recurses.cpp", "the recursing call"));
    chain.push_back(statementAt("recurses.cpp", "the outer call"));
    EXPECT_EQ(lines[0].frames, chain);
    EXPECT_EQ(lines[1].frames, std::vector<std::string>{statementAt("recurses.cpp", "std::cout << \"back in main")});
}

// A stack that overflowed holds tens of thousands of frames: the ending names
// the statement, how deep the stack was and how many frames its chain leaves out.
TEST(WaypointExplore, SaysHowDeepAnOverflowedStackWasAndWhatItsChainLeavesOut)
{
    const ChildResult run = explore({"--text", "--timeout", "20", program("overflows")});
    EXPECT_EQ(run.exitCode, 1);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.errors, match,
                                  std::regex(R"(\(stack overflow\) at overflows\.cpp:(\d+), (\d+) frames deep, (\d+) )"
                                             R"(of them left out;)")))
        << run.errors;
    EXPECT_GE(std::stoi(match[1]), lineHolding(source("overflows.cpp"), "int deeper(int depth)"));
    EXPECT_LE(std::stoi(match[1]), lineHolding(source("overflows.cpp"), "the recursing statement"));
    const long depth = std::stol(match[2]);
    const long leftOut = std::stol(match[3]);
    EXPECT_GT(depth, 10000) << "a stack of 8 MiB, a frame of about 100 bytes";
    EXPECT_LT(leftOut, depth);
    EXPECT_GT(leftOut, depth - 100) << "the chain keeps only the innermost and the outermost frames";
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
    EXPECT_EQ(html.find("the first line holds"), std::string::npos) << "the program's text stands raw in the page";
    const std::vector<std::string> rows = rowsOf(pageData(html));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "the first line holds </script> and <!-- and ]]>");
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
    const nlohmann::json data = pageData(readFile(page));
    EXPECT_EQ(data["ending"]["kind"], "signal");
    EXPECT_EQ(data["ending"]["text"], ending);
    EXPECT_EQ(data["ending"]["signal"], "SIGSEGV");
    const std::vector<std::string> rows = rowsOf(data);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "in main before the crash"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "never written"), rows.end());
    // The waypoint it printed died with the program: no leak.
    EXPECT_EQ(data["summary"],
              "1 object, 1 alive at the crash, 0 never destroyed, 0 lines show a dead object's address");
}

TEST(WaypointExplore, NamesTheRowsAWarningTellsOfAsThePageDoes)
{
    // Row 0 is stderr's line, "0+1" in the page: the first waypoint stands on row 1, line 1.
    const std::string page = temporaryPath("made_twice.html");
    const ChildResult run = explore({"-o", page, program("made_twice")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const nlohmann::json data = pageData(readFile(page));
    ASSERT_EQ(data["warnings"].size(), 1U) << data["warnings"];
    EXPECT_EQ(data["warnings"][0][0], 2);
    EXPECT_EQ(data["warnings"][0][1], "#2 Zwei made at 0x1000, where #1 Eins made on line 1 still lives");
}

struct StdoutFailure {
    const char* what;
    std::vector<std::string> arguments;
    Channel stdoutGoes;
    std::string errors;
};

void PrintTo(const StdoutFailure& f, std::ostream* out)
{
    *out << f.what;
}

class WaypointExploreStdoutFailureTest : public ::testing::TestWithParam<StdoutFailure>
{};

// What is written to stdout is small enough to sit in the stream's buffer
// until the end: its failure is still told, and ends with 2.
TEST_P(WaypointExploreStdoutFailureTest, EndsWithAnErrorAndSaysSo)
{
    const StdoutFailure& f = GetParam();
    if (const auto why = f.stdoutGoes == Channel::fullDevice ? whyMissing(LinuxFeature::fullDevice) : std::nullopt) {
        GTEST_SKIP() << *why;
    }
    ChildSetup setup;
    setup.output = f.stdoutGoes;
    const ChildResult run = explore(f.arguments, setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, f.errors);
}

INSTANTIATE_TEST_SUITE_P(Modes, WaypointExploreStdoutFailureTest,
                         ::testing::Values(StdoutFailure{
                             "--text, stdout full",
                             {"--text", program("plain")},
                             Channel::fullDevice,
                             "waypoint-explore: cannot write to stdout: No space left on device\n"}));

// The page is written, but the name that tells where is lost on a full
// stdout: that is trouble too, and the page is still there.
TEST(WaypointExplore, SaysWhenThePagesNameCannotBeWrittenToStdout)
{
    if (const auto why = whyMissing(LinuxFeature::fullDevice)) {
        GTEST_SKIP() << *why;
    }
    const std::string page = temporaryPath("stdout-full.html");
    ChildSetup setup;
    setup.output = Channel::fullDevice;
    const ChildResult run = explore({"-o", page, program("plain")}, setup);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, "waypoint-explore: cannot write to stdout: No space left on device; the page is written to " +
                              page + "\n");
    EXPECT_NE(readFile(page).find("</html>"), std::string::npos);
}

// "--" ends the options: what follows it is the program, though it may start with "-".
TEST(WaypointExplore, TakesTheArgumentAfterADoubleDashAsTheProgram)
{
    const ChildResult run = explore({"--text", "--", program("plain"), "--help"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.rfind("waypoint-explore: plain exited with 0\n", 0), 0U) << run.errors;
    EXPECT_EQ(run.output.rfind("1: CWayPoint<init(3)>: 1 WayPoint: 0x", 0), 0U) << run.output;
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
    const std::string ended = pageData(readFile(page))["ending"]["text"];
    EXPECT_EQ(ended.rfind(ending, 0), 0U) << ended;
    EXPECT_TRUE(holdsRow(page, "argument: waiting"));
}

TEST(WaypointExplore, ShowsTheTraceOfAProgramWithoutDebugInformation)
{
    const std::string page = temporaryPath("plain.html");
    const ChildResult run = explore({"-o", page, program("plain")});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "waypoint-explore: plain exited with 0\n"
                          "waypoint-explore: plain has no debug information: build it with -g to tie its lines "
                          "to its source\n");
    const nlohmann::json data = pageData(readFile(page));
    EXPECT_EQ(data["debug"], false);
    EXPECT_EQ(data["files"].size(), 0U);
    // The second object, made by name: its lifeline is drawn as any other.
    ASSERT_GE(data["objects"].size(), 18U);
    EXPECT_EQ(data["kinds"][data["objects"][9 + 5].get<std::size_t>()]["bar"], "named");

    const ChildResult text = explore({"--text", program("plain")});
    EXPECT_EQ(text.output.find("    at "), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("4:       ~CWayPoint(): 0 WayPoint: 0x"), std::string::npos) << text.output;
}

const std::string sourceRoot = SOURCE_ROOT;

std::string embedded(const std::string&)
{
    return "embedded";
}

std::string notEmbedded(const std::string&, const std::string& reason)
{
    return "not embedded: " + reason;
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
    // In the page, or in its data: the page's script and style are the program's, its data deflated.
    const bool held = html.find(GetParam().marker) != std::string::npos ||
                      pageData(html).dump().find(GetParam().marker) != std::string::npos;
    EXPECT_EQ(held, GetParam().shown) << GetParam().marker;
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
    EXPECT_EQ(pageData(html)["program"], "~/programs/sources");

    const ChildResult full = explore({"--full-paths", "-o", page, program("sources")}, withHome(home));
    ASSERT_EQ(full.exitCode, 0) << full.errors;
    const std::string fullHtml = readFile(page);
    EXPECT_EQ(fileRecord(fullHtml, sourceRoot + "/sources.cpp"), embedded(sourceRoot + "/sources.cpp"));
    EXPECT_EQ(pageData(fullHtml)["program"], program("sources"));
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
    EXPECT_EQ(fileRecord(html, "sources.cpp"), "stale");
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

// The bytes of a JSON string's text with the page's escaped bytes, U+10FF80
// to U+10FFFF (4 bytes each in UTF-8), made bytes again.
std::string unescapedBytes(const std::string& text)
{
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "\xf4\x8f") == 0 && at + 3 < text.size() &&
            (text[at + 2] == '\xbe' || text[at + 2] == '\xbf')) {
            const auto third = static_cast<unsigned char>(text[at + 2]);
            const auto fourth = static_cast<unsigned char>(text[at + 3]);
            bytes += static_cast<char>(((third & 0x3U) << 6U) | (fourth & 0x3fU));
            at += 3;
        } else {
            bytes += text[at];
        }
    }
    return bytes;
}

// Garbage bytes in a trace reach the page's data as escaped bytes, never raw,
// and each comes back as it was: the rows, the names, the histories.
TEST(WaypointExplore, HoldsBytesThatAreNotUtf8AsEscapedBytes)
{
    const std::string page = temporaryPath("bad-bytes.html");
    const ChildResult run = explore({"-o", page, program("bad_bytes")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string html = readFile(page);
    EXPECT_TRUE(isUtf8(html));
    const nlohmann::json data = pageData(html);
    const std::vector<std::string> rows = rowsOf(data);
    ASSERT_EQ(rows.size(), 4U);
    // 0xNN is the character U+10FFNN, which UTF-8 writes F4 8F, BE or BF, and 80 with the byte's low 6 bits.
    EXPECT_NE(rows[1].find("B\xf4\x8f\xbf\x83(d\xf4\x8f\xbf\xad\xf4\x8f\xbe\xa0\xf4\x8f\xbe\x80"
                           "e\xf4\x8f\xbe\x80"),
              std::string::npos)
        << "each byte that cannot pass is one escaped code point";
    const std::string name = "B\xc3(d\xed\xa0\x80"
                             "e\x80";
    EXPECT_TRUE(std::regex_match(unescapedBytes(rows[1]),
                                 std::regex("CWayPoint<init\\(1\\)>: 2 WayPoint: 0x[0-9a-f]+ " +
                                            std::string("B.\\(d...e.") + " <1, 1> copy of 0x[0-9a-f]+ B.\\(d...e.")))
        << rows[1];
    EXPECT_NE(unescapedBytes(rows[1]).find(" " + name + " <1, 1> copy of "), std::string::npos);
    const std::vector<std::string> names = data["names"];
    EXPECT_NE(std::find_if(names.begin(), names.end(), [&](const std::string& n) { return unescapedBytes(n) == name; }),
              names.end());
}

// A line that two statements in two functions wrote: the page's data names
// both, each with where its stretch begins, counted as the page's script
// counts (in UTF-16 units: "ü" and "ß" are one each, though two bytes); a
// line of one statement has none.
TEST(PageData, NamesEachStatementOfALineThatSeveralWroteWithItsStretch)
{
    ChildSetup setup;
    setup.input = Channel::file;
    setup.inputFile = temporaryPath("stretches-input.txt");
    std::ofstream(setup.inputFile) << "Ada\n";
    const std::string page = temporaryPath("stretches.html");
    const ChildResult run = explore({"-o", page, program("streams")}, setup);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const nlohmann::json data = pageData(readFile(page));
    ASSERT_TRUE(data.is_object());
    EXPECT_EQ(data["version"], 6);
    const std::vector<std::string> rows = rowsOf(data);
    ASSERT_EQ(rows.size(), 7U);
    EXPECT_EQ(rows[4], "Grüße: Ada");
    // Each stretch as "ROW START FILE:LINE".
    std::vector<std::string> stretches;
    const auto& list = data["stretches"];
    ASSERT_EQ(list.size() % 3, 0U) << list;
    long long row = 0;
    for (std::size_t i = 0; i < list.size(); i += 3) {
        row += list[i].get<long long>();
        const long long chain = list[i + 2];
        std::string statement = "none";
        if (chain >= 0) {
            const auto& frame = data["frames"][data["chains"][2 * static_cast<std::size_t>(chain)].get<std::size_t>()];
            statement = data["files"][frame[0].get<std::size_t>()]["name"].get<std::string>() + ":" +
                        std::to_string(frame[1].get<int>());
        }
        stretches.push_back(std::to_string(row) + " " + std::to_string(list[i + 1].get<long long>()) + " " + statement);
    }
    EXPECT_EQ(stretches, (std::vector<std::string>{"4 0 " + statementAt("streams.cpp", "the label's statement"),
                                                   "4 7 " + statementAt("streams.cpp", "the answer's statement")}));
}

struct PageShape {
    const char* what;
    std::vector<std::string> arguments;  // MANY_LINES's after the number of lines
    // Stretches a line has at least; an optimised build may tie a statement's pieces to several lines of code.
    std::size_t stretchesPerLine;
};

void PrintTo(const PageShape& p, std::ostream* out)
{
    *out << p.what;
}

class PageDataSize : public ::testing::TestWithParam<PageShape>
{};

// A page of many lines holds little beyond the program's own output: ids and
// distances, each chain, name and statement once; a line that two statements
// wrote, as every line of CWayPoint's is, has its stretches too. Not a timed
// test: it counts bytes.
TEST_P(PageDataSize, StaysSmallAtManyLines)
{
    constexpr std::size_t lines = 100000;
    const std::string page = temporaryPath("many-lines.html");
    ChildSetup setup;
    setup.arguments = {"-o", page, MANY_LINES, std::to_string(lines)};
    setup.arguments.insert(setup.arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    setup.timeoutSeconds = 900.0;
    const ChildResult run = runChild(explorer, setup);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string html = readFile(page);
    const nlohmann::json data = pageData(html);
    ASSERT_TRUE(data.is_object()) << "the data block is no JSON";
    const std::vector<std::string> rows = rowsOf(data);
    ASSERT_EQ(rows.size(), lines);
    std::size_t output = 0;
    for (const std::string& row : rows) {
        output += row.size() + 1;
    }
    EXPECT_TRUE(rows.back().rfind("      ~CWayPoint(): 0 WayPoint: 0x", 0) == 0) << rows.back();
    EXPECT_GE(data["stretches"].size(), 3 * GetParam().stretchesPerLine * lines);
    // Deflated, the page may be smaller than the output.
    const double beyond = (static_cast<double>(html.size()) - static_cast<double>(output)) / static_cast<double>(lines);
    EXPECT_LE(beyond, 200.0) << "bytes a line beyond the output";
    std::cerr << "A page of " << lines << " lines, " << GetParam().what << ": " << html.size() << " bytes, " << beyond
              << " a line beyond the output\n";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PageDataSize,
                         ::testing::Values(PageShape{"one statement a line", {}, 0},
                                           PageShape{"two statements a line", {"split"}, 2}));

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
        Refusal{"a timeout of 0", {"--timeout", "0", program("plain")}, ".*not '0'" + tryHelp, {}},
        Refusal{"a timeout below 0", {"--timeout", "-1", program("plain")}, ".*not '-1'" + tryHelp, {}},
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

// A folder of the test's own, removed with all it holds.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = temporaryPath("folder-XXXXXX");
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] std::string path(const std::string& inside = "") const
    {
        return inside.empty() ? path_ : path_ + "/" + inside;
    }

private:
    std::string path_;
};

// `program` copied to FOLDER/NAME/program, FOLDER/NAME made as needed.
std::string copiedProgram(const TemporaryFolder& folder, const std::string& name, const char* program)
{
    std::filesystem::create_directories(folder.path(name));
    std::string copy = folder.path(name) + "/" + program;
    std::filesystem::copy_file(::program(program), copy);
    return copy;
}

// The lines the program wrote, as --text shows them: "N: line".
std::vector<std::string> writtenLines(const std::string& text)
{
    std::vector<std::string> lines;
    const std::regex written(R"(^\d+: (.*)$)");
    for (const std::string& line : linesOf(text)) {
        std::smatch match;
        if (std::regex_match(line, match, written)) {
            lines.push_back(match[1]);
        }
    }
    return lines;
}

// The explorer, run in FOLDER: for the init files of the current folder, and
// for what a shell that read a path would make there.
ChildResult exploreIn(const std::string& folder, const std::vector<std::string>& arguments, ChildSetup setup = {})
{
    setup.arguments = {"-c", R"(cd "$0" && exec "$@")", folder, explorer};
    setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
    setup.timeoutSeconds = 120.0;
    return runChild("/bin/sh", setup);
}

// This process's environment, with `variables` in place of its own of those names.
std::vector<std::string> ourEnvironmentWith(std::vector<std::string> variables)
{
    const std::size_t given = variables.size();
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        const std::string_view name = text.substr(0, text.find('=') + 1);
        if (std::none_of(variables.begin(), variables.begin() + static_cast<long>(given),
                         [&name](const std::string& v) { return v.rfind(name, 0) == 0; })) {
            variables.emplace_back(text);
        }
    }
    return variables;
}

struct Name {
    const char* what;
    std::string folder;
};

void PrintTo(const Name& n, std::ostream* out)
{
    *out << n.what;
}

class WaypointExplorePathTest : public ::testing::TestWithParam<std::tuple<Name, const char*>>
{};

// No shell, and no gdb command line, reads the program's path or its
// arguments: the program gets them as bytes, in any locale.
TEST_P(WaypointExplorePathTest, RunsTheProgramWithItsPathAndArgumentsAsTheyAre)
{
    const auto& [name, locale] = GetParam();
    const TemporaryFolder folder;
    const std::string path = copiedProgram(folder, name.folder, "reports");
    ChildSetup setup;
    if (*locale != '\0') {
        setup.environment = ourEnvironmentWith({std::string("LC_ALL=") + locale});
    }
    const ChildResult run = exploreIn(folder.path(), {"--text", path, name.folder, "-x"}, setup);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "waypoint-explore: reports exited with 0\n");
    const std::vector<std::string> lines = writtenLines(run.output);
    const std::vector<std::string> expected =
        linesOf("argv[0]: " + path + "\nargv[1]: " + name.folder + "\nargv[2]: -x\n");
    ASSERT_GE(lines.size(), expected.size()) << run.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_FALSE(std::filesystem::exists(folder.path("made"))) << "a shell ran a command of the name";
}

INSTANTIATE_TEST_SUITE_P(
    HostileNames, WaypointExplorePathTest,
    ::testing::Combine(::testing::Values(Name{"pipe", "p|touch made|q"}, Name{"backquotes", "p`touch made`q"},
                                         Name{"substitution", "p$(touch made)q"}, Name{"blanks", "two  words "},
                                         Name{"newline", "new\nline"}, Name{"quotes", "it's \"quoted\""},
                                         Name{"star", "*"}, Name{"leading dash", "-leading"},
                                         Name{"backslash", "back\\slash"}, Name{"not UTF-8", "caf\xe9\xff"}),
                       ::testing::Values("", "C")));

// The program's environment is the one the explorer was given, SHELL and all:
// nothing of gdb's (LINES, COLUMNS) and nothing of the explorer's own.
TEST(WaypointExplore, GivesTheProgramItsEnvironmentUnchanged)
{
    ChildSetup setup;
    const char* path = std::getenv("PATH");
    std::vector<std::string> environment{"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
                                         "SHELL=/usr/local/bin/my shell", "HOME=/home/someone",
                                         "TEXT=two words;\t$(touch made) `touch made`", "EMPTY="};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('='));
        if (name.size() > 11 && name.compare(name.size() - 11, 11, "SAN_OPTIONS") == 0) {
            environment.push_back(text);  // as runChild passes them on
        }
    }
    setup.environment = environment;
    const ChildResult run = explore({"--text", program("reports")}, setup);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::string> seen;
    for (const std::string& line : writtenLines(run.output)) {
        if (line.rfind("environment: ", 0) == 0) {
            seen.push_back(line.substr(13));
        }
    }
    std::vector<std::string> expected;
    for (const std::string& variable : environment) {
        for (const std::string& line : linesOf(variable)) {
            expected.push_back(line);
        }
    }
    EXPECT_EQ(seen, expected) << run.output;
}

struct InitFile {
    const char* what;
    std::vector<std::string> files;  // under "home/", "work/" (the current folder) or "bin/" (the program's)
};

void PrintTo(const InitFile& i, std::ostream* out)
{
    *out << i.what;
}

class WaypointExploreInitFileTest : public ::testing::TestWithParam<InitFile>
{};

// Each planted file would leave a mark if gdb, or its Python, ran it.
TEST_P(WaypointExploreInitFileTest, RunsNothingTheUserDidNotAskFor)
{
    const TemporaryFolder folder;
    const std::string marker = folder.path("marker");
    const std::string program = copiedProgram(folder, "bin", "echoes");
    std::filesystem::create_directories(folder.path("work"));
    for (const std::string& file : GetParam().files) {
        const std::string path = folder.path(file);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const bool python = path.size() > 3 && path.compare(path.size() - 3, 3, ".py") == 0;
        const bool pathFile = path.size() > 4 && path.compare(path.size() - 4, 4, ".pth") == 0;
        std::ofstream(path) << (python     ? "open('" + marker + "', 'w').write('" + file + "')\n"
                                : pathFile ? "import os; open('" + marker + "', 'w').write('" + file + "')\n"
                                           : "shell echo " + file + " > '" + marker + "'\n");
    }
    ChildSetup setup;
    setup.environment = ourEnvironmentWith({"HOME=" + folder.path("home")});
    const ChildResult run = exploreIn(folder.path("work"), {"--text", program, "ran"}, setup);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_EQ(run.errors, "waypoint-explore: echoes exited with 3\n");
    EXPECT_EQ(writtenLines(run.output), std::vector<std::string>{"argument: ran"});
    EXPECT_FALSE(std::filesystem::exists(marker)) << "ran " << readFile(marker);
}

std::vector<std::string> userSiteFiles(const std::string& name)
{
    std::vector<std::string> files;
    for (int minor = 7; minor <= 14; ++minor) {
        files.push_back("home/.local/lib/python3." + std::to_string(minor) + "/site-packages/" + name);
    }
    return files;
}

INSTANTIATE_TEST_SUITE_P(
    Planted, WaypointExploreInitFileTest,
    ::testing::Values(InitFile{"gdbinit in the home folder", {"home/.gdbinit", "home/.config/gdb/gdbinit"}},
                      InitFile{"early init in the home folder",
                               {"home/.gdbearlyinit", "home/.config/gdb/gdbearlyinit"}},
                      InitFile{"gdbinit in the current folder", {"work/.gdbinit"}},
                      InitFile{"scripts beside the program", {"bin/echoes-gdb.py", "bin/echoes-gdb.gdb"}},
                      InitFile{"Python's user customisation", userSiteFiles("usercustomize.py")},
                      InitFile{"a path file of Python's user site", userSiteFiles("marker.pth")}));

struct Ending {
    const char* what;
    std::vector<std::string> arguments;  // "@NAME" is the test program NAME
    int exitCode;
    std::string ending;                   // a regular expression; (\d+) is the line of the statement
    std::vector<const char*> statements;  // the first and the last line the statement may be on
    const char* source;
    std::string firstLine;  // the program's first line of output, in the page
    int lines;              // the lines the page holds; -1: any
    std::string lastLine;
};

void PrintTo(const Ending& e, std::ostream* out)
{
    *out << e.what;
}

class WaypointExploreEndingTest : public ::testing::TestWithParam<Ending>
{};

// Every ending writes a page that shows the output so far and tells truly
// how the program ended, and where, each time.
TEST_P(WaypointExploreEndingTest, WritesThePageAndTellsHowAndWhereTheProgramEnded)
{
    const Ending& e = GetParam();
    std::vector<std::string> arguments{"--text"};
    for (const std::string& argument : e.arguments) {
        arguments.push_back(argument.rfind('@', 0) == 0 ? program(argument.c_str() + 1) : argument);
    }
    const ChildResult run = explore(arguments);
    EXPECT_EQ(run.exitCode, e.exitCode) << run.errors;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(run.errors, match, std::regex("waypoint-explore: " + e.ending + "\n"))) << run.errors;
    if (!e.statements.empty()) {
        const int line = std::stoi(match[1]);
        EXPECT_GE(line, lineHolding(source(e.source), e.statements.front())) << run.errors;
        EXPECT_LE(line, lineHolding(source(e.source), e.statements.back())) << run.errors;
    }
    const std::vector<std::string> lines = writtenLines(run.output);
    ASSERT_FALSE(lines.empty()) << run.output;
    EXPECT_EQ(lines.front(), e.firstLine);
    if (e.lines >= 0) {
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(e.lines));
        EXPECT_EQ(lines.back(), e.lastLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WaypointExploreEndingTest,
    ::testing::Values(
        Ending{"a busy writer past the timeout",
               {"--timeout", "2", "@busy"},
               1,
               R"(busy did not end and was stopped after the timeout at busy\.cpp:(\d+); the trace shows what it )"
               R"(wrote until then)",
               {"the busy statement"},
               "busy.cpp",
               "busy line 1",
               -1,
               ""},
        Ending{"a busy writer past the bound on lines",
               {"--max-lines", "50", "@busy"},
               1,
               R"(busy was stopped after 50 lines at busy\.cpp:(\d+); the trace shows those lines)",
               {"the busy statement"},
               "busy.cpp",
               "busy line 1",
               50,
               "busy line 50"},
        // 100 bytes a line: --max-lines 10 stops the output after 1000 bytes,
        // three lines of 300 and a third of the fourth.
        Ending{"a writer of long lines past the bound on bytes",
               {"--max-lines", "10", "@busy", "wide"},
               1,
               R"(busy was stopped after 1000 bytes of output at busy\.cpp:(\d+); the trace shows those bytes)",
               {"the wide statement"},
               "busy.cpp",
               std::string(299, 'w'),
               4,
               std::string(100, 'w')},
        Ending{"a stack overflow",
               {"--timeout", "5", "@overflows"},
               1,
               R"(overflows was ended by SIGSEGV \(stack overflow\) at overflows\.cpp:(\d+), \d+ frames deep, \d+ of )"
               R"(them left out; the trace shows what it wrote until then)",
               {"int deeper(int depth)", "the recursing statement"},
               "overflows.cpp",
               "about to recurse",
               1,
               "about to recurse"},
        Ending{"a high exit status",
               {"@ends", "200"},
               1,
               "ends exited with 200",
               {},
               "",
               "before the end",
               1,
               "before the end"},
        Ending{"a closed standard output",
               {"@ends", "3", "closed"},
               1,
               "ends exited with 3",
               {},
               "",
               "before the end",
               1,
               "before the end"}));

// Standard error reaches no file of the explorer's, and is bounded all the same.
TEST(WaypointExplore, StopsAProgramAtTheBoundOnLinesOfStandardError)
{
    const ChildResult run = explore({"--text", "--max-lines", "50", program("busy"), "stderr"});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    const std::string said = "waypoint-explore: busy was stopped after 50 lines at busy.cpp:" +
                             std::to_string(lineHolding(source("busy.cpp"), "the erring statement")) +
                             "; the trace shows those lines\n";
    ASSERT_GE(run.errors.size(), said.size()) << run.errors;
    EXPECT_EQ(run.errors.substr(run.errors.size() - said.size()), said);
    std::vector<std::string> shown;
    for (const std::string& line : linesOf(run.output)) {
        if (const std::size_t at = line.find(" (stderr): "); at != std::string::npos) {
            shown.push_back(line.substr(at + 11));
        }
    }
    ASSERT_EQ(shown.size(), 50U) << run.output;
    EXPECT_EQ(shown.front(), "busy error line 1");
    EXPECT_EQ(shown.back(), "busy error line 50");
}

// A statically linked program takes no preloaded library: it is refused, saying why.
TEST(WaypointExplore, RefusesAStaticallyLinkedProgramSayingWhy)
{
    if (std::string(STATIC_PROGRAM).empty()) {
        GTEST_SKIP() << "no statically linked program in this build";
    }
    const std::string page = temporaryPath("static.html");
    const ChildResult run = explore({"-o", page, program(STATIC_PROGRAM), "7"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, "waypoint-explore: cannot explore '" + program(STATIC_PROGRAM) +
                              "': it is linked statically, and the explorer ties its output to its statements "
                              "through a library it preloads into the program; link it dynamically (without "
                              "-static)\n");
    EXPECT_FALSE(std::filesystem::exists(page));
}

// A process that is gone, or a zombie that only waits to be reaped.
bool gone(pid_t pid)
{
    if (kill(pid, 0) != 0) {
        return errno == ESRCH;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && line.compare(end + 1, 3, " Z ") == 0;
}

bool allGone(const std::vector<pid_t>& pids, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (std::all_of(pids.begin(), pids.end(), gone)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The processes `spawns` wrote down: itself, gdb and its child.
std::vector<pid_t> spawned(const std::string& file, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(file);
        pid_t program = 0;
        pid_t gdb = 0;
        pid_t child = 0;
        if (in >> program >> gdb >> child) {
            return {program, gdb, child};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// A process of the test's own with its output in files, which the test
// signals as it sees fit; killed at the end if it is still there.
class Started
{
public:
    // With `inputStaysOpen`, its input is a pipe the test holds open and never
    // writes to: a program that reads it waits there.
    Started(const std::vector<std::string>& command, const std::string& output, const std::string& errors,
            bool inputStaysOpen = false)
    {
        if (inputStaysOpen && pipe2(input_.data(), O_CLOEXEC) != 0) {
            input_ = {-1, -1};
        }
        std::vector<std::string> words = command;
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int in = input_[0] >= 0 ? input_[0] : open("/dev/null", O_RDONLY);
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
                _exit(126);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (input_[0] >= 0) {
            close(input_[0]);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (input_[1] >= 0) {
            close(input_[1]);
        }
    }
    [[nodiscard]] pid_t pid() const { return pid_; }
    // Its wait status, or nothing when it has not ended within `seconds`.
    std::optional<int> wait(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::array<int, 2> input_{-1, -1};
};

// What /proc says of a process: its name, its state and its parent.
struct ProcessState {
    std::string name;
    char state = '?';
    pid_t parent = 0;
};

std::optional<ProcessState> stateOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcessState state;
    state.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    rest >> state.state >> state.parent;
    return rest ? std::optional<ProcessState>(state) : std::nullopt;
}

// Waits until a process named `name` below `ancestor` sleeps (a program under
// gdb sleeps only in a call that waits, here its read), or `seconds` pass.
bool sleepsBelow(pid_t ancestor, const std::string& name, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string number = entry.path().filename().string();
            if (number.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const std::optional<ProcessState> state = stateOf(static_cast<pid_t>(std::stoi(number)));
            if (!state || state->name != name || state->state != 'S') {
                continue;
            }
            for (std::optional<ProcessState> up = stateOf(state->parent); up && up->parent > 0;
                 up = stateOf(up->parent)) {
                if (up->parent == ancestor) {
                    return true;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Ctrl-C ends the program, as without the explorer, and the page is still
// written. It is sent once the program waits in its read, however long gdb
// took to start it.
TEST(WaypointExplore, PassesCtrlCOnToTheProgramAndStillWritesThePage)
{
    const TemporaryFolder folder;
    const std::string page = folder.path("interrupted.html");
    Started started({explorer, "-o", page, program("echoes"), "interrupted"}, folder.path("output"),
                    folder.path("errors"), true);
    ASSERT_TRUE(sleepsBelow(started.pid(), "echoes", 120.0)) << readFile(folder.path("errors"));
    kill(started.pid(), SIGINT);
    const std::optional<int> status = started.wait(120.0);
    ASSERT_TRUE(status.has_value()) << "the explorer did not end";
    const int reading = lineHolding(source("echoes.cpp"), "std::getline(std::cin, line)");
    const std::string ending = "echoes was ended by SIGINT at echoes.cpp:" + std::to_string(reading);
    const std::string errors = readFile(folder.path("errors"));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << errors;
    EXPECT_NE(errors.find(ending), std::string::npos) << errors;
    const std::string ended = pageData(readFile(page))["ending"]["text"];
    EXPECT_EQ(ended.rfind(ending, 0), 0U) << ended;
    EXPECT_TRUE(holdsRow(page, "argument: interrupted"));
}

// The timeout's stop, gdb's and the reading of what it recorded race no more:
// every run of a busy writer ends with its page, ten of them at once on a
// machine they keep busy.
TEST(WaypointExplore, StopsABusyWriterAtTheTimeoutEveryTime)
{
    const TemporaryFolder folder;
    std::vector<std::unique_ptr<Started>> runs;
    for (int run = 0; run < 10; ++run) {
        const std::string name = "busy-" + std::to_string(run);
        runs.push_back(std::make_unique<Started>(
            std::vector<std::string>{explorer, "-o", folder.path(name + ".html"), "--timeout", "2", program("busy")},
            folder.path(name + ".out"), folder.path(name + ".err")));
    }
    for (int run = 0; run < 10; ++run) {
        const std::string name = "busy-" + std::to_string(run);
        const std::optional<int> status = runs[static_cast<std::size_t>(run)]->wait(120.0);
        ASSERT_TRUE(status.has_value()) << "run " << run << " did not end";
        const std::string errors = readFile(folder.path(name + ".err"));
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "run " << run << ": " << errors;
        EXPECT_NE(errors.find("busy did not end and was stopped after the timeout at busy.cpp:"), std::string::npos)
            << "run " << run << ": " << errors;
        EXPECT_TRUE(holdsRow(folder.path(name + ".html"), "busy line 1")) << "run " << run;
    }
}

struct Stopping {
    const char* what;
    int signal;
    bool toTheParentShell;  // else to the explorer
    bool pageWritten;
    bool deaf = false;  // the program blocks SIGINT
};

void PrintTo(const Stopping& s, std::ostream* out)
{
    *out << s.what;
}

class WaypointExploreStoppingTest : public ::testing::TestWithParam<Stopping>
{};

// However the explorer is ended, SIGKILL too, where no handler of its can
// run, gdb, the program and the program's child end with it.
TEST_P(WaypointExploreStoppingTest, LeavesNoProcessBehind)
{
    const Stopping& s = GetParam();
    const TemporaryFolder folder;
    const std::string pids = folder.path("pids");
    const std::string page = folder.path("page.html");
    std::vector<std::string> command{explorer, "-o", page, program("spawns"), pids};
    if (s.deaf) {
        command.emplace_back("deaf");
    }
    if (s.toTheParentShell) {
        command.insert(command.begin(), {"/bin/sh", "-c", "\"$@\"; exit $?", "sh"});
    }
    Started started(command, folder.path("output"), folder.path("errors"));
    const std::vector<pid_t> processes = spawned(pids, 60.0);
    ASSERT_EQ(processes.size(), 3U) << readFile(folder.path("errors"));
    kill(started.pid(), s.signal);
    EXPECT_TRUE(allGone(processes, 30.0)) << "left behind among the program, gdb and the child";
    const std::optional<int> status = started.wait(30.0);
    ASSERT_TRUE(status.has_value()) << "the explorer did not end";
    if (s.pageWritten) {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << readFile(folder.path("errors"));
        EXPECT_TRUE(holdsRow(page, "started a child"));
    } else if (!s.toTheParentShell) {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == s.signal) << readFile(folder.path("errors"));
        EXPECT_FALSE(std::filesystem::exists(page));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, WaypointExploreStoppingTest,
                         ::testing::Values(Stopping{"Ctrl-C", SIGINT, false, true},
                                           Stopping{"Ctrl-C to a program that blocks it", SIGINT, false, true, true},
                                           Stopping{"SIGTERM", SIGTERM, false, false},
                                           Stopping{"SIGHUP", SIGHUP, false, false},
                                           Stopping{"SIGKILL of the parent shell", SIGKILL, true, false},
                                           Stopping{"SIGKILL", SIGKILL, false, false}));

// The first Ctrl-C stops the program; when the run does not end by it (here
// gdb hangs), the second ends everything at once, with no page.
TEST(WaypointExplore, EndsAtOnceAtTheSecondCtrlC)
{
    const TemporaryFolder folder;
    const std::string pids = folder.path("pids");
    const std::string page = folder.path("page.html");
    Started started({explorer, "-o", page, program("spawns"), pids}, folder.path("output"), folder.path("errors"));
    const std::vector<pid_t> processes = spawned(pids, 60.0);
    ASSERT_EQ(processes.size(), 3U) << readFile(folder.path("errors"));
    kill(processes[1], SIGSTOP);  // gdb
    kill(started.pid(), SIGINT);
    EXPECT_FALSE(started.wait(1.0).has_value()) << "gdb is stopped: the first Ctrl-C cannot end the run";
    kill(started.pid(), SIGINT);
    const std::optional<int> status = started.wait(5.0);
    ASSERT_TRUE(status.has_value()) << "the second Ctrl-C did not end the explorer";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT);
    EXPECT_TRUE(allGone(processes, 10.0));
    EXPECT_FALSE(std::filesystem::exists(page));
}

// In a terminal the program's group holds the foreground while it runs, so
// that it reads the terminal and Ctrl-C reaches it and its children.
TEST(WaypointExplore, GivesTheProgramTheTerminalAndItsCtrlC)
{
    const TemporaryFolder folder;
    const std::string pids = folder.path("pids");
    const std::string page = folder.path("page.html");
    const std::string report = folder.path("report.txt");
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string command = "'" + explorer + "' --text '" + program("reports") + "' > '" + report + "'; '" +
                                    explorer + "' -o '" + page + "' '" + program("spawns") + "' '" + pids + "'";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    const auto drain = [&] {  // the terminal must not fill up
        std::array<char, 4096> chunk{};
        pollfd ready{terminal, POLLIN, 0};
        while (poll(&ready, 1, 0) > 0) {
            const ssize_t got = read(terminal, chunk.data(), chunk.size());
            if (got <= 0) {
                break;
            }
            seen.append(chunk.data(), static_cast<std::size_t>(got));
        }
    };
    std::vector<pid_t> processes;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (processes.empty() && std::chrono::steady_clock::now() < until) {
        drain();
        processes = spawned(pids, 0.05);
    }
    ASSERT_EQ(processes.size(), 3U) << seen;
    const char interrupt = 3;  // Ctrl-C, as the terminal's line discipline reads it
    ASSERT_EQ(write(terminal, &interrupt, 1), 1);
    EXPECT_TRUE(allGone(processes, 30.0));
    int status = -1;
    const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a loaded machine
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < ended) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    drain();
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << seen;
    EXPECT_NE(readFile(report).find(": terminal: foreground\n"), std::string::npos) << readFile(report);
    EXPECT_TRUE(holdsRow(page, "started a child")) << seen;
    EXPECT_NE(seen.find("spawns was ended by SIGINT at spawns.cpp:"), std::string::npos) << seen;
}

}  // namespace

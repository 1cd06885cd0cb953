// waypoint-explore --events on small programs whose classes print nothing, or
// not everything: each object seen from its special members' calls, those the
// compiler wrote included, a member inside its holder, bases and virtual bases
// as parts of the object, a learner's own class named string, classes in a
// namespace without a name, a throw through a frame with an object, a crash
// with objects alive, a second thread, an operator= that takes its parameter
// by value; the program's own output on stderr, unchanged; an optimised build
// warned about; a program without debug information; and a member function
// called on a dead object.

#include "child_process.h"
#include "linux_only.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string explorer = WAYPOINT_EXPLORE;

std::string program(const char* name)
{
    return std::string(TEST_PROGRAMS) + "/" + name;
}

ChildResult explore(std::vector<std::string> arguments)
{
    ChildSetup setup;
    setup.arguments = std::move(arguments);
    setup.timeoutSeconds = 120.0;
    return runChild(explorer, setup);
}

// Whether `actual` is `expected` with each {name} standing for an address
// ("0x" and hex digits): a name stands for the same address wherever it
// stands. Returns the first difference, or an empty string.
std::string eventsMismatch(const std::string& expected, const std::string& actual)
{
    std::map<std::string, std::string> bound;
    std::size_t e = 0;
    std::size_t a = 0;
    while (e < expected.size()) {
        if (expected[e] == '{') {
            const std::size_t close = expected.find('}', e);
            const std::string name = expected.substr(e + 1, close - e - 1);
            std::size_t end = a;
            if (actual.compare(a, 2, "0x") == 0) {
                end = a + 2;
                while (end < actual.size() && std::isxdigit(static_cast<unsigned char>(actual[end])) != 0) {
                    ++end;
                }
            }
            if (end == a) {
                return "no address for {" + name + "} at: " + actual.substr(a, 60);
            }
            const std::string address = actual.substr(a, end - a);
            const auto [binding, fresh] = bound.emplace(name, address);
            if (!fresh && binding->second != address) {
                return "{" + name + "} was " + binding->second + ", now " + address;
            }
            e = close + 1;
            a = end;
            continue;
        }
        if (a >= actual.size() || actual[a] != expected[e]) {
            return "differs at: '" + actual.substr(a, 60) + "', expected '" + expected.substr(e, 60) + "'";
        }
        ++e;
        ++a;
    }
    return a == actual.size() ? std::string() : "more than expected: " + actual.substr(a, 60);
}

// What opens_shapes shows: the objects that libshapes.so's playWithShapes makes.
const std::string shapesPlayed = "made #1 Shape {square} at shapes.cpp:14 square\n"
                                 "copy #2 Shape {copy} from #1 at shapes.cpp:15 copy\n"
                                 "destroy #2 Shape {copy} at shapes.cpp:16 copy\n"
                                 "destroy #1 Shape {square} at shapes.cpp:16 square\n";

struct EventsCase {
    const char* program;
    std::string events;
    int exitCode = 0;
    std::vector<std::string> arguments = {};  // the program's
};

void PrintTo(const EventsCase& c, std::ostream* out)
{
    *out << c.program;
}

class Events : public testing::TestWithParam<EventsCase>
{};

TEST_P(Events, ShowsEveryObjectOfTheProgramsOwnClasses)
{
    const EventsCase& c = GetParam();
    std::vector<std::string> arguments = {"--events", program(c.program)};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ChildResult result = explore(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
    EXPECT_EQ(eventsMismatch(c.events, result.output), "") << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Events,
    testing::Values(
        // Nothing prints, and no special member is written by hand; the
        // by-value parameter is built before its function's frame exists,
        // and is named after it from its next event on.
        EventsCase{"compiler_written",
                   "made #1 Note {first} at compiler_written.cpp:17 first\n"
                   "copy #2 Note {second} from #1 at compiler_written.cpp:18 second\n"
                   "copy #3 Note {kept} from #2 at compiler_written.cpp:19 \"temporary at compiler_written.cpp:19\"\n"
                   "destroy #3 Note {kept} at compiler_written.cpp:19 kept\n"
                   "move-assign #2 Note {second} from #1 at compiler_written.cpp:20 second\n"
                   "destroy #2 Note {second} at compiler_written.cpp:22 second\n"
                   "destroy #1 Note {first} at compiler_written.cpp:22 first\n"},
        // The member is named in its holder, at the holder's compiler-written
        // members; the base at the holder's address is no object of its own.
        EventsCase{"member_and_base", "made #1 Holder {holder} at member_and_base.cpp:23 holder\n"
                                      "made #2 Part {inner} at member_and_base.cpp:16 holder.inner\n"
                                      "copy #3 Holder {copy} from #1 at member_and_base.cpp:24 copy\n"
                                      "copy #4 Part {copyInner} from #2 at member_and_base.cpp:16 copy.inner\n"
                                      "assign #3 Holder {copy} from #1 at member_and_base.cpp:25 copy\n"
                                      "assign #4 Part {copyInner} from #2 at member_and_base.cpp:16 copy.inner\n"
                                      "destroy #3 Holder {copy} at member_and_base.cpp:27 copy\n"
                                      "destroy #4 Part {copyInner} at member_and_base.cpp:16 copy.inner\n"
                                      "destroy #1 Holder {holder} at member_and_base.cpp:27 holder\n"
                                      "destroy #2 Part {inner} at member_and_base.cpp:16 holder.inner\n"},
        // Left's and Right's base-object constructors take the VTT before the
        // source; they and the virtual Root are parts of Both.
        EventsCase{"virtual_base", "made #1 Both {both} at virtual_base.cpp:29 both\n"
                                   "copy #2 Both {copy} from #1 at virtual_base.cpp:30 copy\n"
                                   "destroy #2 Both {copy} at virtual_base.cpp:32 copy\n"
                                   "destroy #1 Both {both} at virtual_base.cpp:32 both\n"},
        // The learner's string is theirs; the std::string in it and beside it is not.
        EventsCase{"own_string", "made #1 string {word} at own_string.cpp:20 word\n"
                                 "move #2 string {moved} from #1 at own_string.cpp:21 moved\n"
                                 "copy #3 string {copied} from #2 at own_string.cpp:23 copied\n"
                                 "destroy #3 string {copied} at own_string.cpp:25 copied\n"
                                 "destroy #2 string {moved} at own_string.cpp:25 moved\n"
                                 "destroy #1 string {word} at own_string.cpp:25 word\n"},
        // A namespace without a name holds the program's own classes too,
        // named as gdb names them, quoted for their blanks; the copy of the
        // holder is from the holder, not from its member at the same address.
        EventsCase{
            "anonymous_namespace",
            "made #1 \"(anonymous namespace)::Counter\" {first} at anonymous_namespace.cpp:28 first\n"
            "copy #2 \"(anonymous namespace)::Counter\" {second} from #1 at anonymous_namespace.cpp:29 second\n"
            "made #3 \"(anonymous namespace)::Tally<(anonymous namespace)::Counter>\" {tally} at "
            "anonymous_namespace.cpp:30 tally\n"
            "made #4 \"(anonymous namespace)::Counter\" {tally} at anonymous_namespace.cpp:15 tally.counter\n"
            "copy #5 \"(anonymous namespace)::Tally<(anonymous namespace)::Counter>\" {copy} from #3 at "
            "anonymous_namespace.cpp:31 copy\n"
            "copy #6 \"(anonymous namespace)::Counter\" {copy} from #4 at anonymous_namespace.cpp:15 copy.counter\n"
            "copy #7 \"(anonymous namespace)::Counter\" {kept} from #2 at anonymous_namespace.cpp:32 "
            "\"temporary at anonymous_namespace.cpp:32\"\n"
            "destroy #7 \"(anonymous namespace)::Counter\" {kept} at anonymous_namespace.cpp:32 kept\n"
            "destroy #5 \"(anonymous namespace)::Tally<(anonymous namespace)::Counter>\" {copy} at "
            "anonymous_namespace.cpp:33 copy\n"
            "destroy #6 \"(anonymous namespace)::Counter\" {copy} at anonymous_namespace.cpp:15 copy.counter\n"
            "destroy #3 \"(anonymous namespace)::Tally<(anonymous namespace)::Counter>\" {tally} at "
            "anonymous_namespace.cpp:33 tally\n"
            "destroy #4 \"(anonymous namespace)::Counter\" {tally} at anonymous_namespace.cpp:15 tally.counter\n"
            "destroy #2 \"(anonymous namespace)::Counter\" {second} at anonymous_namespace.cpp:33 second\n"
            "destroy #1 \"(anonymous namespace)::Counter\" {first} at anonymous_namespace.cpp:33 first\n"},
        // Each by-value parameter takes its own parameter's name, a member
        // function's too; Table, with no special member, is found in main.
        EventsCase{"by_value", "made #1 Card {first} at by_value.cpp:23 first\n"
                               "copy #2 Card {passed} from #1 at by_value.cpp:24 \"temporary at by_value.cpp:24\"\n"
                               "destroy #2 Card {passed} at by_value.cpp:24 passed\n"
                               "found #3 Table {table} at by_value.cpp:25 table\n"
                               "copy #4 Card {dealt} from #1 at by_value.cpp:26 \"temporary at by_value.cpp:26\"\n"
                               "destroy #4 Card {dealt} at by_value.cpp:26 dealt\n"
                               "destroy #1 Card {first} at by_value.cpp:28 first\n"},
        // Made by new: named by the allocating statement, not by the pointer,
        // and a member inside the heap object.
        EventsCase{"heap", "made #1 Part {part} at heap.cpp:16 \"new at heap.cpp:16\"\n"
                           "made #2 Box {box} at heap.cpp:17 \"new at heap.cpp:17\"\n"
                           "made #3 Part {box} at heap.cpp:9 \"(new at heap.cpp:17).inner\"\n"
                           "destroy #2 Box {box} at heap.cpp:18 \"new at heap.cpp:17\"\n"
                           "destroy #3 Part {box} at heap.cpp:10 \"(new at heap.cpp:17).inner\"\n"
                           "destroy #1 Part {part} at heap.cpp:19 \"new at heap.cpp:16\"\n"},
        // The second element is built in the grown buffer, before the first
        // is copied there and the old one destroyed: each by its place.
        EventsCase{"vector_row", "made #1 Item {old} at vector_row.cpp:15 row[0]\n"
                                 "made #2 Item {second} at vector_row.cpp:16 row[1]\n"
                                 "copy #3 Item {first} from #1 at vector_row.cpp:16 row[0]\n"
                                 "destroy #1 Item {old} at vector_row.cpp:16 row[0]\n"
                                 "destroy #2 Item {second} at vector_row.cpp:17 row[1]\n"
                                 "destroy #3 Item {first} at vector_row.cpp:18 row[0]\n"},
        // Point has no call to catch: a local, a member and a parameter found
        // in the frames at the stops of Pin's calls and of show's start.
        EventsCase{"trivial", "found #1 Point {first} at trivial.cpp:21 first\n"
                              "made #2 Pin {pin} at trivial.cpp:22 pin\n"
                              "found #3 Point {pin} at trivial.cpp:22 pin.at\n"
                              "found #4 Point {shown} at trivial.cpp:14 shown\n"
                              "destroy #2 Pin {pin} at trivial.cpp:25 pin\n"},
        // The copy constructor prints nothing: the calls see the copy all the same.
        EventsCase{"silent_copy", "made #1 CPoint {first} at silent_copy.cpp:16 first\n"
                                  "copy #2 CPoint {second} from #1 at silent_copy.cpp:18 second\n"
                                  "destroy #2 CPoint {second} at silent_copy.cpp:20 second\n"
                                  "destroy #1 CPoint {first} at silent_copy.cpp:20 first\n"},
        // The throw leaves risky's frame: inner dies on the exception's way
        // to main's handler, outer only at main's end.
        EventsCase{"throws", "made #1 Guard {outer} at throws.cpp:18 outer\n"
                             "made #2 Guard {inner} at throws.cpp:12 inner\n"
                             "throw std::runtime_error at throws.cpp:13\n"
                             "destroy #2 Guard {inner} at throws.cpp:14 inner (unwinding)\n"
                             "catch std::runtime_error at throws.cpp:21\n"
                             "made #3 Guard {handling} at throws.cpp:22 handling\n"
                             "destroy #3 Guard {handling} at throws.cpp:23 handling\n"
                             "destroy #1 Guard {outer} at throws.cpp:25 outer\n"},
        // Two frames deep: every frame named, each object alive at the crash, none a leak.
        EventsCase{"crash_alive",
                   "made #1 Keeper {kept} at crash_alive.cpp:25 kept\n"
                   "made #2 Keeper {inner} at crash_alive.cpp:19 inner\n"
                   "crash SIGSEGV at crash_alive.cpp:14 in poke(int)\n"
                   "  called from crash_alive.cpp:20 in fill(int)\n"
                   "  called from crash_alive.cpp:26 in main()\n"
                   "alive at the crash #1 Keeper {kept} made at crash_alive.cpp:25 kept\n"
                   "alive at the crash #2 Keeper {inner} made at crash_alive.cpp:19 inner\n",
                   1},
        // The worker's local and temporary live on the worker's stack, and their events say so.
        EventsCase{
            "two_threads",
            "made #1 Counter {first} at two_threads.cpp:19 first\n"
            "made #2 Counter {mine} at two_threads.cpp:13 mine [thread 2]\n"
            "made #3 Counter {temporary} at two_threads.cpp:14 \"temporary at two_threads.cpp:14\" [thread 2]\n"
            "destroy #3 Counter {temporary} at two_threads.cpp:14 \"temporary at two_threads.cpp:14\" [thread 2]\n"
            "destroy #2 Counter {mine} at two_threads.cpp:15 mine [thread 2]\n"
            "destroy #1 Counter {first} at two_threads.cpp:23 first\n"},
        // Copy-and-swap: the parameter is copied from first (or made in place
        // from a temporary), second is assigned from the parameter, which is
        // named from then on, and the parameter dies at the statement's end.
        EventsCase{
            "by_value_assign",
            "made #1 Text {first} at by_value_assign.cpp:19 first\n"
            "made #2 Text {second} at by_value_assign.cpp:20 second\n"
            "copy #3 Text {parameter} from #1 at by_value_assign.cpp:21 \"temporary at by_value_assign.cpp:21\"\n"
            "assign #2 Text {second} from #3 at by_value_assign.cpp:21 second\n"
            "destroy #3 Text {parameter} at by_value_assign.cpp:21 other\n"
            "made #4 Text {made} at by_value_assign.cpp:22 \"temporary at by_value_assign.cpp:22\"\n"
            "assign #2 Text {second} from #4 at by_value_assign.cpp:22 second\n"
            "destroy #4 Text {made} at by_value_assign.cpp:22 other\n"
            "destroy #2 Text {second} at by_value_assign.cpp:24 second\n"
            "destroy #1 Text {first} at by_value_assign.cpp:24 first\n"},
        // Shape's members have their entries only in libshapes.so, loaded
        // after the program's first breakpoints; the std::string in it, whose
        // members the library holds copies of too, is not the program's.
        EventsCase{"links_shapes", "made #1 Shape {circle} at links_shapes.cpp:8 circle\n"
                                   "copy #2 Shape {copy} from #1 at links_shapes.cpp:9 copy\n"
                                   "destroy #2 Shape {copy} at links_shapes.cpp:11 copy\n"
                                   "destroy #1 Shape {circle} at links_shapes.cpp:11 circle\n"},
        // The same library opened by dlopen while the program runs, its
        // statements the program's own; and closed again.
        EventsCase{"opens_shapes", shapesPlayed, 0, {program("libshapes.so")}}));

TEST(Events, ACrashIsNamedOnStderrAndNoObjectAliveAtItIsALeak)
{
    const ChildResult result = explore({"--events", program("crash_alive")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output.find("leak"), std::string::npos) << result.output;
    EXPECT_EQ(linesOf(result.errors).back(),
              "waypoint-explore: crash_alive was ended by SIGSEGV at crash_alive.cpp:14; the trace shows what it "
              "wrote until then");
}

TEST(Events, AClassWhoseMembersWereInlinedIsNamedWithWhyAndWhatToDo)
{
    const ChildResult result = explore({"--events", program("inlined")});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // Every call was inlined into main: not one can be caught.
    EXPECT_EQ(result.output, "");
    const std::vector<std::string> lines = linesOf(result.errors);
    // The program's own output first, then the one warning; GCC names its -O2 in its producer, Clang does not.
    ASSERT_EQ(lines.size(), 3U) << result.errors;
    EXPECT_EQ(lines[0], "2");
    EXPECT_EQ(lines[1], "1");
    const std::string begins =
        "waypoint-explore: warning: Tally was seen only in part: its constructor and destructor were inlined, and an "
        "inlined call cannot be caught";
    const std::string ends = "; build the program with -O0 -g to see every call";
    EXPECT_EQ(lines[2].rfind(begins, 0), 0U) << lines[2];
    EXPECT_TRUE(lines[2] == begins + ends || lines[2] == begins + " (compiled with -O2)" + ends) << lines[2];
}

// The program's own output goes to stderr unchanged, and nothing else: built
// with -O2 and then -O0, it was not optimised, and no class was seen in part.
class OwnOutput : public ::testing::TestWithParam<const char*>
{};

TEST_P(OwnOutput, GoesToStderrUnchanged)
{
    const ChildResult result = explore({"--events", program(GetParam())});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "CPoint<init(0)>: made\nto stderr\n~CPoint(): destroyed\n~CPoint(): destroyed\n");
}

INSTANTIATE_TEST_SUITE_P(Events, OwnOutput, ::testing::Values("silent_copy", "optimised_then_not"),
                         [](const ::testing::TestParamInfo<const char*>& one) { return std::string(one.param); });

TEST(Events, GoToTheFileOfDashO)
{
    const std::string events = temporaryPath("events.txt");
    const ChildResult result = explore({"--events", "-o", events, program("own_string")});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(eventsMismatch("made #1 string {word} at own_string.cpp:20 word\n"
                             "move #2 string {moved} from #1 at own_string.cpp:21 moved\n"
                             "copy #3 string {copied} from #2 at own_string.cpp:23 copied\n"
                             "destroy #3 string {copied} at own_string.cpp:25 copied\n"
                             "destroy #2 string {moved} at own_string.cpp:25 moved\n"
                             "destroy #1 string {word} at own_string.cpp:25 word\n",
                             readFile(events)),
              "");
}

// Events that cannot reach stdout (a full disk) are trouble, told with the reason.
TEST(Events, SayWhyStdoutCannotBeWritten)
{
    if (const auto why = whyMissing(LinuxFeature::fullDevice)) {
        GTEST_SKIP() << *why;
    }
    ChildSetup setup;
    setup.arguments = {"--events", program("member_and_base")};
    setup.output = Channel::fullDevice;
    setup.timeoutSeconds = 120.0;
    const ChildResult result = runChild(explorer, setup);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.errors, "waypoint-explore: cannot write to stdout: No space left on device\n");
}

// gdb names the program by bytes that need not be UTF-8: its symbols are read all the same.
TEST(Events, OfAProgramInAFolderWhoseNameIsNoUtf8)
{
    const std::filesystem::path folder = temporaryPath("objekt\xc3\xa9\xff");
    std::filesystem::create_directory(folder);
    const std::filesystem::path copy = folder / "silent_copy";
    std::filesystem::copy_file(program("silent_copy"), copy);
    const ChildResult result = explore({"--events", copy.string()});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(eventsMismatch("made #1 CPoint {first} at silent_copy.cpp:16 first\n"
                             "copy #2 CPoint {second} from #1 at silent_copy.cpp:18 second\n"
                             "destroy #2 CPoint {second} at silent_copy.cpp:20 second\n"
                             "destroy #1 CPoint {first} at silent_copy.cpp:20 first\n",
                             result.output),
              "");
}

// gdb names a library that the program opens by a relative path by that
// path: it is the program's own all the same.
TEST(Events, OfALibraryOpenedByARelativePath)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(TEST_PROGRAMS);
    const ChildResult result = explore({"--events", "./opens_shapes", "./libshapes.so"});
    std::filesystem::current_path(before);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(eventsMismatch(shapesPlayed, result.output), "") << result.output;
}

TEST(Events, AreRefusedWithoutDebugInformation)
{
    const ChildResult result = explore({"--events", program("plain")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "waypoint-explore: cannot show the objects of '" + program("plain") +
                                 "': it has no debug information: build it with -g (best -O0 -g) to see its objects\n");
}

TEST(Events, AndTextCannotGoTogether)
{
    const ChildResult result = explore({"--events", "--text", program("silent_copy")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(linesOf(result.errors).front(), "waypoint-explore: --text and --events cannot go together");
}

// A CWayPoint that prints the trace is checked against its calls: the copy
// constructor that printed nothing, the move that printed a copy's line, and
// the construction that a function which is no special member printed.
TEST(Events, WarnWhereThePrintedTraceAndTheCallsDisagree)
{
    const ChildResult result = explore({"--events", program("witnesses")});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    std::string warnings;
    for (const std::string& line : linesOf(result.errors)) {
        if (line.rfind("waypoint-explore:", 0) == 0) {
            warnings += line + "\n";
        }
    }
    EXPECT_EQ(eventsMismatch("waypoint-explore: warning: the call copy CWayPoint {copied} at witnesses.cpp:45 printed "
                             "no trace line: does that special member of CWayPoint write one, or did the compiler "
                             "write it?\n"
                             "waypoint-explore: warning: line 2 of the output, written at witnesses.cpp:23, says "
                             "copy, but its call was move CWayPoint {moved} at witnesses.cpp:46\n"
                             "waypoint-explore: warning: line 3 of the output, written at witnesses.cpp:35, says "
                             "made, but no call of a special member was there\n",
                             warnings),
              "")
        << result.errors;
}

// The lesson's dangling reference, followed, in a class that prints nothing:
// the member function called on the dead local is warned, naming the call's
// statement and the local's end; the same function called on a live object,
// and one that a destructor calls on its own object, are not. The events
// stay as they are, and so does the exit status.
TEST(Events, WarnOfAMemberFunctionCalledOnADeadObject)
{
    const ChildResult result = explore({"--events", program("dead_member")});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    std::string warnings;
    for (const std::string& line : linesOf(result.errors)) {
        if (line.rfind("waypoint-explore:", 0) == 0) {
            warnings += line + "\n";
        }
    }
    EXPECT_EQ(eventsMismatch("made #1 Tally {kept} at dead_member.cpp:56 kept\n"
                             "made #2 Log {log} at dead_member.cpp:59 log\n"
                             "destroy #2 Log {log} at dead_member.cpp:61 log\n"
                             "made #3 Tally {local} at dead_member.cpp:48 local\n"
                             "destroy #3 Tally {local} at dead_member.cpp:50 local\n"
                             "destroy #1 Tally {kept} at dead_member.cpp:65 kept\n"
                             "waypoint-explore: warning: Tally::where() called at dead_member.cpp:63 on {local}, the "
                             "address of a dead Tally, destroyed at dead_member.cpp:50\n",
                             result.output + warnings),
              "")
        << result.output << result.errors;
}

}  // namespace

// The --events text from captured calls written by hand: objects numbered by
// birth, a member named inside its holder, the source of a copy found inside
// the object that holds it (a holder's copy from the holder, not from its first
// member), objects of unseen birth warned about, paths made
// relative to the source root, words quoted as C strings, an exception's way,
// a second thread's calls, a crash with the objects alive at it, and the
// classes an optimised build let be seen only in part.

#include "calls.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// One row of the table: JSON records go in, and the two texts the follower should write come out.
// Both texts are compared whole, so a missing line, an extra line or a changed order fails the
// case.
struct EventsCase {
    // Shown when a case fails and not used by the checks. It is a bare pointer, so it must point
    // at text that outlives the case, as the table's string literals do.
    const char* what;
    std::string records;
    // Bytes that are not printable are expected as three-digit octal escapes. A C octal escape
    // ends after three digits, so \3771 reads back as the byte 0xff followed by the character 1.
    std::string events;
    // Empty means the records must cause no warning at all, not that warnings go unchecked.
    std::string warnings;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EventsCase. Without it a failing case would be printed as the raw bytes of the struct instead of
// its description.
void PrintTo(const EventsCase& c, std::ostream* out)
{
    *out << c.what;
}

// Holds no state of its own. The follower is built in the test's body, so numbering starts again
// at #1 in each case and no object carries over from one case to the next.
class CallsText : public testing::TestWithParam<EventsCase>
{};

// Runs once for each EventsCase in the table below, through the same two steps as real use:
// readCalls parses the text, then the follower takes the calls one at a time.
TEST_P(CallsText, WritesEachCallAsItsEvent)
{
    const EventsCase& c = GetParam();
    // Events and warnings get a stream each, so a warning that slipped in among the events would
    // fail the comparison.
    std::ostringstream events;
    std::ostringstream warnings;
    // The root has no slash at its end, and the match must still stop at a directory's boundary:
    // /home/learner/project-b/c.cpp begins with the same characters, yet one case expects its
    // whole path, while /home/learner/project/a.cpp becomes a.cpp.
    explore::CallEvents follower(events, warnings, "/home/learner/project");
    // The loop binds directly to a member of the returned records, which keeps the whole temporary
    // alive until the loop ends. Reaching the calls through a function of that temporary would not
    // extend its life.
    for (const explore::Call& call : explore::readCalls(c.records).calls) {
        // Order matters, because a call is resolved against the objects known so far. In the first
        // case the copy from 4096 finds #1 there and becomes #2 at 4200; the destruction at 4200
        // carries no name, so it is written with #2's, "second". A record that only names an
        // object writes no line, but changes the name later lines show.
        follower.follow(call);
    }
    EXPECT_EQ(events.str(), c.events);
    // An object of unseen birth takes a number too. Copying from 0x60 when #1 is the sole known
    // object makes the source #2, with a warning, and the copy itself #3.
    EXPECT_EQ(warnings.str(), c.warnings);
}

// The cases are numbered by position in the test names, so inserting one in the middle shifts the
// names of those after it. In the case of the trivial class, #3 sits inside #2 at 0x60 and ends
// with it. The later copy from 0x60 therefore finds nothing alive: its source becomes #4 and the
// copy #5. The object then found at 0x40 is #6, and replacing #1 there gives no warning because it
// was found, not made.
INSTANTIATE_TEST_SUITE_P(
    Calls, CallsText,
    testing::Values(
        EventsCase{
            "a copy and its destruction",
            R"({"kind":"made","class":"Point","size":8,"this":4096,"file":"/home/learner/project/main.cpp","line":3,"name":"first"}
{"kind":"copy","class":"Point","size":8,"this":4200,"from":4096,"file":"/home/learner/project/main.cpp","line":4,"name":"second"}
{"kind":"destroy","class":"Point","size":8,"this":4200,"file":"/home/learner/project/main.cpp","line":5}
)",
            "made #1 Point 0x1000 at main.cpp:3 first\n"
            "copy #2 Point 0x1068 from #1 at main.cpp:4 second\n"
            "destroy #2 Point 0x1068 at main.cpp:5 second\n",
            ""},
        EventsCase{
            "a member at the holder's own address is the holder's, and a copy from inside it names the member",
            R"({"kind":"made","class":"Holder","size":16,"this":4096,"file":"/home/learner/project/h.cpp","line":9,"name":"holder"}
{"kind":"made","class":"Inner","size":4,"this":4096,"in":4096,"member":"inner","file":"/home/learner/project/h.cpp","line":2}
{"kind":"made","class":"Inner","size":4,"this":4104,"in":4096,"member":"row[1]","file":"/home/learner/project/h.cpp","line":2}
{"kind":"copy","class":"Inner","size":4,"this":8192,"from":4104,"file":"/home/learner/project/h.cpp","line":10,"name":"loose"}
{"kind":"destroy","class":"Holder","size":16,"this":4096,"file":"/home/learner/project/h.cpp","line":11}
{"kind":"destroy","class":"Inner","size":4,"this":4096,"in":4096,"member":"inner","file":"/home/learner/project/h.cpp","line":2}
)",
            "made #1 Holder 0x1000 at h.cpp:9 holder\n"
            "made #2 Inner 0x1000 at h.cpp:2 holder.inner\n"
            "made #3 Inner 0x1008 at h.cpp:2 holder.row[1]\n"
            "copy #4 Inner 0x2000 from #3 at h.cpp:10 loose\n"
            "destroy #1 Holder 0x1000 at h.cpp:11 holder\n"
            "destroy #2 Inner 0x1000 at h.cpp:2 holder.inner\n",
            ""},
        EventsCase{
            "a copy of a holder is from the holder, not from its first member at the same address",
            R"({"kind":"made","class":"Holder","size":16,"this":4096,"file":"/home/learner/project/h.cpp","line":9,"name":"holder"}
{"kind":"made","class":"Inner","size":4,"this":4096,"in":4096,"member":"inner","file":"/home/learner/project/h.cpp","line":2}
{"kind":"copy","class":"Holder","size":16,"this":8192,"from":4096,"file":"/home/learner/project/h.cpp","line":10,"name":"copy"}
{"kind":"copy","class":"Inner","size":4,"this":8192,"from":4096,"in":8192,"member":"inner","file":"/home/learner/project/h.cpp","line":2}
)",
            "made #1 Holder 0x1000 at h.cpp:9 holder\n"
            "made #2 Inner 0x1000 at h.cpp:2 holder.inner\n"
            "copy #3 Holder 0x2000 from #1 at h.cpp:10 copy\n"
            "copy #4 Inner 0x2000 from #2 at h.cpp:2 copy.inner\n",
            ""},
        EventsCase{
            "a temporary is named by its statement, and its member inside it",
            R"({"kind":"made","class":"Holder","size":16,"this":4096,"file":"/home/learner/project/h.cpp","line":7}
{"kind":"made","class":"Inner","size":4,"this":4100,"in":4096,"member":"inner","file":"/home/learner/project/h.cpp","line":2}
)",
            "made #1 Holder 0x1000 at h.cpp:7 \"temporary at h.cpp:7\"\n"
            "made #2 Inner 0x1004 at h.cpp:2 \"(temporary at h.cpp:7).inner\"\n",
            ""},
        EventsCase{
            "assignments and moves name their source; a file outside the root keeps its whole path",
            R"({"kind":"made","class":"S","size":8,"this":16,"file":"/home/learner/project/a.cpp","line":1,"name":"a"}
{"kind":"made","class":"S","size":8,"this":32,"file":"/home/learner/project/a.cpp","line":2,"name":"b"}
{"kind":"assign","class":"S","size":8,"this":32,"from":16,"file":"/home/learner/project/a.cpp","line":3}
{"kind":"move-assign","class":"S","size":8,"this":16,"from":32,"file":"/home/learner/other/b.cpp","line":4}
{"kind":"move","class":"S","size":8,"this":48,"from":16,"file":"/home/learner/project-b/c.cpp","line":5,"name":"c"}
)",
            "made #1 S 0x10 at a.cpp:1 a\n"
            "made #2 S 0x20 at a.cpp:2 b\n"
            "assign #2 S 0x20 from #1 at a.cpp:3 b\n"
            "move-assign #1 S 0x10 from #2 at /home/learner/other/b.cpp:4 a\n"
            "move #3 S 0x30 from #1 at /home/learner/project-b/c.cpp:5 c\n",
            ""},
        EventsCase{
            "an address destroyed or copied from where nothing was made is an object of unseen birth",
            R"({"kind":"destroy","class":"P","size":8,"this":64,"file":"/home/learner/project/m.cpp","line":8}
{"kind":"copy","class":"P","size":8,"this":80,"from":96,"file":"/home/learner/project/m.cpp","line":9,"name":"q"}
)",
            "destroy #1 P 0x40 at m.cpp:8 \"temporary at m.cpp:8\"\n"
            "copy #3 P 0x50 from #2 at m.cpp:9 q\n",
            "waypoint-explore: warning: a destruction of P at 0x40, at m.cpp:8, where no object was seen made: #1 "
            "is of unseen birth\n"
            "waypoint-explore: warning: a copy or move from P at 0x60, at m.cpp:9, where no object was seen made: "
            "#2 is of unseen birth\n"},
        EventsCase{
            "an object made where one lives that was never seen destroyed ends that one",
            R"({"kind":"made","class":"P","size":8,"this":64,"file":"/home/learner/project/m.cpp","line":3,"name":"p"}
{"kind":"made","class":"P","size":8,"this":64,"file":"/home/learner/project/m.cpp","line":3,"name":"p"}
{"kind":"destroy","class":"P","size":8,"this":64,"file":"/home/learner/project/m.cpp","line":5}
)",
            "made #1 P 0x40 at m.cpp:3 p\n"
            "made #2 P 0x40 at m.cpp:3 p\n"
            "destroy #2 P 0x40 at m.cpp:5 p\n",
            "waypoint-explore: warning: #1 P at 0x40 was not seen destroyed before #2 was made there, at m.cpp:3 "
            "(a destructor that does nothing is never called)\n"},
        EventsCase{
            "a by-value parameter's name replaces its temporary's from its next event on, and no other name",
            R"({"kind":"made","class":"P","size":8,"this":64,"file":"/home/learner/project/m.cpp","line":3,"name":"first"}
{"kind":"copy","class":"P","size":8,"this":80,"from":64,"file":"/home/learner/project/m.cpp","line":4}
{"names":80,"class":"P","name":"passed"}
{"names":64,"class":"P","name":"other"}
{"kind":"made","class":"P","size":8,"this":4096,"heap":1,"file":"/home/learner/project/m.cpp","line":5}
{"names":4096,"class":"P","name":"stranger"}
{"kind":"destroy","class":"P","size":8,"this":80,"file":"/home/learner/project/m.cpp","line":4}
{"kind":"destroy","class":"P","size":8,"this":4096,"file":"/home/learner/project/m.cpp","line":6}
{"kind":"destroy","class":"P","size":8,"this":64,"file":"/home/learner/project/m.cpp","line":7}
)",
            "made #1 P 0x40 at m.cpp:3 first\n"
            "copy #2 P 0x50 from #1 at m.cpp:4 \"temporary at m.cpp:4\"\n"
            "made #3 P 0x1000 at m.cpp:5 \"new at m.cpp:5\"\n"
            "destroy #2 P 0x50 at m.cpp:4 passed\n"
            "destroy #3 P 0x1000 at m.cpp:6 \"new at m.cpp:5\"\n"
            "destroy #1 P 0x40 at m.cpp:7 first\n",
            ""},
        EventsCase{
            "an object of a trivial class is found without a call, a member of it ends with its holder, and an "
            "object found where one was ends that one unwarned",
            R"({"kind":"found","class":"Point","size":8,"this":64,"file":"/home/learner/project/m.cpp","line":2,"name":"first"}
{"kind":"made","class":"Pin","size":8,"this":96,"file":"/home/learner/project/m.cpp","line":3,"name":"pin"}
{"kind":"found","class":"Point","size":8,"this":96,"in":96,"member":"at","file":"/home/learner/project/m.cpp","line":3,"name":"pin.at"}
{"kind":"destroy","class":"Pin","size":8,"this":96,"file":"/home/learner/project/m.cpp","line":5}
{"kind":"copy","class":"Pin","size":8,"this":128,"from":96,"file":"/home/learner/project/m.cpp","line":6,"name":"late"}
{"kind":"found","class":"Point","size":8,"this":64,"file":"/home/learner/project/m.cpp","line":9,"name":"again"}
)",
            "found #1 Point 0x40 at m.cpp:2 first\n"
            "made #2 Pin 0x60 at m.cpp:3 pin\n"
            "found #3 Point 0x60 at m.cpp:3 pin.at\n"
            "destroy #2 Pin 0x60 at m.cpp:5 pin\n"
            "copy #5 Pin 0x80 from #4 at m.cpp:6 late\n"
            "found #6 Point 0x40 at m.cpp:9 again\n",
            "waypoint-explore: warning: a copy or move from Pin at 0x60, at m.cpp:6, where no object was seen made: "
            "#4 is of unseen birth\n"},
        EventsCase{
            "a class, a path and a name with blanks, quotes or bytes that are not printable are quoted",
            R"({"kind":"made","class":"Box<int, char>","size":8,"this":16,"file":"/home/learner/project/my dir/x.cpp","line":1,"name":"b\"\\\t\u00c3\u00a9\u00ff1"}
{"kind":"destroy","class":"Box<int, char>","size":8,"this":16,"line":0}
)",
            "made #1 \"Box<int, char>\" 0x10 at \"my dir/x.cpp:1\" \"b\\\"\\\\\\t\\303\\251\\3771\"\n"
            "destroy #1 \"Box<int, char>\" 0x10 at ? \"b\\\"\\\\\\t\\303\\251\\3771\"\n",
            ""},
        EventsCase{
            "a throw and its catch name the exception's type; a destruction on its way is marked as the unwinding's",
            R"({"kind":"made","class":"G","size":1,"this":16,"file":"/home/learner/project/t.cpp","line":5,"name":"g"}
{"kind":"throw","type":"std::out_of_range","file":"/home/learner/project/t.cpp","line":6}
{"kind":"destroy","class":"G","size":1,"this":16,"file":"/home/learner/project/t.cpp","line":7,"unwinding":1}
{"kind":"catch","type":"std::out_of_range","file":"/home/learner/project/t.cpp","line":12}
{"kind":"throw","type":"Oops<1, 2>"}
)",
            "made #1 G 0x10 at t.cpp:5 g\n"
            "throw std::out_of_range at t.cpp:6\n"
            "destroy #1 G 0x10 at t.cpp:7 g (unwinding)\n"
            "catch std::out_of_range at t.cpp:12\n"
            "throw \"Oops<1, 2>\" at ?\n",
            ""},
        EventsCase{
            "the calls of a thread other than the main one say whose they are",
            R"({"kind":"made","class":"C","size":4,"this":4096,"file":"/home/learner/project/w.cpp","line":3,"name":"mine","thread":2}
{"kind":"made","class":"C","size":4,"this":8192,"file":"/home/learner/project/w.cpp","line":9,"name":"first","thread":1}
{"kind":"throw","type":"int","file":"/home/learner/project/w.cpp","line":4,"thread":3}
{"kind":"destroy","class":"C","size":4,"this":4096,"file":"/home/learner/project/w.cpp","line":5,"unwinding":1,"thread":2}
)",
            "made #1 C 0x1000 at w.cpp:3 mine [thread 2]\n"
            "made #2 C 0x2000 at w.cpp:9 first\n"
            "throw int at w.cpp:4 [thread 3]\n"
            "destroy #1 C 0x1000 at w.cpp:5 mine (unwinding) [thread 2]\n",
            ""}));

// Three objects are made and one is destroyed before the crash, so two must be listed as alive.
// One of them belongs to a second thread, which its line has to repeat.
TEST(CallsText, ACrashNamesEachFrameAndTheObjectsAliveAtIt)
{
    // Both streams are declared before the follower that writes to them, so they are destroyed
    // after it.
    std::ostringstream events;
    std::ostringstream warnings;
    explore::CallEvents follower(events, warnings, "/home/learner/project");
    // The addresses 4096, 8192 and 12288 are the 0x1000, 0x2000 and 0x3000 of the expected text.
    for (
        const explore::Call& call :
        explore::readCalls(
            R"({"kind":"made","class":"K","size":8,"this":4096,"file":"/home/learner/project/c.cpp","line":20,"name":"kept"}
{"kind":"made","class":"K","size":8,"this":8192,"file":"/home/learner/project/c.cpp","line":14,"name":"gone"}
{"kind":"destroy","class":"K","size":8,"this":8192,"file":"/home/learner/project/c.cpp","line":15}
{"kind":"made","class":"K","size":8,"this":12288,"file":"/home/learner/project/c.cpp","line":3,"name":"w","thread":2}
)")
            .calls) {
        // All calls have to be followed before the crash is reported, since the list of living
        // objects is built from them.
        follower.follow(call);
    }
    // Frames go from the innermost outwards: the first gives the place of the crash and the others
    // become the "called from" lines. The false leaves out the "(stack overflow)" mark. Paths
    // follow the same root rule as calls do, and a function is quoted when its text holds a blank,
    // so fill(int, char) is quoted and poke(int*) is not.
    follower.crashed("SIGSEGV", false,
                     {{"/home/learner/project/c.cpp", 9, "poke(int*)"},
                      {"/home/learner/other/d.cpp", 16, "fill(int, char)"},
                      {"/home/learner/project/c.cpp", 21, "main()"}});
    EXPECT_EQ(events.str(), "made #1 K 0x1000 at c.cpp:20 kept\n"
                            "made #2 K 0x2000 at c.cpp:14 gone\n"
                            "destroy #2 K 0x2000 at c.cpp:15 gone\n"
                            "made #3 K 0x3000 at c.cpp:3 w [thread 2]\n"
                            "crash SIGSEGV at c.cpp:9 in poke(int*)\n"
                            "  called from /home/learner/other/d.cpp:16 in \"fill(int, char)\"\n"
                            "  called from c.cpp:21 in main()\n"
                            "alive at the crash #1 K 0x1000 made at c.cpp:20 kept\n"
                            "alive at the crash #3 K 0x3000 made at c.cpp:3 w [thread 2]\n");
    // Objects still alive at a crash are reported as events and must not also be warned about as
    // never destroyed.
    EXPECT_EQ(warnings.str(), "");
}

TEST(CallsText, ACrashOutsideTheProgramsOwnFramesSaysSo)
{
    std::ostringstream events;
    std::ostringstream warnings;
    explore::CallEvents follower(events, warnings, "/home/learner/project");
    // The true adds the stack overflow mark. With no frames there is no place and no function to
    // name, and with no calls followed there is no list of living objects, so a single line
    // remains.
    follower.crashed("SIGSEGV", true, {});
    EXPECT_EQ(events.str(), "crash SIGSEGV (stack overflow) at ?\n");
}

// Notes about partly seen classes may stand before or after the calls. They are collected apart
// from them and turned into text by a function of their own, without a follower.
TEST(CallRecords, AClassSeenOnlyInPartIsWarnedWithWhy)
{
    const explore::CallRecords records = explore::readCalls(
        R"({"partial":"Tally","why":"its constructor was inlined"}
{"kind":"made","class":"Tally","size":4,"this":16}
{"partial":"my box","why":"it was compiled with -O2"}
)");
    // Of the three records just one is a call; the two partial ones must not be counted here.
    ASSERT_EQ(records.calls.size(), 1U);
    std::ostringstream warnings;
    // The warnings keep the order of the records. A class name with a blank is quoted as in the
    // events, so "my box" has quotes and Tally has none.
    explore::warnPartlySeen(warnings, records.partlySeen);
    EXPECT_EQ(warnings.str(), "waypoint-explore: warning: Tally was seen only in part: its constructor was inlined; "
                              "build the program with -O0 -g to see every call\n"
                              "waypoint-explore: warning: \"my box\" was seen only in part: it was compiled with -O2; "
                              "build the program with -O0 -g to see every call\n");
}

// Each text breaks one rule of the format: JSON cut short or followed by other text, an unknown
// kind or key, a missing key, a value of the wrong type or range, or keys of two sorts of record
// mixed in one. Refusing the whole input keeps a damaged capture from passing as a shorter run.
TEST(CallRecords, DamagedRecordsAreRefusedWithTheirReason)
{
    for (const char* records :
         {R"({"kind":"made")", R"({"kind":"bake"})", R"({"this":12})", R"({"kind":"made","this":-1})",
          R"({"kind":"made"} x)", R"({"kind":"made","odd":1})", R"({"kind":"made","line":"9"})",
          R"({"kind":"made","name":"\u0100"})", R"({"names":64,"class":"P"})",
          R"({"kind":"made","names":64,"name":"x"})", R"(["made"])", R"({"kind":"made","size":1.5})",
          R"({"value":64,"class":"P","seq":1})", R"({"value":64,"class":"P","fields":[]})",
          R"({"value":64,"class":"P","seq":1,"fields":[["text"]]})",
          R"({"value":64,"class":"P","seq":1,"fields":[["text","\u0100"]]})",
          R"({"value":64,"class":"P","seq":1,"fields":[],"this":64})"}) {
        // Caught by hand rather than with EXPECT_THROW, because the message is checked as well as
        // the type. An exception of another type leaves the loop and fails the test.
        try {
            (void)explore::readCalls(records);
            // Reached when the records were accepted. The failure is not fatal, so the remaining
            // texts are still tried, and the message shows which one was read.
            ADD_FAILURE() << "read: " << records;
        } catch (const explore::CannotRun& problem) {
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // this tests for a prefix. The reason after the colon may be reworded without breaking
            // the test.
            EXPECT_EQ(problem.message.rfind("the captured calls' records are damaged: ", 0), 0U) << problem.message;
        }
    }
}

// A value record is not a call: it goes into a list of its own and keeps its place in the run by
// an index into the calls.
TEST(CallRecords, AValueIsReadAsItsMembersBeforeTheCallThatFollowsIt)
{
    const explore::CallRecords records = explore::readCalls(
        R"({"kind":"made","class":"Note","size":64,"this":4096,"seq":3}
{"value":4096,"class":"Note","seq":5,"fields":[["text_","\"caf\u00c3\u00a9\""],["","2 more members"]]}
{"kind":"destroy","class":"Note","size":64,"this":4096,"seq":5}
)");
    // Three records give two calls, since the value between them is stored apart.
    ASSERT_EQ(records.calls.size(), 2U);
    EXPECT_EQ(records.calls[0].seq, 3U);
    // Fatal on a mismatch, because the next line takes the first element, which an empty list does
    // not have.
    ASSERT_EQ(records.values.size(), 1U);
    const explore::ObjectValue& value = records.values[0];
    EXPECT_EQ(value.address, 4096U);
    EXPECT_EQ(value.className, "Note");
    // The value carries the same sequence number as the destruction after it, so that number alone
    // would not say which of the two came first.
    EXPECT_EQ(value.seq, 5U);
    // One call had been read when the value came, so it stands before calls[1], the destruction:
    // the members are those the object had while it was still alive.
    EXPECT_EQ(value.beforeCall, 1U);
    // Each character a byte, as every string of the records: UTF-8 comes back as its bytes.
    EXPECT_EQ(value.fields,
              (std::vector<std::pair<std::string, std::string>>{{"text_", "\"caf\xc3\xa9\""}, {"", "2 more members"}}));
}

// A refusal takes the place of a recording: its reason is kept word for word for the caller to
// show, and reading it raises no error.
TEST(CallRecords, AMachineWithoutKnownRegistersSaysSo)
{
    const explore::CallRecords records = explore::readCalls("{\"refused\":\"not on riscv:rv64\"}\n");
    EXPECT_EQ(records.refused, "not on riscv:rv64");
    // An empty list of calls alone could also mean a run that made none, so the refusal text is
    // what tells the two apart.
    EXPECT_TRUE(records.calls.empty());
}

}  // namespace

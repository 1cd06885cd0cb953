// The pairing of a CWayPoint's printed lifecycle lines with the calls of its
// special members: runs that agree, a call that printed nothing, a line that
// no call wrote, a line of another kind than its call, lines printed out of
// the calls' order, one stack address serving several objects, and a program
// that prints no trace at all; the addresses of dead objects that other
// lines show; and member functions called on dead objects.

#include "witnesses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using explore::Call;
using explore::Disagreement;

// "made 10" -> the call or the line of that kind at address 0x10.
std::vector<std::pair<std::string, std::string>> steps(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream in(text);
    for (std::string kind, address; in >> kind >> address;) {
        found.emplace_back(kind, address);
    }
    return found;
}

std::vector<Call> callsOf(const std::string& text, const std::string& className = "CWayPoint")
{
    std::vector<Call> calls;
    for (const auto& [kind, address] : steps(text)) {
        Call call;
        call.kind = kind == "made"     ? trace::Kind::madeNamed
                    : kind == "copy"   ? trace::Kind::madeCopy
                    : kind == "move"   ? trace::Kind::madeMove
                    : kind == "assign" ? trace::Kind::assigned
                                       : trace::Kind::destroyed;
        call.className = className;
        call.address = std::stoull(address, nullptr, 16);
        calls.push_back(call);
    }
    return calls;
}

// The trace lines as CWayPoint prints them, with a label line between, which no call writes.
std::string traceOf(const std::string& text)
{
    std::string out = "a label\n";
    for (const auto& [kind, address] : steps(text)) {
        const std::string object = "WayPoint: 0x" + address + " A <1, 2>";
        out += kind == "made"     ? "CWayPoint<init(3)>: 1 " + object
               : kind == "copy"   ? "CWayPoint<init(1)>: 1 " + object + " copy of 0x99 B"
               : kind == "move"   ? "CWayPoint<init(&&)>: 1 " + object + " move of 0x99 B"
               : kind == "assign" ? "CWayPoint<operator=>: " + object + " =  from 0x99 B"
               : kind == "shift"  ? "CWayPoint::move(.,.): " + object
               : kind == "print"  ? object + " copy of 0x20 B"
               : kind == "show"   ? "a pointer: 0x" + address
                                  : "      ~CWayPoint(): 0 " + object;
        out += "\n";
    }
    return out;
}

// "call 1; line 3; kinds 2 4": the disagreements, by call index and output row.
std::string said(const std::vector<Disagreement>& found)
{
    std::string out;
    for (const Disagreement& one : found) {
        out += out.empty() ? "" : "; ";
        switch (one.what) {
        case Disagreement::What::noLine:
            out += "call " + std::to_string(one.call);
            break;
        case Disagreement::What::noCall:
            out += "line " + std::to_string(one.row);
            break;
        case Disagreement::What::deadAddress:
            out += "dead " + std::to_string(one.call) + " " + std::to_string(one.row);
            break;
        case Disagreement::What::otherKind:
            out += "kinds " + std::to_string(one.call) + " " + std::to_string(one.row);
            break;
        }
    }
    return out;
}

struct PairingCase {
    const char* what;
    std::string calls;
    std::string lines;
    std::string disagreements;  // rows count the label line first
};

void PrintTo(const PairingCase& c, std::ostream* out)
{
    *out << c.what;
}

class Witnesses : public testing::TestWithParam<PairingCase>
{};

TEST_P(Witnesses, PairEachLineWithItsCall)
{
    const PairingCase& c = GetParam();
    EXPECT_EQ(said(explore::disagreements(callsOf(c.calls), traceOf(c.lines))), c.disagreements);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Witnesses,
    testing::Values(
        PairingCase{"agree", "made 10 copy 20 assign 20 destroy 20 destroy 10",
                    "made 10 copy 20 assign 20 destroy 20 destroy 10", ""},
        PairingCase{"a shift needs no call", "made 10 destroy 10", "made 10 shift 10 destroy 10", ""},
        PairingCase{"a copy constructor that prints nothing", "made 10 copy 20 destroy 20 destroy 10",
                    "made 10 destroy 20 destroy 10", "call 1"},
        PairingCase{"a line that no call wrote", "made 10 destroy 10", "made 10 made 10 destroy 10", "line 2"},
        PairingCase{"a move that says it copies", "made 10 move 20 destroy 20 destroy 10",
                    "made 10 copy 20 destroy 20 destroy 10", "kinds 1 2"},
        PairingCase{"the inner objects print before the outer", "made 10 made 20 made 30 destroy 30",
                    "made 20 made 30 made 10 destroy 30", ""},
        // The first object at 20 printed nothing; the second's lines are its own.
        PairingCase{"one stack address, two objects", "copy 20 destroy 20 copy 20 destroy 20",
                    "destroy 20 copy 20 destroy 20", "call 0"},
        PairingCase{"every call silent after the first", "made 10 made 20 made 30 made 40", "made 10",
                    "call 1; call 2; call 3"},
        PairingCase{"lines of objects the calls never saw", "made 10", "made 10 made 50 made 60", "line 2; line 3"},
        PairingCase{"a program that prints no trace", "made 10 destroy 10", "", ""},
        // A line that shows an address where the calls saw the object destroyed: a dangling pointer.
        PairingCase{"a dangling pointer shown", "made 10 destroy 10", "made 10 destroy 10 show 10", "dead 1 3"},
        PairingCase{"a dead object printed", "made 10 destroy 10", "made 10 destroy 10 print 10", "dead 1 3"},
        PairingCase{"an address that another object took since", "made 10 destroy 10 made 10 destroy 10",
                    "made 10 destroy 10 made 10 show 10 destroy 10", ""},
        PairingCase{"a history naming a source that died", "made 20 copy 10 destroy 20 destroy 10",
                    "made 20 copy 10 destroy 20 print 10 destroy 10", ""},
        PairingCase{"a pointer shown before its object dies", "made 10 destroy 10", "made 10 show 10 destroy 10", ""}));

TEST(Witnesses, OnlyTheTracedClassIsPaired)
{
    const std::vector<Call> others = callsOf("made 10 destroy 10", "Route");
    EXPECT_EQ(said(explore::disagreements(others, traceOf("made 10 destroy 10"))), "line 1; line 2");
    EXPECT_EQ(
        said(explore::disagreements(callsOf("made 10 destroy 10", "lesson::CWayPoint"), traceOf("made 10 destroy 10"))),
        "");
}

// A trace that a silent copy constructor leaves without its line at every
// call of a long loop: each call is named once, in the order of the calls.
TEST(Witnesses, FollowALongRunToItsEnd)
{
    std::string calls;
    std::string lines;
    for (int i = 0; i < 20000; ++i) {
        calls += "made 10 copy 20 destroy 20 destroy 10 ";
        lines += "made 10 destroy 20 destroy 10 ";
    }
    const std::vector<Disagreement> found = explore::disagreements(callsOf(calls), traceOf(lines));
    ASSERT_EQ(found.size(), 20000U);
    for (std::size_t i = 0; i < found.size(); ++i) {
        ASSERT_EQ(found[i].what, Disagreement::What::noLine);
        ASSERT_EQ(found[i].call, 4 * i + 1);
    }
}

// Twenty warnings, then one line for the rest: a loop's silent copy
// constructor does not bury the program's own output.
TEST(Witnesses, WarnTwentyTimesThenCountTheRest)
{
    std::string calls;
    std::string lines;
    for (int i = 0; i < 25; ++i) {
        calls += "made 10 copy 20 destroy 20 destroy 10 ";
        lines += "made 10 destroy 20 destroy 10 ";
    }
    explore::Capture capture;
    capture.output = traceOf(lines);
    const std::vector<Call> called = callsOf(calls);
    std::ostringstream warnings;
    explore::warnDisagreements(warnings, explore::disagreements(called, capture.output), called, capture, "/");
    std::vector<std::string> said;
    std::istringstream in(warnings.str());
    for (std::string line; std::getline(in, line);) {
        said.push_back(line);
    }
    ASSERT_EQ(said.size(), 21U);
    EXPECT_EQ(said.front(), "waypoint-explore: warning: the call copy CWayPoint 0x20 at ? printed no trace line: does "
                            "that special member of CWayPoint write one, or did the compiler write it?");
    EXPECT_EQ(said.back(), "waypoint-explore: warning: 5 more disagreements between the trace and the calls");
}

// A member function called on an address, after so many calls: whether the
// object there had died, and which call ended it ("0 by 1": the first member
// call, on the object that the second call destroyed).
struct DeadCallCase {
    const char* name;
    std::string calls;
    std::size_t after;
    std::uint64_t address;
    std::string expected;
};

void PrintTo(const DeadCallCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeadMemberCalls : public testing::TestWithParam<DeadCallCase>
{};

TEST_P(DeadMemberCalls, AreThoseOnAnAddressWhoseObjectDied)
{
    const DeadCallCase& c = GetParam();
    const std::vector<Call> called = callsOf(c.calls, "Tally");
    explore::MemberCall member;
    member.after = c.after;
    member.address = c.address;
    std::string found;
    for (const explore::DeadMemberCall& dead : explore::deadMemberCalls(called, {member})) {
        found += std::to_string(dead.memberCall) + " by " + std::to_string(dead.destroyedBy);
    }
    EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DeadMemberCalls,
    testing::Values(DeadCallCase{"after its object's end", "made 10 destroy 10", 2, 0x10, "0 by 1"},
                    DeadCallCase{"while its object lives", "made 10 destroy 10", 1, 0x10, ""},
                    DeadCallCase{"on a new object at the address", "made 10 destroy 10 made 10", 3, 0x10, ""},
                    DeadCallCase{"beside an object that died", "made 10 made 20 destroy 20", 3, 0x10, ""},
                    DeadCallCase{"after the second object there died", "made 10 destroy 10 copy 10 destroy 10", 4, 0x10,
                                 "0 by 3"}));

// The warning names the member function, the call's statement, the address,
// and the statement where the object died, paths under the root shown below it.
TEST(DeadMemberCalls, AreWarnedInWordsThatSayDead)
{
    std::vector<Call> called = callsOf("made 10 destroy 10", "Tally");
    called[1].file = "/src/dead.cpp";
    called[1].line = 12;
    explore::MemberCall member;
    member.after = 2;
    member.address = 0x10;
    member.function = "Tally::where";
    member.file = "/src/main.cpp";
    member.line = 30;
    std::ostringstream warnings;
    explore::warnDeadMemberCalls(warnings, explore::deadMemberCalls(called, {member}), called, {member}, "/src");
    EXPECT_EQ(warnings.str(), "waypoint-explore: warning: Tally::where() called at main.cpp:30 on 0x10, the address of "
                              "a dead Tally, destroyed at dead.cpp:12\n");
}

}  // namespace

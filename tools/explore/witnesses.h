// The two witnesses of a run: the lines a CWayPoint prints in its special
// members, and the calls of those members that gdb caught. Each printed
// lifecycle line is paired with its call; a call that printed nothing (a copy
// constructor that forgot its line, or one the compiler wrote), a line that no
// call wrote, and a line that names another kind than its call are told.

#ifndef EXPLORE_WITNESSES_H
#define EXPLORE_WITNESSES_H

#include "calls.h"
#include "capture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace explore {

// The class whose special members print the waypoint trace.
constexpr std::string_view tracedClass = "CWayPoint";

struct Disagreement {
    enum class What : std::uint8_t {
        noLine,       // the call printed no lifecycle line
        noCall,       // the line was printed by no call of a special member
        otherKind,    // the line and its call are of different kinds
        deadAddress,  // the line shows the address of an object that the call destroyed
    };
    What what = What::noLine;
    std::size_t call = 0;                         // into the calls; not for noCall
    std::size_t row = 0;                          // the output's line, from 0; not for noLine
    trace::Kind lineKind = trace::Kind::printed;  // what the line says; not for noLine
};

// The calls of the traced class against the output's lifecycle lines, in the
// order of both. A program that prints no lifecycle line is not checked: it
// shows no trace to disagree with. Work is linear in calls and lines.
std::vector<Disagreement> disagreements(const std::vector<Call>& calls, const std::string& output);

// One warning line each, naming the call's statement and the line's (the
// statement in the program's own sources that wrote it, from the capture's
// chains); after `most` of them, one line says how many more there are.
// Paths under `root` are shown relative to it.
void warnDisagreements(std::ostream& warnings, const std::vector<Disagreement>& found, const std::vector<Call>& calls,
                       const Capture& capture, std::string root, std::size_t most = 20);

// An ordinary member function called on a dead object: the member call, and
// the call that destroyed the object last at that address.
struct DeadMemberCall {
    std::size_t memberCall = 0;   // into the member calls
    std::size_t destroyedBy = 0;  // into the calls
};

// The member calls on an address where, in the calls before them, an object
// died and none was made since. Work is linear in calls and member calls.
std::vector<DeadMemberCall> deadMemberCalls(const std::vector<Call>& calls, const std::vector<MemberCall>& memberCalls);

// "Tally::where() called at main.cpp:63 on 0x7ffc...": the member call, its
// statement shown relative to `root` (which ends in '/', or is empty).
std::string memberCallText(const MemberCall& member, const std::string& root);

// What the warning of one says, without the warning's "waypoint-explore: warning: ".
std::string deadMemberCallText(const DeadMemberCall& found, const std::vector<Call>& calls,
                               const std::vector<MemberCall>& memberCalls, std::string root);

// The row of the output that a member function wrote when called at its
// statement: the first row begun at the call, or after it but before
// `until` (an order, as orderOfCall gives), one of whose statements is in
// that function called from that statement. None when the call wrote no row.
std::optional<std::size_t> rowWrittenBy(const Capture& capture, const MemberCall& member, std::uint64_t until);

// One warning line each, naming the member call's statement and the one
// where its object died; after `most` of them, one line says how many more.
void warnDeadMemberCalls(std::ostream& warnings, const std::vector<DeadMemberCall>& found,
                         const std::vector<Call>& calls, const std::vector<MemberCall>& memberCalls,
                         const std::string& root, std::size_t most = 20);

}  // namespace explore

#endif

// The objects of a program's own classes as their special members' calls show
// them (calls.py records the calls under gdb): each object numbered by birth,
// alive from its constructor to its destructor, a member named inside the
// object that holds it; and the --events text, one event a line:
//
//   KIND #N CLASS 0xADDR [from #M] at FILE:LINE [NAME]
//
// KIND is the kind's --events word (made, copy, move, assign, move-assign,
// destroy, and found for an object of a trivial class, seen in a frame with
// no call that made it), FILE is relative to the program's source root, and
// a CLASS, FILE or NAME that holds a blank, a quote, a backslash or a byte
// that is not printable ASCII is written in double quotes with C escapes.
// NAME is the object's name as known at that event: a variable, a member
// ("holder.inner"), an element ("row[1]"), "new at FILE:LINE" or "temporary
// at FILE:LINE"; a temporary that turns out to be a by-value parameter
// carries the parameter's name from its next event on. An exception's way is
// two more events, `throw TYPE at FILE:LINE` and `catch TYPE at FILE:LINE`; a
// destruction between them that the exception's unwinding runs ends in
// " (unwinding)". An event of a thread other than the main one ends in
// " [thread N]". A crash ends the events with the signal and every frame of
// the program's own, then one line for each object still alive:
//
//   crash SIGNAL at FILE:LINE in FUNCTION
//     called from FILE:LINE in FUNCTION
//   alive at the crash #N CLASS 0xADDR made at FILE:LINE NAME

#ifndef EXPLORE_CALLS_H
#define EXPLORE_CALLS_H

#include "kind.h"

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace explore {

// One call, as calls.py records it.
struct Call {
    trace::Kind kind = trace::Kind::madeNamed;
    std::string className;
    std::uint64_t size = 0;
    std::uint64_t address = 0;            // this
    std::optional<std::uint64_t> source;  // a copy's, move's or assignment's first parameter
    std::string file;                     // the statement that made the call; empty when none of the program's own did
    std::uint32_t line = 0;
    std::string name;                        // the variable of the statement's frame that the object is
    std::optional<std::uint64_t> enclosing;  // the object whose special member made the call on its member
    std::string member;                      // that member's path in it, as "inner" or "row[1]"
    bool heap = false;                       // made by new: named by its statement
    bool namesOnly = false;    // no call: names the object at `address`, a by-value parameter; kind is mentioned
    bool unwinding = false;    // a destructor run by an exception on its way to its handler
    std::uint32_t thread = 1;  // gdb's number of the thread that made the call; 1 is the main one
    std::uint64_t seq = 0;     // the marks file's records begun when it was made: where it stands among the output
    // The frame of an object on the stack: the program's own frames outside it (main's is 0), and its function.
    std::optional<std::uint32_t> depth;
    std::string function;
};

// An object's members as the standard library's printers write them, each
// text cut to a bound that it names ("... 99990 more elements"), read at
// `seq`, before the call `beforeCall` (an index into CallRecords::calls).
struct ObjectValue {
    std::uint64_t address = 0;
    std::string className;
    std::uint64_t seq = 0;
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t beforeCall = 0;
};

// A class of which some calls cannot be caught, and why (its special members
// inlined by an optimised build).
struct PartlySeen {
    std::string className;
    std::string why;
};

// A frame of the program's own at a crash, innermost first.
struct CrashFrame {
    std::string file;
    std::uint32_t line = 0;
    std::string function;
};

// An ordinary member function of an own class called on an object at an
// address where an object had died and none was made since (calls.py writes
// no other): a dangling reference or pointer followed.
struct MemberCall {
    std::size_t after = 0;  // how many calls came before it
    std::uint64_t address = 0;
    std::string className;  // of the object that died there
    std::string function;   // as "Tally::where"
    std::string file;       // the statement that called it; empty when none of the program's own did
    std::uint32_t line = 0;
    std::uint32_t thread = 1;
    std::uint64_t seq = 0;  // as a call's: where it stands among the output
};

// The calls' records, JSON lines. Throws CannotRun when they are damaged;
// `refused` says why no call could be read on this machine.
struct CallRecords {
    std::vector<Call> calls;
    std::string refused;
    std::vector<PartlySeen> partlySeen;
    std::vector<MemberCall> memberCalls;
    std::vector<ObjectValue> values;
};
CallRecords readCalls(std::string_view text);

// Why the calls of a program cannot be read, before it runs: no debug
// information, or a machine whose argument registers are unknown.
std::optional<std::string> callsRefusal(const std::string& program);

// "A b" -> "\"A b\"": a CLASS, FILE or NAME as the --events text writes it.
std::string eventWord(std::string_view text);

// One warning on `warnings` for each class seen only in part.
void warnPartlySeen(std::ostream& warnings, const std::vector<PartlySeen>& classes);

// Follows the calls and writes each one's event as it comes; warnings (an
// object of unseen birth, one whose end was not seen) go to `warnings`.
class CallEvents
{
public:
    // Paths under `root` are written relative to it.
    CallEvents(std::ostream& out, std::ostream& warnings, std::string root);
    void follow(const Call& call);
    // The program ended by a signal there (`frames`, innermost first): the
    // crash, and the objects alive at it.
    void crashed(const std::string& signal, bool stackOverflow, const std::vector<CrashFrame>& frames);

private:
    struct Object {
        std::string className;
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        std::string name;
        std::string madeAt;  // the statement that made it, as the text writes it
        std::uint32_t thread = 1;
        std::uint32_t container = 0xffffffffU;
        std::uint32_t depth = 0;
        bool alive = true;
        bool temporary = false;  // named by its statement only, until a name is found
        bool withoutCall = false;
    };
    using Key = std::pair<std::uint64_t, std::uint32_t>;  // start, depth

    [[nodiscard]] std::uint32_t containing(std::uint64_t address) const;
    [[nodiscard]] std::uint32_t startingAt(std::uint64_t address, const std::string& className) const;
    std::uint32_t add(const Call& call, std::string name, std::uint32_t container);
    void rename(const Call& call);
    std::uint32_t unseen(const Call& call, std::uint64_t address, const char* what);
    void end(std::uint32_t object);
    [[nodiscard]] std::string statement(const Call& call) const;
    [[nodiscard]] std::string statement(const std::string& file, std::uint32_t line) const;
    void exceptionEvent(const Call& call);

    std::ostream& out_;
    std::ostream& warnings_;
    std::string root_;
    std::vector<Object> objects_;
    std::map<Key, std::uint32_t> alive_;
};

}  // namespace explore

#endif

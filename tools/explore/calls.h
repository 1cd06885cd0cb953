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
// carries the parameter's name from its next event on.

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
    bool namesOnly = false;  // no call: names the object at `address`, a by-value parameter; kind is mentioned
};

// The calls' records, JSON lines. Throws CannotRun when they are damaged;
// `refused` says why no call could be read on this machine.
struct CallRecords {
    std::vector<Call> calls;
    std::string refused;
};
CallRecords readCalls(std::string_view text);

// Why the calls of a program cannot be read, before it runs: no debug
// information, or a machine whose argument registers are unknown.
std::optional<std::string> callsRefusal(const std::string& program);

// "A b" -> "\"A b\"": a CLASS, FILE or NAME as the --events text writes it.
std::string eventWord(std::string_view text);

// Follows the calls and writes each one's event as it comes; warnings (an
// object of unseen birth, one whose end was not seen) go to `warnings`.
class CallEvents
{
public:
    // Paths under `root` are written relative to it.
    CallEvents(std::ostream& out, std::ostream& warnings, std::string root);
    void follow(const Call& call);

private:
    struct Object {
        std::string className;
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        std::string name;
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

    std::ostream& out_;
    std::ostream& warnings_;
    std::string root_;
    std::vector<Object> objects_;
    std::map<Key, std::uint32_t> alive_;
};

}  // namespace explore

#endif

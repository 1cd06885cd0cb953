// Reads one line of an --events text, the explorer's account of the calls of
// a program's special members, one event a line:
//
//   KIND #N CLASS 0xADDR [from #M] at FILE:LINE [NAME] [NOTE...]
//
// KIND is a kind's --events word in the reader's table (made, copy, move,
// assign, move-assign, destroy). A CLASS, statement or NAME that holds a
// blank or a byte that is not printable is in double quotes, with C escapes.
// What follows the name is a note (a thread, an unwinding), kept as it stands.
// A line that names no object, such as "throw TYPE at FILE:LINE", is text.

#ifndef TRACE_EVENTS_TEXT_H
#define TRACE_EVENTS_TEXT_H

#include "trace_line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trace {

struct EventLine {
    LineKind kind = LineKind::text;
    Kind event = Kind::constructed;
    Problem problem = Problem::none;
    std::string_view piece;    // a malformed line: where it stops making sense
    std::uint64_t number = 0;  // #N
    std::string className;
    std::uint64_t address = 0;
    std::optional<std::uint64_t> from;  // #M, the source of a copy, move or assignment
    std::string statement;              // FILE:LINE, or "?"
    std::string name;
    std::string_view note;  // the rest of the line, from its first word on
};

// `line` has no line end; the views in the result point into it.
EventLine parseEventLine(std::string_view line);

// Whether a text whose first line this is is an --events text rather than a
// waypoint trace: the line reads as an event of an object.
bool beginsEventsText(std::string_view firstLine);

// Whether the line is the explorer's report that the program crashed,
// "crash SIGNAL at FILE:LINE in FUNCTION" (with "(stack overflow)" after
// the signal at the stack's guard): the objects alive then were no leaks.
bool reportsCrash(std::string_view line);

}  // namespace trace

#endif

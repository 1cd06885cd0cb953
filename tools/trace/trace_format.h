// The waypoint trace as CWayPoint writes it: the prefix of each kind of line,
// the pieces of the print line, and the entries of a history. The parser, the
// tests' traces and the benchmark's traces are all made from this one place.

#ifndef TRACE_TRACE_FORMAT_H
#define TRACE_TRACE_FORMAT_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace trace {

enum class LineKind : std::uint8_t {
    text,          // anything else: labels, blank lines, output the tool does not know
    malformed,     // starts like a trace line but does not parse
    madeDefault,   // CWayPoint() wrote it
    madeCopy,      // CWayPoint(const CWayPoint&)
    madeNamed,     // CWayPoint(name, latitude, longitude)
    madeMove,      // CWayPoint(CWayPoint&&), which a learner may add
    destroyed,     // ~CWayPoint()
    assigned,      // operator=(const CWayPoint&)
    moveAssigned,  // operator=(CWayPoint&&), which a learner may add
    shifted,       // move(dLat, dLon): the coordinates change
    printed,       // a label followed by a print line
};

// A lifecycle line: its prefix, then the count (if it has one) and a blank,
// then the print line of the object concerned.
struct LineFormat {
    LineKind kind;
    std::string_view prefix;
    bool hasCount;
};

constexpr std::array<LineFormat, 8> lifecycleLines{{
    {LineKind::madeDefault, "CWayPoint<init(0)>: ", true},
    {LineKind::madeCopy, "CWayPoint<init(1)>: ", true},
    {LineKind::madeNamed, "CWayPoint<init(3)>: ", true},
    {LineKind::madeMove, "CWayPoint<init(&&)>: ", true},
    {LineKind::destroyed, "      ~CWayPoint(): ", true},
    {LineKind::assigned, "CWayPoint<operator=>: ", false},
    {LineKind::moveAssigned, "CWayPoint<operator=(&&)>: ", false},
    {LineKind::shifted, "CWayPoint::move(.,.): ", false},
}};

// "WayPoint: " address " " name " <" latitude ", " longitude ">" history
constexpr std::string_view printStart = "WayPoint: ";
constexpr std::string_view addressStart = "0x";

// A history is a chain of entries, the newest first: each entry's kind,
// then the address text and the name of the object it came from.
enum class EntryKind : std::uint8_t { copy, assign, move, moveAssign };

struct EntryFormat {
    EntryKind kind;
    std::string_view text;
};

constexpr std::array<EntryFormat, 4> historyEntries{{
    {EntryKind::copy, " copy of "},
    {EntryKind::assign, " =  from "},
    {EntryKind::move, " move of "},
    {EntryKind::moveAssign, " = move from "},
}};

const LineFormat& formatOf(LineKind kind);  // for the lifecycle kinds only

// The address text of an address: "0x" and lowercase hex digits, no fill.
std::string addressText(std::uint64_t address);

// A print line; `coordinates` as the stream writes them, e.g. "1, 2".
std::string printLine(std::uint64_t address, std::string_view name, std::string_view coordinates,
                      std::string_view history = {});
// One history entry, e.g. " copy of 0x10 Eins"; the inherited chain follows it.
std::string historyEntry(EntryKind kind, std::uint64_t source, std::string_view name);
// A lifecycle line: the prefix, the count where the kind shows one, and the print line.
std::string lifecycleLine(LineKind kind, std::int64_t count, std::string_view print);

}  // namespace trace

#endif

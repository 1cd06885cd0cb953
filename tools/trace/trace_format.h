// The waypoint trace as CWayPoint writes it: how each kind of event shows in
// it, the pieces of the print line, and the entries of a history; and the word
// by which an --events text, the explorer's account of the calls, shows a
// kind. The parsers, the tests' traces and the benchmark's traces are all made
// from this one place.

#ifndef TRACE_TRACE_FORMAT_H
#define TRACE_TRACE_FORMAT_H

#include "kind.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trace {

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

// What a line is to the reader.
enum class LineKind : std::uint8_t {
    text,       // anything else: labels, blank lines, output the tool does not know
    malformed,  // starts like a trace line but does not parse
    event,      // shows an event of one kind
};

// Where the reader finds a kind of event in a trace.
enum class Found : std::uint8_t {
    ownLine,    // a lifecycle line: its prefix, the count (if it has one) and a
                // blank, then the print line of the object concerned
    printLine,  // a print line anywhere in a line, after any text
    nowhere,    // no line shows it as such: the model judges it from other lines,
                // or another source than the trace reports it
};

// The reader's table of kinds.
struct LineFormat {
    Kind kind;
    Found found;
    std::string_view prefix;  // a lifecycle line's; empty for the others
    bool hasCount;
    std::optional<EntryKind> origin;  // the entry its history begins with: where the object came from
    std::string_view events;          // the word an --events line shows it by; empty when none does
};

constexpr std::array<LineFormat, kindCount> lineFormats{{
    {Kind::madeDefault, Found::ownLine, "CWayPoint<init(0)>: ", true, std::nullopt, "made"},
    {Kind::madeCopy, Found::ownLine, "CWayPoint<init(1)>: ", true, EntryKind::copy, "copy"},
    {Kind::madeNamed, Found::ownLine, "CWayPoint<init(3)>: ", true, std::nullopt, "made"},
    {Kind::madeMove, Found::ownLine, "CWayPoint<init(&&)>: ", true, EntryKind::move, "move"},
    {Kind::destroyed, Found::ownLine, "      ~CWayPoint(): ", true, std::nullopt, "destroy"},
    {Kind::assigned, Found::ownLine, "CWayPoint<operator=>: ", false, EntryKind::assign, "assign"},
    {Kind::moveAssigned, Found::ownLine, "CWayPoint<operator=(&&)>: ", false, EntryKind::moveAssign, "move-assign"},
    {Kind::shifted, Found::ownLine, "CWayPoint::move(.,.): ", false, std::nullopt, ""},
    {Kind::printed, Found::printLine, "", false, std::nullopt, ""},
    {Kind::mentioned, Found::nowhere, "", false, std::nullopt, ""},
    {Kind::dangling, Found::nowhere, "", false, std::nullopt, ""},
    {Kind::useAfterDestruction, Found::nowhere, "", false, std::nullopt, ""},
    {Kind::foundWithoutCall, Found::nowhere, "", false, std::nullopt, "found"},
    {Kind::thrown, Found::nowhere, "", false, std::nullopt, "throw"},
    {Kind::caught, Found::nowhere, "", false, std::nullopt, "catch"},
    {Kind::constructed, Found::nowhere, "", false, std::nullopt, "made"},
}};
static_assert(hasEveryKindInOrder(lineFormats), "lineFormats has a row for each kind, in the order of Kind");

constexpr const LineFormat& formatOf(Kind kind)
{
    return lineFormats[indexOf(kind)];
}

// The kind an --events line shows by its first word, if any. Where kinds
// share a word, as the constructors a trace tells apart do, the line means
// the one no trace line shows: all that a call tells.
constexpr std::optional<Kind> eventsKind(std::string_view word)
{
    std::optional<Kind> found;
    for (const LineFormat& format : lineFormats) {
        if (!format.events.empty() && format.events == word && (!found || format.found == Found::nowhere)) {
            found = format.kind;
        }
    }
    return found;
}

// The class whose objects a trace shows.
constexpr std::string_view traceClass = "CWayPoint";

// "WayPoint: " address " " name " <" latitude ", " longitude ">" history
constexpr std::string_view printStart = "WayPoint: ";
constexpr std::string_view addressStart = "0x";

// The address text of an address: "0x" and lowercase hex digits, no fill.
std::string addressText(std::uint64_t address);

// A print line; `coordinates` as the stream writes them, e.g. "1, 2".
std::string printLine(std::uint64_t address, std::string_view name, std::string_view coordinates,
                      std::string_view history = {});
// One history entry, e.g. " copy of 0x10 Eins"; the inherited chain follows it.
std::string historyEntry(EntryKind kind, std::uint64_t source, std::string_view name);
// A lifecycle line: the prefix, the count where the kind shows one, and the print line.
std::string lifecycleLine(Kind kind, std::int64_t count, std::string_view print);

}  // namespace trace

#endif

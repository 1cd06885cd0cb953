// Reads one line of a waypoint trace: which kind of line it is, and the
// object, count and history it shows.

#ifndef TRACE_TRACE_LINE_H
#define TRACE_TRACE_LINE_H

#include "trace_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trace {

// Why a line that starts like a trace line does not parse.
enum class Problem : std::uint8_t {
    none,
    unknownKind,      // piece: the prefix, up to its colon
    noCount,          // piece: what stands where the count should
    countOutOfRange,  // piece: the count
    noPrintLine,      // piece: what follows the prefix
    badAddress,       // piece: what follows "WayPoint: "
    noBlankAfterAddress,
    noCoordinates,      // piece: what follows the address
    unreadableHistory,  // piece: the history after the coordinates
    // An --events line:
    unknownEvent,    // piece: its first word
    noObjectNumber,  // piece: what stands after the kind where "#N" should
    noClass,         // piece: what follows the number
    noEventAddress,  // piece: what stands after the class where "0x..." should
    noSourceNumber,  // piece: what follows "from"
    noStatement,     // piece: what stands where "at FILE:LINE" should
    badQuotedWord,   // piece: the word from its opening quote on
};

// Whether the problem is one of an --events line's.
constexpr bool inEventsLine(Problem problem)
{
    return problem >= Problem::unknownEvent;
}

// The newest entry of a history: the object this one was made or assigned from.
struct HistoryEntry {
    EntryKind kind = EntryKind::copy;
    std::uint64_t source = 0;
    std::string_view name;  // up to the next entry
};

struct TraceLine {
    LineKind kind = LineKind::text;
    Kind event = Kind::printed;  // the kind of event a line of kind `event` shows
    Problem problem = Problem::none;
    std::string_view piece;     // where a malformed line stops making sense
    std::int64_t count = 0;     // lines whose kind has a count
    std::uint64_t address = 0;  // the object the print line shows
    std::string_view label;     // the text in front of the lifecycle prefix or of the print line
    // A print line whose address reads but whose rest does not: a dead
    // object's memory shows any bytes. Its address still counts.
    bool addressRead = false;
    std::string_view name;
    double latitude = 0.0;
    double longitude = 0.0;
    std::string_view coordinates;  // "1, 3", as written
    std::string_view history;      // from its first blank, or empty
    std::optional<HistoryEntry> newest;
};

// `line` has no line end. The views in the result point into `line`. The
// line's kind is that of the first lifecycle prefix or print line in it:
// output that the program wrote without a line end may stand in front.
TraceLine parseLine(std::string_view line);

// What a malformed line's problem means, and what the tool expected there.
std::string describeProblem(Problem problem, std::string_view piece);

// Calls found(address) for each address that `text` shows on its own: "0x"
// and 1 to 16 hex digits, not part of a longer word.
template <typename Found> void forEachAddress(std::string_view text, Found&& found);

// Splits a history into its entries, newest first. Takes time in proportion
// to the history's length, however many entries it has.
template <typename Entry> void forEachHistoryEntry(std::string_view history, Entry&& entry);

namespace detail {
std::optional<std::uint64_t> readAddress(std::string_view text, std::size_t& at);
// Where the next entry starts at or after `from`, or npos; its kind in `kind`.
std::size_t nextHistoryEntry(std::string_view history, std::size_t from, EntryKind& kind);
std::optional<HistoryEntry> readEntry(std::string_view history, std::size_t at, EntryKind kind, std::size_t& next);
}  // namespace detail

template <typename Found> void forEachAddress(std::string_view text, Found&& found)
{
    const auto isWordChar = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    for (std::size_t at = text.find(addressStart); at != std::string_view::npos; at = text.find(addressStart, at + 1)) {
        if (at > 0 && isWordChar(text[at - 1])) {
            continue;
        }
        std::size_t end = at;
        const std::optional<std::uint64_t> address = detail::readAddress(text, end);
        if (address && (end == text.size() || !isWordChar(text[end]))) {
            found(*address, at, end);
        }
    }
}

template <typename Entry> void forEachHistoryEntry(std::string_view history, Entry&& entry)
{
    EntryKind kind = EntryKind::copy;
    std::size_t at = detail::nextHistoryEntry(history, 0, kind);
    while (at != std::string_view::npos) {
        std::size_t next = std::string_view::npos;
        const std::optional<HistoryEntry> read = detail::readEntry(history, at, kind, next);
        if (!read) {
            return;
        }
        entry(*read, at);
        at = next == std::string_view::npos ? next : detail::nextHistoryEntry(history, next, kind);
    }
}

}  // namespace trace

#endif

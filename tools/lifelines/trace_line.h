// Reads one line of a waypoint trace: which kind of line it is, and the
// object, count and history it shows.

#ifndef LIFELINES_TRACE_LINE_H
#define LIFELINES_TRACE_LINE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lifelines {

enum class LineKind : std::uint8_t {
    text,       // anything else: labels, blank lines, output the tool does not know
    malformed,  // starts like a trace line but does not parse
    init0,      // default constructor
    init1,      // copying constructor
    init3,      // constructor from name and coordinates
    destroyed,
    assigned,
    moved,
    printed,  // a label followed by a print line
};

// True for the kinds that show an object: every kind but text and malformed.
bool isTraceLine(LineKind kind);

struct TraceLine {
    LineKind kind = LineKind::text;
    const char* problem = nullptr;  // why a malformed line does not parse
    std::int64_t count = 0;         // init and destroyed lines
    std::uint64_t address = 0;      // the object the print line shows
    std::string_view label;         // the text in front of the print line
    std::string_view name;
    double latitude = 0.0;
    double longitude = 0.0;
    std::string_view history;             // from its first blank, or empty
    std::optional<std::uint64_t> source;  // the first history entry's address
};

// `line` has no line end. The views in the result point into `line`.
TraceLine parseLine(std::string_view line);

// Calls found(address) for each address that `text` shows on its own: "0x"
// and 1 to 16 hex digits, not part of a longer word.
template <typename Found> void forEachAddress(std::string_view text, Found&& found);

// The address text of an address, as the trace writes it.
std::string addressText(std::uint64_t address);

// Splits a history into its entries (" copy of 0x.. name", " =  from 0x.. name").
template <typename Entry> void forEachHistoryEntry(std::string_view history, Entry&& entry);

namespace detail {
std::optional<std::uint64_t> readAddress(std::string_view text, std::size_t& at);
std::size_t nextHistoryEntry(std::string_view history, std::size_t from);
}  // namespace detail

template <typename Found> void forEachAddress(std::string_view text, Found&& found)
{
    const auto isWordChar = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    for (std::size_t at = text.find("0x"); at != std::string_view::npos; at = text.find("0x", at + 1)) {
        if (at > 0 && isWordChar(text[at - 1])) {
            continue;
        }
        std::size_t end = at;
        const std::optional<std::uint64_t> address = detail::readAddress(text, end);
        if (address && (end == text.size() || !isWordChar(text[end]))) {
            found(*address);
        }
    }
}

template <typename Entry> void forEachHistoryEntry(std::string_view history, Entry&& entry)
{
    std::size_t start = detail::nextHistoryEntry(history, 0);
    while (start != std::string_view::npos) {
        const std::size_t next = detail::nextHistoryEntry(history, start + 1);
        entry(history.substr(start + 1, next == std::string_view::npos ? std::string_view::npos : next - start - 1));
        start = next;
    }
}

}  // namespace lifelines

#endif

// Writing the pieces of a trace.

#include "trace_format.h"

#include <charconv>

namespace trace {

std::string addressText(std::uint64_t address)
{
    // Sized for "0x" and the 16 hex digits of the largest 64-bit value, so to_chars cannot run out
    // of room.
    std::array<char, 2 + 16> digits{'0', 'x'};
    const auto end = std::to_chars(digits.data() + 2, digits.data() + digits.size(), address, 16).ptr;
    // No terminator is written, so `end` bounds the text: 255 gives "0xff".
    return {digits.data(), end};
}

std::string printLine(std::uint64_t address, std::string_view name, std::string_view coordinates,
                      std::string_view history)
{
    std::string line(printStart);
    line.append(addressText(address)).append(" ").append(name).append(" <").append(coordinates).append(">");
    return line.append(history);
}

std::string historyEntry(EntryKind kind, std::uint64_t source, std::string_view name)
{
    // The kind's value is the row number, so historyEntries must keep the order of EntryKind.
    std::string entry(historyEntries[static_cast<std::size_t>(kind)].text);
    return entry.append(addressText(source)).append(" ").append(name);
}

std::string lifecycleLine(Kind kind, std::int64_t count, std::string_view print)
{
    const LineFormat& format = formatOf(kind);
    std::string line(format.prefix);
    // For a kind without a count, such as an assignment, `count` is ignored.
    if (format.hasCount) {
        line.append(std::to_string(count)).append(" ");
    }
    return line.append(print);
}

}  // namespace trace

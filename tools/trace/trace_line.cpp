// Parsing of trace lines. A print line reads
//   "WayPoint: " address " " name " <" latitude ", " longitude ">" history
// and the name may hold anything, so the coordinates are found as the first
// " <number, number>" that is followed by the end or by a history entry.

#include "trace_line.h"

#include "utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ios>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

namespace trace {

namespace {

static_assert(historyEntries[static_cast<std::size_t>(EntryKind::moveAssign)].kind == EntryKind::moveAssign,
              "historyEntries is indexed by EntryKind");

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

TraceLine malformed(Problem problem, std::string_view piece)
{
    TraceLine line;
    line.kind = LineKind::malformed;
    line.problem = problem;
    line.piece = piece;
    return line;
}

// Converts text to double with the classic locale's rules, whatever the
// global locale is. std::from_chars would do, but not every standard library
// has it for floating point; num_get is in all of them.
class NumberReader
{
public:
    NumberReader() { format_.imbue(std::locale::classic()); }

    std::optional<double> read(const char* first, const char* last)
    {
        double value = 0.0;
        std::ios_base::iostate state = std::ios_base::goodbit;
        const char* end = reader_.get(first, last, format_, state, value);
        if (end != last || (state & std::ios_base::failbit) != 0) {
            return std::nullopt;
        }
        return value;
    }

private:
    struct Reader : std::num_get<char, const char*> {};
    Reader reader_;
    std::istringstream format_;
};

// Reads a number as the stream writes it (2.5, -9999, 1e+06, inf, -nan) at
// `at`; moves `at` past it. The number is first delimited by the characters
// a decimal number can hold, so that every library converts the same text.
std::optional<double> readNumber(std::string_view text, std::size_t& at)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr std::array<std::pair<std::string_view, double>, 4> words{{
        {"inf", infinity},
        {"-inf", -infinity},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"-nan", -std::numeric_limits<double>::quiet_NaN()},
    }};
    for (const auto& [word, value] : words) {
        if (text.substr(at, word.size()) == word) {
            at += word.size();
            return value;
        }
    }
    const std::size_t end = std::min(text.find_first_not_of("0123456789+-.eE", at), text.size());
    if (end == at) {
        return std::nullopt;
    }
    static thread_local NumberReader reader;
    const std::optional<double> value = reader.read(text.data() + at, text.data() + end);
    if (value) {
        at = end;
    }
    return value;
}

// Whether an entry of `kind` starts at `at`: its text and the source's "0x".
bool entryAt(std::string_view text, std::size_t at, EntryKind& kind)
{
    for (const EntryFormat& entry : historyEntries) {
        if (text.compare(at, entry.text.size(), entry.text) == 0 &&
            text.compare(at + entry.text.size(), addressStart.size(), addressStart) == 0) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

bool historyStartsAt(std::string_view text, std::size_t at)
{
    EntryKind kind = EntryKind::copy;
    return at == text.size() || entryAt(text, at, kind);
}

// Parses the print line that begins at `at` (at "WayPoint: ") into `line`.
TraceLine parsePrint(std::string_view text, std::size_t at, TraceLine line)
{
    at += printStart.size();
    const std::size_t addressAt = at;
    const std::optional<std::uint64_t> address = detail::readAddress(text, at);
    if (!address) {
        return malformed(Problem::badAddress, text.substr(addressAt));
    }
    if (at >= text.size() || text[at] != ' ') {
        return malformed(Problem::noBlankAfterAddress, text.substr(at));
    }
    line.address = *address;
    const std::size_t nameStart = at + 1;
    std::size_t unreadHistory = std::string_view::npos;  // after the first coordinates that are no history's
    // The blank after the address may be the one in " <" when the name is empty.
    for (std::size_t open = text.find(" <", at); open != std::string_view::npos; open = text.find(" <", open + 1)) {
        std::size_t p = open + 2;
        const std::optional<double> latitude = readNumber(text, p);
        if (!latitude || text.substr(p, 2) != ", ") {
            continue;
        }
        p += 2;
        const std::optional<double> longitude = readNumber(text, p);
        if (!longitude || p >= text.size() || text[p] != '>') {
            continue;
        }
        if (!historyStartsAt(text, p + 1)) {
            unreadHistory = std::min(unreadHistory, p + 1);
            continue;
        }
        line.name = open >= nameStart ? text.substr(nameStart, open - nameStart) : std::string_view();
        line.latitude = *latitude;
        line.longitude = *longitude;
        line.coordinates = text.substr(open + 2, p - open - 2);
        line.history = text.substr(p + 1);
        if (!line.history.empty()) {
            EntryKind kind = EntryKind::copy;
            entryAt(line.history, 0, kind);
            std::size_t next = 0;
            line.newest = detail::readEntry(line.history, 0, kind, next);
            if (!line.newest) {
                return malformed(Problem::unreadableHistory, line.history);
            }
        }
        return line;
    }
    if (unreadHistory != std::string_view::npos) {
        return malformed(Problem::unreadableHistory, text.substr(unreadHistory));
    }
    return malformed(Problem::noCoordinates, text.substr(at));
}

std::string_view shortened(std::string_view piece, std::size_t& cut)
{
    constexpr std::size_t longest = 40;
    cut = piece.size() > longest ? longest : piece.size();
    // Not inside a UTF-8 sequence: its lead byte alone would read as no UTF-8.
    for (int back = 0;
         back < 3 && cut > 0 && cut < piece.size() && (static_cast<unsigned char>(piece[cut]) & 0xc0U) == 0x80U;
         ++back) {
        --cut;
    }
    return piece.substr(0, cut);
}

}  // namespace

namespace detail {

// Reads "0x" and 1 to 16 hex digits at `at`; moves `at` past them.
std::optional<std::uint64_t> readAddress(std::string_view text, std::size_t& at)
{
    if (text.compare(at, addressStart.size(), addressStart) != 0) {
        return std::nullopt;
    }
    std::size_t end = at + addressStart.size();
    while (end < text.size() && isHexDigit(text[end])) {
        ++end;
    }
    const std::size_t digits = end - at - addressStart.size();
    if (digits == 0 || digits > 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    std::from_chars(text.data() + at + addressStart.size(), text.data() + end, value, 16);
    at = end;
    return value;
}

// Every entry begins with a blank: one pass from blank to blank finds the
// next one, whichever its kind, without searching ahead for each kind.
std::size_t nextHistoryEntry(std::string_view history, std::size_t from, EntryKind& kind)
{
    for (std::size_t at = history.find(' ', from); at != std::string_view::npos; at = history.find(' ', at + 1)) {
        if (entryAt(history, at, kind)) {
            return at;
        }
    }
    return std::string_view::npos;
}

std::optional<HistoryEntry> readEntry(std::string_view history, std::size_t at, EntryKind kind, std::size_t& next)
{
    std::size_t p = at + historyEntries[static_cast<std::size_t>(kind)].text.size();
    const std::optional<std::uint64_t> source = readAddress(history, p);
    if (!source || p >= history.size() || history[p] != ' ') {
        return std::nullopt;
    }
    EntryKind nextKind = kind;
    next = nextHistoryEntry(history, p, nextKind);
    const std::size_t nameEnd = next == std::string_view::npos ? history.size() : next;
    return HistoryEntry{kind, *source, history.substr(p + 1, nameEnd - p - 1)};
}

}  // namespace detail

TraceLine parseLine(std::string_view text)
{
    // The first lifecycle prefix or print start in the line decides its kind:
    // a program may write text without a line end before a trace line.
    const LineFormat* format = nullptr;
    std::size_t at = std::string_view::npos;
    for (const LineFormat& candidate : lineFormats) {
        if (candidate.found != Found::ownLine) {
            continue;
        }
        // Searched only up to the best so far: each prefix costs one pass at most.
        const std::size_t end = at == std::string_view::npos ? text.size() : at + candidate.prefix.size();
        const std::size_t found = text.substr(0, end).find(candidate.prefix);
        if (found < at) {
            at = found;
            format = &candidate;
        }
    }
    std::size_t print = text.find(printStart);
    while (print < at && text.compare(print + printStart.size(), addressStart.size(), addressStart) != 0) {
        print = text.find(printStart, print + 1);
    }
    if (format != nullptr && at <= print) {
        TraceLine line;
        line.kind = LineKind::event;
        line.event = format->kind;
        line.label = text.substr(0, at);
        at += format->prefix.size();
        if (format->hasCount) {
            const char* first = text.data() + at;
            const auto [next, error] = std::from_chars(first, text.data() + text.size(), line.count);
            const std::string_view count = text.substr(at, static_cast<std::size_t>(next - first));
            if (error == std::errc::result_out_of_range) {
                return malformed(Problem::countOutOfRange, count);
            }
            if (error != std::errc() || next == text.data() + text.size() || *next != ' ') {
                return malformed(Problem::noCount, text.substr(at));
            }
            at += count.size() + 1;
        }
        if (!startsWith(text.substr(at), printStart)) {
            return malformed(Problem::noPrintLine, text.substr(at));
        }
        return parsePrint(text, at, line);
    }

    const std::size_t firstNonBlank = text.find_first_not_of(' ');
    if (firstNonBlank != std::string_view::npos &&
        (startsWith(text.substr(firstNonBlank), "CWayPoint") || startsWith(text.substr(firstNonBlank), "~CWayPoint"))) {
        const std::size_t colon = text.find(':', firstNonBlank);
        return malformed(Problem::unknownKind,
                         text.substr(firstNonBlank, colon == std::string_view::npos ? std::string_view::npos
                                                                                    : colon + 1 - firstNonBlank));
    }
    if (print == std::string_view::npos) {
        return {};
    }
    TraceLine line;
    line.kind = LineKind::event;
    line.event = Kind::printed;
    line.label = text.substr(0, print);
    TraceLine parsed = parsePrint(text, print, line);
    if (parsed.kind == LineKind::malformed) {
        // Whatever follows, the address a print line shows is readable.
        std::size_t addressAt = print + printStart.size();
        if (const std::optional<std::uint64_t> address = detail::readAddress(text, addressAt)) {
            parsed.address = *address;
            parsed.addressRead = true;
            parsed.label = line.label;
        }
    }
    return parsed;
}

std::string describeProblem(Problem problem, std::string_view piece)
{
    std::size_t cut = 0;
    const std::string_view shown = shortened(piece, cut);
    const std::string quoted = "'" + escapedForTerminal(shown) + (cut < piece.size() ? "\xe2\x80\xa6'" : "'");
    switch (problem) {
    case Problem::none:
        break;
    case Problem::unknownKind: {
        std::string known;
        for (const LineFormat& format : lineFormats) {
            if (format.found != Found::ownLine) {
                continue;
            }
            const std::string_view prefix = format.prefix.substr(format.prefix.find_first_not_of(' '));
            known.append(known.empty() ? "" : ", ").append(prefix.substr(0, prefix.size() - 2));  // no ": "
        }
        return "unknown kind of trace line " + quoted + "; the known kinds are " + known;
    }
    case Problem::noCount:
        return "no count after the prefix, but " + quoted;
    case Problem::countOutOfRange:
        return "count out of range: " + quoted;
    case Problem::noPrintLine:
        return "no print line (\"WayPoint: 0x...\") after the prefix, but " + quoted;
    case Problem::badAddress:
        return "no address of 1 to 16 hex digits after \"WayPoint: \", but " + quoted;
    case Problem::noBlankAfterAddress:
        return "no blank after the address";
    case Problem::noCoordinates:
        return "no coordinates \" <latitude, longitude>\" after the address, in " + quoted;
    case Problem::unreadableHistory: {
        std::string known;
        for (const EntryFormat& entry : historyEntries) {
            known.append(known.empty() ? "" : ", ").append("'").append(entry.text).append("0x...'");
        }
        return "unreadable history " + quoted + " after the coordinates; a history is a chain of " + known + " entries";
    }
    case Problem::unknownEvent: {
        std::string known;
        for (const LineFormat& format : lineFormats) {
            if (!format.events.empty() && eventsKind(format.events) == format.kind) {
                known.append(known.empty() ? "" : ", ").append(format.events);
            }
        }
        return "unknown kind of --events line " + quoted + "; the known kinds are " + known;
    }
    case Problem::noObjectNumber:
        return "no object number \"#N\" after the kind, but " + quoted;
    case Problem::noClass:
        return "no class after the object's number";
    case Problem::noEventAddress:
        return "no address of 1 to 16 hex digits after the class, but " + quoted;
    case Problem::noSourceNumber:
        return R"(no object number "#M" after "from", but )" + quoted;
    case Problem::noStatement:
        return "no statement \"at FILE:LINE\" after the address, but " + quoted;
    case Problem::badQuotedWord:
        return "a quoted word without its closing quote, or with an escape C has not: " + quoted;
    }
    return {};
}

}  // namespace trace

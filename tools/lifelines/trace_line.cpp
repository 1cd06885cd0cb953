// Parsing of trace lines. A print line reads
//   "WayPoint: " address " " name " <" latitude ", " longitude ">" history
// and the name may hold anything, so the coordinates are found as the first
// " <number, number>" that is followed by the end or by a history entry.

#include "trace_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ios>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

namespace lifelines {

namespace {

// Matching is byte for byte, so the blanks inside these literals count, including the two after
// "=" in `assignEntry`.
constexpr std::string_view printStart = "WayPoint: ";
constexpr std::string_view copyEntry = " copy of 0x";
constexpr std::string_view assignEntry = " =  from 0x";
static_assert(copyEntry.size() == assignEntry.size(), "the source address starts at the same place in both");

struct Prefix {
    std::string_view text;
    LineKind kind;
};

// No prefix begins another, so their order doesn't matter. The destructor's six leading blanks are
// part of its match.
constexpr std::array<Prefix, 6> lifecyclePrefixes{{
    {"CWayPoint<init(0)>: ", LineKind::init0},
    {"CWayPoint<init(1)>: ", LineKind::init1},
    {"CWayPoint<init(3)>: ", LineKind::init3},
    {"      ~CWayPoint(): ", LineKind::destroyed},
    {"CWayPoint<operator=>: ", LineKind::assigned},
    {"CWayPoint::move(.,.): ", LineKind::moved},
}};

// The kinds whose prefix is followed by a decimal count and one blank before the print line.
bool hasCount(LineKind kind)
{
    return kind == LineKind::init0 || kind == LineKind::init1 || kind == LineKind::init3 || kind == LineKind::destroyed;
}

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Starts from a fresh `TraceLine`, so fields filled in before the failure don't reach the caller.
TraceLine malformed(const char* problem)
{
    TraceLine line;
    line.kind = LineKind::malformed;
    line.problem = problem;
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
        // Leftover characters count as failure: for "1.5-2" the conversion stops before the "-".
        // Reaching the end sets eofbit even on success, so only failbit is tested.
        const char* end = reader_.get(first, last, format_, state, value);
        if (end != last || (state & std::ios_base::failbit) != 0) {
            return std::nullopt;
        }
        return value;
    }

private:
    // The destructor of std::num_get is protected; deriving from it allows a plain member.
    struct Reader : std::num_get<char, const char*> {};
    Reader reader_;
    // Supplies only the locale and format flags; no text is read through it.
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
    // `at` must not exceed the text's size, or substr throws. The words come first because the
    // character set below has no letters but e and E.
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
    // One reader per thread avoids building a stream for each number and needs no locking.
    static thread_local NumberReader reader;
    const std::optional<double> value = reader.read(text.data() + at, text.data() + end);
    if (value) {
        at = end;
    }
    return value;
}

bool historyStartsAt(std::string_view text, std::size_t at)
{
    // The caller passes the position after a ">", at most the text's size, so substr can't throw;
    // an empty rest means there is no history.
    const std::string_view rest = text.substr(at);
    return rest.empty() || startsWith(rest, copyEntry) || startsWith(rest, assignEntry);
}

// Parses the print line that begins at `at` (at "WayPoint: ") into `line`.
const char* parsePrint(std::string_view text, std::size_t at, TraceLine& line)
{
    // Relies on the caller having matched `printStart` here. Returns null on success, otherwise
    // the problem, in which case `line` may be partly filled.
    at += printStart.size();
    const std::optional<std::uint64_t> address = detail::readAddress(text, at);
    if (!address) {
        return "no address, or one of more than 16 digits";
    }
    if (at >= text.size() || text[at] != ' ') {
        return "no blank after the address";
    }
    line.address = *address;
    const std::size_t nameStart = at + 1;
    // Tries each " <" from the left until one holds coordinates. In "A <b> <2.5, 7>" the first
    // fails at "b" and the second gives the name "A <b>".
    for (std::size_t open = text.find(" <", nameStart); open != std::string_view::npos;
         open = text.find(" <", open + 1)) {
        std::size_t p = open + 2;
        const std::optional<double> latitude = readNumber(text, p);
        if (!latitude || text.substr(p, 2) != ", ") {
            continue;
        }
        p += 2;
        const std::optional<double> longitude = readNumber(text, p);
        // Coordinates inside a name are passed over here: in "A <1, 2> B <3, 4>" the first pair is
        // followed by " B", so the name becomes "A <1, 2> B".
        if (!longitude || p >= text.size() || text[p] != '>' || !historyStartsAt(text, p + 1)) {
            continue;
        }
        line.name = text.substr(nameStart, open - nameStart);
        line.latitude = *latitude;
        line.longitude = *longitude;
        line.history = text.substr(p + 1);
        if (!line.history.empty()) {
            // Both entries are 11 characters long, so the "0x" is at index 9 whichever one
            // matched.
            std::size_t sourceAt = copyEntry.size() - 2;  // at the "0x"
            // Only the first entry's source is read, and a blank must follow its address. Failure
            // here rejects the line instead of trying a later " <".
            const std::optional<std::uint64_t> source = detail::readAddress(line.history, sourceAt);
            if (!source || sourceAt >= line.history.size() || line.history[sourceAt] != ' ') {
                return "unreadable history";
            }
            line.source = source;
        }
        return nullptr;
    }
    return "no coordinates in angle brackets";
}

}  // namespace

namespace detail {

// Reads "0x" and 1 to 16 hex digits at `at`; moves `at` past them.
std::optional<std::uint64_t> readAddress(std::string_view text, std::size_t& at)
{
    if (text.substr(at, 2) != "0x") {
        return std::nullopt;
    }
    std::size_t end = at + 2;
    while (end < text.size() && isHexDigit(text[end])) {
        ++end;
    }
    // With at most 16 digits, leading zeros included, the value fits in 64 bits, so the conversion
    // below needs no error check. On failure `at` stays put.
    const std::size_t digits = end - at - 2;
    if (digits == 0 || digits > 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    std::from_chars(text.data() + at + 2, text.data() + end, value, 16);
    at = end;
    return value;
}

// Returns the index of the entry's leading blank. npos is the largest size_t, so an absent entry
// loses the comparison, and npos comes back when both are absent.
std::size_t nextHistoryEntry(std::string_view history, std::size_t from)
{
    const std::size_t copy = history.find(copyEntry, from);
    const std::size_t assign = history.find(assignEntry, from);
    return copy < assign ? copy : assign;
}

}  // namespace detail

bool isTraceLine(LineKind kind)
{
    return kind != LineKind::text && kind != LineKind::malformed;
}

// Lifecycle prefixes are tested first, since those lines also contain a print line and would
// otherwise pass as printed ones with the prefix as label. Once a prefix matches, the result is
// that kind or malformed.
TraceLine parseLine(std::string_view text)
{
    for (const Prefix& prefix : lifecyclePrefixes) {
        if (!startsWith(text, prefix.text)) {
            continue;
        }
        TraceLine line;
        line.kind = prefix.kind;
        std::size_t at = prefix.text.size();
        if (hasCount(prefix.kind)) {
            const char* first = text.data() + at;
            const auto [next, error] = std::from_chars(first, text.data() + text.size(), line.count);
            if (error == std::errc::result_out_of_range) {
                return malformed("count out of range");
            }
            // The end is checked before `*next` is read.
            if (error != std::errc() || next == text.data() + text.size() || *next != ' ') {
                return malformed("no count");
            }
            // For "CWayPoint<init(1)>: 3 WayPoint: ..." `at` goes from 20 past the digit and the
            // blank to 22.
            at += static_cast<std::size_t>(next - first) + 1;
        }
        if (!startsWith(text.substr(at), printStart)) {
            return malformed("no print line after the prefix");
        }
        if (const char* problem = parsePrint(text, at, line)) {
            return malformed(problem);
        }
        return line;
    }

    // Catches unlisted prefixes and known ones with different indentation. An empty or all-blank
    // line gives npos, which must not reach substr.
    const std::size_t firstNonBlank = text.find_first_not_of(' ');
    if (firstNonBlank != std::string_view::npos &&
        (startsWith(text.substr(firstNonBlank), "CWayPoint") || startsWith(text.substr(firstNonBlank), "~CWayPoint"))) {
        return malformed("unknown kind of trace line");
    }

    // Including "0x" in the search keeps prose that merely mentions "WayPoint: " as text.
    const std::size_t print = text.find("WayPoint: 0x");
    if (print == std::string_view::npos) {
        return {};
    }
    TraceLine line;
    line.kind = LineKind::printed;
    line.label = text.substr(0, print);
    if (const char* problem = parsePrint(text, print, line)) {
        return malformed(problem);
    }
    return line;
}

std::string addressText(std::uint64_t address)
{
    // Room for "0x" and the 16 digits of the largest value, so to_chars can't fail. It writes no
    // terminator, hence the pointer pair below; 31 gives "0x1f".
    std::array<char, 2 + 16> digits{'0', 'x'};
    const auto end = std::to_chars(digits.data() + 2, digits.data() + digits.size(), address, 16).ptr;
    return {digits.data(), end};
}

}  // namespace lifelines

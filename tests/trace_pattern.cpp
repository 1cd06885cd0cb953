// Placeholder matching for expected traces.

#include "trace_pattern.h"

#include <map>
#include <set>
#include <vector>

namespace {

// Compares a trace with an expected text line by line, where a {name} in the expected text stands
// for an address. traceMismatch splits both texts and hands each pair of lines to matchLine, with
// one map of bindings shared by all lines, so a name means the same address throughout. It also
// tracks which named objects are alive, to catch two of them at one address. The first difference
// ends the comparison and is returned as text; an empty string means a match.
const std::string initPrefix = "CWayPoint<init(";
const std::string destroyedPrefix = "      ~CWayPoint(): ";

// "a\nb" gives two lines and false, "a\n" gives one line and true, and an empty text gives no
// lines and true.
std::vector<std::string> splitLines(const std::string& text, bool& endsWithLineEnd)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            endsWithLineEnd = false;
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    endsWithLineEnd = true;
    return lines;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Matches one line; returns an empty string or what is wrong. `firstName`
// receives the name of the line's first placeholder, if it has one.
std::string matchLine(const std::string& pattern, const std::string& line, std::map<std::string, std::string>& bound,
                      std::string& firstName)
{
    std::size_t p = 0;
    std::size_t l = 0;
    firstName.clear();
    while (p < pattern.size()) {
        if (pattern[p] != '{') {
            if (l >= line.size() || line[l] != pattern[p]) {
                return "text differs at column " + std::to_string(l + 1);
            }
            ++p;
            ++l;
            continue;
        }
        const std::size_t close = pattern.find('}', p);
        const std::string name = pattern.substr(p + 1, close - p - 1);
        p = close + 1;
        const std::size_t start = l;
        // At least one digit is needed and the first may not be 0, which rules out a null address
        // and leading zeros. Upper-case digits do not count as hex here.
        if (line.compare(l, 2, "0x") != 0 || l + 2 >= line.size() || !isHexDigit(line[l + 2]) || line[l + 2] == '0') {
            return "no address for {" + name + "} at column " + std::to_string(l + 1);
        }
        l += 2;
        while (l < line.size() && isHexDigit(line[l])) {
            ++l;
        }
        const std::string address = line.substr(start, l - start);
        const auto known = bound.find(name);
        // The first use of a name binds it, even if the rest of the line then fails to match.
        if (known == bound.end()) {
            bound.emplace(name, address);
        } else if (known->second != address) {
            return "{" + name + "} was " + known->second + ", here it is " + address;
        }
        if (firstName.empty()) {
            firstName = name;
        }
    }
    if (l != line.size()) {
        return "line is longer than expected, from column " + std::to_string(l + 1);
    }
    return {};
}

}  // namespace

std::string traceMismatch(const std::string& expected, const std::string& actual,
                          std::map<std::string, std::string>* bindings)
{
    bool expectedEnds = true;
    bool actualEnds = true;
    const std::vector<std::string> patterns = splitLines(expected, expectedEnds);
    const std::vector<std::string> lines = splitLines(actual, actualEnds);
    // Checked before any line is compared, so output that breaks off is reported as such.
    if (!actualEnds) {
        return "the last line has no line end";
    }

    std::map<std::string, std::string> bound;  // name -> address
    std::set<std::string> alive;               // names
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (i >= lines.size()) {
            return where + "missing, expected \"" + patterns[i] + "\"";
        }
        std::string name;
        const std::string problem = matchLine(patterns[i], lines[i], bound, name);
        if (!problem.empty()) {
            return where + problem + "\n  expected \"" + patterns[i] + "\"\n  actual   \"" + lines[i] + "\"";
        }
        if (name.empty()) {
            continue;
        }
        if (patterns[i].rfind(initPrefix, 0) == 0) {
            // Addresses may be reused, but only after a destructor line: {B} may be born at 0x10
            // once {A} from there is gone. A name born twice without dying in between collides
            // with itself.
            for (const std::string& other : alive) {
                if (bound[other] == bound[name]) {
                    return where + "{" + name + "} is born at " + bound[name] + ", where {" + other + "} still lives";
                }
            }
            alive.insert(name);
        } else if (patterns[i].rfind(destroyedPrefix, 0) == 0) {
            // Just the life ends; the binding stays, so a later {name} must still show the same
            // address.
            alive.erase(name);
        }
    }
    if (lines.size() > patterns.size()) {
        return "line " + std::to_string(patterns.size() + 1) + ": unexpected \"" + lines[patterns.size()] + "\"";
    }
    // Written on a full match alone; after a mismatch the caller's map is unchanged.
    if (bindings != nullptr) {
        *bindings = bound;
    }
    return {};
}

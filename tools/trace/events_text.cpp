// Parsing of --events lines: words split at blanks, a quoted word read with
// C's escapes, the kind's word looked up in the reader's table.

#include "events_text.h"

#include <charconv>

namespace trace {

namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The words of a line, one after the other.
class Words
{
public:
    explicit Words(std::string_view text) : text_(text) { skipBlanks(); }

    [[nodiscard]] bool atEnd() const { return at_ >= text_.size(); }
    [[nodiscard]] std::string_view rest() const { return text_.substr(at_); }
    [[nodiscard]] char peek() const { return atEnd() ? '\0' : text_[at_]; }
    [[nodiscard]] bool badQuote() const { return badQuote_; }

    // The next word, its quotes and escapes undone; nothing at the end, or
    // for a quoted word that does not read (badQuote() then tells it).
    std::optional<std::string> next()
    {
        if (atEnd()) {
            return std::nullopt;
        }
        std::string word;
        if (text_[at_] != '"') {
            const std::size_t end = std::min(text_.find(' ', at_), text_.size());
            word.assign(text_.substr(at_, end - at_));
            at_ = end;
        } else if (!quoted(word)) {
            badQuote_ = true;
            return std::nullopt;
        }
        skipBlanks();
        return word;
    }

private:
    void skipBlanks()
    {
        while (at_ < text_.size() && text_[at_] == ' ') {
            ++at_;
        }
    }

    // A quoted word ends at its closing quote, which a blank or the line's end follows.
    bool quoted(std::string& word)
    {
        std::size_t at = at_ + 1;
        while (at < text_.size()) {
            const char c = text_[at++];
            if (c == '"') {
                if (at < text_.size() && text_[at] != ' ') {
                    return false;
                }
                at_ = at;
                return true;
            }
            if (c != '\\') {
                word.push_back(c);
            } else if (!escape(at, word)) {
                return false;
            }
        }
        return false;
    }

    // One escape after its backslash, at `at`.
    bool escape(std::size_t& at, std::string& word)
    {
        if (at >= text_.size()) {
            return false;
        }
        const char c = text_[at++];
        constexpr std::string_view simple = "\"\\'?abfnrtv";
        constexpr std::string_view meant = "\"\\'?\a\b\f\n\r\t\v";
        if (const std::size_t which = simple.find(c); which != std::string_view::npos) {
            word.push_back(meant[which]);
            return true;
        }
        if (isOctal(c)) {
            auto value = static_cast<unsigned>(c - '0');
            for (int more = 0; more < 2 && at < text_.size() && isOctal(text_[at]); ++more) {
                value = value * 8 + static_cast<unsigned>(text_[at++] - '0');
            }
            word.push_back(static_cast<char>(value & 0xffU));
            return value <= 0xffU;
        }
        if (c == 'x' && at < text_.size() && hexValue(text_[at]) >= 0) {
            unsigned value = 0;
            for (int digits = 0; digits < 2 && at < text_.size() && hexValue(text_[at]) >= 0; ++digits) {
                value = value * 16 + static_cast<unsigned>(hexValue(text_[at++]));
            }
            word.push_back(static_cast<char>(value));
            return true;
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool badQuote_ = false;
};

EventLine malformed(Problem problem, std::string_view piece)
{
    EventLine line;
    line.kind = LineKind::malformed;
    line.problem = problem;
    line.piece = piece;
    return line;
}

// "#12" -> 12.
std::optional<std::uint64_t> objectNumber(const std::optional<std::string>& word)
{
    if (!word || word->size() < 2 || (*word)[0] != '#') {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    const char* end = word->data() + word->size();
    const auto [stop, error] = std::from_chars(word->data() + 1, end, number);
    if (error != std::errc() || stop != end || number == 0) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::uint64_t> address(const std::optional<std::string>& word)
{
    std::size_t at = 0;
    if (!word) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> read = detail::readAddress(*word, at);
    return read && at == word->size() ? read : std::nullopt;
}

}  // namespace

EventLine parseEventLine(std::string_view text)
{
    Words words(text);
    if (words.atEnd()) {
        return {};
    }
    const std::string_view kindAt = words.rest();
    // What the explorer writes at a crash: the crash, the outer frames of its
    // chain, and the objects still alive then.
    if (reportsCrash(text)) {
        return {};
    }
    for (const std::string_view report : {"called from ", "alive at the crash "}) {
        if (kindAt.substr(0, report.size()) == report) {
            return {};
        }
    }
    const std::optional<std::string> first = words.next();
    const std::optional<Kind> kind = first ? eventsKind(*first) : std::nullopt;
    if (!kind || words.peek() != '#') {
        // A line that names no object, such as a throw or a catch, is text:
        // a word, another, and its statement; whether or not the first word
        // names a kind of the one table.
        const std::string_view rest = words.rest();
        const bool namesObject = words.peek() == '#';
        if (first && !namesObject && words.next() && words.next() == std::string("at") && words.next()) {
            return {};
        }
        return kind ? malformed(Problem::noObjectNumber, rest)
                    : malformed(Problem::unknownEvent, kindAt.substr(0, kindAt.find(' ')));
    }
    EventLine line;
    line.kind = LineKind::event;
    line.event = *kind;
    const auto stop = [&](Problem problem, std::string_view at) {
        return words.badQuote() ? malformed(Problem::badQuotedWord, at) : malformed(problem, at);
    };

    std::string_view at = words.rest();
    const std::optional<std::uint64_t> number = objectNumber(words.next());
    if (!number) {
        return stop(Problem::noObjectNumber, at);
    }
    line.number = *number;
    at = words.rest();
    std::optional<std::string> className = words.next();
    if (!className) {
        return stop(Problem::noClass, at);
    }
    line.className = std::move(*className);
    at = words.rest();
    const std::optional<std::uint64_t> where = address(words.next());
    if (!where) {
        return stop(Problem::noEventAddress, at);
    }
    line.address = *where;
    at = words.rest();
    std::optional<std::string> word = words.next();
    if (word == std::string("from")) {
        at = words.rest();
        line.from = objectNumber(words.next());
        if (!line.from) {
            return stop(Problem::noSourceNumber, at);
        }
        at = words.rest();
        word = words.next();
    }
    std::optional<std::string> statement = word == std::string("at") ? words.next() : std::nullopt;
    if (!statement) {
        return stop(Problem::noStatement, at);
    }
    line.statement = std::move(*statement);
    // The name, unless what follows is a note: a name that begins so is quoted.
    if (words.peek() != '(' && words.peek() != '[') {
        at = words.rest();
        std::optional<std::string> name = words.next();
        if (words.badQuote()) {
            return malformed(Problem::badQuotedWord, at);
        }
        line.name = name.value_or(std::string());
    }
    line.note = words.rest();
    return line;
}

bool reportsCrash(std::string_view line)
{
    Words words(line);
    return words.next() == std::string("crash") && words.next() && !words.atEnd();
}

bool beginsEventsText(std::string_view firstLine)
{
    // Its kind's word and an object's number, even where the rest does not read.
    Words words(firstLine);
    const std::optional<std::string> first = words.next();
    return first && eventsKind(*first) && words.peek() == '#';
}

}  // namespace trace

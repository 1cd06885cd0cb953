// The picture's layout and its SVG. Everything is written as it is laid out,
// in a few sweeps over the lines, the objects and the events; nothing grows
// with the size of the output.

#include "svg_picture.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace lifelines {

namespace {

constexpr int rowHeight = 16;
constexpr int columnWidth = 24;
constexpr int warningColumn = 18;
constexpr int legendHeight = 44;
constexpr int headerChars = 40;       // the longest column heading, in characters
constexpr int textColumnChars = 160;  // wider lines are clipped, not cut
constexpr int leakArea = 140;         // below the rows: the "never destroyed" markers

// A monospace character 12 pixels high is about 7.2 pixels wide.
int textWidth(std::size_t characters)
{
    return static_cast<int>((characters * 36 + 4) / 5);
}

constexpr std::size_t writerBuffer = std::size_t{1} << 16;

// Writes through a buffer of its own: one call per piece would cost more than the pieces.
class Writer
{
public:
    explicit Writer(std::ostream& out) : out_(out) { buffer_.reserve(writerBuffer + 1024); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { flush(); }

    Writer& operator<<(std::string_view text)
    {
        buffer_.append(text);
        return spill();
    }
    Writer& operator<<(char c)
    {
        buffer_.push_back(c);
        return spill();
    }
    Writer& operator<<(long long number)
    {
        std::array<char, 24> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
        buffer_.append(digits.data(), end);
        return spill();
    }
    Writer& operator<<(int number) { return *this << static_cast<long long>(number); }
    Writer& escaped(std::string_view text);
    Writer& address(std::uint64_t value) { return *this << addressText(value); }

    void flush()
    {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    Writer& spill()
    {
        if (buffer_.size() >= writerBuffer) {
            flush();
        }
        return *this;
    }

    std::ostream& out_;
    std::string buffer_;
};

// The length of a valid UTF-8 sequence that starts text[at], or 0.
std::size_t validSequence(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fU;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fU;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07U;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0U) != 0x80U) {
            return 0;
        }
        code = (code << 6U) | (byte(at + i) & 0x3fU);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    const bool notXml = code == 0xfffe || code == 0xffff || code > 0x10ffff;
    return overlong || surrogate || notXml ? 0 : length;
}

// Which bytes can be copied as they are: printable ASCII other than markup.
constexpr std::array<bool, 256> plainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[static_cast<std::size_t>(c)] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
    }
    plain['\t'] = true;
    return plain;
}();

void appendEscaped(std::string& out, std::string_view text)
{
    constexpr std::string_view replacement = "\xef\xbf\xbd";  // U+FFFD
    std::size_t at = 0;
    while (at < text.size()) {
        // Plain runs go in one piece: most of a trace is plain.
        std::size_t end = at;
        while (end < text.size() && plainBytes[static_cast<unsigned char>(text[end])]) {
            ++end;
        }
        out.append(text.data() + at, end - at);
        if (end == text.size()) {
            return;
        }
        at = end;
        switch (text[at]) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '\'':
            out.append("&#39;");
            break;
        default:
            if (static_cast<unsigned char>(text[at]) >= 0x80) {
                const std::size_t length = validSequence(text, at);
                if (length > 0) {
                    out.append(text.data() + at, length);
                    at += length;
                    continue;
                }
            }
            out.append(replacement);  // a control character, or a byte that is no UTF-8
        }
        ++at;
    }
}

Writer& Writer::escaped(std::string_view text)
{
    appendEscaped(buffer_, text);
    return spill();
}

// Characters, counting each UTF-8 sequence as one.
std::size_t characters(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0U) != 0x80U; }));
}

// At most `limit` characters of text, cut at a character's start.
std::string_view firstCharacters(std::string_view text, std::size_t limit)
{
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xc0U) != 0x80U && seen++ == limit) {
            return text.substr(0, at);
        }
    }
    return text;
}

const char* originClass(Origin origin)
{
    switch (origin) {
    case Origin::copied:
        return "copied";
    case Origin::defaulted:
        return "defaulted";
    case Origin::named:
        break;
    }
    return "named";
}

const char* originText(Origin origin)
{
    switch (origin) {
    case Origin::copied:
        return "copied";
    case Origin::defaulted:
        return "made by the default constructor";
    case Origin::named:
        break;
    }
    return "made from a name and coordinates";
}

struct Layout {
    int textLeft = warningColumn + 4;
    int columnsLeft = 0;
    int rowsTop = 0;
    int rowsBottom = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] int center(std::uint32_t object) const
    {
        return columnsLeft + static_cast<int>(object) * columnWidth + columnWidth / 2;
    }
    [[nodiscard]] int rowTop(std::uint32_t row) const { return rowsTop + static_cast<int>(row) * rowHeight; }
    [[nodiscard]] int rowMiddle(std::uint32_t row) const { return rowTop(row) + rowHeight / 2; }
    [[nodiscard]] int baseline(std::uint32_t row) const { return rowTop(row) + 12; }
};

std::string_view heading(const Object& object, std::string& storage)
{
    storage.assign(firstCharacters(object.name, headerChars - 20));
    if (storage.size() < object.name.size()) {
        storage.append("\xe2\x80\xa6");  // an ellipsis
    }
    storage.append(" ").append(addressText(object.address));
    return storage;
}

Layout layOut(const TraceText& text, const Lifelines& lifelines)
{
    std::size_t widest = 0;
    text.forEachLine([&widest](std::size_t, std::string_view line) {
        widest = std::max(widest, std::min(characters(line), std::size_t{textColumnChars}));
    });
    std::size_t tallest = 0;
    std::string storage;
    for (const Object& object : lifelines.objects()) {
        tallest = std::max(tallest, characters(heading(object, storage)));
    }

    const std::size_t objects = lifelines.objects().size();
    const std::size_t rows = text.lineCount();
    Layout layout;
    layout.columnsLeft = layout.textLeft + textWidth(std::max<std::size_t>(widest, 20)) + 24;
    layout.rowsTop = legendHeight + textWidth(tallest) + 16;
    layout.rowsBottom = layout.rowsTop + static_cast<int>(rows) * rowHeight;
    layout.width = std::max(layout.columnsLeft + static_cast<int>(objects) * columnWidth + 20, 820);
    layout.height = layout.rowsBottom + (lifelines.neverDestroyed() > 0 ? leakArea : 20);
    return layout;
}

void writeStart(Writer& svg, const Layout& layout)
{
    svg << "<?xml version='1.0' encoding='UTF-8'?>\n"
        << "<svg xmlns='http://www.w3.org/2000/svg' width='" << layout.width << "' height='" << layout.height
        << "' viewBox='0 0 " << layout.width << ' ' << layout.height
        << "' font-family='DejaVu Sans Mono, monospace' font-size='12'>\n"
        << "<style>\n"
           "text { white-space: pre; fill: #222; }\n"
           ".named { fill: #1f77b4; } .copied { fill: #ff7f0e; } .defaulted { fill: #8c8c8c; }\n"
           ".copy { stroke: #ff7f0e; stroke-width: 1.5; }\n"
           ".assign, .key-assign { stroke: #9467bd; stroke-width: 1.5; stroke-dasharray: 4 2; }\n"
           ".move, .key-move { fill: #2ca02c; }\n"
           ".print, .key-print { fill: #fff; stroke: #333; }\n"
           ".finding path { stroke: #d62728; stroke-width: 2; fill: none; }\n"
           ".finding text { fill: #d62728; font-size: 10px; }\n"
           ".leak path { fill: #d62728; stroke: none; }\n"
           ".warning path { fill: #f0b400; } .warning text { fill: #000; font-size: 10px; font-weight: bold; }\n"
           "</style>\n"
        << "<defs>\n"
        << "<marker id='copy-head' viewBox='0 0 10 10' refX='9' refY='5' markerWidth='7' markerHeight='7' "
           "orient='auto'><path d='M0 0L10 5L0 10z' fill='#ff7f0e'/></marker>\n"
        << "<marker id='assign-head' viewBox='0 0 10 10' refX='9' refY='5' markerWidth='7' "
           "markerHeight='7' "
           "orient='auto'><path d='M0 0L10 5L0 10z' fill='#9467bd'/></marker>\n"
        << "<pattern id='stripes' width='10' height='" << 2 * rowHeight << "' patternUnits='userSpaceOnUse' y='"
        << layout.rowsTop << "'><rect width='10' height='" << rowHeight << "' fill='#f3f3f3'/></pattern>\n"
        << "<clipPath id='text-column'><rect x='0' y='0' width='" << layout.columnsLeft - 12 << "' height='"
        << layout.height << "'/></clipPath>\n"
        << "</defs>\n"
        << "<rect width='100%' height='100%' fill='#fff'/>\n"
        << "<rect x='0' y='" << layout.rowsTop << "' width='" << layout.width << "' height='"
        << layout.rowsBottom - layout.rowsTop << "' fill='url(#stripes)'/>\n";
}

void writeLegend(Writer& svg)
{
    struct Entry {
        const char* shape;
        const char* label;
    };
    constexpr std::array<Entry, 6> entries{{
        {"<rect class='key named' x='0' y='-9' width='8' height='12'/>", "made from name and coordinates"},
        {"<rect class='key copied' x='0' y='-9' width='8' height='12'/>", "copied"},
        {"<rect class='key defaulted' x='0' y='-9' width='8' height='12'/>", "default constructed"},
        {"<line class='key-assign' x1='0' y1='-3' x2='18' y2='-3' marker-end='url(#assign-head)'/>", "assigned"},
        {"<path class='key-move' d='M4 -8l5 5l-5 5l-5 -5z'/>", "moved"},
        {"<circle class='key-print' cx='4' cy='-3' r='2.5'/>", "printed"},
    }};
    svg << "<g class='legend'>\n";
    int x = warningColumn;
    for (const Entry& entry : entries) {
        svg << "<g transform='translate(" << x << " 20)'>" << std::string_view(entry.shape) << "<text x='24'>"
            << std::string_view(entry.label) << "</text></g>\n";
        x += 24 + textWidth(std::string_view(entry.label).size()) + 18;
    }
    svg << "<text x='" << warningColumn << "' y='38'>hover over a lifeline for its history</text>\n</g>\n";
}

void writeHeadings(Writer& svg, const Layout& layout, const Lifelines& lifelines)
{
    svg << "<g class='headings'>\n";
    std::string storage;
    const auto& objects = lifelines.objects();
    for (std::uint32_t i = 0; i < objects.size(); ++i) {
        svg << "<text transform='translate(" << layout.center(i) + 4 << ' ' << layout.rowsTop - 8 << ") rotate(-90)'>";
        svg.escaped(heading(objects[i], storage)) << "</text>\n";
    }
    svg << "</g>\n";
}

void writeRows(Writer& svg, const Layout& layout, const TraceText& text)
{
    svg << "<g class='rows' clip-path='url(#text-column)' xml:space='preserve'>\n";
    text.forEachLine([&](std::size_t row, std::string_view line) {
        if (line.empty()) {
            return;
        }
        svg << "<text x='" << layout.textLeft << "' y='" << layout.baseline(static_cast<std::uint32_t>(row)) << "'>";
        svg.escaped(line) << "</text>\n";
    });
    svg << "</g>\n";
}

void writeTitle(Writer& svg, const Object& object)
{
    svg << "<title>";
    svg.escaped(object.name) << " at ";
    svg.address(object.address) << '\n'
                                << originText(object.origin) << " on line "
                                << static_cast<long long>(object.bornRow) + 1 << '\n';
    if (object.diedRow == none) {
        svg << "never destroyed\n";
    } else {
        svg << (object.overwritten ? "overwritten" : "destroyed") << " on line "
            << static_cast<long long>(object.diedRow) + 1 << '\n';
    }
    if (object.history.empty()) {
        svg << "no history";
    } else {
        svg << "history:";
        forEachHistoryEntry(object.history, [&svg](std::string_view entry) { (svg << '\n').escaped(entry); });
    }
    svg << "</title>";
}

void writeLifelines(Writer& svg, const Layout& layout, const Lifelines& lifelines)
{
    svg << "<g class='lifelines'>\n";
    const auto& objects = lifelines.objects();
    for (std::uint32_t i = 0; i < objects.size(); ++i) {
        const Object& object = objects[i];
        const int top = layout.rowMiddle(object.bornRow);
        const int bottom = object.diedRow == none ? layout.rowsBottom + 16 : layout.rowMiddle(object.diedRow);
        svg << "<rect class='lifeline " << originClass(object.origin) << "' data-address='";
        svg.address(object.address) << "' x='" << layout.center(i) - 4 << "' y='" << top << "' width='8' height='"
                                    << std::max(bottom - top, 3) << "' rx='2'>";
        writeTitle(svg, object);
        svg << "</rect>\n";
        if (object.diedRow == none) {
            svg << "<g class='leak finding' data-address='";
            svg.address(object.address) << "'><path d='M" << layout.center(i) - 6 << ' ' << bottom << "h12l-6 8z'/>"
                                        << "<text transform='translate(" << layout.center(i) - 3 << ' ' << bottom + 12
                                        << ") rotate(90)'>never destroyed</text></g>\n";
        }
    }
    svg << "</g>\n";
}

void writeArrow(Writer& svg, const Layout& layout, const Lifelines& lifelines, const Event& event)
{
    const bool copy = event.kind == EventKind::copy;
    const int to = layout.center(event.object);
    const int from = event.source != none ? layout.center(event.source) : to - columnWidth;
    const int y = layout.rowMiddle(event.row);
    svg << "<line class='" << (copy ? "copy" : "assign") << "' data-address='";
    svg.address(lifelines.objects()[event.object].address) << "' data-source='";
    svg.address(event.sourceAddress) << "' x1='" << from << "' y1='" << y << "' x2='" << (from <= to ? to - 5 : to + 5)
                                     << "' y2='" << y << "' marker-end='url(#" << (copy ? "copy-head" : "assign-head")
                                     << ")'/>\n";
}

void writeEvents(Writer& svg, const Layout& layout, const Lifelines& lifelines)
{
    svg << "<g class='events'>\n";
    for (const Event& event : lifelines.events()) {
        const int x = layout.center(event.object);
        const int y = layout.rowMiddle(event.row);
        switch (event.kind) {
        case EventKind::copy:
        case EventKind::assign:
            writeArrow(svg, layout, lifelines, event);
            continue;
        case EventKind::move:
            svg << "<path class='move' data-address='";
            svg.address(lifelines.objects()[event.object].address)
                << "' d='M" << x << ' ' << y - 6 << "l6 6l-6 6l-6 -6z'/>\n";
            continue;
        case EventKind::print:
            svg << "<circle class='print' data-address='";
            svg.address(lifelines.objects()[event.object].address) << "' cx='" << x << "' cy='" << y << "' r='2.5'/>\n";
            continue;
        case EventKind::dangling:
        case EventKind::useAfterDestruction:
            break;
        }
        const bool dangling = event.kind == EventKind::dangling;
        svg << "<g class='" << (dangling ? "dangling" : "use-after-destruction") << " finding' data-address='";
        svg.address(lifelines.objects()[event.object].address)
            << "'><path d='M" << x - 5 << ' ' << y - 5 << "l10 10m0 -10l-10 10'/><text x='" << x + 8 << "' y='" << y + 4
            << "'>" << (dangling ? "dangling" : "used after destruction") << "</text></g>\n";
    }
    svg << "</g>\n";
}

void writeWarnings(Writer& svg, const Layout& layout, const Lifelines& lifelines)
{
    svg << "<g class='warnings'>\n";
    for (const Warning& warning : lifelines.warnings()) {
        const long long line = static_cast<long long>(warning.row) + 1;
        const int top = layout.rowTop(warning.row);
        svg << "<g class='warning' data-line='" << line << "'><title>line " << line << ": ";
        svg.escaped(lifelines.describe(warning))
            << "</title><path d='M2 " << top + 14 << "l7 -13l7 13z'/><text x='7' y='" << top + 13 << "'>!</text></g>\n";
    }
    svg << "</g>\n";
}

}  // namespace

std::string xmlEscaped(std::string_view text)
{
    std::string out;
    appendEscaped(out, text);
    return out;
}

void drawPicture(std::ostream& out, const TraceText& text, const Lifelines& lifelines)
{
    const Layout layout = layOut(text, lifelines);
    Writer svg(out);
    writeStart(svg, layout);
    writeLegend(svg);
    writeHeadings(svg, layout, lifelines);
    writeRows(svg, layout, text);
    writeLifelines(svg, layout, lifelines);
    writeEvents(svg, layout, lifelines);
    writeWarnings(svg, layout, lifelines);
    svg << "</svg>\n";
}

}  // namespace lifelines

#include "page_data.h"

#include "block_bytes.h"
#include "calls.h"
#include "kind_looks.h"
#include "lifelines.h"
#include "page.h"
#include "trace_line.h"
#include "trace_text.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace explore {

namespace {

constexpr std::array<char, 16> hexDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// The real characters U+10FF80 to U+10FFFF, whose code points stand for
// escaped bytes: their own bytes are escaped.
bool standsForAByte(std::string_view sequence)
{
    return sequence.size() == 4 && sequence[0] == '\xf4' && sequence[1] == '\x8f' &&
           (sequence[2] == '\xbe' || sequence[2] == '\xbf');
}

// How a text is cut into what the JSON string holds: a piece of valid UTF-8
// (`length` bytes, one code point) or one escaped byte (length 0).
template <typename Piece> void forEachPiece(std::string_view text, Piece&& piece)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            piece(at, std::size_t{1});
            continue;
        }
        const std::size_t length = trace::utf8SequenceAt(text, at);
        if (length == 0 || standsForAByte(text.substr(at, length))) {
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t b = 0; b < bytes; ++b) {
                piece(at + b, std::size_t{0});
            }
            at += bytes - 1;
        } else {
            piece(at, length);
            at += length - 1;
        }
    }
}

// A byte offset into a line as the page's script counts: in UTF-16 units of the string the JSON holds.
std::size_t utf16Units(std::string_view text)
{
    std::size_t units = 0;
    forEachPiece(text, [&units](std::size_t, std::size_t length) { units += length == 0 || length == 4 ? 2 : 1; });
    return units;
}

// The block's bytes: sections one after another, each named in the index
// that ends the block, deflated and written as base64 as they come. A JSON
// section is written as JSON text, a text section as the rows' text, a
// numbers section one number at a time.
class Writer
{
public:
    explicit Writer(std::ostream& out) : block_(out) { buffer_.reserve(bufferSize_ + 4096); }

    Writer& raw(std::string_view text)
    {
        buffer_.append(text);
        return spill();
    }
    Writer& string(std::string_view text)
    {
        writeJsonString(buffer_, text);
        return spill();
    }
    Writer& number(long long value) { return raw(std::to_string(value)); }
    Writer& row(std::uint32_t row) { return number(row == trace::none ? -1LL : static_cast<long long>(row)); }
    Writer& boolean(bool value) { return raw(value ? "true" : "false"); }
    Writer& key(std::string_view name) { return raw("\"").raw(name).raw("\":"); }
    // A member after the first: ,"name":
    Writer& next(std::string_view name) { return raw(",").key(name); }
    // The separator before an element of an array: none before the first.
    Writer& item(bool& first)
    {
        if (!first) {
            buffer_ += ',';
        }
        first = false;
        return *this;
    }

    // A row's text in a text section.
    Writer& text(std::string_view row)
    {
        writeRowText(buffer_, row);
        return spill();
    }
    // A number in a numbers section.
    Writer& integer(long long value)
    {
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            throw CannotRun{"the page cannot hold the number " + std::to_string(value) + ": it holds 32 bits"};
        }
        appendNumber(buffer_, static_cast<std::int32_t>(value));
        ++count_;
        return spill();
    }
    Writer& integerRow(std::uint32_t row) { return integer(row == trace::none ? -1LL : static_cast<long long>(row)); }

    // Ends the section before, if any, and begins one: `name` the field it
    // fills ("" for a JSON section whose members are the data's), `encoding`
    // "json", "text" or "numbers".
    void section(std::string name, std::string encoding)
    {
        endSection();
        open_ = Section{std::move(name), std::move(encoding), written(), 0};
        count_ = 0;
    }
    // The index of the sections, its length in the last 4 bytes, and the end of the zlib stream.
    void finish()
    {
        endSection();
        std::string index =
            R"({"format":"waypoint-explore page","version":)" + std::to_string(pageDataVersion) + R"(,"sections":[)";
        bool first = true;
        for (const Section& done : sections_) {
            index += first ? "[" : ",[";
            first = false;
            writeJsonString(index, done.name);
            index += ",";
            writeJsonString(index, done.encoding);
            index += "," + std::to_string(done.bytes) + "," + std::to_string(done.count) + "]";
        }
        index += "]}";
        const auto length = static_cast<std::uint32_t>(index.size());
        for (unsigned shift = 0; shift < 32; shift += 8) {
            index += static_cast<char>((length >> shift) & 0xffU);
        }
        raw(index);
        written_ += buffer_.size();
        block_.write(buffer_);
        buffer_.clear();
        block_.finish();
    }

private:
    struct Section {
        std::string name;
        std::string encoding;
        std::uint64_t bytes = 0;  // where it began, until it ends
        std::uint64_t count = 0;
    };
    static constexpr std::size_t bufferSize_ = std::size_t{1} << 16;

    [[nodiscard]] std::uint64_t written() const { return written_ + buffer_.size(); }
    Writer& spill()
    {
        if (buffer_.size() >= bufferSize_) {
            written_ += buffer_.size();
            block_.write(buffer_);
            buffer_.clear();
        }
        return *this;
    }
    void endSection()
    {
        if (open_) {
            open_->bytes = written() - open_->bytes;
            open_->count = count_;
            sections_.push_back(std::move(*open_));
            open_.reset();
        }
    }

    DeflatedBase64 block_;
    std::string buffer_;
    std::uint64_t written_ = 0;
    std::uint64_t count_ = 0;
    std::optional<Section> open_;
    std::vector<Section> sections_;
};

// Strings that many entries share, each written once and named by its index.
class Table
{
public:
    std::uint32_t indexOf(const std::string& text)
    {
        const auto [at, added] = index_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
        if (added) {
            texts_.push_back(text);
        }
        return at->second;
    }
    void write(Writer& json) const
    {
        json.raw("[");
        bool first = true;
        for (const std::string& text : texts_) {
            json.item(first).string(text);
        }
        json.raw("]");
    }

private:
    std::unordered_map<std::string, std::uint32_t> index_;
    std::vector<std::string> texts_;
};

// Rows in row order, each written as its distance from the one before: mostly one digit.
class Delta
{
public:
    long long from(std::size_t row)
    {
        const auto delta = static_cast<long long>(row) - static_cast<long long>(last_);
        last_ = row;
        return delta;
    }

private:
    std::size_t last_ = 0;
};

const char* endingKind(Ending ending)
{
    switch (ending) {
    case Ending::exited:
        return "exited";
    case Ending::signal:
        return "signal";
    case Ending::timeout:
        return "timeout";
    case Ending::lineLimit:
        return "line-limit";
    case Ending::byteLimit:
        return "byte-limit";
    case Ending::refused:
        return "refused";
    case Ending::failed:
        break;
    }
    return "failed";
}

const char* streamName(Stream stream)
{
    switch (stream) {
    case Stream::output:
        break;
    case Stream::errors:
        return "stderr";
    case Stream::input:
        return "input";
    case Stream::calls:
        return "call";
    case Stream::crash:
        return "crash";
    }
    return "stdout";
}

void writeHead(Writer& json, const Capture& capture, const Sources& sources, const trace::Lifelines& lifelines,
               const std::string& program, const std::vector<std::string>& arguments)
{
    json.raw("{").key("program").string(sources.shown(program)).next("name").string(baseName(program));
    json.next("arguments").raw("[");
    bool first = true;
    for (const std::string& argument : arguments) {
        json.item(first).string(argument);
    }
    json.raw("]").next("debug").boolean(capture.debugInformation).next("sourceRoot").string(sources.rootShown());
    json.raw(",\n").key("ending").raw("{").key("kind").string(endingKind(capture.ending));
    json.next("status").number(capture.exitStatus).next("signal").string(capture.signalName);
    json.next("text").string(endingText(capture, baseName(program))).next("trouble").boolean(endedBadly(capture));
    json.next("chain").row(capture.signalChain < capture.chains.size() ? capture.signalChain : noChain).raw("}");
    json.raw(",\n").key("summary").string(lifelines.summary());
    json.raw(",\n").key("kinds").raw("[");
    first = true;
    for (const lifelines::KindLook& look : lifelines::kindLooks) {
        const trace::KindMeaning& meaning = trace::meaningOf(look.kind);
        const lifelines::MarkLook& bar = lifelines::lookOf(look.bar);
        json.item(first)
            .raw("{")
            .key("name")
            .string(trace::formatOf(look.kind).events)
            .next("bar")
            .string(bar.cssClass);
        json.next("colour").string(bar.colour);
        json.next("mark").string(look.mark ? lifelines::lookOf(*look.mark).cssClass : "");
        json.next("markColour").string(look.mark ? lifelines::lookOf(*look.mark).colour : "");
        json.next("makes").boolean(meaning.makes).next("takesSource").boolean(meaning.takesSource);
        json.next("isMove").boolean(meaning.isMove).next("inLife").boolean(look.inLife);
        json.next("picture").string(look.picture).next("takenFrom").string(meaning.takenFrom);
        json.next("finding").string(look.finding).next("birth").string(lifelines::birthText(look.kind));
        json.next("page").string(look.page).raw("}");
    }
    json.raw("]");
}

void writeSources(Writer& json, const Capture& capture, const Sources& sources)
{
    json.raw(",\n").key("files").raw("[");
    bool first = true;
    for (const SourceFile& source : sources.files()) {
        json.item(first).raw("\n{").key("name").string(source.shown).next("embedded").boolean(source.embedded);
        json.next("whyNot").string(source.whyNot).next("stale").boolean(source.stale).next("lines").raw("[");
        bool firstLine = true;
        for (const std::string& line : source.lines) {
            json.item(firstLine).string(line);
        }
        json.raw("]}");
    }
    json.raw("],\n").key("frames").raw("[");
    first = true;
    for (const Frame& frame : capture.frames) {
        json.item(first).raw("[").number(frame.file).raw(",").number(frame.line).raw(",").string(frame.function);
        json.raw("]");
    }
    json.raw("],\n").key("leftOut").raw("[");
    first = true;
    for (std::size_t c = 0; c < capture.chains.size(); ++c) {
        if (capture.chains[c].leftOut > 0) {
            json.item(first).number(static_cast<long long>(c)).raw(",");
            json.number(static_cast<long long>(capture.chains[c].leftOut));
        }
    }
    json.raw("]");
}

// Each chain a frame on top of its callers' chain: deep recursion costs one entry a line.
void writeChains(Writer& json, const Capture& capture)
{
    json.section("chains", "numbers");
    for (const Chain& chain : capture.chains) {
        json.integer(chain.frame).integerRow(chain.parent < capture.chains.size() ? chain.parent : noChain);
    }
}

// Where each row came from, as few distinct origins as there are.
struct Origins {
    std::vector<std::uint32_t> ofRow;
    std::vector<std::size_t> firstRow;  // origin -> a row of it
};

Origins originsOf(const Capture& capture, std::size_t rows)
{
    Origins origins;
    std::map<std::tuple<Stream, std::uint32_t, std::uint32_t, bool>, std::uint32_t> known;
    origins.ofRow.reserve(rows);
    const auto at = [](const auto& column, std::size_t row, auto otherwise) {
        return row < column.size() ? column[row] : otherwise;
    };
    // The program's own standard output, in its first thread, is origin 0.
    known.emplace(std::make_tuple(Stream::output, std::uint32_t{0}, std::uint32_t{0}, false), 0);
    origins.firstRow.push_back(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::uint32_t pid = at(capture.linePids, row, std::uint32_t{0});
        const std::uint32_t thread = at(capture.lineThreads, row, std::uint32_t{0});
        const auto key =
            std::make_tuple(at(capture.lineStreams, row, Stream::output), pid == capture.pid ? 0U : pid,
                            thread > 1 ? thread : 0U, at(capture.lineUnwritten, row, std::uint8_t{0}) != 0);
        const auto [found, added] = known.try_emplace(key, static_cast<std::uint32_t>(origins.firstRow.size()));
        if (added) {
            origins.firstRow.push_back(row);
        }
        origins.ofRow.push_back(found->second);
    }
    return origins;
}

void writeOrigins(Writer& json, const Capture& capture, const trace::TraceText& text, const Origins& origins)
{
    const std::size_t rows = text.lineCount();
    json.raw(",\n").key("origins").raw("[");
    bool first = true;
    for (const std::size_t row : origins.firstRow) {
        const bool any = row < rows;
        const auto at = [&](const auto& column, auto otherwise) {
            return any && row < column.size() ? column[row] : otherwise;
        };
        const std::uint32_t pid = at(capture.linePids, std::uint32_t{0});
        const std::uint32_t thread = at(capture.lineThreads, std::uint32_t{0});
        json.item(first).raw("{").key("stream").string(streamName(at(capture.lineStreams, Stream::output)));
        json.next("process").number(pid == capture.pid ? 0LL : static_cast<long long>(pid));
        json.next("thread").number(thread > 1 ? static_cast<long long>(thread) : 0LL);
        json.next("unwritten").boolean(at(capture.lineUnwritten, std::uint8_t{0}) != 0);
        json.next("text").string(any ? capture.originOf(row) : "").raw("}");
    }
    json.raw("],\n").key("rows").raw("{").key("count").number(static_cast<long long>(rows)).next("cut").raw("[");
    first = true;
    for (const trace::CutLine& cut : text.cutLines()) {
        json.item(first).number(static_cast<long long>(cut.row)).raw(",").number(static_cast<long long>(cut.length));
    }
    json.raw("]}");
}

void writeRows(Writer& json, const Capture& capture, const trace::TraceText& text, const Origins& origins)
{
    const std::size_t rows = text.lineCount();
    // One text, the rows joined by line ends: the page cuts it once.
    json.section("rows.text", "text");
    text.forEachLine([&](std::size_t row, std::string_view piece) {
        if (row > 0) {
            json.raw("\n");
        }
        json.text(piece);
    });
    json.section("rows.chain", "numbers");
    for (std::size_t row = 0; row < rows; ++row) {
        const std::uint32_t chain = row < capture.lineChains.size() ? capture.lineChains[row] : noChain;
        json.integerRow(chain < capture.chains.size() ? chain : noChain);
    }
    json.section("rows.origin", "numbers");
    for (std::size_t row = 0; row < rows; ++row) {
        json.integer(origins.ofRow[row]);
    }
}

// The stretches of each line that several statements wrote, where each
// begins in the page's units; a line of one statement costs nothing here. A
// stretch that begins at the line's end wrote only its end ('\n', std::endl).
void writeStretches(Writer& json, const Capture& capture, const trace::TraceText& text)
{
    json.section("stretches", "numbers");
    Delta rows;
    std::size_t cut = 0;                                        // the first cut line not before the row
    std::vector<std::pair<std::size_t, std::uint32_t>> starts;  // in the page's units, and the chain
    text.forEachLine([&](std::size_t row, std::string_view line) {
        if (row >= capture.linePieces.size() || capture.linePieces[row].size() < 2) {
            return;
        }
        const std::vector<trace::CutLine>& cuts = text.cutLines();
        for (; cut < cuts.size() && cuts[cut].row < row; ++cut) {
        }
        const bool wasCut = cut < cuts.size() && cuts[cut].row == row;
        // One walk through the line: each stretch's byte becomes the units before it.
        const std::vector<Piece>& pieces = capture.linePieces[row];
        starts.clear();
        std::size_t next = 0;
        std::size_t units = 0;
        const auto reach = [&](std::size_t at) {
            for (; next < pieces.size() && pieces[next].column <= at; ++next) {
                starts.emplace_back(units, pieces[next].chain);
            }
        };
        forEachPiece(line, [&](std::size_t at, std::size_t length) {
            reach(at);
            units += length == 0 || length == 4 ? 2 : 1;
        });
        if (!wasCut) {
            reach(line.size());
        }
        if (starts.size() < 2) {
            return;
        }
        for (const auto& [start, chain] : starts) {
            json.integer(rows.from(row)).integer(static_cast<long long>(start));
            json.integerRow(chain < capture.chains.size() ? chain : noChain);
        }
    });
}

void writeObjects(Writer& json, const Capture& capture, const trace::TraceText& text, const trace::Lifelines& lifelines,
                  const CallRows& calls)
{
    Table regions;
    Table names;
    const auto mapOf = [&capture](std::size_t row) {
        return row < capture.lineMaps.size() ? capture.lineMaps[row] : noChain;
    };
    // Each address a row shows, and the rows that show an object with the history they give it.
    json.section("addresses", "numbers");
    Delta rows;
    text.forEachLine([&](std::size_t row, std::string_view line) {
        trace::forEachAddress(line, [&](std::uint64_t address, std::size_t start, std::size_t end) {
            const std::size_t from = utf16Units(line.substr(0, start));
            json.integer(rows.from(row)).integer(static_cast<long long>(from));
            json.integer(static_cast<long long>(utf16Units(line.substr(start, end - start))));
            json.integer(regions.indexOf(capture.regionOf(address, mapOf(row))));
        });
    });
    json.section("shown", "numbers");
    rows = {};
    text.forEachLine([&](std::size_t row, std::string_view line) {
        const std::uint32_t object = lifelines.objectOnRow(static_cast<std::uint32_t>(row));
        if (object == trace::none) {
            return;
        }
        const std::string_view history = trace::parseLine(line).history;
        const std::size_t start =
            history.empty() ? line.size() : static_cast<std::size_t>(history.data() - line.data());
        json.integer(rows.from(row)).integer(object);
        json.integer(static_cast<long long>(utf16Units(line.substr(0, start))));
        json.integer(static_cast<long long>(utf16Units(history)));
    });
    json.section("objects", "numbers");
    rows = {};
    for (const trace::Object& object : lifelines.objects()) {
        json.integer(names.indexOf(std::string(object.name))).integer(names.indexOf(std::string(object.className)));
        // The address as its two halves of 32 bits, each as the signed number of its bits.
        json.integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(object.address >> 32U)));
        json.integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(object.address & 0xffffffffU)));
        json.integer(regions.indexOf(capture.regionOf(object.address, mapOf(object.bornRow))));
        json.integer(static_cast<long long>(trace::indexOf(object.made))).integer(rows.from(object.bornRow));
        json.integer(object.diedRow == trace::none ? -1LL : static_cast<long long>(object.diedRow - object.bornRow));
        json.integer(object.overwritten ? 1 : 0);
    }
    json.section("events", "numbers");
    rows = {};
    std::vector<std::pair<std::size_t, std::uint64_t>> nowhere;
    for (std::size_t e = 0; e < lifelines.events().size(); ++e) {
        const trace::Event& event = lifelines.events()[e];
        long long source = -1;
        if (event.namesSource) {
            source = event.source == trace::none ? -2 : static_cast<long long>(event.source);
            if (event.source == trace::none) {
                nowhere.emplace_back(e, event.sourceAddress);
            }
        }
        json.integer(rows.from(event.row)).integer(static_cast<long long>(trace::indexOf(event.kind)));
        json.integerRow(event.object).integer(source);
    }
    json.section("renames", "numbers");
    rows = {};
    for (const trace::Rename& rename : lifelines.renames()) {
        json.integer(rows.from(rename.row)).integerRow(rename.object);
        json.integer(names.indexOf(std::string(rename.name))).integer(rename.told ? 1 : 0);
    }
    // What is said in words, and the tables, in the JSON that ends the data.
    json.section("", "json");
    json.raw("{").key("nowhere").raw("[");
    bool first = true;
    for (const auto& [event, address] : nowhere) {
        json.item(first).number(static_cast<long long>(event)).raw(",").string(trace::addressText(address));
    }
    json.raw("],\n").key("warnings").raw("[");
    first = true;
    for (const trace::Warning& warning : lifelines.warnings()) {
        json.item(first).raw("[").row(warning.row).raw(",").string(lifelines.describe(warning)).raw("]");
    }
    // The trace against the calls: a mark of its own, beside what the trace says of itself.
    json.raw("],\n").key("disagreements").raw("[");
    first = true;
    for (const auto& [row, said] : calls.marks) {
        json.item(first).raw("[").row(row).raw(",").string(said).raw("]");
    }
    json.raw("],\n").key("deadAddresses").raw("[");
    first = true;
    for (const auto& [row, said] : calls.deadAddresses) {
        json.item(first).raw("[").row(row).raw(",").string(said).raw("]");
    }
    json.raw("],\n").key("names");
    names.write(json);
    json.raw(",\n").key("regions");
    regions.write(json);
}

// The objects of the program's own classes that the calls show, with the
// frame each lives in and its members' values, each from the row before
// which it was seen: what is alive at any row, grouped by where it lives.
// The page reads it for its panel "Alive here".
struct AliveObject {
    std::string className;
    std::uint64_t address = 0;
    std::uint32_t thread = 1;
    std::size_t born = 0;
    long long died = -1;
};

struct AlivePlace {
    std::size_t object = 0;
    std::size_t row = 0;
    std::string name;
    long long depth = -2;  // the own frames outside its frame; -1: the heap; -2: no frame's (a global)
    std::string function;
};

void writeAlive(Writer& json, const Capture& capture, const Sources& sources, std::size_t rows,
                const std::vector<std::uint32_t>& callRows)
{
    CallRecords records;
    std::string why;
    if (!capture.debugInformation) {
        why = "no debug information: build the program with -g to see its objects";
    } else if (!capture.callsAsked) {
        why = "the calls were not captured";
    } else {
        try {
            records = readCalls(capture.calls);
            why = records.refused;
        } catch (const CannotRun& problem) {
            why = problem.message;
            records = {};
        }
    }
    // A stop that saw SEQ records begun comes before the first row of as large
    // an order: the call rows and the lines stand in the order of the run.
    std::vector<std::uint64_t> rising;
    rising.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::uint64_t order = row < capture.lineOrders.size() ? capture.lineOrders[row] : ~std::uint64_t{0};
        rising.push_back(std::max(order, rising.empty() ? 0 : rising.back()));
    }
    const auto rowOf = [&rising](std::uint64_t seq) {
        const std::uint64_t order = orderOfCall(seq);
        return static_cast<std::size_t>(
            std::partition_point(rising.begin(), rising.end(), [order](std::uint64_t m) { return m < order; }) -
            rising.begin());
    };
    // A call of a row of its own is there. Another, of the same moment, comes
    // after the rows of the calls before it: a parameter is named once the
    // copy's row has passed.
    std::size_t after = 0;
    const auto rowOfCall = [&](std::size_t c, const Call& call) {
        return c < callRows.size() && callRows[c] != trace::none ? static_cast<std::size_t>(callRows[c])
                                                                 : std::max(rowOf(call.seq), after);
    };
    const auto statement = [&sources](const Call& call) {
        return call.file.empty() ? std::string("a library")
                                 : sources.shown(call.file) + ":" + std::to_string(call.line);
    };
    std::vector<AliveObject> objects;
    std::vector<AlivePlace> places;
    std::map<std::pair<std::uint64_t, std::string>, std::size_t> alive;
    json.raw(",\n").key("alive").raw("{").key("why").string(why).next("values").raw("[");
    // Values are written as they come, each one that differs from its object's last.
    std::vector<const ObjectValue*> lastValue;
    bool first = true;
    std::size_t nextValue = 0;
    const auto valuesBefore = [&](std::size_t call) {
        for (; nextValue < records.values.size() && records.values[nextValue].beforeCall <= call; ++nextValue) {
            const ObjectValue& value = records.values[nextValue];
            const auto found = alive.find({value.address, value.className});
            if (found == alive.end() ||
                (lastValue[found->second] != nullptr && lastValue[found->second]->fields == value.fields)) {
                continue;
            }
            lastValue[found->second] = &value;
            json.item(first).raw("[").number(static_cast<long long>(found->second)).raw(",");
            // Read at the stop of the call beforeCall: at its row when it has one.
            const std::size_t row = value.beforeCall < records.calls.size()
                                        ? rowOfCall(value.beforeCall, records.calls[value.beforeCall])
                                        : std::max(rowOf(value.seq), after);
            json.number(static_cast<long long>(row)).raw(",[");
            bool firstField = true;
            for (const auto& [member, text] : value.fields) {
                json.item(firstField).raw("[").string(member).raw(",").string(text).raw("]");
            }
            json.raw("]]");
        }
    };
    for (std::size_t c = 0; c < records.calls.size(); ++c) {
        valuesBefore(c);
        const Call& call = records.calls[c];
        const std::size_t row = rowOfCall(c, call);
        if (c < callRows.size() && callRows[c] != trace::none) {
            after = row + 1;
        }
        // A member is shown inside the object that holds it; an object of a trivial class has no calls to follow.
        if (call.enclosing || call.kind == trace::Kind::foundWithoutCall || call.kind == trace::Kind::thrown ||
            call.kind == trace::Kind::caught) {
            continue;
        }
        const std::pair<std::uint64_t, std::string> key{call.address, call.className};
        const auto place = [&](std::size_t object, std::string name) {
            places.push_back(AlivePlace{object, row, std::move(name),
                                        call.depth  ? static_cast<long long>(*call.depth)
                                        : call.heap ? -1
                                                    : -2,
                                        call.function});
        };
        if (call.namesOnly) {
            if (const auto found = alive.find(key); found != alive.end()) {
                place(found->second, call.name);
            }
        } else if (call.kind == trace::Kind::destroyed) {
            if (const auto found = alive.find(key); found != alive.end()) {
                objects[found->second].died = static_cast<long long>(row);
                alive.erase(found);
            }
        } else if (trace::meaningOf(call.kind).makes) {
            if (const auto found = alive.find(key); found != alive.end()) {
                objects[found->second].died = static_cast<long long>(row);  // made over
            }
            alive[key] = objects.size();
            objects.push_back(AliveObject{call.className, call.address, call.thread, row});
            lastValue.push_back(nullptr);
            place(objects.size() - 1, !call.name.empty() ? call.name
                                      : call.heap        ? "new at " + statement(call)
                                                         : "temporary at " + statement(call));
        }
    }
    valuesBefore(records.calls.size());
    json.raw("],\n").key("objects").raw("[");
    first = true;
    for (const AliveObject& object : objects) {
        json.item(first).raw("[").string(object.className).raw(",").string(trace::addressText(object.address));
        json.raw(",").number(object.thread).raw(",").number(static_cast<long long>(object.born));
        json.raw(",").number(object.died).raw("]");
    }
    json.raw("],\n").key("places").raw("[");
    first = true;
    for (const AlivePlace& place : places) {
        json.item(first).raw("[").number(static_cast<long long>(place.object)).raw(",");
        json.number(static_cast<long long>(place.row)).raw(",").string(place.name).raw(",").number(place.depth);
        json.raw(",").string(place.function).raw("]");
    }
    json.raw("]}");
}

}  // namespace

void writeJsonString(std::string& out, std::string_view text)
{
    out += '"';
    forEachPiece(text, [&](std::size_t at, std::size_t length) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (length == 0) {
            // U+10FF00 + the byte, as its surrogate pair.
            out += "\\udbff\\udf";
            out += hexDigits[byte >> 4U];
            out += hexDigits[byte & 0xfU];
            return;
        }
        if (length > 1) {
            const std::string_view sequence = text.substr(at, length);
            out += sequence == "\xe2\x80\xa8" ? "\\u2028" : sequence == "\xe2\x80\xa9" ? "\\u2029" : sequence;
            return;
        }
        switch (text[at]) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '<':  // without it neither </script> nor <!-- can end or change the script element
            out += "\\u003c";
            return;
        default:
            break;
        }
        if (byte < 0x20) {
            out += "\\u00";
            out += hexDigits[byte >> 4U];
            out += hexDigits[byte & 0xfU];
        } else {
            out += text[at];
        }
    });
    out += '"';
}

void writeRowText(std::string& out, std::string_view text)
{
    forEachPiece(text, [&](std::size_t at, std::size_t length) {
        if (length > 0) {
            out.append(text.substr(at, length));
            return;
        }
        // U+10FF00 + the byte, in UTF-8: F4 8F, then BE or BF (the byte's top bit is set), then its low 6 bits.
        const auto byte = static_cast<unsigned char>(text[at]);
        out += '\xf4';
        out += '\x8f';
        out += static_cast<char>(0xbcU + (byte >> 6U));
        out += static_cast<char>(0x80U | (byte & 0x3fU));
    });
}

void writePageData(std::ostream& out, const Capture& capture, const Sources& sources, const trace::TraceText& text,
                   const trace::Lifelines& lifelines, const std::string& program,
                   const std::vector<std::string>& arguments, const CallRows* calls)
{
    Writer json(out);
    // What is said in words, and the small lists, first; then the columns of numbers and the rows' text.
    json.section("", "json");
    writeHead(json, capture, sources, lifelines, program, arguments);
    const trace::InputFormat from = calls != nullptr ? calls->format : trace::InputFormat::trace;
    json.raw(",\n").key("calls").boolean(calls != nullptr).next("objectsFrom");
    json.string(from == trace::InputFormat::events ? "calls" : from == trace::InputFormat::both ? "both" : "trace");
    writeSources(json, capture, sources);
    const Origins origins = originsOf(capture, text.lineCount());
    writeOrigins(json, capture, text, origins);
    json.raw("}");
    writeChains(json, capture);
    writeRows(json, capture, text, origins);
    writeStretches(json, capture, text);
    const CallRows noCalls;
    const CallRows& called = calls != nullptr ? *calls : noCalls;  // both lvalues: no copy
    writeObjects(json, capture, text, lifelines, called);
    writeAlive(json, capture, sources, text.lineCount(), called.callRows);
    json.raw("}");
    json.finish();
}

}  // namespace explore

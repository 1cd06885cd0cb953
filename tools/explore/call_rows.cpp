#include "call_rows.h"

#include "events_text.h"
#include "trace_format.h"
#include "trace_line.h"
#include "trace_text.h"
#include "witnesses.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace explore {

namespace {

constexpr std::uint32_t noCall = 0xffffffffU;

// A row that no output shows: its text, its text for the model, and when it stands.
struct NewRow {
    std::uint64_t order = 0;
    std::string text;
    std::string model;
    std::uint32_t call = noCall;      // the call it tells, if one
    std::uint32_t deadCall = noCall;  // the member function called on a dead object it tells, if one
    bool crash = false;               // a row of the crash's
    std::uint32_t chain = noChain;    // a crash's row: the chain of the frame it names
    std::uint32_t madeBy = noCall;    // a crash's row of an object alive at it: the call that made it
    bool event = false;               // beside a trace: an event of the model
    bool traced = false;              // of the class that prints the trace
};
// Of the class that prints the trace, in whichever namespace.
bool ofTheTracedClass(const Call& call)
{
    const std::string_view name = call.className;
    const std::string qualified = "::" + std::string(tracedClass);
    return name == tracedClass || (name.size() > qualified.size() &&
                                   name.compare(name.size() - qualified.size(), qualified.size(), qualified) == 0);
}

// An --events line of the calls with the numbers the model gave its objects:
// beside a trace, the calls count only the objects they saw, the model every
// object by birth across both. The line stays as it is where it does not read.
std::string numberedAs(const std::string& line, std::uint32_t object, std::uint32_t source)
{
    const trace::EventLine read = trace::parseEventLine(line);
    if (read.kind != trace::LineKind::event || object == trace::none) {
        return line;
    }
    const std::string kind = line.substr(0, line.find(' '));
    const std::string what = " " + eventWord(read.className) + " " + trace::addressText(read.address);
    const std::string head = kind + " #" + std::to_string(read.number) + what;
    if (line.compare(0, head.size(), head) != 0) {
        return line;
    }
    std::string numbered = kind + " #" + std::to_string(object + 1ULL) + what;
    std::size_t at = head.size();
    if (read.from) {
        const std::string from = " from #" + std::to_string(*read.from);
        if (line.compare(at, from.size(), from) == 0) {
            at += from.size();
            numbered += source != trace::none ? " from #" + std::to_string(source + 1ULL) : from;
        }
    }
    return numbered + line.substr(at);
}

// The text with some of its lines, given by row and in row order, replaced.
std::string withRows(const std::string& text, const std::vector<std::pair<std::uint32_t, std::string>>& rows)
{
    std::string changed;
    changed.reserve(text.size());
    std::size_t at = 0;  // where `row` begins
    std::uint32_t row = 0;
    const auto endOf = [&text](std::size_t from) { return std::min(text.find('\n', from), text.size()); };
    for (const auto& [which, line] : rows) {
        const std::size_t from = at;
        for (; row < which; ++row) {
            at = std::min(endOf(at) + 1, text.size());
        }
        changed.append(text, from, at - from).append(line);
        at = endOf(at);  // its line's end, if it has one, stays
        row = which + 1;
        if (at < text.size()) {
            changed.push_back('\n');
            ++at;
        }
    }
    return changed.append(text, at, std::string::npos);
}

// A line a special member writes: one that makes, assigns or destroys an object.
bool aLifecycleLine(std::string_view line)
{
    const trace::TraceLine read = trace::parseLine(line);
    return read.kind == trace::LineKind::event &&
           (trace::meaningOf(read.event).makes || trace::isAssignment(read.event) ||
            read.event == trace::Kind::destroyed);
}

std::string shownPath(const std::string& path, const std::string& root)
{
    const bool under = !root.empty() && path.compare(0, root.size(), root) == 0;
    return under ? path.substr(root.size()) : path;
}

// " [thread N]" of a thread other than the main one, as the --events text notes it.
std::string threadNote(std::uint32_t thread)
{
    return thread != 1 ? " [thread " + std::to_string(thread) + "]" : "";
}

// A call the trace has no line of, in the words of the --events text without
// the object's number, which only the trace gives in such a program.
std::string callRowText(const Call& call, const std::string& root)
{
    std::string text(trace::formatOf(call.kind).events);
    text += ' ' + eventWord(call.className);
    if (call.kind != trace::Kind::thrown && call.kind != trace::Kind::caught) {
        text += ' ' + trace::addressText(call.address);
    }
    text += " at ";
    text += call.file.empty() ? "?" : eventWord(shownPath(call.file, root) + ":" + std::to_string(call.line));
    if (call.unwinding) {
        text += " (unwinding)";
    }
    return text + threadNote(call.thread);
}

// "alive at the crash #N ...": the number N of the object, as CallEvents::crashed writes it.
std::optional<std::uint64_t> aliveAtTheCrash(std::string_view line)
{
    constexpr std::string_view alive = "alive at the crash #";
    if (line.substr(0, alive.size()) != alive) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    const char* const end = line.data() + line.size();
    const auto [stop, problem] = std::from_chars(line.data() + alive.size(), end, number);
    return problem == std::errc() && stop != line.data() + alive.size() ? std::optional<std::uint64_t>(number)
                                                                        : std::nullopt;
}

// The lines of a text, without their ends.
template <typename Each> void forEachLineOf(std::string_view text, Each&& each)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

// The chain of one frame at a call's statement, or noChain.
class CallChains
{
public:
    explicit CallChains(Capture& capture) : capture_(capture)
    {
        for (std::size_t f = 0; f < capture.files.size(); ++f) {
            files_.emplace(capture.files[f], static_cast<std::uint32_t>(f));
        }
    }
    std::uint32_t of(const Call& call) { return of(call.file, call.line); }
    std::uint32_t of(const std::string& path, std::uint32_t line)
    {
        if (path.empty() || line == 0) {
            return noChain;
        }
        const auto [file, added] = files_.try_emplace(path, static_cast<std::uint32_t>(capture_.files.size()));
        if (added) {
            capture_.files.push_back(path);
        }
        const auto [chain, made] =
            chains_.try_emplace({file->second, line}, static_cast<std::uint32_t>(capture_.chains.size()));
        if (made) {
            capture_.frames.push_back(Frame{file->second, line, ""});
            capture_.chains.push_back(Chain{static_cast<std::uint32_t>(capture_.frames.size() - 1), noChain, 0});
        }
        return chain->second;
    }

private:
    struct PairHash {
        std::size_t operator()(const std::pair<std::uint32_t, std::uint32_t>& key) const
        {
            return std::hash<std::uint64_t>()((std::uint64_t{key.first} << 32U) | key.second);
        }
    };
    Capture& capture_;
    std::unordered_map<std::string, std::uint32_t> files_;
    std::unordered_map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t, PairHash> chains_;
};

}  // namespace

bool witnessesTheTrace(const CallRecords& records)
{
    return std::any_of(records.calls.begin(), records.calls.end(), ofTheTracedClass);
}

std::vector<CrashFrame> crashFrames(const Capture& capture)
{
    std::vector<CrashFrame> frames;
    for (const std::uint32_t id : capture.framesOf(capture.signalChain)) {
        const Frame& frame = capture.frames.at(id);
        frames.push_back({capture.files.at(frame.file), frame.line, frame.function});
    }
    return frames;
}

CallRows addCallRows(Capture& capture, const CallRecords& records, const std::vector<Disagreement>& found,
                     const std::vector<DeadMemberCall>& dead, const std::string& root, std::ostream& warnings)
{
    CallRows rows;
    std::string under = root;
    if (!under.empty() && under.back() != '/') {
        under.push_back('/');
    }
    bool traced = false;
    forEachLineOf(capture.output, [&traced](std::string_view line) { traced = traced || aLifecycleLine(line); });
    std::vector<NewRow> added;
    if (traced) {
        // The trace shows the objects; a call it has no line of is a row of its own.
        std::vector<bool> unprinted(records.calls.size());
        for (const Disagreement& one : found) {
            if (one.what == Disagreement::What::noLine) {
                unprinted[one.call] = true;
            }
        }
        // Where the calls hold the trace's class, they tell the objects the trace does not: both are the model's
        // sources. They follow every call, the trace's too, to know what holds what and what is copied from what.
        // Their numbers count only what they saw: the rows take the model's numbers below, and the calls' warnings,
        // in their own numbers, give way to the model's, which the page shows.
        const bool witnessed = witnessesTheTrace(records);
        std::ostringstream text;
        std::ostringstream unsaid;
        CallEvents events(text, unsaid, root);
        for (std::size_t c = 0; c < records.calls.size(); ++c) {
            const Call& call = records.calls[c];
            const auto index = static_cast<std::uint32_t>(c);
            const bool exception = call.kind == trace::Kind::thrown || call.kind == trace::Kind::caught;
            std::string said;
            if (witnessed && !exception) {
                events.follow(call);
                said = text.str();
                text.str("");
            }
            const bool ours = ofTheTracedClass(call);
            if (!said.empty() && (unprinted[c] || !ours)) {
                said.pop_back();  // its line's end
                rows.format = trace::InputFormat::both;
                NewRow row{orderOfCall(call.seq), said, said, index};
                row.event = true;
                row.traced = ours;
                added.push_back(std::move(row));
            } else if (unprinted[c] || exception) {
                added.push_back({orderOfCall(call.seq), callRowText(call, under), "", index});
            }
        }
    } else if (!records.calls.empty()) {
        // No trace: the calls' events are the rows the model reads. A program
        // without an own object has nothing to add, not even at a crash.
        rows.format = trace::InputFormat::events;
        std::ostringstream text;
        CallEvents events(text, warnings, root);
        std::unordered_map<std::uint64_t, std::uint32_t> firstCallOf;  // an object's number: its first event's call
        for (std::size_t c = 0; c < records.calls.size(); ++c) {
            events.follow(records.calls[c]);
            forEachLineOf(text.str(), [&](std::string_view line) {
                added.push_back({orderOfCall(records.calls[c].seq), std::string(line), std::string(line),
                                 static_cast<std::uint32_t>(c)});
                const trace::EventLine event = trace::parseEventLine(line);
                if (event.kind == trace::LineKind::event) {
                    firstCallOf.try_emplace(event.number, static_cast<std::uint32_t>(c));
                }
            });
            text.str("");
        }
        if (capture.ending == Ending::signal && capture.signalChain != noChain) {
            events.crashed(capture.signalName, capture.stackOverflow, crashFrames(capture));
            // Each row tied to what it names: a frame, with the frames outside it, or the statement that made
            // an object still alive.
            std::uint32_t frame = capture.signalChain;
            forEachLineOf(text.str(), [&](std::string_view line) {
                NewRow row{~std::uint64_t{0}, std::string(line), std::string(line), noCall};
                row.crash = true;
                if (const std::optional<std::uint64_t> object = aliveAtTheCrash(line)) {
                    const auto made = firstCallOf.find(*object);
                    row.madeBy = made != firstCallOf.end() ? made->second : noCall;
                } else if (frame < capture.chains.size()) {
                    row.chain = frame;
                    frame = capture.chains[frame].parent;
                }
                added.push_back(std::move(row));
            });
        }
    }
    // A member function called on a dead object is marked at the row it wrote, else at a row of its own.
    std::vector<std::uint32_t> deadRow(dead.size(), trace::none);  // the output's row it wrote
    for (std::size_t d = 0; d < dead.size(); ++d) {
        const MemberCall& member = records.memberCalls[dead[d].memberCall];
        const std::size_t next = dead[d].memberCall + 1;
        const std::uint64_t until =
            next < records.memberCalls.size() ? orderOfCall(records.memberCalls[next].seq) : ~std::uint64_t{0};
        if (const std::optional<std::size_t> row = rowWrittenBy(capture, member, until)) {
            deadRow[d] = static_cast<std::uint32_t>(*row);
        } else {
            added.push_back({orderOfCall(member.seq), memberCallText(member, under) + threadNote(member.thread), "",
                             noCall, static_cast<std::uint32_t>(d)});
        }
    }
    if (added.empty() && found.empty() && dead.empty()) {
        return rows;
    }
    // The calls' order is the run's: merged with the output's rows by when each was made.
    // Of one moment, a member function's call stands before the calls that came after it.
    const auto among = [&](const NewRow& row) -> std::uint64_t {
        return row.call != noCall       ? 2 * std::uint64_t{row.call} + 1
               : row.deadCall != noCall ? 2 * std::uint64_t{records.memberCalls[dead[row.deadCall].memberCall].after}
                                        : ~std::uint64_t{0};
    };
    std::stable_sort(added.begin(), added.end(), [&](const NewRow& x, const NewRow& y) {
        return x.order != y.order ? x.order < y.order : among(x) < among(y);
    });
    Capture merged;
    std::vector<std::uint32_t> outputRow;  // old row -> new row
    std::vector<std::uint32_t> callRow(records.calls.size(), trace::none);
    std::vector<std::uint32_t> deadCallRow(dead.size(), trace::none);
    CallChains chains(capture);
    std::size_t next = 0;
    const bool lastEnded = !capture.output.empty() && capture.output.back() == '\n';
    std::size_t rowCount = 0;
    std::vector<std::uint32_t> eventRows;  // beside a trace: which of `added` is on each row of the calls' events
    const auto addRow = [&](std::size_t which, std::uint32_t map) {
        const NewRow& row = added[which];
        const auto at = static_cast<std::uint32_t>(rowCount++);
        if (row.call != noCall && callRow[row.call] == trace::none) {
            callRow[row.call] = at;
        }
        if (row.event) {
            rows.modelCalls.push_back({at, row.traced, records.calls[row.call].source});
            eventRows.push_back(static_cast<std::uint32_t>(which));
        }
        if (row.deadCall != noCall) {
            deadCallRow[row.deadCall] = at;
        }
        merged.output.append(row.text).push_back('\n');
        rows.modelText.append(row.model).push_back('\n');
        const Call* call = row.call != noCall ? &records.calls[row.call] : nullptr;
        const MemberCall* member =
            row.deadCall != noCall ? &records.memberCalls[dead[row.deadCall].memberCall] : nullptr;
        const std::uint32_t chain = call != nullptr        ? chains.of(*call)
                                    : member != nullptr    ? chains.of(member->file, member->line)
                                    : row.madeBy != noCall ? chains.of(records.calls[row.madeBy])
                                                           : row.chain;
        merged.lineChains.push_back(chain);
        merged.lineMaps.push_back(map);
        merged.lineStreams.push_back(row.crash ? Stream::crash : Stream::calls);
        merged.linePids.push_back(capture.pid);
        const std::uint32_t thread = call != nullptr ? call->thread : member != nullptr ? member->thread : 0;
        merged.lineThreads.push_back(thread > 1 ? thread : 0);
        merged.linePieces.push_back({Piece{0, chain}});
        merged.lineUnwritten.push_back(0);
        merged.lineOrders.push_back(row.order);
    };
    std::size_t old = 0;
    std::size_t at = 0;
    const std::string_view output = capture.output;
    const std::size_t oldRows = capture.lineStreams.size();
    for (; old < oldRows; ++old) {
        const std::uint64_t order = old < capture.lineOrders.size() ? capture.lineOrders[old] : 0;
        const std::uint32_t map = old < capture.lineMaps.size() ? capture.lineMaps[old] : noChain;
        for (; next < added.size() && added[next].order <= order; ++next) {
            addRow(next, map);
        }
        const std::size_t end = std::min(output.find('\n', at), output.size());
        const std::string_view line = output.substr(at, end - at);
        at = end + 1;
        outputRow.push_back(static_cast<std::uint32_t>(rowCount++));
        merged.output.append(line).push_back('\n');
        if (traced) {
            rows.modelText.append(line);
        }
        rows.modelText.push_back('\n');
        merged.lineChains.push_back(capture.lineChains[old]);
        merged.lineMaps.push_back(map);
        merged.lineStreams.push_back(capture.lineStreams[old]);
        merged.linePids.push_back(capture.linePids[old]);
        merged.lineThreads.push_back(capture.lineThreads[old]);
        merged.linePieces.push_back(capture.linePieces[old]);
        merged.lineUnwritten.push_back(capture.lineUnwritten[old]);
        merged.lineOrders.push_back(order);
    }
    // After the last line, or in a run that wrote none, the last map seen.
    const std::uint32_t lastMap = !merged.lineMaps.empty() && merged.lineMaps.back() != noChain ? merged.lineMaps.back()
                                  : capture.maps.size() > 0 ? static_cast<std::uint32_t>(capture.maps.size() - 1)
                                                            : noChain;
    for (; next < added.size(); ++next) {
        addRow(next, lastMap);
    }
    if (!lastEnded && oldRows > 0 && outputRow.back() + 1 == rowCount) {
        merged.output.pop_back();  // the output's last line had no end, and stays so
    }
    // The witnesses' disagreements, each at its row, in the words stderr gets.
    const std::string said = "waypoint-explore: warning: ";
    for (const Disagreement& one : found) {
        std::ostringstream text;
        warnDisagreements(text, {one}, records.calls, capture, root);
        std::string line = text.str();
        if (line.compare(0, said.size(), said) == 0) {
            line.erase(0, said.size());
        }
        while (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        const std::uint32_t row = one.what == Disagreement::What::noLine ? callRow[one.call]
                                  : one.row < outputRow.size()           ? outputRow[one.row]
                                                                         : trace::none;
        if (row != trace::none) {
            (one.what == Disagreement::What::deadAddress ? rows.deadAddresses : rows.marks).emplace_back(row, line);
        }
    }
    for (std::size_t d = 0; d < dead.size(); ++d) {
        const std::uint32_t row = deadRow[d] != trace::none ? outputRow[deadRow[d]] : deadCallRow[d];
        if (row != trace::none) {
            rows.deadAddresses.emplace_back(row, deadMemberCallText(dead[d], records.calls, records.memberCalls, root));
        }
    }
    for (auto* marks : {&rows.marks, &rows.deadAddresses}) {
        std::stable_sort(marks->begin(), marks->end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    }
    if (rows.format == trace::InputFormat::both) {
        // The model numbers the objects by birth across both sources: the calls' rows say its numbers.
        trace::TraceText modelText;
        modelText.append(rows.modelText);
        const trace::Lifelines model(modelText, rows.modelCalls);
        std::vector<std::pair<std::uint32_t, std::string>> renumbered;
        const std::vector<trace::Event>& happened = model.events();
        std::size_t e = 0;
        for (std::size_t i = 0; i < rows.modelCalls.size(); ++i) {
            const std::uint32_t row = rows.modelCalls[i].row;
            while (e < happened.size() && happened[e].row < row) {
                ++e;
            }
            for (std::size_t on = e; on < happened.size() && happened[on].row == row; ++on) {
                if (trace::meaningOf(happened[on].kind).changes) {
                    renumbered.emplace_back(
                        row, numberedAs(added[eventRows[i]].text, happened[on].object, happened[on].source));
                    break;
                }
            }
        }
        merged.output = withRows(merged.output, renumbered);
    }
    capture.output = std::move(merged.output);
    capture.lineChains = std::move(merged.lineChains);
    capture.lineMaps = std::move(merged.lineMaps);
    capture.lineStreams = std::move(merged.lineStreams);
    capture.linePids = std::move(merged.linePids);
    capture.lineThreads = std::move(merged.lineThreads);
    capture.linePieces = std::move(merged.linePieces);
    capture.lineUnwritten = std::move(merged.lineUnwritten);
    capture.lineOrders = std::move(merged.lineOrders);
    rows.callRows = std::move(callRow);
    return rows;
}

}  // namespace explore

// The printed lifecycle lines paired with the calls of the special members.

#include "witnesses.h"

#include "lifelines.h"
#include "trace_format.h"
#include "trace_line.h"
#include "trace_text.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace explore {

namespace {

// How far ahead the pairing looks for a partner before it calls a line or a
// call unpaired: a special member that makes another object prints its line
// after that object's, so the two orders differ by a few steps at most.
constexpr std::size_t lookAhead = 64;

struct Printed {
    std::size_t row = 0;
    std::uint64_t address = 0;
    trace::Kind kind = trace::Kind::printed;
};

// The lines a special member writes: those that make, assign or destroy an
// object. A shift or a print is written by an ordinary member function.
bool aCallWrites(trace::Kind kind)
{
    return trace::meaningOf(kind).makes || trace::isAssignment(kind) || kind == trace::Kind::destroyed;
}

bool ofTracedClass(const Call& call)
{
    const std::string_view name = call.className;
    const std::string qualified = "::" + std::string(tracedClass);
    return name == tracedClass || (name.size() > qualified.size() &&
                                   name.compare(name.size() - qualified.size(), qualified.size(), qualified) == 0);
}

std::string_view wordOf(trace::Kind kind)
{
    return trace::formatOf(kind).events;
}

std::string shownPath(const std::string& path, const std::string& root)
{
    const bool under = !root.empty() && path.compare(0, root.size(), root) == 0;
    return under ? path.substr(root.size()) : path;
}

// Where the statement of the program's own that wrote a line is, or "?".
std::string lineStatement(const Capture& capture, std::size_t row, const std::string& root)
{
    if (row >= capture.lineChains.size() || capture.lineChains[row] >= capture.chains.size()) {
        return "?";
    }
    const Frame& frame = capture.frames[capture.chains[capture.lineChains[row]].frame];
    return eventWord(shownPath(capture.files[frame.file], root) + ":" + std::to_string(frame.line));
}

std::string callStatement(const Call& call, const std::string& root)
{
    return call.file.empty() ? "?" : eventWord(shownPath(call.file, root) + ":" + std::to_string(call.line));
}

std::string callText(const Call& call, const std::string& root)
{
    return std::string(wordOf(call.kind)) + " " + eventWord(call.className) + " " + trace::addressText(call.address) +
           " at " + callStatement(call, root);
}

// What the calls followed so far tell of each address: how many objects
// live there, and the call that destroyed the last one to die there.
class Places
{
public:
    void follow(const Call& call, std::size_t index)
    {
        Place& place = places_[call.address];
        if (call.kind == trace::Kind::destroyed) {
            place.alive -= place.alive > 0 ? 1 : 0;
            place.destroyedBy = index;
            place.died = true;
        } else if (trace::meaningOf(call.kind).makes) {
            ++place.alive;
        }
    }

    // The call that destroyed the object at `address`, when one died there and none lives there since.
    std::optional<std::size_t> deadBy(std::uint64_t address) const
    {
        const auto place = places_.find(address);
        if (place == places_.end() || !place->second.died || place->second.alive > 0) {
            return std::nullopt;
        }
        return place->second.destroyedBy;
    }

private:
    struct Place {
        std::size_t alive = 0;
        std::size_t destroyedBy = 0;
        bool died = false;
    };
    std::unordered_map<std::uint64_t, Place> places_;
};

// The addresses that lines other than lifecycle lines show, where the calls
// saw the object there destroyed and none made since: a dangling pointer or
// reference, printed or followed. A line stands in the calls' order after the
// calls whose lifecycle lines come before it.
void deadAddresses(const std::vector<Call>& calls, const std::vector<Printed>& shown,
                   std::vector<std::pair<std::size_t, std::size_t>> pairs, std::vector<Disagreement>& found)
{
    if (pairs.empty()) {
        return;
    }
    std::sort(pairs.begin(), pairs.end());
    Places places;
    std::size_t followed = 0;  // the calls followed so far
    std::size_t until = 0;     // as many as the lines before this one ask
    std::size_t next = 0;      // the next pair by row
    for (const Printed& line : shown) {
        for (; next < pairs.size() && pairs[next].first < line.row; ++next) {
            until = std::max(until, pairs[next].second + 1);
        }
        for (; followed < until; ++followed) {
            places.follow(calls[followed], followed);
        }
        if (const std::optional<std::size_t> destroyedBy = places.deadBy(line.address)) {
            found.push_back({Disagreement::What::deadAddress, *destroyedBy, line.row, line.kind});
        }
    }
}

}  // namespace

std::vector<Disagreement> disagreements(const std::vector<Call>& calls, const std::string& output)
{
    trace::TraceText text;
    text.append(output);
    std::vector<Printed> lines;
    std::vector<Printed> shown;  // the addresses that other lines show
    text.forEachLine([&](std::size_t row, std::string_view line) {
        const trace::TraceLine read = trace::parseLine(line);
        if (read.kind == trace::LineKind::event && aCallWrites(read.event)) {
            lines.push_back(Printed{row, read.address, read.event});
            return;
        }
        // A print line shows its object; the addresses in its history are of
        // the sources it came from, which may well have died since.
        if (read.kind == trace::LineKind::event) {
            shown.push_back(Printed{row, read.address, read.event});
            return;
        }
        trace::forEachAddress(line, [&](std::uint64_t address, std::size_t, std::size_t) {
            shown.push_back(Printed{row, address, trace::Kind::mentioned});
        });
    });
    std::vector<Disagreement> found;
    if (lines.empty()) {
        return found;
    }
    std::vector<std::size_t> traced;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // A parameter's name and an object found in a frame are no calls, a throw and a catch no
        // special member's: no line is theirs.
        if (!calls[i].namesOnly && calls[i].kind != trace::Kind::foundWithoutCall && aCallWrites(calls[i].kind) &&
            ofTracedClass(calls[i])) {
            traced.push_back(i);
        }
    }
    // Both lists are in the run's order, but not quite the same order: a
    // special member that makes another object prints after that one does.
    // So a line is paired with a call of the same address and kind a little
    // ahead, as long as the pairs of one address keep their order (an
    // object's life runs forwards; a stack address serves many objects).
    std::vector<bool> callPaired(traced.size());
    std::vector<bool> linePaired(lines.size());
    std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> lastPair;  // address: call, line
    const auto callAt = [&](std::size_t at) -> const Call& { return calls[traced[at]]; };
    const auto sameKind = [&](std::size_t call, std::size_t line) {
        return wordOf(callAt(call).kind) == wordOf(lines[line].kind);
    };
    const auto mayPair = [&](std::size_t call, std::size_t line) {
        if (callAt(call).address != lines[line].address) {
            return false;
        }
        const auto last = lastPair.find(lines[line].address);
        return last == lastPair.end() || (call > last->second.first && line > last->second.second);
    };
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // row, call
    const auto pair = [&](std::size_t call, std::size_t line) {
        callPaired[call] = true;
        linePaired[line] = true;
        pairs.emplace_back(lines[line].row, traced[call]);
        lastPair[lines[line].address] = {call, line};
        if (!sameKind(call, line)) {
            found.push_back({Disagreement::What::otherKind, traced[call], lines[line].row, lines[line].kind});
        }
    };
    const auto unpairedCall = [&](std::size_t call) {
        callPaired[call] = true;
        found.push_back({Disagreement::What::noLine, traced[call], 0, trace::Kind::printed});
    };
    const auto unpairedLine = [&](std::size_t line) {
        linePaired[line] = true;
        found.push_back({Disagreement::What::noCall, 0, lines[line].row, lines[line].kind});
    };
    // The first of the next few that are not paired yet for which `fits` holds, or `end`.
    const auto ahead = [](const std::vector<bool>& paired, std::size_t from, auto&& fits) {
        const std::size_t end = std::min(paired.size(), from + 1 + lookAhead);
        for (std::size_t at = from + 1; at < end; ++at) {
            if (!paired[at] && fits(at)) {
                return at;
            }
        }
        return paired.size();
    };
    std::size_t c = 0;
    std::size_t l = 0;
    for (;;) {
        while (c < traced.size() && callPaired[c]) {
            ++c;
        }
        while (l < lines.size() && linePaired[l]) {
            ++l;
        }
        if (c == traced.size() || l == lines.size()) {
            break;
        }
        // Passed by a later pair of its own address, it can pair with nothing.
        if (const auto last = lastPair.find(callAt(c).address); last != lastPair.end() && last->second.first > c) {
            unpairedCall(c);
            continue;
        }
        if (const auto last = lastPair.find(lines[l].address); last != lastPair.end() && last->second.second > l) {
            unpairedLine(l);
            continue;
        }
        const auto pairsWithLine = [&](std::size_t at) { return mayPair(at, l) && sameKind(at, l); };
        const auto pairsWithCall = [&](std::size_t at) { return mayPair(c, at) && sameKind(c, at); };
        const bool together = pairsWithLine(c);
        std::size_t later = 0;
        if (!together && (later = ahead(callPaired, c, pairsWithLine)) < traced.size()) {
            pair(later, l);
        } else if (!together && (later = ahead(linePaired, l, pairsWithCall)) < lines.size()) {
            pair(c, later);
        } else if (mayPair(c, l)) {
            pair(c, l);  // together, or the line says another kind than its call did
        } else {
            // One of the two lost its partner: the one whose address comes back sooner on the other side.
            const std::size_t callSteps = ahead(callPaired, c, [&](std::size_t at) { return mayPair(at, l); }) - c;
            const std::size_t lineSteps = ahead(linePaired, l, [&](std::size_t at) { return mayPair(c, at); }) - l;
            const bool callHasNone = lineSteps > lookAhead || l + lineSteps >= lines.size();
            const bool lineHasNone = callSteps > lookAhead || c + callSteps >= traced.size();
            if (callHasNone || lineSteps > callSteps) {
                unpairedCall(c);
            }
            if (lineHasNone || lineSteps <= callSteps) {
                unpairedLine(l);
            }
        }
    }
    for (; c < traced.size(); ++c) {
        if (!callPaired[c]) {
            unpairedCall(c);
        }
    }
    for (; l < lines.size(); ++l) {
        if (!linePaired[l]) {
            unpairedLine(l);
        }
    }
    deadAddresses(calls, shown, std::move(pairs), found);
    return found;
}

void warnDisagreements(std::ostream& warnings, const std::vector<Disagreement>& found, const std::vector<Call>& calls,
                       const Capture& capture, std::string root, std::size_t most)
{
    if (!root.empty() && root.back() != '/') {
        root.push_back('/');
    }
    for (std::size_t i = 0; i < std::min(found.size(), most); ++i) {
        const Disagreement& one = found[i];
        const std::string line = "line " + std::to_string(one.row + 1);
        warnings << "waypoint-explore: warning: ";
        switch (one.what) {
        case Disagreement::What::noLine:
            warnings << "the call " << callText(calls[one.call], root)
                     << " printed no trace line: does that special member of " << eventWord(calls[one.call].className)
                     << " write one, or did the compiler write it?\n";
            break;
        case Disagreement::What::noCall:
            warnings << line << " of the output, written at " << lineStatement(capture, one.row, root) << ", says "
                     << wordOf(one.lineKind) << ", but no call of a special member was there\n";
            break;
        case Disagreement::What::deadAddress:
            warnings << line << " of the output, written at " << lineStatement(capture, one.row, root) << ", shows "
                     << trace::addressText(calls[one.call].address) << ", the address of a dead "
                     << eventWord(calls[one.call].className) << ", destroyed at "
                     << callStatement(calls[one.call], root) << '\n';
            break;
        case Disagreement::What::otherKind:
            warnings << line << " of the output, written at " << lineStatement(capture, one.row, root) << ", says "
                     << wordOf(one.lineKind) << ", but its call was " << callText(calls[one.call], root) << '\n';
            break;
        }
    }
    if (found.size() > most) {
        warnings << "waypoint-explore: warning: " << found.size() - most
                 << " more disagreements between the trace and the calls\n";
    }
}

std::vector<DeadMemberCall> deadMemberCalls(const std::vector<Call>& calls, const std::vector<MemberCall>& memberCalls)
{
    Places places;
    std::vector<DeadMemberCall> found;
    std::size_t followed = 0;
    for (std::size_t i = 0; i < memberCalls.size(); ++i) {
        const MemberCall& member = memberCalls[i];
        for (; followed < std::min(member.after, calls.size()); ++followed) {
            const Call& call = calls[followed];
            if (!call.namesOnly && call.kind != trace::Kind::foundWithoutCall) {
                places.follow(call, followed);
            }
        }
        if (const std::optional<std::size_t> destroyedBy = places.deadBy(member.address)) {
            found.push_back({i, *destroyedBy});
        }
    }
    return found;
}

std::string memberCallText(const MemberCall& member, const std::string& root)
{
    const std::string at =
        member.file.empty() ? "?" : eventWord(shownPath(member.file, root) + ":" + std::to_string(member.line));
    return eventWord(member.function) + "() called at " + at + " on " + trace::addressText(member.address);
}

std::string deadMemberCallText(const DeadMemberCall& found, const std::vector<Call>& calls,
                               const std::vector<MemberCall>& memberCalls, std::string root)
{
    if (!root.empty() && root.back() != '/') {
        root.push_back('/');
    }
    const Call& destroyed = calls[found.destroyedBy];
    return memberCallText(memberCalls[found.memberCall], root) + ", the address of a dead " +
           eventWord(destroyed.className) + ", destroyed at " + callStatement(destroyed, root);
}

std::optional<std::size_t> rowWrittenBy(const Capture& capture, const MemberCall& member, std::uint64_t until)
{
    if (member.file.empty()) {
        return std::nullopt;
    }
    // A row stands after the calls made before its first byte was put, as the call rows do.
    const std::uint64_t order = orderOfCall(member.seq);
    const auto row = static_cast<std::size_t>(std::partition_point(capture.lineOrders.begin(), capture.lineOrders.end(),
                                                                   [order](std::uint64_t put) { return put < order; }) -
                                              capture.lineOrders.begin());
    if (row >= capture.lineOrders.size() || capture.lineOrders[row] >= until) {
        return std::nullopt;
    }
    const std::string function = member.function + "(";
    // Whether the chain passes through the member function, called from the member call's statement.
    const auto throughTheCall = [&](std::uint32_t chain) {
        for (std::uint32_t at = chain; at < capture.chains.size(); at = capture.chains[at].parent) {
            const Frame& frame = capture.frames[capture.chains[at].frame];
            const std::uint32_t caller = capture.chains[at].parent;
            if (frame.function.compare(0, function.size(), function) != 0 || caller >= capture.chains.size()) {
                continue;
            }
            const Frame& from = capture.frames[capture.chains[caller].frame];
            if (from.line == member.line && capture.files[from.file] == member.file) {
                return true;
            }
        }
        return false;
    };
    const bool written = (row < capture.lineChains.size() && throughTheCall(capture.lineChains[row])) ||
                         (row < capture.linePieces.size() &&
                          std::any_of(capture.linePieces[row].begin(), capture.linePieces[row].end(),
                                      [&](const Piece& piece) { return throughTheCall(piece.chain); }));
    return written ? std::optional<std::size_t>(row) : std::nullopt;
}

void warnDeadMemberCalls(std::ostream& warnings, const std::vector<DeadMemberCall>& found,
                         const std::vector<Call>& calls, const std::vector<MemberCall>& memberCalls,
                         const std::string& root, std::size_t most)
{
    for (std::size_t i = 0; i < std::min(found.size(), most); ++i) {
        warnings << "waypoint-explore: warning: " << deadMemberCallText(found[i], calls, memberCalls, root) << '\n';
    }
    if (found.size() > most) {
        warnings << "waypoint-explore: warning: " << found.size() - most
                 << " more member functions called on dead objects\n";
    }
}

}  // namespace explore

// Comparing runs in object terms, and labelling a trace's addresses.

#include "compare.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

namespace lifelines {

using trace::Event;
using trace::Kind;
using trace::none;

namespace {

// The event as a happening; nothing for the events that are no change of an
// object (prints and addresses shown of living objects).
std::optional<Happening> happeningOf(const trace::Lifelines& lifelines, const Event& event,
                                     std::string_view coordinates)
{
    const std::string object = lifelines.label(event.object);
    const std::string name = lifelines.name(event.object);
    const std::string source = event.source != none ? lifelines.label(event.source) : "an address where nothing lives";
    const std::string sourceName = event.source != none ? lifelines.name(event.source) : "nowhere";
    const auto made = [&](const std::string& how, const std::string& key) {
        return Happening{event.row, object + " " + how, key};
    };
    switch (event.kind) {
    case Kind::madeDefault:
    case Kind::madeCopy:
    case Kind::madeNamed:
    case Kind::madeMove:
        if (!event.namesSource && event.kind == Kind::madeDefault) {
            return made("made by the default constructor", "default|" + name);
        }
        if (!event.namesSource) {
            return made("made from name and coordinates <" + std::string(coordinates) + ">",
                        "named|" + name + "|" + std::string(coordinates));
        }
        [[fallthrough]];
    case Kind::assigned:
    case Kind::moveAssigned: {
        const std::string how = lifelines.takenFrom(event);
        return made(how + " " + source, how + "|" + name + "|" + sourceName);
    }
    case Kind::shifted:
        return made("shifted by move(.,.) to <" + std::string(coordinates) + ">",
                    "shifted|" + name + "|" + std::string(coordinates));
    case Kind::destroyed:
        return made("destroyed", "destroyed|" + name);
    case Kind::dangling:
        return Happening{event.row, "a line shows the address of " + object + ", which died: dangling",
                         "dangling|" + name};
    case Kind::useAfterDestruction:
        return Happening{event.row, "a line prints " + object + " after its destruction", "used|" + name};
    case Kind::printed:
    case Kind::mentioned:
        break;
    }
    return std::nullopt;
}

struct Edit {
    enum Kind : std::uint8_t { same, removed, added } kind;
    std::size_t before;  // index into before (same, removed)
    std::size_t after;   // index into after (same, added)
};

// Myers' greedy algorithm: for d = 0, 1, ... the furthest reach on each
// diagonal, kept for every d to trace the path back.
std::optional<std::vector<Edit>> shortestEdit(const std::vector<Happening>& a, const std::vector<Happening>& b,
                                              std::size_t first, std::size_t aEnd, std::size_t bEnd)
{
    const auto n = static_cast<long long>(aEnd - first);
    const auto m = static_cast<long long>(bEnd - first);
    const auto equal = [&](long long x, long long y) {
        return a[first + static_cast<std::size_t>(x)].key == b[first + static_cast<std::size_t>(y)].key;
    };
    const long long maxD = std::min<long long>(n + m, static_cast<long long>(maxChanges));
    const long long offset = maxD + 1;
    std::vector<long long> reach(static_cast<std::size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long long>> history;
    const auto at = [&](long long k) -> long long& { return reach[static_cast<std::size_t>(k + offset)]; };
    for (long long d = 0; d <= maxD; ++d) {
        for (long long k = -d; k <= d; k += 2) {
            long long x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            long long y = x - k;
            while (x < n && y < m && equal(x, y)) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x >= n && y >= m) {
                history.push_back(reach);
                // Back from (n, m): each d took one step off a snake.
                std::vector<Edit> edits;
                long long px = n;
                long long py = m;
                for (long long back = d; back > 0; --back) {
                    const std::vector<long long>& previous = history[static_cast<std::size_t>(back - 1)];
                    const auto was = [&](long long kk) { return previous[static_cast<std::size_t>(kk + offset)]; };
                    const long long kk = px - py;
                    const bool down = kk == -back || (kk != back && was(kk - 1) < was(kk + 1));
                    const long long prevK = down ? kk + 1 : kk - 1;
                    const long long prevX = was(prevK);
                    const long long prevY = prevX - prevK;
                    const long long startX = down ? prevX : prevX + 1;
                    const long long startY = down ? prevY + 1 : prevY;
                    for (long long sx = px, sy = py; sx > startX && sy > startY; --sx, --sy) {
                        edits.push_back({Edit::same, first + static_cast<std::size_t>(sx - 1),
                                         first + static_cast<std::size_t>(sy - 1)});
                    }
                    if (down) {
                        edits.push_back({Edit::added, 0, first + static_cast<std::size_t>(prevY)});
                    } else {
                        edits.push_back({Edit::removed, first + static_cast<std::size_t>(prevX), 0});
                    }
                    px = prevX;
                    py = prevY;
                }
                for (; px > 0 && py > 0; --px, --py) {
                    edits.push_back({Edit::same, first + static_cast<std::size_t>(px - 1),
                                     first + static_cast<std::size_t>(py - 1)});
                }
                std::reverse(edits.begin(), edits.end());
                return edits;
            }
        }
        history.push_back(reach);
    }
    return std::nullopt;
}

}  // namespace

std::vector<Happening> happenings(const trace::TraceText& text, const trace::Lifelines& lifelines)
{
    std::vector<Happening> found;
    const std::vector<Event>& events = lifelines.events();
    std::size_t next = 0;
    text.forEachLine([&](std::size_t row, std::string_view line) {
        std::optional<trace::TraceLine> parsed;
        for (; next < events.size() && events[next].row == row; ++next) {
            const Event& event = events[next];
            if (!parsed && (trace::meaningOf(event.kind).makes || event.kind == Kind::shifted)) {
                parsed = trace::parseLine(line);
            }
            if (std::optional<Happening> happening =
                    happeningOf(lifelines, event, parsed ? parsed->coordinates : std::string_view())) {
                found.push_back(std::move(*happening));
            }
        }
    });
    const auto end = static_cast<std::uint32_t>(lifelines.lineCount());
    for (std::uint32_t object = 0; object < lifelines.objects().size(); ++object) {
        if (lifelines.objects()[object].diedRow == none) {
            found.push_back({end, lifelines.label(object) + " never destroyed", "leaked|" + lifelines.name(object)});
        }
    }
    return found;
}

Comparison compare(const std::vector<Happening>& before, const std::vector<Happening>& after, std::uint32_t beforeLines,
                   std::uint32_t afterLines)
{
    // What both start and end with is the same: only the middle needs the search.
    std::size_t first = 0;
    while (first < before.size() && first < after.size() && before[first].key == after[first].key) {
        ++first;
    }
    std::size_t beforeEnd = before.size();
    std::size_t afterEnd = after.size();
    while (beforeEnd > first && afterEnd > first && before[beforeEnd - 1].key == after[afterEnd - 1].key) {
        --beforeEnd;
        --afterEnd;
    }
    Comparison comparison;
    const std::optional<std::vector<Edit>> edits = shortestEdit(before, after, first, beforeEnd, afterEnd);
    if (!edits) {
        comparison.tooDifferent = true;
        return comparison;
    }
    // The rows of the shared happenings around a hunk bound it in the trace that has no change there.
    std::optional<std::size_t> lastSameBefore = first > 0 ? std::optional<std::size_t>(first - 1) : std::nullopt;
    std::optional<std::size_t> lastSameAfter = lastSameBefore;
    Hunk hunk;
    const auto close = [&](std::optional<std::size_t> nextBefore, std::optional<std::size_t> nextAfter) {
        if (hunk.changes.empty()) {
            return;
        }
        const auto span = [](const std::vector<Happening>& side, std::optional<std::size_t> from,
                             std::optional<std::size_t> to, std::uint32_t lines, std::uint32_t& begin,
                             std::uint32_t& end) {
            begin = from ? std::min(side[*from].row + 1, lines) : 0;
            end = to ? side[*to].row : lines;
        };
        span(before, lastSameBefore, nextBefore, beforeLines, hunk.beforeFirst, hunk.beforeEnd);
        span(after, lastSameAfter, nextAfter, afterLines, hunk.afterFirst, hunk.afterEnd);
        comparison.hunks.push_back(std::move(hunk));
        hunk = Hunk{};
    };
    for (const Edit& edit : *edits) {
        if (edit.kind == Edit::same) {
            close(edit.before, edit.after);
            lastSameBefore = edit.before;
            lastSameAfter = edit.after;
        } else {
            hunk.changes.push_back(
                {edit.kind == Edit::added, edit.kind == Edit::added ? &after[edit.after] : &before[edit.before]});
        }
    }
    close(beforeEnd < before.size() ? std::optional<std::size_t>(beforeEnd) : std::nullopt,
          afterEnd < after.size() ? std::optional<std::size_t>(afterEnd) : std::nullopt);
    return comparison;
}

void writeRelabelled(std::ostream& out, const trace::TraceText& text, const trace::Lifelines& lifelines)
{
    // {Eins.2}: numbered among the objects of one name, so that an object
    // more or less early in a run renames only the later ones of its name.
    std::vector<std::string> labels;
    labels.reserve(lifelines.objects().size());
    std::map<std::string_view, std::size_t> seen;
    for (std::uint32_t object = 0; object < lifelines.objects().size(); ++object) {
        const std::size_t n = ++seen[lifelines.objects()[object].name];
        labels.push_back("{" + lifelines.name(object) + "." + std::to_string(n) + "}");
    }
    std::map<std::uint64_t, std::string> unknown;
    const auto unknownLabel = [&unknown](std::uint64_t address) -> const std::string& {
        auto [slot, isNew] = unknown.try_emplace(address);
        if (isNew) {
            slot->second = "{unknown." + std::to_string(unknown.size()) + "}";
        }
        return slot->second;
    };

    const std::vector<Event>& events = lifelines.events();
    const std::vector<trace::HistoryLink>& links = lifelines.historyLinks();
    std::size_t next = 0;
    std::string relabelled;
    text.forEachLine([&](std::size_t index, std::string_view line) {
        const auto row = static_cast<std::uint32_t>(index);
        while (next < events.size() && events[next].row < row) {
            ++next;
        }
        // Addresses shown on their own: the events of this row name them in order.
        const auto shown = [&](std::uint64_t address) -> const std::string& {
            while (next < events.size() && events[next].row == row) {
                const Event& event = events[next++];
                if ((event.kind == Kind::mentioned || event.kind == Kind::dangling) &&
                    lifelines.objects()[event.object].address == address) {
                    return labels[event.object];
                }
            }
            return unknownLabel(address);
        };
        const std::uint32_t object = lifelines.objectOnRow(row);
        std::size_t copied = 0;
        const auto replace = [&](std::size_t from, std::size_t to, const std::string& label) {
            relabelled.append(line.substr(copied, from - copied)).append(label);
            copied = to;
        };
        relabelled.clear();
        std::size_t printAt = std::string_view::npos;
        if (object != none) {
            printAt = line.find(std::string(trace::printStart) + std::string(trace::addressStart));
        }
        const std::string_view before = line.substr(0, printAt);
        trace::forEachAddress(before, [&](std::uint64_t address, std::size_t from, std::size_t to) {
            replace(from, to, shown(address));
        });
        if (printAt != std::string_view::npos) {
            const std::size_t addressAt = printAt + trace::printStart.size();
            std::size_t addressEnd = addressAt;
            trace::detail::readAddress(line, addressEnd);
            replace(addressAt, addressEnd, labels[object]);
            const trace::TraceLine parsed = trace::parseLine(line);
            const auto historyAt = static_cast<std::size_t>(parsed.history.data() - line.data());
            std::uint32_t link = lifelines.historyOnRow(row);
            trace::forEachHistoryEntry(parsed.history, [&](const trace::HistoryEntry& entry, std::size_t at) {
                const std::size_t entryText = trace::historyEntries[static_cast<std::size_t>(entry.kind)].text.size();
                const std::size_t from = historyAt + at + entryText;
                std::size_t to = from;
                trace::detail::readAddress(line, to);
                const bool known = link != none && links[link].object != none;
                replace(from, to, known ? labels[links[link].object] : unknownLabel(entry.source));
                link = link != none ? links[link].next : none;
            });
        }
        relabelled.append(line.substr(copied)).push_back('\n');
        out.write(relabelled.data(), static_cast<std::streamsize>(relabelled.size()));
    });
}

}  // namespace lifelines

// Comparing runs in object terms, and labelling a trace's addresses.

#include "compare.h"

#include "kind_looks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace lifelines {

using trace::Event;
using trace::Kind;
using trace::none;

namespace {

// A kind's words in a comparison, "{}" standing for the object.
std::string filled(std::string_view pattern, const std::string& object)
{
    const std::size_t at = pattern.find("{}");
    return std::string(pattern.substr(0, at)).append(object).append(pattern.substr(at + 2));
}

// The event as a happening; nothing for the events that are no change of an
// object (prints and addresses shown of living objects).
std::optional<Happening> happeningIn(const trace::Lifelines& lifelines, const Event& event,
                                     std::string_view coordinates)
{
    const std::string object = lifelines.label(event.object);
    const std::string name = lifelines.name(event.object);
    // A copy or a move is told by its source, an assignment always; a copy or
    // a move whose history names no source is told by its own words.
    if (event.namesSource || trace::isAssignment(event.kind)) {
        const std::string how = lifelines.takenFrom(event);
        const std::string source =
            event.source != none ? lifelines.label(event.source) : "an address where nothing lives";
        const std::string sourceName = event.source != none ? lifelines.name(event.source) : "nowhere";
        return Happening{event.row, object + " " + how + " " + source, how + "|" + name + "|" + sourceName,
                         event.object, event.source};
    }
    const KindLook& look = lookOf(event.kind);
    const std::string_view said = look.comparison;
    if (said.empty()) {
        return std::nullopt;
    }
    Happening happening{event.row, filled(said, object), std::string(said) + "|" + name, event.object, none};
    if (look.comparesCoordinates) {
        happening.what.append(" <").append(coordinates).append(">");
        happening.key.append("|").append(coordinates);
    }
    return happening;
}

std::optional<Happening> happeningOf(const trace::Lifelines& lifelines, const Event& event,
                                     std::string_view coordinates)
{
    std::optional<Happening> happening = happeningIn(lifelines, event, coordinates);
    if (happening && lifelines.format() == trace::InputFormat::events) {
        // Objects of many classes: the class tells them apart, and is said beside the object.
        const std::string_view className = lifelines.objects()[event.object].className;
        const std::string label = lifelines.label(event.object);
        happening->what.insert(happening->what.find(label) + label.size(), " : " + std::string(className));
        happening->key.insert(0, std::string(className) + "|");
    }
    return happening;
}

struct Edit {
    enum Kind : std::uint8_t { same, removed, added } kind;
    std::size_t before;  // index into before (same, removed)
    std::size_t after;   // index into after (same, added)
};

// The fewest removals and insertions that turn a sequence of n into one of m,
// where equal(i, j) says whether before's i-th is after's j-th; nothing when
// it takes more than maxChanges. What both start and end with is the same
// and costs one comparison each; only the middle needs the search: Myers'
// greedy algorithm, for d = 0, 1, ... the furthest reach on each diagonal,
// kept for every d to trace the path back. Time O(n + m + (n + m) * d),
// memory O(n + m + d * d).
template <typename Equal>
std::optional<std::vector<Edit>> shortestEdit(std::size_t aSize, std::size_t bSize, const Equal& equal)
{
    std::size_t first = 0;
    while (first < aSize && first < bSize && equal(first, first)) {
        ++first;
    }
    std::size_t aEnd = aSize;
    std::size_t bEnd = bSize;
    while (aEnd > first && bEnd > first && equal(aEnd - 1, bEnd - 1)) {
        --aEnd;
        --bEnd;
    }
    std::vector<Edit> edits;
    edits.reserve(std::max(aSize, bSize));
    for (std::size_t i = 0; i < first; ++i) {
        edits.push_back({Edit::same, i, i});
    }
    const auto n = static_cast<long long>(aEnd - first);
    const auto m = static_cast<long long>(bEnd - first);
    const auto same = [&](long long x, long long y) {
        return equal(first + static_cast<std::size_t>(x), first + static_cast<std::size_t>(y));
    };
    const long long maxD = std::min<long long>(n + m, static_cast<long long>(maxChanges));
    const long long offset = maxD + 1;
    std::vector<long long> reach(static_cast<std::size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long long>> history;
    const auto at = [&](long long k) -> long long& { return reach[static_cast<std::size_t>(k + offset)]; };
    std::optional<long long> found;
    for (long long d = 0; d <= maxD && !found; ++d) {
        for (long long k = -d; k <= d; k += 2) {
            long long x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            long long y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        history.push_back(reach);
    }
    if (!found) {
        return std::nullopt;
    }
    // Back from (n, m): each d took one step off a snake.
    std::vector<Edit> middle;
    long long px = n;
    long long py = m;
    for (long long back = *found; back > 0; --back) {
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
            middle.push_back(
                {Edit::same, first + static_cast<std::size_t>(sx - 1), first + static_cast<std::size_t>(sy - 1)});
        }
        if (down) {
            middle.push_back({Edit::added, 0, first + static_cast<std::size_t>(prevY)});
        } else {
            middle.push_back({Edit::removed, first + static_cast<std::size_t>(prevX), 0});
        }
        px = prevX;
        py = prevY;
    }
    for (; px > 0 && py > 0; --px, --py) {
        middle.push_back(
            {Edit::same, first + static_cast<std::size_t>(px - 1), first + static_cast<std::size_t>(py - 1)});
    }
    edits.insert(edits.end(), middle.rbegin(), middle.rend());
    for (std::size_t i = aEnd, j = bEnd; i < aSize; ++i, ++j) {
        edits.push_back({Edit::same, i, j});
    }
    return edits;
}

// How closely two siblings must agree to be paired, from the closest: their
// happenings paired most with each other's by a diff of the two runs'
// happenings by kind and name alone; their whole lives, each happening with
// the happenings on both sides of it in its trace, or with the one before
// it, or with the one after it; their whole lives alone; their births alone.
// An object more next to a happening changes its neighbours' context on one
// side only.
enum Level : std::uint8_t { voted, inPlace, sameBefore, sameAfter, alike, bornAlike };
constexpr std::size_t lifeLevels = 4;  // inPlace to alike compare lives

// One side's objects as a forest: the roots are the objects made from a name
// (or by default, or of unseen birth), the children of an object its copies
// and moves in the order of their births. Each list of siblings is one
// stretch of `members`.
struct Family {
    std::vector<std::uint32_t> parent;  // none for a root
    std::vector<std::string> birth;     // how and under which name it came about; copy and move alike
    // Its happenings and its descendants' lives, hashed, for inPlace to alike.
    std::array<std::vector<std::uint64_t>, lifeLevels> lives;
    std::vector<std::uint32_t> members;  // the lists of siblings, one after the other
    std::vector<std::size_t> listStart;  // parent -> its children's first place in members; roots at [size]

    [[nodiscard]] std::uint64_t life(std::size_t level, std::uint32_t object) const
    {
        return level >= inPlace && level < bornAlike ? lives[level - inPlace][object] : 0;
    }
    [[nodiscard]] std::size_t size() const { return parent.size(); }
    [[nodiscard]] std::size_t slot(std::uint32_t object) const { return object == none ? size() : object; }
    [[nodiscard]] const std::uint32_t* begin(std::uint32_t object) const
    {
        return members.data() + listStart[slot(object)];
    }
    [[nodiscard]] std::size_t count(std::uint32_t object) const
    {
        return listStart[slot(object) + 1] - listStart[slot(object)];
    }
};

std::uint64_t mixed(std::uint64_t hash, std::uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6U) + (hash >> 2U);
    return hash * 0xff51afd7ed558ccdULL;
}

Family familyOf(const trace::Lifelines& lifelines, const std::vector<Happening>& happenings)
{
    const std::size_t n = lifelines.objects().size();
    Family family;
    family.parent.assign(n, none);
    family.birth.assign(n, std::string());
    for (const Event& event : lifelines.events()) {
        if (trace::meaningOf(event.kind).makes && event.namesSource && event.source != none) {
            family.parent[event.object] = event.source;
        }
    }
    std::vector<std::uint64_t> keys;
    keys.reserve(happenings.size());
    for (const Happening& happening : happenings) {
        keys.push_back(std::hash<std::string>{}(happening.key));
    }
    std::array<std::vector<std::uint64_t>, lifeLevels> own;
    own.fill(std::vector<std::uint64_t>(n, 0));
    std::vector<bool> born(n, false);
    for (std::size_t i = 0; i < happenings.size(); ++i) {
        const Happening& happening = happenings[i];
        if (happening.object == none) {
            continue;
        }
        const std::uint64_t before = i > 0 ? keys[i - 1] : 0;
        const std::uint64_t after = i + 1 < keys.size() ? keys[i + 1] : 0;
        const std::array<std::uint64_t, lifeLevels> seen{mixed(mixed(keys[i], before), after), mixed(keys[i], before),
                                                         mixed(keys[i], after), keys[i]};
        for (std::size_t level = 0; level < lifeLevels; ++level) {
            own[level][happening.object] = mixed(own[level][happening.object], seen[level]);
        }
        if (!born[happening.object]) {
            born[happening.object] = true;
            const bool fromSource = lifelines.objects()[happening.object].bornRow == happening.row &&
                                    happening.source != none && family.parent[happening.object] == happening.source;
            family.birth[happening.object] = fromSource ? "from|" + lifelines.name(happening.object) : happening.key;
        }
    }
    // Children after their parent, in birth order: counted, then placed.
    family.listStart.assign(n + 2, 0);
    for (std::size_t object = 0; object < n; ++object) {
        ++family.listStart[family.slot(family.parent[object]) + 1];
    }
    for (std::size_t i = 1; i < family.listStart.size(); ++i) {
        family.listStart[i] += family.listStart[i - 1];
    }
    family.members.assign(n, none);
    std::vector<std::size_t> next(family.listStart.begin(), family.listStart.end() - 1);
    for (std::uint32_t object = 0; object < n; ++object) {
        family.members[next[family.slot(family.parent[object])]++] = object;
    }
    // A child is born after its parent: from the last object back, each
    // child's life is whole before its parent's takes it in.
    for (std::size_t level = 0; level < lifeLevels; ++level) {
        std::vector<std::uint64_t>& life = family.lives[level];
        life = std::move(own[level]);
        for (std::size_t object = n; object-- > 0;) {
            const auto id = static_cast<std::uint32_t>(object);
            const std::uint32_t* child = family.begin(id);
            for (std::size_t i = 0; i < family.count(id); ++i) {
                life[object] = mixed(life[object], life[child[i]]);
            }
            life[object] = mixed(life[object], std::hash<std::string>{}(family.birth[object]));
        }
    }
    return family;
}

// For each object without counterpart, the candidates for an ambiguity: at
// most this many siblings, looked for this far on each side.
constexpr std::size_t candidatesEach = 4;
constexpr std::size_t searchedEach = 64;

class Aligner
{
public:
    // `voted`: BEFORE's object -> the one of AFTER's its happenings were
    // paired with most, if that one's were most with it; or none.
    // `forbidden`: pairs of BEFORE's and AFTER's objects never to be paired.
    Aligner(const Family& before, const Family& after, const std::vector<std::uint32_t>& voted,
            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& forbidden)
        : before_(before),
          after_(after),
          voted_(voted),
          forbidden_(forbidden),
          back_(after.size(), none),
          level_(before.size(), bornAlike)
    {
        alignment_.counterpart.assign(before.size(), none);
    }

    Alignment run()
    {
        // Siblings are aligned only under parents that are themselves aligned.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> parents{{none, none}};
        while (!parents.empty() && !alignment_.tooDifferent) {
            const auto [was, is] = parents.back();
            parents.pop_back();
            a_ = before_.begin(was);
            b_ = after_.begin(is);
            const std::size_t aCount = before_.count(was);
            const std::size_t bCount = after_.count(is);
            alignSiblings(0, aCount, 0, bCount, voted);
            for (std::size_t i = 0; i < aCount; ++i) {
                if (alignment_.counterpart[a_[i]] != none) {
                    parents.emplace_back(a_[i], alignment_.counterpart[a_[i]]);
                }
            }
            findAmbiguities(false, a_, aCount);
            findAmbiguities(true, b_, bCount);
        }
        return std::move(alignment_);
    }

private:
    void pair(std::uint32_t was, std::uint32_t is, Level level)
    {
        alignment_.counterpart[was] = is;
        back_[is] = was;
        level_[was] = level;
    }

    [[nodiscard]] bool agree(std::size_t i, std::size_t j, Level level) const
    {
        const std::uint32_t was = a_[i];
        const std::uint32_t is = b_[j];
        if (!forbidden_.empty() &&
            std::find(forbidden_.begin(), forbidden_.end(), std::make_pair(was, is)) != forbidden_.end()) {
            return false;
        }
        const bool lifeAgrees = level == voted ? voted_[was] == is : before_.life(level, was) == after_.life(level, is);
        return lifeAgrees && before_.birth[was] == after_.birth[is];
    }

    // The siblings that agree at this level are anchors; between them, those
    // that agree at the next.
    void alignSiblings(std::size_t aFrom, std::size_t aTo, std::size_t bFrom, std::size_t bTo, Level level)
    {
        const std::optional<std::vector<Edit>> edits = shortestEdit(
            aTo - aFrom, bTo - bFrom, [&](std::size_t i, std::size_t j) { return agree(aFrom + i, bFrom + j, level); });
        if (!edits) {
            if (level == bornAlike) {
                alignment_.tooDifferent = true;
            } else {
                alignSiblings(aFrom, aTo, bFrom, bTo, static_cast<Level>(level + 1));
            }
            return;
        }
        std::size_t aGap = aFrom;
        std::size_t bGap = bFrom;
        const auto fill = [&](std::size_t aEnd, std::size_t bEnd) {
            if (level != bornAlike && aGap < aEnd && bGap < bEnd) {
                alignSiblings(aGap, aEnd, bGap, bEnd, static_cast<Level>(level + 1));
            }
        };
        for (const Edit& edit : *edits) {
            if (edit.kind == Edit::same) {
                fill(aFrom + edit.before, bFrom + edit.after);
                pair(a_[aFrom + edit.before], b_[bFrom + edit.after], level);
                aGap = aFrom + edit.before + 1;
                bGap = bFrom + edit.after + 1;
            }
        }
        fill(aTo, bTo);
    }

    [[nodiscard]] std::uint32_t partner(bool inAfter, std::uint32_t object) const
    {
        return inAfter ? back_[object] : alignment_.counterpart[object];
    }

    // In a run of siblings born alike, the paired ones nearest to an
    // unpaired one are the candidates for its place: likely, had it agreed
    // as closely with that one's counterpart (in place as much, on one side
    // as much, or as alike).
    static int closeness(std::size_t level)
    {
        constexpr std::array<int, bornAlike + 1> ranks{0, 1, 2, 2, 3, 4};
        return ranks[level];
    }

    void findAmbiguities(bool inAfter, const std::uint32_t* list, std::size_t count)
    {
        const Family& side = inAfter ? after_ : before_;
        const Family& other = inAfter ? before_ : after_;
        const auto levelOf = [&](std::uint32_t object) { return level_[inAfter ? back_[object] : object]; };
        const auto sameBirth = [&](std::size_t i, std::size_t j) { return side.birth[list[i]] == side.birth[list[j]]; };
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t object = list[i];
            if (partner(inAfter, object) != none) {
                continue;
            }
            std::size_t found = 0;
            for (std::size_t step = 1; step <= searchedEach && found < candidatesEach; ++step) {
                for (const bool up : {false, true}) {
                    if ((up ? i + step >= count : step > i) || found == candidatesEach) {
                        continue;
                    }
                    const std::size_t j = up ? i + step : i - step;
                    const std::uint32_t could = list[j];
                    const std::uint32_t counterpart = partner(inAfter, could);
                    if (!sameBirth(i, j) || counterpart == none) {
                        continue;
                    }
                    std::size_t best = inPlace;
                    while (best < bornAlike && side.life(best, object) != other.life(best, counterpart)) {
                        ++best;
                    }
                    alignment_.ambiguities.push_back({inAfter, object, could,
                                                      side.life(alike, object) == side.life(alike, could),
                                                      closeness(best) <= closeness(levelOf(could))});
                    ++found;
                }
            }
        }
    }

    const Family& before_;
    const Family& after_;
    const std::vector<std::uint32_t>& voted_;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& forbidden_;
    Alignment alignment_;
    std::vector<std::uint32_t> back_;   // AFTER's object -> BEFORE's, or none
    std::vector<Level> level_;          // BEFORE's object -> how closely it agrees with its counterpart
    const std::uint32_t* a_ = nullptr;  // the siblings being aligned
    const std::uint32_t* b_ = nullptr;
};

// A diff of the two runs' happenings by their keys alone, kinds and names:
// each object's happenings vote for the objects theirs are paired with. Two
// objects that vote most for each other are each other's choice. Nothing
// when the runs differ in more than maxChanges happenings.
std::vector<std::uint32_t> votedPartners(const std::vector<Happening>& before, const std::vector<Happening>& after,
                                         std::size_t beforeObjects, std::size_t afterObjects)
{
    std::vector<std::uint32_t> partner(beforeObjects, none);
    const std::optional<std::vector<Edit>> edits = shortestEdit(
        before.size(), after.size(), [&](std::size_t i, std::size_t j) { return before[i].key == after[j].key; });
    if (!edits) {
        return partner;
    }
    std::unordered_map<std::uint64_t, std::uint32_t> votes;  // (before << 32 | after) -> votes
    for (const Edit& edit : *edits) {
        const std::uint32_t was = before[edit.before].object;
        const std::uint32_t is = after[edit.after].object;
        if (edit.kind == Edit::same && was != none && is != none) {
            ++votes[std::uint64_t{was} << 32U | is];
        }
    }
    // The most votes each object gave, and to whom; a tie is no choice.
    struct Best {
        std::uint32_t votes = 0;
        std::uint32_t to = none;
    };
    std::vector<Best> ofBefore(beforeObjects);
    std::vector<Best> ofAfter(afterObjects);
    const auto offer = [](Best& best, std::uint32_t count, std::uint32_t to) {
        if (count > best.votes) {
            best = {count, to};
        } else if (count == best.votes) {
            best.to = none;
        }
    };
    for (const auto& [pair, count] : votes) {
        const auto was = static_cast<std::uint32_t>(pair >> 32U);
        const auto is = static_cast<std::uint32_t>(pair & 0xffffffffU);
        offer(ofBefore[was], count, is);
        offer(ofAfter[is], count, was);
    }
    for (std::uint32_t was = 0; was < beforeObjects; ++was) {
        const std::uint32_t is = ofBefore[was].to;
        if (is != none && ofAfter[is].to == was) {
            partner[was] = is;
        }
    }
    return partner;
}

// What a run did to the objects of each class, counted.
struct ClassCounts {
    std::array<std::size_t, 6> counts{};  // objects, copies, moves, assignments, move-assignments, destructions
};

std::map<std::string, ClassCounts> countsByClass(const trace::Lifelines& lifelines)
{
    std::map<std::string, ClassCounts> counts;
    for (const trace::Object& object : lifelines.objects()) {
        ++counts[std::string(object.className)].counts[0];
    }
    for (const Event& event : lifelines.events()) {
        const std::size_t which = event.kind == Kind::madeCopy       ? 1
                                  : event.kind == Kind::madeMove     ? 2
                                  : event.kind == Kind::assigned     ? 3
                                  : event.kind == Kind::moveAssigned ? 4
                                  : event.kind == Kind::destroyed    ? 5
                                                                     : 0;
        if (which > 0 && event.object != none) {
            ++counts[std::string(lifelines.objects()[event.object].className)].counts[which];
        }
    }
    return counts;
}

// "Song: 4 objects, 1 -> 2 copies, ...": each count once where the runs agree.
std::string countsText(const Run& before, const Run& after)
{
    constexpr std::array<std::pair<const char*, const char*>, 6> words{{{"object", "objects"},
                                                                        {"copy", "copies"},
                                                                        {"move", "moves"},
                                                                        {"assignment", "assignments"},
                                                                        {"move-assignment", "move-assignments"},
                                                                        {"destruction", "destructions"}}};
    const std::map<std::string, ClassCounts> was = countsByClass(before.lifelines);
    const std::map<std::string, ClassCounts> is = countsByClass(after.lifelines);
    std::map<std::string, std::pair<ClassCounts, ClassCounts>> both;
    for (const auto& [name, counts] : was) {
        both[name].first = counts;
    }
    for (const auto& [name, counts] : is) {
        both[name].second = counts;
    }
    std::string text = "Per class, " + before.name + " -> " + after.name + ":\n";
    for (const auto& [name, counts] : both) {
        text += "  " + name + ":";
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::size_t a = counts.first.counts[i];
            const std::size_t b = counts.second.counts[i];
            text += std::string(i == 0 ? " " : ", ") + (a == b ? "" : std::to_string(a) + " -> ") +
                    trace::plural(b, words[i].first, words[i].second);
        }
        text += "\n";
    }
    return text;
}

std::string lineText(std::uint32_t row, std::uint32_t lines)
{
    return row >= lines ? "end" : std::to_string(row + 1ULL);
}

// "before.txt lines 5-9", "after.txt line 4", or where an empty stretch lies.
std::string stretch(const std::string& name, std::uint32_t begin, std::uint32_t end)
{
    if (end > begin + 1) {
        return name + " lines " + std::to_string(begin + 1ULL) + "-" + std::to_string(end);
    }
    if (end == begin + 1) {
        return name + " line " + std::to_string(end);
    }
    return begin == 0 ? name + " before line 1" : name + " after line " + std::to_string(begin);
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
            if (!parsed && lookOf(event.kind).comparesCoordinates) {
                parsed = trace::parseLine(line);
            }
            if (std::optional<Happening> happening =
                    happeningOf(lifelines, event, parsed ? parsed->coordinates : std::string_view())) {
                found.push_back(std::move(*happening));
            }
        }
    });
    const auto end = static_cast<std::uint32_t>(lifelines.lineCount());
    const bool ofEvents = lifelines.format() == trace::InputFormat::events;
    for (std::uint32_t object = 0; object < lifelines.objects().size(); ++object) {
        // A leak, unless the run crashed while it lived.
        if (lifelines.objects()[object].diedRow == none) {
            const std::string className(lifelines.objects()[object].className);
            const bool crashed = lifelines.aliveAtCrash(object);
            found.push_back({end,
                             lifelines.label(object) + (ofEvents ? " : " + className : "") +
                                 (crashed ? " alive at the crash" : " never destroyed"),
                             (ofEvents ? className + "|" : "") + (crashed ? "alive at the crash|" : "leaked|") +
                                 lifelines.name(object),
                             object, none});
        }
    }
    return found;
}

namespace {

// BEFORE's objects known by identity(object): AFTER's number of their counterparts.
template <typename Identity>
Comparison compareBy(const std::vector<Happening>& before, const std::vector<Happening>& after,
                     std::uint32_t beforeLines, std::uint32_t afterLines, const Identity& identity)
{
    Comparison comparison;
    const std::optional<std::vector<Edit>> edits =
        shortestEdit(before.size(), after.size(), [&](std::size_t i, std::size_t j) {
            return identity(before[i].object) == after[j].object && identity(before[i].source) == after[j].source &&
                   before[i].key == after[j].key;
        });
    if (!edits) {
        comparison.tooDifferent = true;
        return comparison;
    }
    // The rows of the shared happenings around a hunk bound it in the trace that has no change there.
    std::optional<std::size_t> lastSameBefore;
    std::optional<std::size_t> lastSameAfter;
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
    close(std::nullopt, std::nullopt);
    return comparison;
}

}  // namespace

Comparison compare(const std::vector<Happening>& before, const std::vector<Happening>& after, std::uint32_t beforeLines,
                   std::uint32_t afterLines)
{
    return compareBy(before, after, beforeLines, afterLines, [](std::uint32_t object) { return object; });
}

Alignment alignObjects(const trace::Lifelines& before, const std::vector<Happening>& beforeHappenings,
                       const trace::Lifelines& after, const std::vector<Happening>& afterHappenings)
{
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> forbidden;
    const std::vector<std::uint32_t> voted =
        votedPartners(beforeHappenings, afterHappenings, before.objects().size(), after.objects().size());
    return Aligner(familyOf(before, beforeHappenings), familyOf(after, afterHappenings), voted, forbidden).run();
}

Report compareRuns(const Run& before, const Run& after)
{
    const auto beforeLines = static_cast<std::uint32_t>(before.text.lineCount());
    const auto afterLines = static_cast<std::uint32_t>(after.text.lineCount());
    std::vector<Happening> was = happenings(before.text, before.lifelines);
    const std::vector<Happening> is = happenings(after.text, after.lifelines);
    const std::size_t afterObjects = after.lifelines.objects().size();
    const std::string objects = before.name + ": " +
                                trace::plural(before.lifelines.objects().size(), "object", "objects") + ", " +
                                after.name + ": " + trace::plural(afterObjects, "object", "objects");
    const std::string tooMany = "The runs differ in more than " + std::to_string(maxChanges) +
                                " happenings: too many to list. " + objects + ".\n";

    if (afterObjects + before.lifelines.objects().size() >= none) {
        return {tooMany, true};
    }
    // BEFORE's objects take their counterparts' numbers; the others numbers
    // after AFTER's, which nothing of AFTER's can equal.
    const auto compareAligned = [&](const Alignment& alignment) {
        return compareBy(was, is, beforeLines, afterLines, [&](std::uint32_t object) {
            if (object == none) {
                return none;
            }
            const std::uint32_t counterpart = alignment.counterpart[object];
            return counterpart != none ? counterpart : static_cast<std::uint32_t>(afterObjects + object);
        });
    };
    const auto cost = [](const Comparison& comparison) {
        std::size_t changes = 0;
        for (const Hunk& hunk : comparison.hunks) {
            changes += hunk.changes.size();
        }
        return comparison.tooDifferent ? std::numeric_limits<std::size_t>::max() : changes;
    };

    // An ambiguity is tried: the pair it would undo is forbidden, and the
    // runs aligned again. Fewer changes, and the new alignment is taken;
    // as many, with the other object in the place, and the ambiguity stands;
    // more, and it was none. At most maxTrials times: each trial costs an
    // alignment and a comparison, both near-linear in the traces' length.
    const Family beforeFamily = familyOf(before.lifelines, was);
    const Family afterFamily = familyOf(after.lifelines, is);
    const std::vector<std::uint32_t> voted = votedPartners(was, is, before.lifelines.objects().size(), afterObjects);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> forbidden;
    Alignment alignment = Aligner(beforeFamily, afterFamily, voted, forbidden).run();
    if (alignment.tooDifferent) {
        return {tooMany, true};
    }
    Comparison comparison = compareAligned(alignment);
    std::vector<Ambiguity> standing;
    constexpr std::size_t maxTrials = 16;
    std::size_t trials = 0;
    const auto back = [](const Alignment& of, std::uint32_t object) {
        return static_cast<std::uint32_t>(std::find(of.counterpart.begin(), of.counterpart.end(), object) -
                                          of.counterpart.begin());
    };
    const auto key = [&](const Ambiguity& ambiguity) { return std::make_pair(ambiguity.inAfter, ambiguity.unmatched); };
    std::vector<std::pair<bool, std::uint32_t>> stands;
    for (std::size_t next = 0; next < alignment.ambiguities.size();) {
        const Ambiguity ambiguity = alignment.ambiguities[next++];
        if (std::find(stands.begin(), stands.end(), key(ambiguity)) != stands.end()) {
            continue;
        }
        if (trials == maxTrials) {
            // Untried: said where it is likely.
            if (ambiguity.likely) {
                standing.push_back(ambiguity);
                stands.push_back(key(ambiguity));
            }
            continue;
        }
        ++trials;
        const std::pair<std::uint32_t, std::uint32_t> undone =
            ambiguity.inAfter ? std::make_pair(back(alignment, ambiguity.matched), ambiguity.matched)
                              : std::make_pair(ambiguity.matched, alignment.counterpart[ambiguity.matched]);
        forbidden.push_back(undone);
        Alignment other = Aligner(beforeFamily, afterFamily, voted, forbidden).run();
        Comparison otherComparison = other.tooDifferent ? Comparison{{}, true} : compareAligned(other);
        if (cost(otherComparison) < cost(comparison)) {
            alignment = std::move(other);
            comparison = std::move(otherComparison);
            standing.clear();
            stands.clear();
            next = 0;
            continue;
        }
        forbidden.pop_back();
        const bool swapped = ambiguity.inAfter ? back(other, ambiguity.unmatched) == undone.first
                                               : other.counterpart[ambiguity.unmatched] == undone.second;
        if (cost(otherComparison) == cost(comparison) && swapped) {
            standing.push_back(ambiguity);
            stands.push_back(key(ambiguity));
        }
    }
    if (comparison.tooDifferent) {
        return {tooMany, true};
    }
    std::size_t removed = 0;
    std::size_t added = 0;
    std::string out;
    if (before.lifelines.format() == trace::InputFormat::events) {
        out = countsText(before, after);
    }
    for (const Hunk& hunk : comparison.hunks) {
        out += stretch(before.name, hunk.beforeFirst, hunk.beforeEnd) + ", " +
               stretch(after.name, hunk.afterFirst, hunk.afterEnd) + ":\n";
        for (const Change& change : hunk.changes) {
            (change.added ? added : removed) += 1;
            out += std::string(change.added ? "+ " : "- ") +
                   lineText(change.happening->row, change.added ? afterLines : beforeLines) + ": " +
                   change.happening->what + "\n";
        }
    }
    for (const Ambiguity& ambiguity : standing) {
        const Run& side = ambiguity.inAfter ? after : before;
        out += "Ambiguous: " + side.lifelines.label(ambiguity.unmatched) + " or " +
               side.lifelines.label(ambiguity.matched) + " of " + side.name +
               " could be the one it has more: they are born alike" + (ambiguity.liveAlike ? " and live alike" : "") +
               ".\n";
    }
    if (comparison.hunks.empty()) {
        out += "The runs agree in object terms. " + objects + ".\n";
    } else {
        out += std::to_string(removed) + " removed, " + std::to_string(added) + " added. " + objects + ".\n";
    }
    return {out, !comparison.hunks.empty()};
}

std::optional<std::string> formatsDiffer(const Run& before, const Run& after)
{
    if (before.lifelines.format() == after.lifelines.format()) {
        return std::nullopt;
    }
    const auto what = [](const Run& run) {
        return "'" + run.name + "' is " +
               (run.lifelines.format() == trace::InputFormat::events ? "an --events text" : "a waypoint trace");
    };
    return what(before) + " and " + what(after) +
           ": --compare compares two runs seen alike, two traces or two --events texts";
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
                const bool showsOneAddress =
                    trace::meaningOf(event.kind).addressAlone || event.kind == trace::Kind::useAfterDestruction;
                if (showsOneAddress && lifelines.objects()[event.object].address == address) {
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

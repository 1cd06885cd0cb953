// Following the objects of a trace, line by line.

#include "lifelines.h"

#include "utf8.h"

#include <algorithm>
#include <limits>

namespace trace {

namespace {

std::string plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string line(std::uint32_t row)
{
    return "line " + std::to_string(static_cast<unsigned long long>(row) + 1);
}

}  // namespace

std::string_view KeptText::keep(std::string_view text)
{
    if (const auto found = known_.find(text); found != known_.end()) {
        return *found;
    }
    const std::string_view kept = texts_.emplace_back(text);
    known_.insert(kept);
    return kept;
}

Lifelines::Lifelines(const TraceText& text)
{
    // Most lines make one event at most, and fewer objects: room made once is
    // memory touched once, where growing would copy and touch it twice.
    events_.reserve(text.lineCount());
    objects_.reserve(text.lineCount() / 2);
    const std::vector<CutLine>& cut = text.cutLines();
    std::size_t nextCut = 0;
    text.forEachLine([&](std::size_t row, std::string_view line) {
        const bool wasCut = nextCut < cut.size() && cut[nextCut].row == row;
        addLine(static_cast<std::uint32_t>(row), line, wasCut ? cut[nextCut++].length : 0);
    });
}

void Lifelines::followAsRead(TraceText& text)
{
    text.listen([this, &text](std::size_t row, std::string_view line) {
        const std::vector<CutLine>& cut = text.cutLines();
        addLine(static_cast<std::uint32_t>(row), line, !cut.empty() && cut.back().row == row ? cut.back().length : 0);
    });
}

const Lifelines::RowShown* Lifelines::shownOn(std::uint32_t row) const
{
    const auto found = std::lower_bound(rowsShown_.begin(), rowsShown_.end(), row,
                                        [](const RowShown& shown, std::uint32_t r) { return shown.row < r; });
    return found != rowsShown_.end() && found->row == row ? &*found : nullptr;
}

std::uint32_t Lifelines::objectOnRow(std::uint32_t row) const
{
    const RowShown* shown = shownOn(row);
    return shown != nullptr ? shown->object : none;
}

std::uint32_t Lifelines::historyOnRow(std::uint32_t row) const
{
    const RowShown* shown = shownOn(row);
    return shown != nullptr ? shown->history : none;
}

// `cutLength`: the whole length of a line longer than longestLine, or 0.
void Lifelines::addLine(std::uint32_t row, std::string_view text, std::size_t cutLength)
{
    lines_ = static_cast<std::size_t>(row) + 1;
    if (cutLength > 0) {
        Warning warning;
        warning.row = row;
        warning.kind = WarningKind::cut;
        warning.address = cutLength;
        warnings_.push_back(warning);
    }
    const TraceLine line = parseLine(text);
    // Text in front of the trace line was written before it.
    forEachAddress(line.label,
                   [&](std::uint64_t address, std::size_t, std::size_t) { checkShownAddress(row, address); });
    switch (line.kind) {
    case LineKind::text:
        forEachAddress(text, [&](std::uint64_t address, std::size_t, std::size_t) { checkShownAddress(row, address); });
        return;
    case LineKind::malformed: {
        // A dead object's print shows whatever its memory holds now: the
        // address is what counts.
        const auto dead = lastDead_.find(line.address);
        if (line.addressRead && livingAt(line.address) == none && dead != lastDead_.end()) {
            printedDead(row, line.address, dead->second);
            return;
        }
        Warning warning;
        warning.row = row;
        warning.problem = line.problem;
        // What describeProblem shows of it, and one byte more to tell that it goes on.
        warning.piece = kept_.keep(line.piece.substr(0, 41));
        warnings_.push_back(warning);
        return;
    }
    case LineKind::event:
        ++traceLines_;
        follow(row, line);
        return;
    }
}

// What a line of each kind does to the objects.
void Lifelines::follow(std::uint32_t row, const TraceLine& line)
{
    switch (line.event) {
    case Kind::madeDefault:
    case Kind::madeCopy:
    case Kind::madeNamed:
    case Kind::madeMove: {
        checkCount(row, line, true);
        // The source is looked up before the new object takes its address.
        std::optional<Warning> problem;
        Event made = sourceOf(row, line, problem);
        made.object = make(row, line);
        made.kind = line.event;
        events_.push_back(made);
        if (problem) {
            problem->object = made.object;
            problem->piece = kept_.keep(problem->piece);
            warnings_.push_back(*problem);
        }
        takeHistory(made.object, made);
        showOnRow(row, made.object, line);
        break;
    }
    case Kind::destroyed: {
        checkCount(row, line, false);
        const std::uint32_t object = livingOrWarn(row, line);
        if (object != none) {
            showOnRow(row, object, line);
            objects_[object].diedRow = row;
            alive_.erase(line.address);
            lastDead_[line.address] = object;
            addEvent(row, Kind::destroyed, object);
        }
        break;
    }
    case Kind::assigned:
    case Kind::moveAssigned: {
        const std::uint32_t object = livingOrWarn(row, line);
        if (object != none) {
            std::optional<Warning> problem;
            Event assigned = sourceOf(row, line, problem);
            if (assigned.source == object) {
                assigned.source = none;  // from itself: self-assignment writes no line
                problem.reset();
            }
            assigned.kind = line.event;
            assigned.object = object;
            if (problem) {
                problem->object = object;
                problem->piece = kept_.keep(problem->piece);
                warnings_.push_back(*problem);
            }
            events_.push_back(assigned);
            takeHistory(object, assigned);
            showOnRow(row, object, line);
        }
        break;
    }
    case Kind::shifted: {
        const std::uint32_t object = livingOrWarn(row, line);
        if (object != none) {
            addEvent(row, Kind::shifted, object);
            showOnRow(row, object, line);
        }
        break;
    }
    case Kind::printed: {
        const auto dead = lastDead_.find(line.address);
        if (livingAt(line.address) == none && dead != lastDead_.end()) {
            printedDead(row, line.address, dead->second);
            break;
        }
        const std::uint32_t object = livingOrWarn(row, line);
        addEvent(row, Kind::printed, object);
        showOnRow(row, object, line);
        break;
    }
    case Kind::mentioned:
    case Kind::dangling:
    case Kind::useAfterDestruction:
        break;  // no line shows these as such: the model judges them from other lines
    }
}

// A copy, move or assignment puts its source in front of the source's own chain.
void Lifelines::takeHistory(std::uint32_t object, const Event& from)
{
    if (!from.namesSource) {
        return;
    }
    const std::uint32_t inherited = from.source != none ? history_[from.source] : none;
    history_[object] = static_cast<std::uint32_t>(links_.size());
    links_.push_back({from.source, inherited});
}

void Lifelines::printedDead(std::uint32_t row, std::uint64_t address, std::uint32_t object)
{
    addEvent(row, Kind::useAfterDestruction, object);
    showsDeadAddress(row);
    Warning warning;
    warning.row = row;
    warning.kind = WarningKind::usedAfterDestruction;
    warning.address = address;
    warning.other = object;
    warnings_.push_back(warning);
}

void Lifelines::showsDeadAddress(std::uint32_t row)
{
    if (lastDanglingRow_ != row) {
        lastDanglingRow_ = row;
        ++dangling_;
    }
}

void Lifelines::showOnRow(std::uint32_t row, std::uint32_t object, const TraceLine& line)
{
    if (!rowsShown_.empty() && rowsShown_.back().row == row) {
        rowsShown_.back() = {row, object, history_[object]};
    } else {
        rowsShown_.push_back({row, object, history_[object]});
    }
    if (nameNow_[object] != line.name) {
        nameNow_[object] = kept_.keep(line.name);
        renames_.push_back({row, object, nameNow_[object]});
    }
}

std::uint32_t Lifelines::make(std::uint32_t row, const TraceLine& line)
{
    const auto id = static_cast<std::uint32_t>(objects_.size());
    const auto [slot, isNew] = alive_.try_emplace(line.address, id);
    if (!isNew) {
        // The trace never destroyed the object that lived here; its life ends now.
        Warning warning;
        warning.row = row;
        warning.kind = WarningKind::alreadyAlive;
        warning.event = line.event;
        warning.address = line.address;
        warning.object = id;
        warning.other = slot->second;
        warnings_.push_back(warning);
        objects_[slot->second].diedRow = row;
        objects_[slot->second].overwritten = true;
        slot->second = id;
    }
    Object object;
    object.address = line.address;
    object.name = kept_.keep(line.name);
    object.made = line.event;
    object.bornRow = row;
    objects_.push_back(object);
    history_.push_back(none);
    nameNow_.push_back(object.name);
    return id;
}

// An object the trace shows but never made: the trace began after its birth,
// or the program shows memory where it made none. It lives from here on.
std::uint32_t Lifelines::makeUnseen(std::uint32_t row, const TraceLine& line)
{
    const auto id = static_cast<std::uint32_t>(objects_.size());
    alive_.emplace(line.address, id);
    Object object;
    object.address = line.address;
    object.name = kept_.keep(line.name);
    object.made = line.event;
    object.bornRow = row;
    objects_.push_back(object);
    history_.push_back(none);
    nameNow_.push_back(object.name);
    ++unseen_;
    Warning warning;
    warning.row = row;
    warning.kind = WarningKind::unseenBirth;
    warning.event = line.event;
    warning.address = line.address;
    warning.object = id;
    warnings_.push_back(warning);
    return id;
}

// Where a copy, move or assignment came from: the object living at the
// address its history names. Anything else is warned: a source that died,
// an address where nothing has lived, a name that is not the source's.
Event Lifelines::sourceOf(std::uint32_t row, const TraceLine& line, std::optional<Warning>& problem) const
{
    Event event;
    event.row = row;
    if (!meaningOf(line.event).takesSource || !line.newest) {
        return event;
    }
    event.namesSource = true;
    event.sourceAddress = line.newest->source;
    event.source = livingAt(event.sourceAddress);
    Warning warning;
    warning.row = row;
    warning.event = line.event;
    warning.address = event.sourceAddress;
    warning.piece = line.newest->name;  // a view into the line: kept where the warning is
    if (event.source == none) {
        const auto dead = lastDead_.find(event.sourceAddress);
        warning.kind = dead != lastDead_.end() ? WarningKind::sourceDied : WarningKind::sourceUnknown;
        warning.other = dead != lastDead_.end() ? dead->second : none;
        problem = warning;
    } else if (nameNow_[event.source] != line.newest->name) {
        warning.kind = WarningKind::sourceNameDisagrees;
        warning.other = event.source;
        problem = warning;
    }
    return event;
}

std::uint32_t Lifelines::livingAt(std::uint64_t address) const
{
    const auto found = alive_.find(address);
    return found == alive_.end() ? none : found->second;
}

// The object living at the line's address. Where one died, there is none:
// the line is warned. Where none ever lived, one of unseen birth starts here.
std::uint32_t Lifelines::livingOrWarn(std::uint32_t row, const TraceLine& line)
{
    const std::uint32_t object = livingAt(line.address);
    if (object != none) {
        return object;
    }
    const auto dead = lastDead_.find(line.address);
    if (dead == lastDead_.end()) {
        return makeUnseen(row, line);
    }
    Warning warning;
    warning.row = row;
    warning.kind = WarningKind::nothingLivesThere;
    warning.event = line.event;
    warning.address = line.address;
    warning.other = dead->second;
    warnings_.push_back(warning);
    return none;
}

// The tool's own count starts at the first count it reads, so that a trace cut
// from the middle of a run is judged from there on. After a disagreement it
// follows the line again, so that one missing line is warned once. Fewer than
// no objects cannot be alive: below zero, a count of zero agrees too, and a
// warning says zero. Any count may come from the input: the sum is checked.
void Lifelines::checkCount(std::uint32_t row, const TraceLine& line, bool made)
{
    if (count_) {
        constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
        constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
        const std::int64_t before = *count_;
        const bool fits = made ? before < largest : before > smallest;
        const std::int64_t exact = !fits ? 0 : made ? before + 1 : before - 1;
        std::uint64_t expected = 0;  // the objects alive, at least zero
        if (!fits && made) {
            expected = static_cast<std::uint64_t>(largest) + 1U;
        } else if (fits && exact > 0) {
            expected = static_cast<std::uint64_t>(exact);
        }
        const bool agrees =
            (fits && line.count == exact) || (line.count >= 0 && static_cast<std::uint64_t>(line.count) == expected);
        if (!agrees) {
            Warning warning;
            warning.row = row;
            warning.kind = WarningKind::countDisagrees;
            warning.event = line.event;
            warning.shown = line.count;
            warning.expected = expected;
            warnings_.push_back(warning);
        }
    }
    count_ = line.count;
}

// An address shown on its own, where nothing lives but something died, is dangling.
void Lifelines::checkShownAddress(std::uint32_t row, std::uint64_t address)
{
    if (const std::uint32_t living = livingAt(address); living != none) {
        addEvent(row, Kind::mentioned, living);
        return;
    }
    const auto dead = lastDead_.find(address);
    if (dead != lastDead_.end()) {
        addEvent(row, Kind::dangling, dead->second);
        showsDeadAddress(row);
    }
}

void Lifelines::addEvent(std::uint32_t row, Kind kind, std::uint32_t object)
{
    Event event;
    event.row = row;
    event.kind = kind;
    event.object = object;
    events_.push_back(event);
}

std::string Lifelines::name(std::uint32_t object) const
{
    const std::string_view made = objects_[object].name;
    return made.empty() ? std::string("(no name)") : std::string(made);
}

std::string Lifelines::label(std::uint32_t object) const
{
    return "#" + std::to_string(static_cast<unsigned long long>(object) + 1) + " " + name(object);
}

std::string Lifelines::labelAs(std::uint32_t object, std::string_view now) const
{
    const std::string_view born = objects_[object].name;
    std::string shown = "#" + std::to_string(static_cast<unsigned long long>(object) + 1) + " ";
    shown += now.empty() ? std::string_view("(no name)") : now;
    if (now != born) {
        shown += born.empty() ? " (made with no name)" : " (made as " + std::string(born) + ")";
    }
    return shown;
}

bool Lifelines::isMove(const Event& event) const
{
    return meaningOf(event.kind).isMove;
}

const char* Lifelines::takenFrom(const Event& event) const
{
    return meaningOf(event.kind).takenFrom;
}

std::string Lifelines::quotedLabel(std::uint32_t object) const
{
    return escapedForTerminal(label(object));
}

std::string Lifelines::summary() const
{
    const std::string unseen = unseen_ > 0 ? " (" + std::to_string(unseen_) + " of unseen birth)" : "";
    return plural(objects_.size(), "object", "objects") + unseen + ", " + std::to_string(neverDestroyed()) +
           " never destroyed, " + plural(dangling_, "line shows", "lines show") + " a dead object's address";
}

std::string Lifelines::describe(const Warning& warning) const
{
    const auto died = [this](std::uint32_t object) {
        return quotedLabel(object) + " died there on " + line(objects_[object].diedRow);
    };
    switch (warning.kind) {
    case WarningKind::unreadable:
        return "unreadable trace line: " + describeProblem(warning.problem, warning.piece);
    case WarningKind::countDisagrees:
        return "count " + std::to_string(warning.shown) + ", but " + std::to_string(warning.expected) +
               (warning.expected == 1 ? " object is alive" : " objects are alive");
    case WarningKind::nothingLivesThere:
        return std::string(meaningOf(warning.event).happened) + " at " + addressText(warning.address) +
               ", where nothing lives" + (warning.other != none ? ": " + died(warning.other) : "");
    case WarningKind::alreadyAlive:
        return quotedLabel(warning.object) + " made at " + addressText(warning.address) + ", where " +
               quotedLabel(warning.other) + " made on " + line(objects_[warning.other].bornRow) + " still lives";
    case WarningKind::usedAfterDestruction:
        return "prints " + addressText(warning.address) + ", but " + died(warning.other);
    case WarningKind::unseenBirth:
        return std::string(meaningOf(warning.event).happened) + " at " + addressText(warning.address) +
               ", where the trace made no object: " + quotedLabel(warning.object) +
               ", of unseen birth, is followed from this line";
    case WarningKind::cut:
        return "a line of " + std::to_string(warning.address) + " bytes: only its first " +
               std::to_string(longestLine) + " (1 MiB) are read";
    case WarningKind::sourceDied:
    case WarningKind::sourceUnknown:
    case WarningKind::sourceNameDisagrees: {
        const std::string about = warning.object != none ? quotedLabel(warning.object) + " " : std::string();
        const std::string named = std::string(meaningOf(warning.event).sourceVerb) + " " +
                                  addressText(warning.address) + " " + escapedForTerminal(warning.piece);
        if (warning.kind == WarningKind::sourceDied) {
            return about + named + ", but " + died(warning.other);
        }
        if (warning.kind == WarningKind::sourceUnknown) {
            return about + named + ", but nothing has lived at " + addressText(warning.address);
        }
        return about + named + ", but " + quotedLabel(warning.other) + " lives there under another name";
    }
    }
    return {};
}

}  // namespace trace

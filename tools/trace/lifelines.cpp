// Following the objects of a trace, line by line.

#include "lifelines.h"

#include "utf8.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace trace {

std::string plural(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

std::string line(std::uint32_t row)
{
    return "line " + std::to_string(static_cast<unsigned long long>(row) + 1);
}

// "#5 Eins": the object's number and the name it was made with.
std::string numbered(std::uint32_t object, std::string_view name)
{
    return "#" + std::to_string(static_cast<unsigned long long>(object) + 1) + " " +
           (name.empty() ? std::string("(no name)") : std::string(name));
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

Lifelines::Lifelines(const TraceText& text, InputFormat format) : format_(format), formatGiven_(true)
{
    const std::vector<CutLine>& cut = text.cutLines();
    std::size_t nextCut = 0;
    text.forEachLine([&](std::size_t row, std::string_view line) {
        const bool wasCut = nextCut < cut.size() && cut[nextCut].row == row;
        addLine(static_cast<std::uint32_t>(row), line, wasCut ? cut[nextCut++].length : 0);
    });
}

Lifelines::Lifelines(const TraceText& text, std::vector<CallRow> calls)
    : format_(InputFormat::both),
      formatGiven_(true),
      calls_(std::move(calls))
{
    const std::vector<CutLine>& cut = text.cutLines();
    std::size_t nextCut = 0;
    text.forEachLine([&](std::size_t row, std::string_view line) {
        const bool wasCut = nextCut < cut.size() && cut[nextCut].row == row;
        addLine(static_cast<std::uint32_t>(row), line, wasCut ? cut[nextCut++].length : 0);
    });
}

void Lifelines::followAsRead(TraceText& text, std::size_t lifeKept, WarningListener told)
{
    keptFirst_ = text.keptFirst();
    keptEnd_ = text.keptEnd();
    lifeKept_ = lifeKept;
    asRead_ = true;
    told_ = std::move(told);
    text.listen([this, &text](std::size_t row, std::string_view line) {
        if (row >= none) {
            return;  // more rows than a row number holds: the reader refuses such a trace once it ends
        }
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
    if (row == 0 && !formatGiven_ && beginsEventsText(text)) {
        format_ = InputFormat::events;
    }
    if (!entered_ && !early(row)) {
        enterKeptRows();
    }
    if (row >= keptEnd_ && firstUndrawn_ == none) {
        firstUndrawn_ = static_cast<std::uint32_t>(objectCount_);
        late_.resize(objects_.size());
    }
    followLine(row, text, cutLength);
    // Told once the line is followed: a warning may name the object it made.
    for (const Warning& warning : pending_) {
        told_(warning);
    }
    pending_.clear();
    for (const std::uint32_t object : forgotten_) {
        later_.erase(object);
        early_.erase(object);
    }
    forgotten_.clear();
}

// The kept rows begin: the objects made before them that still live are
// held from here on, with what was kept of their lives, in the order they
// were made; of the others nothing is left but their deaths.
void Lifelines::enterKeptRows()
{
    entered_ = true;
    firstKept_ = static_cast<std::uint32_t>(objectCount_);
    heldEarly_.reserve(early_.size());
    for (const auto& held : early_) {
        heldEarly_.push_back(held.first);
    }
    std::sort(heldEarly_.begin(), heldEarly_.end());
    std::vector<const EarlyEvent*> lives;
    for (const std::uint32_t id : heldEarly_) {
        Early& e = early_.at(id);
        Object object = e.object;
        object.name = kept_.keep(e.name);
        objects_.push_back(object);
        history_.push_back(none);
        nameNow_.push_back(e.nameNow);
        untoldBefore_.push_back(e.life.untold);
        movedBefore_.push_back(std::move(e.moved));
        for (const auto& [row, name] : e.renames) {
            renames_.push_back({row, id, kept_.keep(name)});
        }
        // Its life was cut: the name it holds now still names it on the rows.
        const std::string_view lastKept = e.renames.empty() ? std::string_view(e.name) : e.renames.back().second;
        if (e.life.untold > 0 && lastKept != e.nameNow) {
            renames_.push_back({e.renamedRow, id, kept_.keep(e.nameNow), false});
        }
        for (const EarlyEvent& event : e.events) {
            lives.push_back(&event);
        }
    }
    std::stable_sort(renames_.begin(), renames_.end(), [](const Rename& a, const Rename& b) { return a.row < b.row; });
    std::sort(lives.begin(), lives.end(), [](const EarlyEvent* a, const EarlyEvent* b) { return a->order < b->order; });
    for (std::size_t i = 0; i < lives.size(); ++i) {
        if (i > 0 && lives[i]->order == lives[i - 1]->order) {
            continue;  // in two lives, kept once
        }
        for (const LateOther& names : lives[i]->names) {
            lateOthers_.emplace(events_.size(), names);
        }
        events_.push_back(lives[i]->event);
    }
    std::unordered_map<std::uint32_t, Early>().swap(early_);
}

std::uint32_t Lifelines::placeOf(std::uint32_t object) const
{
    if (object == none) {
        return none;
    }
    if (object >= firstKept_) {
        const std::size_t place = heldEarly_.size() + (object - firstKept_);
        return place < objects_.size() ? static_cast<std::uint32_t>(place) : none;
    }
    const auto found = std::lower_bound(heldEarly_.begin(), heldEarly_.end(), object);
    return found != heldEarly_.end() && *found == object ? static_cast<std::uint32_t>(found - heldEarly_.begin())
                                                         : none;
}

std::uint32_t Lifelines::objectAtPlace(std::size_t place) const
{
    return place < heldEarly_.size() ? heldEarly_[place]
                                     : static_cast<std::uint32_t>(firstKept_ + (place - heldEarly_.size()));
}

LateOther Lifelines::namesOf(std::uint32_t object) const
{
    return {object, std::string(objectAt(object).name), nameNowOf(object)};
}

void Lifelines::followLine(std::uint32_t row, std::string_view text, std::size_t cutLength)
{
    if (cutLength > 0) {
        Warning warning;
        warning.row = row;
        warning.kind = WarningKind::cut;
        warning.address = cutLength;
        warn(warning);
    }
    if (format_ == InputFormat::events) {
        followEvent(row, text);
        return;
    }
    if (format_ == InputFormat::both && nextCall_ < calls_.size() && calls_[nextCall_].row == row) {
        const CallRow& call = calls_[nextCall_++];
        if (call.traced) {
            followTracedCall(row, text, call);
        } else {
            followEvent(row, text, call.source);
        }
        return;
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
            printedDead(row, line.address, dead->second.object);
            return;
        }
        Warning warning;
        warning.row = row;
        warning.problem = line.problem;
        // What describeProblem shows of it, and one byte more to tell that it goes on.
        warning.piece = line.piece.substr(0, 41);
        warn(warning);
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
    case Kind::madeMove:
    case Kind::foundWithoutCall: {
        checkCount(row, line, true);
        // The source is looked up before the new object takes its address.
        std::optional<Warning> problem;
        Event made = sourceOf(row, line, problem);
        made.object = make(row, line);
        made.kind = line.event;
        born(made, problem, line.name);
        break;
    }
    case Kind::destroyed: {
        checkCount(row, line, false);
        const std::uint32_t object = livingOrWarn(row, line);
        if (object != none) {
            showOnRow(row, object, line.name);
            alive_.erase(line.address);
            die(row, object, line.address);
        }
        break;
    }
    case Kind::assigned:
    case Kind::moveAssigned: {
        const std::uint32_t object = livingOrWarn(row, line);
        if (object != none) {
            std::optional<Warning> problem;
            Event assigned = sourceOf(row, line, problem);
            assigned.kind = line.event;
            assigned.object = object;
            if (problem) {
                problem->object = object;
                warn(*problem);
            }
            takeHistory(object, assigned);
            showOnRow(row, object, line.name);
            record(assigned);  // after its new name: an undrawn target is named by it
        }
        break;
    }
    case Kind::shifted: {
        const std::uint32_t object = livingOrWarn(row, line);
        if (object != none) {
            addEvent(row, Kind::shifted, object);
            showOnRow(row, object, line.name);
        }
        break;
    }
    case Kind::printed: {
        const auto dead = lastDead_.find(line.address);
        if (livingAt(line.address) == none && dead != lastDead_.end()) {
            printedDead(row, line.address, dead->second.object);
            break;
        }
        const std::uint32_t object = livingOrWarn(row, line);
        addEvent(row, Kind::printed, object);
        showOnRow(row, object, line.name);
        break;
    }
    case Kind::mentioned:
    case Kind::dangling:
    case Kind::useAfterDestruction:
    case Kind::thrown:
    case Kind::caught:
    case Kind::constructed:
        break;  // no trace line shows these as such: the model judges them from other lines, or another source tells
                // them
    }
}

// The object dies on this row, at its address.
// `atAddress`: whether a line that shows the address shows the dead object;
// not for an object of another class than the trace's, beside a trace.
void Lifelines::die(std::uint32_t row, std::uint32_t object, std::uint64_t address, bool atAddress)
{
    objectAt(object).diedRow = row;
    if (!atAddress) {
        forgetLater(object);
        addEvent(row, Kind::destroyed, object);
        return;
    }
    Death& death = lastDead_[address];
    death.object = object;
    death.row = row;
    // One not held lives on as its death, all that a warning may name of it.
    death.name = placeOf(object) != none ? std::string() : std::string(objectAt(object).name);
    forgetLater(object);
    addEvent(row, Kind::destroyed, object);
}

// An --events line: the objects are known by their numbers, which the text
// gives by birth as the model does; one that a line shows first without
// making it is of unseen birth, as in a trace.
void Lifelines::followEvent(std::uint32_t row, std::string_view text, std::optional<std::uint64_t> sourceAddress)
{
    const EventLine line = parseEventLine(text);
    if (line.kind == LineKind::text) {
        if (crashRow_ == none && reportsCrash(text)) {
            crashRow_ = row;
            madeBeforeCrash_ = objectCount_;
        }
        return;
    }
    if (line.kind == LineKind::malformed) {
        Warning warning;
        warning.row = row;
        warning.problem = line.problem;
        warning.piece = line.piece.substr(0, 41);  // what describeProblem shows, and one byte more
        warn(warning);
        return;
    }
    ++traceLines_;
    const KindMeaning& meaning = meaningOf(line.event);
    if (meaning.makes) {
        // The source first: an unseen one is numbered before the new object, as the explorer numbers it.
        std::optional<Warning> problem;
        Event made = sourceNumbered(row, line, problem, sourceAddress);
        made.object = makeNumbered(row, line, line.number, line.event, true);
        born(made, problem, line.name);
        return;
    }
    const std::uint32_t object = livingNumbered(row, line);
    if (object == none) {
        return;
    }
    if (isAssignment(line.event)) {
        std::optional<Warning> problem;
        Event assigned = sourceNumbered(row, line, problem, sourceAddress);
        assigned.object = object;
        if (problem) {
            problem->object = object;
            warn(*problem);
        }
        takeHistory(object, assigned);
        showOnRow(row, object, line.name);
        record(assigned);
        return;
    }
    showOnRow(row, object, line.name);
    if (line.event == Kind::destroyed) {
        const Living living = living_.at(object);
        living_.erase(object);
        if (living.placed) {
            livingAt_.erase({living.address, living.className});
        }
        die(row, object, living.address, format_ != InputFormat::both);
    }
}

// A call of the traced class that printed no line. Its object is the
// trace's, known by its address, and counted among the living as the printed
// counts count it. A copy or a move goes by the name of its source, whose
// value it took; an object made otherwise by the calls' name, until the first
// line that shows it names it.
void Lifelines::followTracedCall(std::uint32_t row, std::string_view text, const CallRow& call)
{
    const EventLine line = parseEventLine(text);
    if (line.kind != LineKind::event) {
        return;
    }
    ++traceLines_;
    const KindMeaning& meaning = meaningOf(line.event);
    Event event;
    event.row = row;
    event.kind = line.event;
    std::optional<Warning> problem;
    if (meaning.takesSource && call.source) {
        event.namesSource = true;
        event.sourceAddress = *call.source;
        event.source = livingAt(*call.source);
        if (event.source == none) {
            const auto dead = lastDead_.find(*call.source);
            Warning warning;
            warning.row = row;
            warning.kind = dead != lastDead_.end() ? WarningKind::sourceDied : WarningKind::sourceUnknown;
            warning.event = line.event;
            warning.address = *call.source;
            warning.other = dead != lastDead_.end() ? dead->second.object : none;
            problem = warning;
        }
    }
    if (meaning.makes) {
        const std::string name = event.source != none ? nameNowOf(event.source) : line.name;
        const auto id = static_cast<std::uint32_t>(objectCount_);
        const auto [slot, isNew] = alive_.try_emplace(line.address, id);
        if (!isNew) {
            overwrite(row, line.event, line.address, id, slot->second);
            slot->second = id;
        }
        event.object = addObject(row, {line.address, line.event, name, traceClass});
        if (count_ && *count_ < std::numeric_limits<std::int64_t>::max()) {
            ++*count_;
        }
        born(event, problem, name);
        if (event.source == none) {
            namedByLine_.insert(event.object);
        }
        return;
    }
    const std::uint32_t object = livingAt(line.address);
    if (object == none) {
        return;  // the call's missing line is marked where the calls are checked against the trace
    }
    if (isAssignment(line.event)) {
        event.object = object;
        if (problem) {
            problem->object = object;
            warn(*problem);
        }
        takeHistory(object, event);
        record(event);
    } else if (line.event == Kind::destroyed) {
        if (count_ && *count_ > std::numeric_limits<std::int64_t>::min()) {
            --*count_;
        }
        alive_.erase(line.address);
        namedByLine_.erase(object);
        die(row, object, line.address);
    }
}

const CallRow* Lifelines::callOn(std::uint32_t row) const
{
    const auto found = std::lower_bound(calls_.begin(), calls_.end(), row,
                                        [](const CallRow& call, std::uint32_t r) { return call.row < r; });
    return found != calls_.end() && found->row == row ? &*found : nullptr;
}

bool Lifelines::numberedRow(std::uint32_t row) const
{
    if (format_ != InputFormat::both) {
        return format_ == InputFormat::events;
    }
    const CallRow* call = callOn(row);
    return call != nullptr && !call->traced;
}

std::uint32_t Lifelines::byNumber(std::uint64_t number) const
{
    if (const auto found = renumbered_.find(number); found != renumbered_.end()) {
        return found->second;
    }
    if (format_ == InputFormat::both) {
        return none;  // the calls number only their own objects: each is in renumbered_
    }
    return number - 1 < objectCount_ ? static_cast<std::uint32_t>(number - 1) : none;
}

// A new object. Where another of its class still lives at its address, that
// one's end was not seen: its life ends here, as in a trace.
std::uint32_t Lifelines::makeNumbered(std::uint32_t row, const EventLine& line, std::uint64_t number, Kind made,
                                      bool placed)
{
    const auto id = static_cast<std::uint32_t>(objectCount_);
    if (format_ == InputFormat::both) {
        renumbered_[number] = id;  // beside a trace, whose objects the calls' numbers do not count
    } else if (number != std::uint64_t{id} + 1) {
        renumbered_[number] = id;
        Warning warning;
        warning.row = row;
        warning.kind = WarningKind::numberOutOfTurn;
        warning.event = line.event;
        warning.shown = static_cast<std::int64_t>(std::min<std::uint64_t>(number, INT64_MAX));
        warning.object = id;
        warn(warning);
    }
    const std::string_view className = kept_.keep(line.className);
    numbered_.resize(std::max<std::size_t>(numbered_.size(), std::size_t{id} + 1));  // beside a trace: gaps
    numbered_[id] = {line.address, none, {}};
    living_[id] = {line.address, className, placed};
    if (!placed) {
        return addObject(row, {line.address, made, line.name, className});
    }
    const auto [slot, isNew] = livingAt_.try_emplace({line.address, className}, id);
    if (!isNew) {
        overwrite(row, line.event, line.address, id, slot->second);
        living_.erase(slot->second);
        slot->second = id;
    }
    return addObject(row, {line.address, made, line.name, className});
}

// The living object a line is about; one not seen before is of unseen birth
// from here on; one that died is warned, and the line changes nothing.
std::uint32_t Lifelines::livingNumbered(std::uint32_t row, const EventLine& line)
{
    const std::uint32_t object = byNumber(line.number);
    if (object != none && living_.count(object) > 0) {
        return object;
    }
    Warning warning;
    warning.row = row;
    warning.event = line.event;
    warning.address = line.address;
    if (object != none) {
        warning.kind = WarningKind::nothingLivesThere;
        warning.other = object;
        warn(warning);
        return none;
    }
    const std::uint32_t unseen = makeNumbered(row, line, line.number, line.event, true);
    ++unseen_;
    warning.kind = WarningKind::unseenBirth;
    warning.object = unseen;
    warn(warning);
    return unseen;
}

// The object a copy, move or assignment comes from, by the number after
// "from". One not seen before is of unseen birth from here on, of the
// line's class, at an address the line does not show. One that died is warned
// once the object it went to is known.
Event Lifelines::sourceNumbered(std::uint32_t row, const EventLine& line, std::optional<Warning>& problem,
                                std::optional<std::uint64_t> sourceAddress)
{
    Event event;
    event.row = row;
    event.kind = line.event;
    if (!line.from) {
        return event;
    }
    event.namesSource = true;
    event.source = byNumber(*line.from);
    // Beside a trace, the calls may name an object of the trace's, which the trace knows by its address.
    if (const std::uint32_t traced = event.source == none && sourceAddress ? livingAt(*sourceAddress) : none;
        traced != none) {
        event.source = traced;
        event.sourceAddress = *sourceAddress;
        return event;
    }
    if (event.source == none) {
        EventLine unseen;
        unseen.className = line.className;
        unseen.name = "";
        event.source = makeNumbered(row, unseen, *line.from, Kind::mentioned, false);
        ++unseen_;
        Warning warning;
        warning.row = row;
        warning.kind = WarningKind::unseenBirth;
        warning.event = Kind::mentioned;
        warning.object = event.source;
        warn(warning);
    } else if (living_.count(event.source) == 0) {
        Warning warning;
        warning.row = row;
        warning.kind = WarningKind::sourceDied;
        warning.event = line.event;
        warning.other = event.source;
        warning.address = numbered_[event.source].address;
        problem = warning;
        event.source = none;
        event.sourceAddress = warning.address;
        return event;
    }
    event.sourceAddress = living_.at(event.source).address;
    return event;
}

// What follows a birth, read from a trace or an --events text alike: its
// event, the problem with its source (which names the new object), its
// history, and its row.
void Lifelines::born(const Event& made, std::optional<Warning> problem, std::string_view name)
{
    record(made);
    if (problem) {
        problem->object = made.object;
        warn(*problem);
    }
    takeHistory(made.object, made);
    showOnRow(made.row, made.object, name);
}

// A copy, move or assignment puts its source in front of the source's own
// chain. No picture shows a history: followed as read, none is kept.
void Lifelines::takeHistory(std::uint32_t object, const Event& from)
{
    if (!from.namesSource || asRead_) {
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
    warn(warning);
}

void Lifelines::showsDeadAddress(std::uint32_t row)
{
    if (lastDanglingRow_ != row) {
        lastDanglingRow_ = row;
        ++dangling_;
    }
}

void Lifelines::showOnRow(std::uint32_t row, std::uint32_t object, std::string_view name)
{
    if (!namedByLine_.empty() && namedByLine_.erase(object) > 0) {
        // Made by a call that printed no line: the first line that shows it gives the name it was made with.
        if (const std::uint32_t place = placeOf(object); place != none) {
            objects_[place].name = kept_.keep(name);
            nameNow_[place] = std::string(name);
        }
    }
    const std::uint32_t history = asRead_ ? none : history_[object];
    if (row < keptFirst_ || row >= keptEnd_) {
    } else if (!rowsShown_.empty() && rowsShown_.back().row == row) {
        rowsShown_.back() = {row, object, history};
    } else {
        rowsShown_.push_back({row, object, history});
    }
    std::string& now = nameNowOf(object);
    if (now == name) {
        return;
    }
    now = name;
    if (early(row)) {
        Early& e = early_.at(object);
        e.renamedRow = row;
        const bool kept = wouldTell(e.life, row);
        tell(e.life, row, kept);
        if (kept) {
            e.renames.emplace_back(row, name);
        }
        return;
    }
    bool kept = row < keptEnd_;
    if (!kept && mayBeDrawn(object)) {
        LateLife& late = late_[placeOf(object)];
        kept = wouldTell(late, row);
        tell(late, row, kept);
    }
    if (kept) {
        renames_.push_back({row, object, kept_.keep(name)});
    }
}

// A new object, numbered in the order of birth. One made before or after
// the kept rows is kept apart, and only while it lives.
std::uint32_t Lifelines::addObject(std::uint32_t row, const Born& born)
{
    const auto id = static_cast<std::uint32_t>(objectCount_++);  // a line makes one object at most
    Object object;
    object.address = born.address;
    object.made = born.made;
    object.className = kept_.keep(born.className);
    object.bornRow = row;
    if (early(row)) {
        Early& e = early_[id];
        e.name = born.name;
        e.nameNow = born.name;
        e.object = object;
        e.object.name = e.name;  // a map's element never moves
    } else if (firstUndrawn_ == none) {
        object.name = kept_.keep(born.name);
        objects_.push_back(object);
        history_.push_back(none);
        nameNow_.emplace_back(born.name);
    } else {
        Later& later = later_[id];
        later.name = born.name;
        later.nameNow = born.name;
        later.object = object;
        later.object.name = later.name;  // a map's element never moves
    }
    return id;
}

// The object that lived at the address was never destroyed: its life ends
// where another is made there, with a warning.
void Lifelines::overwrite(std::uint32_t row, Kind event, std::uint64_t address, std::uint32_t made, std::uint32_t old)
{
    Warning warning;
    warning.row = row;
    warning.kind = WarningKind::alreadyAlive;
    warning.event = event;
    warning.address = address;
    warning.object = made;
    warning.other = old;
    warn(warning);
    Object& gone = objectAt(old);
    gone.diedRow = row;
    gone.overwritten = true;
    forgetLater(old);
}

std::uint32_t Lifelines::make(std::uint32_t row, const TraceLine& line)
{
    const auto id = static_cast<std::uint32_t>(objectCount_);
    const auto [slot, isNew] = alive_.try_emplace(line.address, id);
    if (!isNew) {
        overwrite(row, line.event, line.address, id, slot->second);
        slot->second = id;
    }
    return addObject(row, {line.address, line.event, line.name, traceClass});
}

// An object the trace shows but never made: the trace began after its birth,
// or the program shows memory where it made none. It lives from here on.
std::uint32_t Lifelines::makeUnseen(std::uint32_t row, const TraceLine& line)
{
    const std::uint32_t id = addObject(row, {line.address, line.event, line.name, traceClass});
    alive_.emplace(line.address, id);
    ++unseen_;
    Warning warning;
    warning.row = row;
    warning.kind = WarningKind::unseenBirth;
    warning.event = line.event;
    warning.address = line.address;
    warning.object = id;
    warn(warning);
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
        warning.other = dead != lastDead_.end() ? dead->second.object : none;
        problem = warning;
    } else if (nameNowOf(event.source) != line.newest->name) {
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
    warning.other = dead->second.object;
    warn(warning);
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
            warn(warning);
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
        addEvent(row, Kind::dangling, dead->second.object);
        showsDeadAddress(row);
    }
}

void Lifelines::addEvent(std::uint32_t row, Kind kind, std::uint32_t object)
{
    Event event;
    event.row = row;
    event.kind = kind;
    event.object = object;
    record(event);
}

// Every event of the kept rows is kept. Before and after them, only what a
// picture of them tells in an object's life: the changes of the objects it
// may draw, up to lifeKept entries each before them and as many after, and
// the names, as they were then, of the objects such a change names.
void Lifelines::record(const Event& event)
{
    const bool changes = meaningOf(event.kind).changes;
    if (early(event.row)) {
        if (changes) {
            recordEarly(event);
        }
        return;
    }
    if (event.row < keptEnd_) {
        events_.push_back(event);
        return;
    }
    if (!changes) {
        return;
    }
    const bool target = mayBeDrawn(event.object);
    const bool source = meaningOf(event.kind).isMove && mayBeDrawn(event.source);  // it was moved from
    const bool kept = (target && wouldTell(late_[placeOf(event.object)], event.row)) ||
                      (source && wouldTell(late_[placeOf(event.source)], event.row));
    if (target) {
        tell(late_[placeOf(event.object)], event.row, kept);
    }
    if (source) {
        tell(late_[placeOf(event.source)], event.row, kept);
    }
    if (!kept) {
        return;
    }
    lateOthers_.emplace(events_.size(), namesOf(event.object));
    if (event.source != none) {
        lateOthers_.emplace(events_.size(), namesOf(event.source));
    }
    events_.push_back(event);
}

// A change before the kept rows, of objects that may yet live when they
// begin: kept in the lives of both its objects, as far as each tells it.
// Whether the object is hollow then is followed to the end, kept or not.
void Lifelines::recordEarly(const Event& event)
{
    const auto find = [this](std::uint32_t object) {
        const auto found = early_.find(object);
        return found != early_.end() ? &found->second : nullptr;
    };
    Early* target = find(event.object);
    Early* source = meaningOf(event.kind).isMove && event.source != none ? find(event.source) : nullptr;
    if (source != nullptr && source->moved.row == none) {
        source->moved = {event.row, labelOf(event.source, source->nameNow, source->name),
                         labelOf(event.object, nameNowOf(event.object), objectAt(event.object).name)};
    }
    if (target != nullptr && isAssignment(event.kind)) {
        target->moved = {};
    }
    const bool kept = (target != nullptr && wouldTell(target->life, event.row)) ||
                      (source != nullptr && wouldTell(source->life, event.row));
    for (Early* e : {target, source}) {
        if (e != nullptr) {
            tell(e->life, event.row, kept);
        }
    }
    if (!kept) {
        return;
    }
    EarlyEvent entry;
    entry.order = earlyOrder_++;
    entry.event = event;
    entry.names.push_back(namesOf(event.object));
    if (event.source != none) {
        entry.names.push_back(namesOf(event.source));
    }
    if (source != nullptr) {
        source->events.push_back(entry);
    }
    if (target != nullptr) {
        target->events.push_back(std::move(entry));
    }
}

// Whether an entry of an object's life on this row, outside the kept rows, is kept.
bool Lifelines::wouldTell(const LateLife& late, std::uint32_t row) const
{
    return late.row == row ? late.told : late.kept < lifeKept_;
}

// The row's entry of the object's life, kept or counted; one kept for
// another object's sake is kept for this one too.
void Lifelines::tell(LateLife& late, std::uint32_t row, bool kept)
{
    if (late.row == row) {
        if (kept && !late.told) {
            late.told = true;
            --late.untold;
            ++late.kept;
        }
        return;
    }
    late.row = row;
    late.told = kept;
    if (kept) {
        ++late.kept;
    } else {
        ++late.untold;
    }
}

std::uint64_t Lifelines::untoldLife(std::uint32_t object) const
{
    const std::uint32_t place = placeOf(object);
    if (place == none) {
        return 0;
    }
    return (place < untoldBefore_.size() ? untoldBefore_[place] : 0) + (place < late_.size() ? late_[place].untold : 0);
}

const LateOther* Lifelines::lateOther(std::size_t event, std::uint32_t object) const
{
    const auto [begin, end] = lateOthers_.equal_range(event);
    for (auto found = begin; found != end; ++found) {
        if (found->second.object == object) {
            return &found->second;
        }
    }
    return nullptr;
}

const MovedBefore* Lifelines::movedBefore(std::uint32_t object) const
{
    const std::uint32_t place = placeOf(object);
    return place < movedBefore_.size() ? &movedBefore_[place] : nullptr;
}

// A warning is kept where its row is, and told once its line is followed.
void Lifelines::warn(Warning warning)
{
    const bool keptRow = warning.row >= keptFirst_ && warning.row < keptEnd_;
    if (keptRow && !warning.piece.empty()) {
        warning.piece = kept_.keep(warning.piece);
    }
    if (keptRow) {
        warnings_.push_back(warning);
        // An object not held that died: the warning names it as it died, whatever dies there later.
        if (const auto dead = lastDead_.find(warning.address);
            warning.other != none && placeOf(warning.other) == none && dead != lastDead_.end() &&
            dead->second.object == warning.other) {
            pastDead_.emplace(warning.other, dead->second);
        }
    }
    if (told_) {
        pending_.push_back(warning);  // its piece, a view into the line, lives until then
    }
}

// An object not held, once it died: no warning of a trace can name it any
// more. An --events text may name it by its number on any later line ("from
// #3"): of such an object its name and the row it died on stay, all that a
// warning says of it.
void Lifelines::forgetLater(std::uint32_t object)
{
    if (placeOf(object) != none) {
        return;
    }
    if (format_ == InputFormat::events) {
        const Object& dead = objectAt(object);
        numbered_[object].diedRow = dead.diedRow;
        numbered_[object].name = kept_.keep(dead.name);
    }
    forgotten_.push_back(object);
}

Object& Lifelines::objectAt(std::uint32_t object)
{
    return const_cast<Object&>(std::as_const(*this).objectAt(object));
}

const Object& Lifelines::objectAt(std::uint32_t object) const
{
    if (const std::uint32_t place = placeOf(object); place != none) {
        return objects_[place];
    }
    const auto early = early_.find(object);
    return early != early_.end() ? early->second.object : later_.at(object).object;
}

std::string& Lifelines::nameNowOf(std::uint32_t object)
{
    return const_cast<std::string&>(std::as_const(*this).nameNowOf(object));
}

const std::string& Lifelines::nameNowOf(std::uint32_t object) const
{
    if (const std::uint32_t place = placeOf(object); place != none) {
        return nameNow_[place];
    }
    const auto early = early_.find(object);
    return early != early_.end() ? early->second.nameNow : later_.at(object).nameNow;
}

std::string Lifelines::name(std::uint32_t object) const
{
    const std::string_view made = objectAt(object).name;
    return made.empty() ? std::string("(no name)") : std::string(made);
}

std::string Lifelines::label(std::uint32_t object) const
{
    return numbered(object, objectAt(object).name);
}

std::string labelOf(std::uint32_t object, std::string_view now, std::string_view born)
{
    std::string shown = numbered(object, now);
    if (now != born) {
        shown += born.empty() ? " (made with no name)" : " (made as " + std::string(born) + ")";
    }
    return shown;
}

std::string Lifelines::labelAs(std::uint32_t object, std::string_view now) const
{
    return labelOf(object, now, objectAt(object).name);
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

std::string Lifelines::lineOf(std::uint32_t row) const
{
    return rowName_ ? "line " + rowName_(row) : line(row);
}

std::string Lifelines::summary() const
{
    const std::string unseen = unseen_ > 0 ? " (" + std::to_string(unseen_) + " of unseen birth)" : "";
    std::string objects = plural(objectCount_, "object", "objects") + unseen + ", ";
    std::size_t atCrash = 0;
    if (crashRow_ != none) {
        // The calls' objects, and the trace's, as neverDestroyed counts them.
        if (format_ != InputFormat::trace) {
            for (const auto& living : living_) {
                atCrash += aliveAtCrash(living.first) ? 1 : 0;
            }
        }
        if (format_ != InputFormat::events) {
            for (const auto& alive : alive_) {
                atCrash += aliveAtCrash(alive.second) ? 1 : 0;
            }
        }
        objects += std::to_string(atCrash) + " alive at the crash";
    }
    const std::size_t leaked = neverDestroyed() - atCrash;
    if (format_ == InputFormat::events) {
        if (crashRow_ == none) {
            return objects + std::to_string(leaked) + " never destroyed";  // calls show no addresses on their own
        }
        return leaked > 0 ? objects + ", " + std::to_string(leaked) + " never destroyed" : objects;
    }
    if (crashRow_ != none) {
        objects += ", ";
    }
    objects += std::to_string(leaked) + " never destroyed";
    return objects + ", " + plural(dangling_, "line shows", "lines show") + " a dead object's address";
}

// How an object that died is named, and on which line it died, where the
// model still knows; nothing where only its number is left.
std::optional<std::pair<std::string, std::uint32_t>> Lifelines::deathOf(std::uint32_t object,
                                                                        std::uint64_t address) const
{
    if (const std::uint32_t place = placeOf(object); place != none) {
        return std::make_pair(label(object), objects_[place].diedRow);
    }
    if (format_ == InputFormat::events) {
        const Numbered& dead = numbered_[object];
        return dead.diedRow != none ? std::optional(std::make_pair(numbered(object, dead.name), dead.diedRow))
                                    : std::nullopt;
    }
    const auto past = pastDead_.find(object);
    const auto last = lastDead_.find(address);
    const Death* death = past != pastDead_.end()                                    ? &past->second
                         : last != lastDead_.end() && last->second.object == object ? &last->second
                                                                                    : nullptr;
    if (death == nullptr) {
        return std::nullopt;
    }
    return std::make_pair(numbered(object, death->name), death->row);
}

// The warnings an --events text words otherwise than a trace: its objects
// go by their numbers, not by the addresses where they lived.
std::optional<std::string> Lifelines::describeEvent(const Warning& warning) const
{
    const auto died = [this, &warning](std::uint32_t object) {
        const auto death = deathOf(object, warning.address);
        return death ? escapedForTerminal(death->first) + ", which died on " + lineOf(death->second)
                     : "#" + std::to_string(object + 1ULL) + ", which died before";
    };
    switch (warning.kind) {
    case WarningKind::unseenBirth:
        return quotedLabel(warning.object) + ", which no line made, is of unseen birth: followed from this line";
    case WarningKind::nothingLivesThere:
        return std::string(meaningOf(warning.event).happened) + " " + died(warning.other);
    case WarningKind::sourceDied:
        return quotedLabel(warning.object) + " " + meaningOf(warning.event).takenFrom + " " + died(warning.other);
    default:
        return std::nullopt;
    }
}

std::string Lifelines::describe(const Warning& warning) const
{
    // The object that died at the warning's address.
    const auto died = [this, &warning](std::uint32_t object) {
        if (const std::uint32_t place = placeOf(object); place != none) {
            return quotedLabel(object) + " died there on " + lineOf(objects_[place].diedRow);
        }
        const auto past = pastDead_.find(object);
        const Death& death = past != pastDead_.end() ? past->second : lastDead_.at(warning.address);
        return escapedForTerminal(numbered(object, death.name)) + " died there on " + lineOf(death.row);
    };
    if (numberedRow(warning.row)) {
        if (std::optional<std::string> said = describeEvent(warning)) {
            return *said;
        }
    }
    switch (warning.kind) {
    case WarningKind::unreadable:
        return std::string(inEventsLine(warning.problem) ? "unreadable --events line: " : "unreadable trace line: ") +
               describeProblem(warning.problem, warning.piece);
    case WarningKind::countDisagrees:
        return "count " + std::to_string(warning.shown) + ", but " + std::to_string(warning.expected) +
               (warning.expected == 1 ? " object is alive" : " objects are alive");
    case WarningKind::nothingLivesThere:
        return std::string(meaningOf(warning.event).happened) + " at " + addressText(warning.address) +
               ", where nothing lives" + (warning.other != none ? ": " + died(warning.other) : "");
    case WarningKind::alreadyAlive:
        return quotedLabel(warning.object) + " made at " + addressText(warning.address) + ", where " +
               quotedLabel(warning.other) + " made on " + lineOf(objectAt(warning.other).bornRow) + " still lives";
    case WarningKind::usedAfterDestruction:
        return "prints " + addressText(warning.address) + ", but " + died(warning.other);
    case WarningKind::unseenBirth:
        return std::string(meaningOf(warning.event).happened) + " at " + addressText(warning.address) +
               ", where the trace made no object: " + quotedLabel(warning.object) +
               ", of unseen birth, is followed from this line";
    case WarningKind::numberOutOfTurn:
        return "made #" + std::to_string(warning.shown) + ", but the objects made before it number " +
               std::to_string(warning.object) + ": it is " + quotedLabel(warning.object) + " here";
    case WarningKind::cut:
        return "a line of " + std::to_string(warning.address) + " bytes: only its first " +
               std::to_string(longestLine) + " (1 MiB) are read";
    case WarningKind::sourceDied:
    case WarningKind::sourceUnknown:
    case WarningKind::sourceNameDisagrees: {
        const std::string about = warning.object != none ? quotedLabel(warning.object) + " " : std::string();
        const std::string named = std::string(meaningOf(warning.event).sourceVerb) + " " +
                                  addressText(warning.address) +
                                  (callOn(warning.row) != nullptr ? "" : " " + escapedForTerminal(warning.piece));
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

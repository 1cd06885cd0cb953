// Following the objects of a trace, line by line.

#include "lifelines.h"

namespace lifelines {

namespace {

// Only the init kinds get here, from make(): init1 is a copy, init0 a default construction, and
// init3 falls through to named.
Origin originOf(LineKind kind)
{
    return kind == LineKind::init1 ? Origin::copied : kind == LineKind::init0 ? Origin::defaulted : Origin::named;
}

const char* whatHappened(LineKind kind)
{
    switch (kind) {
    case LineKind::destroyed:
        return "destroyed";
    case LineKind::assigned:
        return "assigned";
    case LineKind::moved:
        return "moved";
    default:
        return "made";
    }
}

// Only exactly 1 takes the singular, so zero reads "0 objects".
std::string plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void Lifelines::follow(const TraceText& text)
{
    // Most lines make one event at most, and fewer objects: room made once is
    // memory touched once, where growing would copy and touch it twice.
    events_.reserve(events_.size() + text.lineCount());
    // An object that is made and destroyed takes two lines, hence half. This is only a guess at
    // the size: a trace with more objects still grows the vector.
    objects_.reserve(objects_.size() + text.lineCount() / 2);
    // Rows count from 0 and are narrowed to 32 bits, so a trace needs fewer lines than `none`;
    // otherwise a row could equal the diedRow that means still alive.
    text.forEachLine(
        [this](std::size_t row, std::string_view line) { addLine(static_cast<std::uint32_t>(row), line); });
}

void Lifelines::addLine(std::uint32_t row, std::string_view text)
{
    const TraceLine line = parseLine(text);
    if (isTraceLine(line.kind)) {
        ++traceLines_;
    }
    switch (line.kind) {
    case LineKind::text:
        forEachAddress(text, [&](std::uint64_t address) { checkShownAddress(row, address); });
        break;
    case LineKind::malformed: {
        Warning warning;
        warning.row = row;
        warning.problem = line.problem;
        warnings_.push_back(warning);
        break;
    }
    case LineKind::init0:
    case LineKind::init1:
    case LineKind::init3: {
        // The count is checked against the previous line's count, not against alive_, so it
        // doesn't matter that make() has yet to run; a count warning just comes before an
        // alreadyAlive one for the same row.
        checkCount(row, line, +1);
        const std::uint32_t object = make(row, line);
        // Only a copy gets an event, since it has a source to record; for the others the object's
        // origin and bornRow tell it all.
        if (line.kind == LineKind::init1) {
            addEvent(row, EventKind::copy, object, &line);
        }
        break;
    }
    case LineKind::destroyed: {
        checkCount(row, line, -1);
        const std::uint32_t object = livingOrWarn(row, line);
        // A destruction adds no event: diedRow records it. The address moves from alive_ to
        // lastDead_, replacing any earlier death there, so that later mentions of it can be told
        // as dangling and a new object can be made there without a warning.
        if (object != none) {
            objects_[object].diedRow = row;
            objects_[object].history = line.history;
            alive_.erase(line.address);
            lastDead_[line.address] = object;
        }
        break;
    }
    case LineKind::assigned:
    case LineKind::moved: {
        const std::uint32_t object = livingOrWarn(row, line);
        if (object != none) {
            objects_[object].history = line.history;
            addEvent(row, line.kind == LineKind::assigned ? EventKind::assign : EventKind::move, object, &line);
        }
        break;
    }
    case LineKind::printed: {
        // Addresses within the label are checked first, so a dangling event precedes the print
        // event of the same row.
        forEachAddress(line.label, [&](std::uint64_t address) { checkShownAddress(row, address); });
        // The living object must be looked up first: an address used again keeps its old entry in
        // lastDead_, and would otherwise pass for a use after destruction.
        const std::uint32_t object = livingAt(line.address);
        if (object != none) {
            objects_[object].history = line.history;
            addEvent(row, EventKind::print, object);
            break;
        }
        const auto dead = lastDead_.find(line.address);
        // An address that never held a known object is passed over without a warning.
        if (dead != lastDead_.end()) {
            addEvent(row, EventKind::useAfterDestruction, dead->second);
            Warning warning;
            warning.row = row;
            warning.kind = WarningKind::usedAfterDestruction;
            warning.address = line.address;
            warning.object = dead->second;
            warnings_.push_back(warning);
        }
        break;
    }
    }
}

// Returns the new object's index in objects_, which is also its id in events, warnings and both
// maps. The id is taken before the push_back, so nothing may be added to objects_ in between.
std::uint32_t Lifelines::make(std::uint32_t row, const TraceLine& line)
{
    const auto id = static_cast<std::uint32_t>(objects_.size());
    const auto [slot, isNew] = alive_.try_emplace(line.address, id);
    if (!isNew) {
        // The trace never destroyed the object that lived here; its life ends now.
        Warning warning;
        warning.row = row;
        warning.kind = WarningKind::alreadyAlive;
        warning.line = line.kind;
        warning.address = line.address;
        warning.object = slot->second;
        warnings_.push_back(warning);
        // With objects made at one address on rows 3 and 7, the first gets diedRow 7 and
        // overwritten, and the slot then passes to the second. The first isn't entered in
        // lastDead_, and no longer counts as never destroyed. The slot must change last, as the
        // lines above still read the old id from it.
        objects_[slot->second].diedRow = row;
        objects_[slot->second].overwritten = true;
        slot->second = id;
    }
    Object object;
    object.address = line.address;
    object.name = line.name;
    object.history = line.history;
    object.origin = originOf(line.kind);
    object.bornRow = row;
    objects_.push_back(object);
    return id;
}

std::uint32_t Lifelines::livingAt(std::uint64_t address) const
{
    const auto found = alive_.find(address);
    return found == alive_.end() ? none : found->second;
}

// Returns none after warning, and the callers then leave the objects and events as they are.
std::uint32_t Lifelines::livingOrWarn(std::uint32_t row, const TraceLine& line)
{
    const std::uint32_t object = livingAt(line.address);
    if (object == none) {
        Warning warning;
        warning.row = row;
        warning.kind = WarningKind::nothingLivesThere;
        warning.line = line.kind;
        warning.address = line.address;
        warnings_.push_back(warning);
    }
    return object;
}

// The tool's own count starts at the first count it reads, so that a trace cut
// from the middle of a run is judged from there on. After a disagreement it
// follows the line again, so that one missing line is warned once.
void Lifelines::checkCount(std::uint32_t row, const TraceLine& line, std::int64_t change)
{
    // After a count of 3, a destruction should show 2. If it shows 1, that is warned, and the next
    // destruction is expected to show 0.
    if (count_ && *count_ + change != line.count) {
        Warning warning;
        warning.row = row;
        warning.kind = WarningKind::countDisagrees;
        warning.line = line.kind;
        warning.shown = line.count;
        warning.expected = *count_ + change;
        warnings_.push_back(warning);
    }
    count_ = line.count;
}

// An address shown on its own, where nothing lives but something died, is dangling.
void Lifelines::checkShownAddress(std::uint32_t row, std::uint64_t address)
{
    // A living object at the address settles it, even if another died there before.
    if (alive_.count(address) != 0) {
        return;
    }
    const auto dead = lastDead_.find(address);
    if (dead != lastDead_.end()) {
        addEvent(row, EventKind::dangling, dead->second);
        // Counts each showing, not each address: one dead address shown twice adds two.
        ++dangling_;
    }
}

void Lifelines::addEvent(std::uint32_t row, EventKind kind, std::uint32_t object, const TraceLine* copiedFrom)
{
    Event event;
    event.row = row;
    event.kind = kind;
    event.object = object;
    // A move event keeps source none and sourceAddress 0. For a copy or an assignment the source
    // is whatever lives at that address now; if nothing does, source stays none while
    // sourceAddress still holds the address.
    if (copiedFrom != nullptr && copiedFrom->source && kind != EventKind::move) {
        event.sourceAddress = *copiedFrom->source;
        event.source = livingAt(event.sourceAddress);
    }
    events_.push_back(event);
}

std::string Lifelines::summary() const
{
    return plural(objects_.size(), "object", "objects") + ", " + std::to_string(neverDestroyed()) +
           " never destroyed, " + plural(dangling_, "dangling address", "dangling addresses");
}

// Rows are stored from 0, so the ones named in a message get 1 added. Each case reads only the
// fields set for its kind: `object` must be a valid index for alreadyAlive and
// usedAfterDestruction, and `problem` must not be null for unreadable.
std::string Lifelines::describe(const Warning& warning) const
{
    switch (warning.kind) {
    case WarningKind::unreadable:
        return std::string("unreadable trace line: ") + warning.problem;
    case WarningKind::countDisagrees:
        return "count " + std::to_string(warning.shown) + ", but " + std::to_string(warning.expected) +
               " objects are alive";
    case WarningKind::nothingLivesThere:
        return std::string(whatHappened(warning.line)) + " at " + addressText(warning.address) +
               ", where nothing lives";
    case WarningKind::alreadyAlive:
        return "made at " + addressText(warning.address) + ", where an object made on line " +
               std::to_string(objects_[warning.object].bornRow + 1) + " still lives";
    case WarningKind::usedAfterDestruction:
        return "prints " + addressText(warning.address) + ", destroyed on line " +
               std::to_string(objects_[warning.object].diedRow + 1);
    }
    return {};
}

}  // namespace lifelines

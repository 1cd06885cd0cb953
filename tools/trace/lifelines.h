// Follows the objects of a trace: when each is made and destroyed, where each
// copy, move and assignment comes from, and what is wrong: leaks, dangling
// addresses, uses after destruction, and lines that contradict the rest.

#ifndef TRACE_LIFELINES_H
#define TRACE_LIFELINES_H

#include "events_text.h"
#include "trace_line.h"
#include "trace_text.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace trace {

// "1 object", "2 objects": a count with its word.
std::string plural(std::uint64_t n, const char* one, const char* many);

constexpr std::uint32_t none = 0xffffffffU;

// What the model reads: a waypoint trace, or an --events text, told apart by
// its first line; or both at once, a trace with the calls that no line shows.
enum class InputFormat : std::uint8_t { trace, events, both };

// A row of a trace that is no line of it but an --events line: a call that
// printed nothing. An object of the class that prints the trace is known by
// its address, as the trace knows it, whichever of the two made it; one of
// another class by the number the calls give it.
struct CallRow {
    std::uint32_t row = 0;
    bool traced = false;                  // a call of the class that prints the trace
    std::optional<std::uint64_t> source;  // where its copy, move or assignment came from
};

// The model's table of kinds: what an event of each kind does to an object,
// and the words the model's warnings and descriptions use for it.
struct KindMeaning {
    Kind kind;
    bool makes;              // an object begins its life
    bool takesSource;        // a copy, move or assignment: its history names where it came from
    bool isMove;             // a C++ move: the source's contents are taken
    bool addressAlone;       // an address a line shows on its own, not in a print line
    bool changes;            // it changes its object: part of the object's life, not a mere showing
    const char* happened;    // "destroyed" at 0x10, where nothing lives
    const char* sourceVerb;  // #2 A "copy of" 0x10 A, but ...
    const char* takenFrom;   // #2 A "copied from" #1 A
};

constexpr std::array<KindMeaning, kindCount> kindMeanings{{
    {Kind::madeDefault, true, false, false, false, true, "made", "", ""},
    {Kind::madeCopy, true, true, false, false, true, "copied", "copy of", "copied from"},
    {Kind::madeNamed, true, false, false, false, true, "made", "", ""},
    {Kind::madeMove, true, true, true, false, true, "moved into", "move of", "moved from"},
    {Kind::destroyed, false, false, false, false, true, "destroyed", "", ""},
    {Kind::assigned, false, true, false, false, true, "assigned", "assigned from", "assigned from"},
    {Kind::moveAssigned, false, true, true, false, true, "move-assigned", "move-assigned from", "move-assigned from"},
    {Kind::shifted, false, false, false, false, true, "shifted by move(.,.)", "", ""},
    {Kind::printed, false, false, false, false, false, "printed", "", ""},
    {Kind::mentioned, false, false, false, true, false, "shown", "", ""},
    {Kind::dangling, false, false, false, true, false, "shown dead", "", ""},
    {Kind::useAfterDestruction, false, false, false, false, false, "printed dead", "", ""},
    {Kind::foundWithoutCall, true, false, false, false, true, "found", "", ""},
    {Kind::thrown, false, false, false, false, false, "thrown", "", ""},
    {Kind::caught, false, false, false, false, false, "caught", "", ""},
    {Kind::constructed, true, false, false, false, true, "made", "", ""},
}};
static_assert(hasEveryKindInOrder(kindMeanings), "kindMeanings has a row for each kind, in the order of Kind");

constexpr const KindMeaning& meaningOf(Kind kind)
{
    return kindMeanings[indexOf(kind)];
}

// An assignment: it takes a source into an object that lives on.
constexpr bool isAssignment(Kind kind)
{
    return meaningOf(kind).takesSource && !meaningOf(kind).makes;
}

// Objects are numbered #1, #2, ... in the order they were made. An object
// of unseen birth is one the trace shows without a line that made it (it
// begins after the object was made, or shows memory where none was): it is
// followed from the first line that shows it.
struct Object {
    std::uint64_t address = 0;
    std::string_view name;        // as it was made, or as its first line shows it
    std::string_view className;   // a trace's objects are all CWayPoint's
    Kind made = Kind::madeNamed;  // the kind of event that made it; of unseen birth, its first line's
    bool overwritten = false;     // another object was made at its address while it lived
    std::uint32_t bornRow = 0;
    std::uint32_t diedRow = none;  // none: still alive at the end
};

constexpr bool birthUnseen(const Object& object)
{
    return !meaningOf(object.made).makes;
}

struct Event {
    std::uint32_t row = 0;
    Kind kind = Kind::printed;
    bool namesSource = false;         // the line's history names where it came from
    std::uint32_t object = none;      // a made event: the new object; an assignment: its target
    std::uint32_t source = none;      // the object that lived at the source address, or none
    std::uint64_t sourceAddress = 0;  // as the history names it
};

enum class WarningKind : std::uint8_t {
    unreadable,            // starts like a trace line, does not parse
    countDisagrees,        // the line's count is not the number of objects alive
    nothingLivesThere,     // destroyed, assigned or shifted at an address without an object
    alreadyAlive,          // made at the address of an object that is alive
    usedAfterDestruction,  // printed after it was destroyed
    sourceDied,            // copied, moved or assigned from the address of a dead object
    sourceUnknown,         // copied, moved or assigned from an address where nothing has lived
    sourceNameDisagrees,   // the history names the source otherwise than it is named
    unseenBirth,           // a line shows an object at an address where none was made
    cut,                   // a line longer than longestLine: the rest is not read
    numberOutOfTurn,       // an --events line numbers a new object otherwise than by birth
};

struct Warning {
    std::uint32_t row = 0;
    WarningKind kind = WarningKind::unreadable;
    Kind event = Kind::printed;  // the kind of the line warned about
    Problem problem = Problem::none;
    std::string_view piece;       // unreadable: where; sourceNameDisagrees: the name the history gives
    std::int64_t shown = 0;       // countDisagrees; numberOutOfTurn: the number the line gives
    std::uint64_t expected = 0;   // countDisagrees: never negative, and one past the largest count fits
    std::uint64_t address = 0;    // cut: the line's length
    std::uint32_t object = none;  // the object the line is about, if any
    std::uint32_t other = none;   // alreadyAlive: the living one; the others: the dead or misnamed one
};

// A line that shows a living object under another name than its line before
// did: after an assignment, or when a moved-from object shows its emptied name.
struct Rename {
    std::uint32_t row = 0;
    std::uint32_t object = none;
    std::string_view name;  // the name it shows from this line on
    // Followed as read: false for the name an object made before the kept
    // rows holds when they begin, where its life's entries were not all
    // kept: it names the object, but is no entry of its life.
    bool told = true;
};

// The chain of objects a history names, newest first, as they were when each
// entry was written: a copy's chain is its source's with one link in front.
struct HistoryLink {
    std::uint32_t object = none;  // none: nothing lived at the address
    std::uint32_t next = none;
};

// The names and pieces of text the model keeps, each distinct one once: the
// model needs no trace text once a line has been followed.
class KeptText
{
public:
    std::string_view keep(std::string_view text);

private:
    std::deque<std::string> texts_;  // a deque never moves what it holds
    std::unordered_set<std::string_view> known_;
};

// The names of an object that no picture of the kept rows holds, as an event
// after those rows names it: the source of a drawn object's assignment, or
// the object a drawn one was moved into.
struct LateOther {
    std::uint32_t object = none;
    std::string born;  // the name it was made with
    std::string now;   // the name it held then
};

// Followed as read: an object made before the kept rows that is hollow when
// they begin, moved from and not assigned since, as its picture tells it.
struct MovedBefore {
    std::uint32_t row = none;  // none: not moved from
    std::string label;         // the object's label on that row
    std::string by;            // the label of the one that took its contents
};

// "#9 Vier (made as fkt)": an object's number and the name it holds, with the
// name it was made with where they differ.
std::string labelOf(std::uint32_t object, std::string_view now, std::string_view born);

class Lifelines
{
public:
    using WarningListener = std::function<void(const Warning&)>;

    // Follows every line of `text`, which holds every row.
    explicit Lifelines(const TraceText& text);
    // The same, read as a text of that format whatever its first line is: the
    // explorer's page gives the calls' events on some rows and none on others.
    Lifelines(const TraceText& text, InputFormat format);
    // Both sources in one: the rows `calls` names (in row order) are --events
    // lines, every other row a line of the trace. Objects are numbered by
    // birth across both.
    Lifelines(const TraceText& text, std::vector<CallRow> calls);
    // Follows the lines of `text` as they are read into it, for a picture of
    // the rows the text keeps, and keeps what such a picture needs: memory
    // grows with the objects alive, the addresses where objects died, and
    // the kept rows, not with what comes before or after them. Each warning
    // goes to `told` once its line is followed; warnings() holds those of
    // the kept rows. objects() holds the objects a picture of the kept rows
    // may draw: those alive when they begin, and those made in them. Of one
    // that died before them, only its death at its address stays (and, of an
    // --events text, its name and the row it died on). events()
    // holds every event of the kept rows; before and after them, only the
    // changes of the objects held, lifeKept of each before and lifeKept
    // after, counted by untoldLife beyond. Of a row outside the kept ones,
    // no object on it (objectOnRow); no history (historyOnRow). The rows
    // must begin in the trace, as --lines must. This object must stay where
    // it is while `text` reads.
    Lifelines() = default;
    void followAsRead(TraceText& text, std::size_t lifeKept, WarningListener told);
    Lifelines(const Lifelines&) = delete;
    Lifelines& operator=(const Lifelines&) = delete;

    // The objects held, in the order they were made. Unless followed as
    // read, every object, and an object's number is its place there.
    const std::vector<Object>& objects() const { return objects_; }
    // An object's place in objects(), or none when it is not held; and the
    // number of the object at a place.
    std::uint32_t placeOf(std::uint32_t object) const;
    std::uint32_t objectAtPlace(std::size_t place) const;
    const std::vector<Event>& events() const { return events_; }  // in the order of their rows
    const std::vector<Warning>& warnings() const { return warnings_; }
    const std::vector<Rename>& renames() const { return renames_; }  // in the order of their rows
    std::size_t objectCount() const { return objectCount_; }         // objects().size(), unless followed as read
    std::size_t lineCount() const { return lines_; }
    std::size_t traceLines() const { return traceLines_; }
    std::size_t neverDestroyed() const
    {
        return format_ == InputFormat::events ? living_.size()
               : format_ == InputFormat::both ? living_.size() + alive_.size()
                                              : alive_.size();
    }
    // Which format the input is, once its first line is read.
    InputFormat format() const { return format_; }
    // An --events text of a run that crashed: the row of its crash; none
    // for a run that did not.
    std::uint32_t crashRow() const { return crashRow_; }
    // Of an object never destroyed: whether it was alive when the run
    // crashed, which ended its life. It is no leak.
    bool aliveAtCrash(std::uint32_t object) const { return crashRow_ != none && object < madeBeforeCrash_; }
    // The run crashed after `row`, as the page knows from how it ended where
    // its text does not say: the objects alive then ended with it, no leaks.
    void endedByCrash(std::uint32_t row)
    {
        if (crashRow_ == none) {
            crashRow_ = row;
            madeBeforeCrash_ = objectCount_;
        }
    }
    std::size_t unseenBirths() const { return unseen_; }
    // Each line that shows a dead object's address: on its own, or in a print line.
    std::size_t danglingLines() const { return dangling_; }

    // The object a line shows in its print line, or none.
    std::uint32_t objectOnRow(std::uint32_t row) const;
    // The first link of the history that line shows, or none.
    std::uint32_t historyOnRow(std::uint32_t row) const;
    const std::vector<HistoryLink>& historyLinks() const { return links_; }

    // The name it was made with, or "(no name)" for an empty one.
    std::string name(std::uint32_t object) const;
    // "#5 Eins": the object's number and its name.
    std::string label(std::uint32_t object) const;
    // "#9 Vier (made as fkt)": the object's number and the name it holds now,
    // with the name it was made with where they differ.
    std::string labelAs(std::uint32_t object, std::string_view now) const;
    // The name the last line that shows the object shows.
    std::string_view lastName(std::uint32_t object) const { return nameNowOf(object); }
    // Followed as read: the entries of an object's life after the kept rows
    // that were not kept, a row's change and change of name counted once.
    std::uint64_t untoldLife(std::uint32_t object) const;
    // Followed as read: the names an event outside the kept rows,
    // events()[event], gives `object`, another than the one whose life
    // holds it, as they were then; or nullptr.
    const LateOther* lateOther(std::size_t event, std::uint32_t object) const;
    // Followed as read: of an object made before the kept rows, whether and
    // how it is moved from when they begin; nullptr for any other.
    const MovedBefore* movedBefore(std::uint32_t object) const;
    // Whether a made or assigned event is a C++ move.
    bool isMove(const Event& event) const;
    // What an event that names its source did: "copied from", "moved from",
    // "assigned from" or "move-assigned from".
    const char* takenFrom(const Event& event) const;
    // "19 objects, 1 never destroyed, 2 lines show a dead object's address";
    // "(3 of unseen birth)" follows the objects when the trace does not show
    // every birth. Of a run that crashed, "2 alive at the crash" counts those
    // objects apart from the ones never destroyed.
    std::string summary() const;
    // How a warning names a row other than its own ("made on line 3"):
    // "line N", N the row from 1, unless told otherwise; a page whose rows
    // are not all lines names them as it links them ("line 2+1").
    void nameRowsBy(std::function<std::string(std::uint32_t)> name) { rowName_ = std::move(name); }
    // The warning as a message, without the line number. What it quotes of
    // the trace has its control characters and non-UTF-8 bytes escaped.
    std::string describe(const Warning& warning) const;

private:
    // An object made after the kept rows, while it lives: it owns its names,
    // which no other object needs.
    struct Later {
        Object object;
        std::string name;
        std::string nameNow;
    };
    // The last object that died at an address, and when. Of one made after
    // the kept rows, its name too: nothing else of it is kept.
    struct Death {
        std::uint32_t object = none;
        std::uint32_t row = 0;
        std::string name;
    };
    // What became of an object's life before or after the kept rows.
    struct LateLife {
        std::uint32_t row = none;  // the last row with an entry
        bool told = false;         // whether that row's entry is kept
        std::uint32_t kept = 0;
        std::uint64_t untold = 0;
    };

    // An object made before the kept rows, while it lives: as much of its
    // life as a picture of them tells.
    struct EarlyEvent {
        std::uint64_t order = 0;  // an event in two lives is kept once
        Event event;
        std::vector<LateOther> names;
    };
    struct Early {
        Object object;
        std::string name;
        std::string nameNow;
        std::uint32_t renamedRow = none;  // the last row that changed its name
        LateLife life;
        std::vector<EarlyEvent> events;
        std::vector<std::pair<std::uint32_t, std::string>> renames;  // row, the name it shows from there on
        MovedBefore moved;
    };

    void addLine(std::uint32_t row, std::string_view text, std::size_t cutLength);
    void enterKeptRows();
    void recordEarly(const Event& event);
    [[nodiscard]] bool early(std::uint32_t row) const { return row < keptFirst_; }
    [[nodiscard]] LateOther namesOf(std::uint32_t object) const;
    void followLine(std::uint32_t row, std::string_view text, std::size_t cutLength);
    void record(const Event& event);
    [[nodiscard]] bool mayBeDrawn(std::uint32_t object) const { return placeOf(object) != none; }
    [[nodiscard]] bool wouldTell(const LateLife& life, std::uint32_t row) const;
    static void tell(LateLife& life, std::uint32_t row, bool kept);
    void warn(Warning warning);
    void forgetLater(std::uint32_t object);  // once its line is followed
    Object& objectAt(std::uint32_t object);
    const Object& objectAt(std::uint32_t object) const;
    std::string& nameNowOf(std::uint32_t object);
    const std::string& nameNowOf(std::uint32_t object) const;
    void follow(std::uint32_t row, const TraceLine& line);
    // What a new object is made of, as a line shows it.
    struct Born {
        std::uint64_t address = 0;
        Kind made = Kind::madeNamed;
        std::string_view name;
        std::string_view className;
    };
    std::uint32_t addObject(std::uint32_t row, const Born& born);
    std::uint32_t make(std::uint32_t row, const TraceLine& line);
    void overwrite(std::uint32_t row, Kind event, std::uint64_t address, std::uint32_t made, std::uint32_t old);
    std::uint32_t makeUnseen(std::uint32_t row, const TraceLine& line);
    std::uint32_t livingAt(std::uint64_t address) const;
    void printedDead(std::uint32_t row, std::uint64_t address, std::uint32_t object);
    void showsDeadAddress(std::uint32_t row);
    std::string quotedLabel(std::uint32_t object) const;
    std::optional<std::pair<std::string, std::uint32_t>> deathOf(std::uint32_t object, std::uint64_t address) const;
    std::optional<std::string> describeEvent(const Warning& warning) const;
    std::uint32_t livingOrWarn(std::uint32_t row, const TraceLine& line);
    Event sourceOf(std::uint32_t row, const TraceLine& line, std::optional<Warning>& problem) const;
    void checkCount(std::uint32_t row, const TraceLine& line, bool made);
    void checkShownAddress(std::uint32_t row, std::uint64_t address);
    void addEvent(std::uint32_t row, Kind kind, std::uint32_t object);
    void showOnRow(std::uint32_t row, std::uint32_t object, std::string_view name);
    void takeHistory(std::uint32_t object, const Event& from);
    void born(const Event& made, std::optional<Warning> problem, std::string_view name);
    void die(std::uint32_t row, std::uint32_t object, std::uint64_t address, bool atAddress = true);
    // A call of the traced class that printed no line, beside the trace.
    void followTracedCall(std::uint32_t row, std::string_view text, const CallRow& call);
    // Whether the row's objects go by their numbers: a row of an --events
    // text, or a call of another class beside a trace.
    [[nodiscard]] bool numberedRow(std::uint32_t row) const;
    // The call on a row, beside a trace; nullptr on a line of the trace.
    [[nodiscard]] const CallRow* callOn(std::uint32_t row) const;

    // An --events text: its objects known by their numbers, and alive while
    // their class holds their address.
    void followEvent(std::uint32_t row, std::string_view text, std::optional<std::uint64_t> sourceAddress = {});
    [[nodiscard]] std::uint32_t byNumber(std::uint64_t number) const;
    std::uint32_t makeNumbered(std::uint32_t row, const EventLine& line, std::uint64_t number, Kind made, bool placed);
    std::uint32_t livingNumbered(std::uint32_t row, const EventLine& line);
    Event sourceNumbered(std::uint32_t row, const EventLine& line, std::optional<Warning>& problem,
                         std::optional<std::uint64_t> sourceAddress = std::nullopt);
    struct Living {
        std::uint64_t address = 0;
        std::string_view className;
        bool placed = true;  // false: a source of unseen birth, whose address no line shows
    };
    std::unordered_map<std::uint32_t, Living> living_;                              // object -> where it lives
    std::map<std::pair<std::uint64_t, std::string_view>, std::uint32_t> livingAt_;  // address, class -> object
    std::unordered_map<std::uint64_t, std::uint32_t> renumbered_;  // a number the text gives out of turn -> object
    // Each object of an --events text, by number: where it lived, and of one
    // that died while not held, the row it died on and the name it was made
    // with, as a later "from #N" may name it.
    struct Numbered {
        std::uint64_t address = 0;
        std::uint32_t diedRow = none;
        std::string_view name;  // kept in kept_
    };
    std::vector<Numbered> numbered_;
    InputFormat format_ = InputFormat::trace;
    bool formatGiven_ = false;
    // Both sources: the rows that are calls, and the next of them to come.
    std::vector<CallRow> calls_;
    std::size_t nextCall_ = 0;
    // Objects of the traced class that a call made without a name to copy:
    // the first line that shows one names it.
    std::unordered_set<std::uint32_t> namedByLine_;

    std::vector<Object> objects_;
    std::vector<Event> events_;
    std::vector<Warning> warnings_;
    std::vector<Rename> renames_;
    std::vector<HistoryLink> links_;
    std::vector<std::uint32_t> history_;  // object -> its current history's first link
    std::vector<std::string> nameNow_;    // object -> the name its latest line shows
    // The rows that show an object, in order: a line of text costs nothing.
    struct RowShown {
        std::uint32_t row;
        std::uint32_t object;
        std::uint32_t history;
    };
    std::vector<RowShown> rowsShown_;
    const RowShown* shownOn(std::uint32_t row) const;
    KeptText kept_;
    std::size_t lines_ = 0;
    std::size_t objectCount_ = 0;
    std::size_t keptFirst_ = 0;                           // the rows a picture may draw
    std::size_t keptEnd_ = static_cast<std::size_t>(-1);  // (all, unless followed as read)
    std::uint32_t firstUndrawn_ = none;                   // the first object made after them
    std::size_t lifeKept_ = 0;
    std::vector<LateLife> late_;               // place -> its life after the kept rows
    std::vector<std::uint64_t> untoldBefore_;  // place -> entries of its life before them not kept
    std::vector<MovedBefore> movedBefore_;     // place -> made before them: moved from?
    std::vector<std::uint32_t> heldEarly_;     // the objects made before them and alive then
    std::uint32_t firstKept_ = 0;              // the first object made in them
    bool entered_ = false;                     // the kept rows have begun
    bool asRead_ = false;                      // followed as read: no history is kept
    std::uint64_t earlyOrder_ = 0;
    std::unordered_map<std::uint32_t, Early> early_;              // object -> one made before the kept rows
    std::unordered_map<std::uint32_t, Later> later_;              // object -> one made after the kept rows
    std::unordered_multimap<std::size_t, LateOther> lateOthers_;  // event -> the names it gives
    std::unordered_map<std::uint32_t, Death> pastDead_;           // object -> its death, as a kept warning names it
    WarningListener told_;
    std::vector<Warning> pending_;                            // the line's warnings, told once it is followed
    std::vector<std::uint32_t> forgotten_;                    // later objects no longer needed, once it is
    std::unordered_map<std::uint64_t, std::uint32_t> alive_;  // address -> object
    std::unordered_map<std::uint64_t, Death> lastDead_;       // address -> the last object that died there
    std::optional<std::int64_t> count_;                       // objects alive, from the first count read on
    std::size_t traceLines_ = 0;
    std::size_t dangling_ = 0;
    std::uint32_t lastDanglingRow_ = none;
    std::size_t unseen_ = 0;
    std::function<std::string(std::uint32_t)> rowName_;
    std::string lineOf(std::uint32_t row) const;
    std::uint32_t crashRow_ = none;
    std::size_t madeBeforeCrash_ = 0;  // the objects made before the crash
};

}  // namespace trace

#endif

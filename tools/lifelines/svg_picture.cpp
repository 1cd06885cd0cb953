// The picture's layout and its SVG. The plan (which rows, which lane each
// object takes, which kinds of mark appear) is made in one sweep over the
// rows, objects and events; the SVG is then written in a few more. All pixel
// arithmetic is 64-bit: row counts are checked against 32 bits before.

#include "svg_picture.h"

#include "buffered_output.h"
#include "kind_looks.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <queue>
#include <vector>

namespace lifelines {

using trace::Event;
using trace::Kind;
using trace::none;
using trace::Object;
using Pixels = std::int64_t;

namespace {

// An object's life tells the events that change it: what a reader that
// follows a trace for some rows keeps of it after them.
constexpr bool livesTellTheChanges()
{
    // This runs at compile time over the whole kindLooks table and compares its inLife flag with
    // the model's own changes flag, entry by entry. One mismatch makes the static_assert below
    // fail the build, so a new or altered kind has to be changed in both tables together.
    for (const KindLook& look : kindLooks) {
        if (look.inLife != trace::meaningOf(look.kind).changes) {
            return false;
        }
    }
    return true;
}
static_assert(livesTellTheChanges(), "a kind is in an object's life exactly when the model says it changes it");

// Offsets inside a row elsewhere are fixed against this height: text baselines stand 12 below a
// row's top, and bars, arrows and circles are placed at its middle, 8 below. Changing it means
// looking at those numbers too.
constexpr Pixels rowHeight = 16;
// A label box is 18 pixels wide and centred in its lane, so neighbouring labels keep 2 pixels
// between them. A narrower lane would make them overlap.
constexpr Pixels laneWidth = 20;
constexpr Pixels legendRowHeight = 18;
constexpr Pixels legendWidth = 840;           // the legend wraps within this
constexpr std::size_t textColumnChars = 160;  // wider lines are clipped in view, not cut
constexpr Pixels leakArea = 150;              // below the rows: the "never destroyed" markers
constexpr std::size_t listedWarnings = 40;    // under the picture; all of them go to stderr

// A monospace character 12 pixels high is about 7.2 pixels wide.
Pixels textWidth(std::size_t characters)
{
    // Integer arithmetic for 7.2 times the count, rounded up: 36/5 is 7.2 and the added 4 does the
    // rounding. One character gives 40 / 5 = 8, twenty give 724 / 5 = 144. Rounding up keeps the
    // reserved width from falling short of the estimate.
    return static_cast<Pixels>((characters * 36 + 4) / 5);
}

// SVG written straight to the stream.
class Writer : public trace::BufferedOutput
{
public:
    using BufferedOutput::BufferedOutput;

    // The other overloads follow the same pattern: append to the buffer, then let spill() deal
    // with what has gathered. Text goes in as it stands, so this is for markup and known-good
    // text; anything taken from a trace goes through escaped().
    Writer& operator<<(std::string_view text)
    {
        buffer().append(text);
        spill();
        return *this;
    }
    Writer& operator<<(const char* text) { return *this << std::string_view(text); }
    Writer& operator<<(char c)
    {
        buffer().push_back(c);
        spill();
        return *this;
    }
    // to_chars ignores locales, so no digit grouping can slip into a coordinate. The longest
    // 64-bit value, with its sign, takes 20 characters and so fits the array, which is why the
    // result's error code is not looked at.
    Writer& operator<<(long long number)
    {
        std::array<char, 24> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
        buffer().append(digits.data(), end);
        spill();
        return *this;
    }
    // Pixels is std::int64_t, which is long on some platforms and long long on others, so both
    // need an overload. Unsigned types have none, and passing one would be ambiguous between the
    // overloads here: that is why callers cast sizes to long long or go through lineNumber() and
    // number().
    Writer& operator<<(long number) { return *this << static_cast<long long>(number); }
    Writer& operator<<(int number) { return *this << static_cast<long long>(number); }
    Writer& escaped(std::string_view text);
};

// Which bytes can be copied as they are: printable ASCII other than markup.
constexpr std::array<bool, 256> plainBytes = [] {
    // The table starts all false, so line breaks, the other control characters below 0x20 and all
    // bytes from 0x80 up leave the fast path in appendEscaped() and are looked at singly. The tab
    // is the one control character below 0x20 let through.
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[static_cast<std::size_t>(c)] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
    }
    plain['\t'] = true;
    return plain;
}();

// Appends to what `out` already holds, alternating between a plain run and one special piece. For
// "a<b" it appends "a", then "&lt;", then "b". Both quote characters are escaped, so the result
// can stand in an attribute with either kind of quote as well as in element text.
void appendEscaped(std::string& out, std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        // Plain runs go in one piece: most of a trace is plain.
        std::size_t end = at;
        // The cast matters where char is signed: a byte such as 0xC3 would otherwise become a
        // negative value and index outside the table.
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
            // A valid sequence is copied whole and `at` moves past all of it, so `continue` must
            // skip the ++at below. An invalid one falls through instead: it costs one replacement
            // character and one byte, and the scan picks up again at the very next byte.
            if (const std::size_t length = trace::utf8SequenceAt(text, at); length > 0) {
                out.append(text.data() + at, length);
                at += length;
                continue;
            }
            out.append(trace::replacementCharacter);  // a control character, or a byte that is no UTF-8
        }
        ++at;
    }
}

Writer& Writer::escaped(std::string_view text)
{
    appendEscaped(buffer(), text);
    spill();
    return *this;
}

// Characters, counting each UTF-8 sequence as one.
std::size_t characters(std::string_view text)
{
    // Bytes of the form 10xxxxxx continue a sequence and are not counted, so a two-byte letter
    // such as C3 A9 counts once. The result counts code points and is used for estimating widths,
    // not for indexing into the text.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0U) != 0x80U; }));
}

long long lineNumber(std::uint32_t row)
{
    // Rows count from 0 and printed lines from 1. Widening before adding keeps the largest 32-bit
    // row from wrapping round to 0.
    return static_cast<long long>(row) + 1;
}

long long number(std::uint32_t object)
{
    return static_cast<long long>(object) + 1;
}

// Filled by makePlan() and only read by the functions that write. It uses two numberings that must
// not be mixed: an object's own number, as events name it, and its place in the model's list of
// objects, which indexes lane, lifeStart and renameStart. placeOf() turns the first into the
// second. Rows run from `first` up to but not including `end`.
struct Plan {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    // Not owned, like `classes` below: both point at what the caller handed to makePlan(), so a
    // plan must not outlive the model or the options it was made from.
    const trace::Lifelines* model = nullptr;
    std::vector<std::uint32_t> lane;  // per place of an object in the model; none when not drawn
    std::size_t lanes = 0;
    std::size_t leftOut = 0;
    const std::vector<std::string>* classes = nullptr;  // the classes drawn; empty: every class
    std::size_t otherClasses = 0;                       // objects of the other classes, left out
    std::size_t widest = 0;                             // characters of the widest drawn line, up to textColumnChars
    std::size_t widestWarning = 0;
    std::uint32_t wantedEnd = 0;     // where the rows asked for end
    std::vector<std::string> notes;  // what the picture leaves out, and why
    std::size_t widestNote = 0;
    std::array<bool, static_cast<std::size_t>(Mark::count)> marks{};
    bool drawsLeaks = false;     // the rows reach the trace's end
    std::size_t firstEvent = 0;  // the events of the drawn rows
    std::size_t endEvent = 0;
    std::size_t firstWarning = 0;  // the warnings of the drawn rows
    std::size_t endWarning = 0;
    std::vector<std::uint32_t> lifeStart;    // place -> its first entry in `life`
    std::vector<std::uint32_t> life;         // events that are part of an object's life
    std::vector<std::uint32_t> renameStart;  // place -> its first entry in `renamed`
    std::vector<std::uint32_t> renamed;      // indices into the renames, grouped by object in row order
    std::vector<std::string> warningTexts;   // the listed ones

    // Layout, in pixels.
    Pixels legendBottom = 0;
    // From top to bottom the picture runs legend, rows, the area under the rows, notes, list of
    // warnings. From left to right it runs line numbers, lanes, text. Each of these edges is
    // derived from the ones before it, so makePlan() has to set them in that order.
    Pixels rowsTop = 0;
    Pixels numbersRight = 0;
    Pixels lanesLeft = 0;
    Pixels textLeft = 0;
    Pixels rowsBottom = 0;
    Pixels notesTop = 0;
    Pixels listTop = 0;
    Pixels width = 0;
    Pixels height = 0;

    [[nodiscard]] bool drawsClass(std::string_view name) const
    {
        return classes->empty() || std::find(classes->begin(), classes->end(), name) != classes->end();
    }
    void show(Mark mark) { marks[static_cast<std::size_t>(mark)] = true; }
    [[nodiscard]] bool shows(Mark mark) const { return marks[static_cast<std::size_t>(mark)]; }
    [[nodiscard]] std::uint32_t placeOf(std::uint32_t object) const { return model->placeOf(object); }
    // The place has to be tested before it indexes `lane`. False means one of three things: the
    // model does not hold the object, its class is left out or it found no free lane, or it was
    // dead before the first row.
    [[nodiscard]] bool drawn(std::uint32_t object) const
    {
        const std::uint32_t place = placeOf(object);
        return place != none && lane[place] != none;
    }
    [[nodiscard]] Pixels center(std::uint32_t object) const
    {
        // Ask only for an object for which drawn() is true; for others there is no lane to
        // multiply. With lanesLeft at 57, lane 2 has its centre at 57 + 40 + 10 = 107.
        return lanesLeft + static_cast<Pixels>(lane[placeOf(object)]) * laneWidth + laneWidth / 2;
    }
    [[nodiscard]] Pixels rowTop(std::uint32_t row) const
    {
        // The row must not lie before `first`: the subtraction is unsigned and would wrap to a
        // huge offset. Callers that may hold an earlier row, as for objects born before the
        // picture starts, use rowsTop instead or raise the row to `first`.
        return rowsTop + static_cast<Pixels>(row - first) * rowHeight;
    }
    [[nodiscard]] Pixels rowMiddle(std::uint32_t row) const { return rowTop(row) + rowHeight / 2; }
};

// The bar of an object: by the kind of event that made it.
const MarkLook& barOf(const Object& object)
{
    return lookOf(lookOf(object.made).bar);
}

// Lanes: every object alive at the first row takes one in the order they were
// made; then, row by row, a new object takes the leftmost free lane and a dying
// one frees its lane for the rows after. Objects find no lane once `maxLanes`
// are taken, and are left out.
void assignLanes(Plan& plan, const trace::Lifelines& lifelines, std::size_t maxLanes)
{
    const std::vector<Object>& objects = lifelines.objects();
    plan.lane.assign(objects.size(), none);
    const std::uint32_t span = plan.end - plan.first;
    // Deaths are counted one slot to the right of their row, so that after the running sum slot k
    // holds where row k's dead begin and slot k + 1 where they end. With rows 10 to 12 drawn and
    // deaths on 10, 12 and 12, the counts {0,1,0,2,0} become {0,1,1,3,3}: row 12 owns entries 1
    // and 2 of `dying`.
    std::vector<std::uint32_t> deathsStart(static_cast<std::size_t>(span) + 2, 0);
    // std::greater turns the queue round, so top() is the smallest free number, that is the
    // leftmost lane.
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> freeLanes;
    std::uint32_t opened = 0;
    // The class is tested first, so an object of another class is counted as such and never uses
    // up a lane. A new lane is opened only when none is free, which keeps `opened` at the largest
    // number of drawn objects that needed lanes at once, and never above maxLanes.
    const auto take = [&](std::uint32_t object) {
        if (!plan.drawsClass(objects[object].className)) {
            ++plan.otherClasses;
        } else if (!freeLanes.empty()) {
            plan.lane[object] = freeLanes.top();
            freeLanes.pop();
        } else if (opened < maxLanes) {
            plan.lane[object] = opened++;
        } else {
            ++plan.leftOut;
        }
    };
    const auto diesInside = [&](const Object& object) { return object.diedRow != none && object.diedRow < plan.end; };

    // Who dies on which row, counted then placed: linear in rows and objects.
    std::vector<std::uint32_t> dying;
    std::size_t o = 0;
    // The loop stops at the first object born at or after the end, which relies on the objects
    // being in order of birth; so do the two loops that take lanes below. What is left in `o`
    // bounds the later passes.
    for (; o < objects.size() && objects[o].bornRow < plan.end; ++o) {
        const Object& object = objects[o];
        if (object.diedRow != none && object.diedRow < plan.first) {
            continue;
        }
        if (diesInside(object)) {
            ++deathsStart[object.diedRow - plan.first + 1];
        }
    }
    const std::size_t candidates = o;
    for (std::size_t row = 1; row < deathsStart.size(); ++row) {
        deathsStart[row] += deathsStart[row - 1];
    }
    dying.resize(deathsStart.back());
    // A working copy of the start positions, moved on as rows are filled. deathsStart itself must
    // stay untouched, since the sweep below still reads each row's range from it.
    std::vector<std::uint32_t> placed(deathsStart.begin(), deathsStart.end() - 1);
    for (std::size_t i = 0; i < candidates; ++i) {
        const Object& object = objects[i];
        if ((object.diedRow == none || object.diedRow >= plan.first) && diesInside(object)) {
            dying[placed[object.diedRow - plan.first]++] = static_cast<std::uint32_t>(i);
        }
    }

    std::size_t next = 0;
    // Objects already dead before the first row are passed over without calling take(): they keep
    // no lane, and they are not counted as left out either.
    for (; next < candidates && objects[next].bornRow < plan.first; ++next) {
        if (objects[next].diedRow == none || objects[next].diedRow >= plan.first) {
            take(static_cast<std::uint32_t>(next));
        }
    }
    // Births come before deaths within a row. If the object in lane 0 dies on row 5, one made on
    // row 5 cannot have that lane, but one made on row 6 can. Swapping the two inner loops would
    // let two bars meet in one row, and an object made and destroyed on the same row would not yet
    // have a lane to give back.
    for (std::uint32_t row = plan.first; row < plan.end; ++row) {
        for (; next < candidates && objects[next].bornRow == row; ++next) {
            take(static_cast<std::uint32_t>(next));
        }
        for (std::uint32_t d = deathsStart[row - plan.first]; d < deathsStart[row - plan.first + 1]; ++d) {
            // An object that was left out has no lane to return. Without the test, `none` would
            // enter the queue and later be handed out as a lane.
            if (plan.lane[dying[d]] != none) {
                freeLanes.push(plan.lane[dying[d]]);
            }
        }
    }
    plan.lanes = opened;
}

// Each object's life events, grouped by object in row order: a counting sort.
void indexLives(Plan& plan, const trace::Lifelines& lifelines)
{
    const std::vector<Event>& events = lifelines.events();
    const std::vector<Object>& objects = lifelines.objects();
    plan.lifeStart.assign(objects.size() + 1, 0);
    // An event outside the rows a trace was followed for may name an object
    // that no picture of them holds: it has no life here.
    const auto eachRole = [&](const Event& event, auto&& role) {
        if (const std::uint32_t place = plan.placeOf(event.object); lookOf(event.kind).inLife && place != none) {
            role(place);
        }
        if (const std::uint32_t place = plan.placeOf(event.source); lifelines.isMove(event) && place != none) {
            role(place);  // it was moved from
        }
    };
    // All events are indexed, not just those of the drawn rows: the hover text tells an object's
    // whole life, and whether a bar starts out hollow depends on moves before the first row.
    for (const Event& event : events) {
        eachRole(event, [&](std::uint32_t object) { ++plan.lifeStart[object + 1]; });
    }
    for (std::size_t i = 1; i < plan.lifeStart.size(); ++i) {
        plan.lifeStart[i] += plan.lifeStart[i - 1];
    }
    plan.life.resize(plan.lifeStart.back());
    std::vector<std::uint32_t> placed(plan.lifeStart.begin(), plan.lifeStart.end() - 1);
    // Walking the events in their own order while filling makes the sort stable, so each object's
    // entries stay in row order. writeLife() and the search for moves in writeLifelines() depend
    // on that.
    for (std::size_t e = 0; e < events.size(); ++e) {
        eachRole(events[e], [&](std::uint32_t object) { plan.life[placed[object]++] = static_cast<std::uint32_t>(e); });
    }

    const std::vector<trace::Rename>& renames = lifelines.renames();
    plan.renameStart.assign(objects.size() + 1, 0);
    for (const trace::Rename& rename : renames) {
        // Here the place is used without a test for none, unlike for the events: a rename has to
        // name an object the model holds.
        ++plan.renameStart[plan.placeOf(rename.object) + 1];
    }
    for (std::size_t i = 1; i < plan.renameStart.size(); ++i) {
        plan.renameStart[i] += plan.renameStart[i - 1];
    }
    plan.renamed.resize(renames.size());
    placed.assign(plan.renameStart.begin(), plan.renameStart.end() - 1);
    for (std::size_t r = 0; r < renames.size(); ++r) {
        plan.renamed[placed[plan.placeOf(renames[r].object)]++] = static_cast<std::uint32_t>(r);
    }
}

// The name an object holds on a row: the one its latest line up to that row
// shows; at none, the one its last line shows.
std::string_view nameAt(const Plan& plan, const trace::Lifelines& lifelines, std::uint32_t object, std::uint32_t row)
{
    if (row == none) {
        return lifelines.lastName(object);
    }
    const std::vector<trace::Rename>& renames = lifelines.renames();
    const std::uint32_t place = plan.placeOf(object);
    const auto begin = plan.renamed.begin() + plan.renameStart[place];
    const auto end = plan.renamed.begin() + plan.renameStart[place + 1];
    // Finds the first rename after the row and steps one back, so of several renames on the same
    // row the last wins. With renames on rows 3, 8 and 8, row 2 gives the name from birth, row 5
    // the first rename, and row 8 the third. The object's renames must be in row order. The view
    // returned points into the model.
    const auto after =
        std::upper_bound(begin, end, row, [&](std::uint32_t at, std::uint32_t r) { return at < renames[r].row; });
    return after == begin ? lifelines.objects()[place].name : renames[*(after - 1)].name;
}

// "#9 Vier (made as fkt)": an object's label on a row.
std::string labelAt(const Plan& plan, const trace::Lifelines& lifelines, std::uint32_t object, std::uint32_t row)
{
    return lifelines.labelAs(object, nameAt(plan, lifelines, object, row));
}

// The label of an object an event names, on the event's row: by the names
// the event kept of it, where the rows were followed without it.
std::string labelIn(const Plan& plan, const trace::Lifelines& lifelines, std::size_t event, std::uint32_t object)
{
    if (const trace::LateOther* other = lifelines.lateOther(event, object); other != nullptr) {
        return trace::labelOf(object, other->now, other->born);
    }
    return labelAt(plan, lifelines, object, lifelines.events()[event].row);
}

// What each drawn event adds to the legend.
void noteMarks(Plan& plan, const trace::Lifelines& lifelines)
{
    const std::vector<Object>& objects = lifelines.objects();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (plan.lane[i] != none) {
            plan.show(barOf(objects[i]).mark);
            if (objects[i].diedRow != none && objects[i].diedRow < plan.end) {
                plan.show(Mark::destroy);
            }
            // Being alive at the end can only be told when the picture reaches the end of the
            // trace. Otherwise the object may still die below the last drawn row, and its bar
            // simply runs on to the bottom.
            if (objects[i].diedRow == none && plan.drawsLeaks) {
                plan.show(lifelines.aliveAtCrash(lifelines.objectAtPlace(i)) ? Mark::aliveAtCrash : Mark::leak);
            }
        }
    }
    const std::vector<Event>& events = lifelines.events();
    for (std::size_t e = plan.firstEvent; e < plan.endEvent; ++e) {
        const Event& event = events[e];
        if (!plan.drawn(event.object)) {
            continue;
        }
        // A copy, move or assignment is drawn as an arrow from its source, if it names one.
        const std::optional<Mark> mark = lookOf(event.kind).mark;
        // An event that names a source but has no mark of its own falls back on the copy mark, the
        // same choice writeArrow() makes. The two have to stay alike, or an arrow would be drawn
        // in a style the legend does not explain.
        if (event.namesSource) {
            // A source that lives but has no lane (of a class left out, or with no lane free) is no nowhere.
            plan.show(event.source != none ? mark.value_or(Mark::copy) : Mark::fromNowhere);
            if (lifelines.isMove(event) && plan.drawn(event.source)) {
                plan.show(Mark::movedFrom);
            }
        } else if (mark && !trace::meaningOf(event.kind).takesSource) {
            plan.show(*mark);
        }
    }
    if (plan.endWarning > plan.firstWarning) {
        plan.show(Mark::warning);
    }
}

// Goes through the same wrapping as writeLegend() without writing anything; the entry width and
// the wrap test must stay identical in both, or the rows would start too high or too low. It reads
// nothing of the plan but the marks, so makePlan() can call it on an otherwise empty plan.
Pixels legendHeight(const Plan& plan)
{
    Pixels x = 0;
    Pixels rows = 1;
    for (const MarkLook& key : markLooks) {
        if (!plan.shows(key.mark)) {
            continue;
        }
        // A 24 pixel space for the shape, the label, and an 18 pixel gap. A label of 10 characters
        // takes 24 + 72 + 18 = 114, so seven such entries fill 798 of the 840 pixels and the
        // eighth starts a new row. The test for x > 0 keeps an entry wider than the legend from
        // leaving an empty row before it.
        const Pixels entry = 24 + textWidth(std::string_view(key.label).size()) + 18;
        if (x > 0 && x + entry > legendWidth) {
            x = 0;
            ++rows;
        }
        x += entry;
    }
    // One row of keys gives 8 + 2 * 18 = 44 pixels.
    return 8 + (rows + 1) * legendRowHeight;  // the last row says where to hover
}

// What a picture cut at its cap leaves out, said in the picture too: it may
// be seen without the messages of the program that drew it.
void noteWhatIsLeftOut(Plan& plan, const DrawOptions& options)
{
    if (plan.end < plan.wantedEnd) {
        const std::string from = std::to_string(lineNumber(plan.end));
        const std::string to = std::to_string(static_cast<long long>(plan.wantedEnd));
        const bool one = plan.end + 1 == plan.wantedEnd;
        plan.notes.push_back((one ? "Line " + from + " is not drawn: it does"
                                  : "Lines " + from + " to " + to + " are not drawn: they do") +
                             " not fit in " + std::to_string(options.maxSide) + " pixels. --lines " + from + ":" + to +
                             (one ? " draws it." : " draws them."));
    }
    if (plan.otherClasses > 0) {
        std::string drawn;
        for (const std::string& name : *plan.classes) {
            drawn.append(drawn.empty() ? "" : ", ").append(name);
        }
        plan.notes.push_back(std::to_string(plan.otherClasses) +
                             (plan.otherClasses == 1 ? " object is" : " objects are") +
                             " not drawn: only the objects of " + drawn + " are.");
    }
    // assignLanes() leaves objects out only once maxLanes lanes are open, so in this branch
    // plan.lanes equals that limit and can be quoted as the number that fits.
    if (plan.leftOut > 0) {
        plan.notes.push_back(std::to_string(plan.leftOut) + (plan.leftOut == 1 ? " object is" : " objects are") +
                             " not drawn: made while all " + std::to_string(plan.lanes) +
                             (plan.lanes == 1 ? " lane that fits was" : " lanes that fit were") + " taken.");
    }
    for (const std::string& note : plan.notes) {
        plan.widestNote = std::max(plan.widestNote, characters(note));
    }
}

std::size_t digitsOf(long long n)
{
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// The order of the steps is fixed by what they need: rows first, then the events and warnings
// within them, then lanes, lives and marks, and only then the legend's height and the edges that
// follow from it.
Plan makePlan(const trace::TraceText& text, const trace::Lifelines& lifelines, const DrawOptions& options)
{
    Plan plan;
    plan.model = &lifelines;
    plan.classes = &options.classes;
    const auto rows = static_cast<std::uint32_t>(lifelines.lineCount());
    // A first row beyond the trace is pulled back to its end and gives an empty range rather than
    // an error. It also guarantees first <= rows, which std::clamp needs below.
    plan.first = std::min(options.firstRow, rows);
    // Room for the highest legend, and for the most that can stand under the
    // rows: the leaks' area, drawn only when the rows reach the end and so
    // with one note at most (which is more than two notes without it); then
    // the list of warnings, its heading and its "... and N more" line; and
    // the margin.
    Plan everyMark;
    everyMark.marks.fill(true);
    // The true height of the legend depends on the marks, these on the lanes, and these on the
    // rows drawn, whose number is just what is being worked out. Assuming a legend with all the
    // keys breaks the circle; the real one can only be as high or lower.
    const Pixels highestLegend = legendHeight(everyMark);
    static_assert(leakArea + rowHeight >= 16 + 2 * rowHeight, "the leaks' area is the most under the rows");
    const Pixels bottomMost = leakArea + rowHeight + static_cast<Pixels>(listedWarnings + 2) * rowHeight + 8;
    plan.end = std::clamp(options.endRow, plan.first, rows);
    if (!options.everyRow) {
        // At least one row is allowed even if the limit leaves no room. Next to the legend, the
        // reserve below the rows is 150 + 16 + 42 * 16 + 8 = 846 pixels, which is taken off
        // whether or not there turn out to be warnings or leaks. The cap only ever lowers the end
        // set above.
        const Pixels fit = std::max<Pixels>((options.maxSide - highestLegend - 8 - bottomMost) / rowHeight, 1);
        plan.end = static_cast<std::uint32_t>(std::min<Pixels>(plan.first + fit, plan.end));
    }
    plan.drawsLeaks = plan.end == rows;

    const std::vector<Event>& events = lifelines.events();
    // One comparison serves events and warnings, as both have a row. The binary searches need both
    // lists in row order and give half-open ranges, empty when nothing falls in the drawn rows.
    const auto byRow = [](const auto& item, std::uint32_t row) { return item.row < row; };
    plan.firstEvent =
        static_cast<std::size_t>(std::lower_bound(events.begin(), events.end(), plan.first, byRow) - events.begin());
    plan.endEvent =
        static_cast<std::size_t>(std::lower_bound(events.begin(), events.end(), plan.end, byRow) - events.begin());
    const auto& warnings = lifelines.warnings();
    plan.firstWarning = static_cast<std::size_t>(std::lower_bound(warnings.begin(), warnings.end(), plan.first, byRow) -
                                                 warnings.begin());
    plan.endWarning = static_cast<std::size_t>(std::lower_bound(warnings.begin(), warnings.end(), plan.end, byRow) -
                                               warnings.begin());
    // The loop stops at the number listed, while firstWarning and endWarning keep the full range.
    // Their difference is what later tells how many were not listed. A warning's width is capped
    // like that of a trace line.
    for (std::size_t w = plan.firstWarning; w < plan.endWarning && plan.warningTexts.size() < listedWarnings; ++w) {
        plan.warningTexts.push_back("line " + std::to_string(lineNumber(warnings[w].row)) + ": " +
                                    lifelines.describe(warnings[w]));
        plan.widestWarning =
            std::max(plan.widestWarning, std::min(characters(plan.warningTexts.back()), textColumnChars));
    }

    // The widest line is taken from the drawn rows alone, so one long line elsewhere does not
    // widen this picture. A drawn line of 300 characters counts as 160.
    text.forEachLine([&plan](std::size_t row, std::string_view line) {
        if (row >= plan.first && row < plan.end) {
            plan.widest = std::max(plan.widest, std::min(characters(line), textColumnChars));
        }
    });

    plan.numbersRight = 8 + textWidth(digitsOf(lineNumber(plan.end == 0 ? 0 : plan.end - 1)));
    plan.lanesLeft = plan.numbersRight + 20;
    const Pixels fixedWidth = plan.lanesLeft + 8 + textWidth(textColumnChars) + 12;
    // The text column is reckoned at its full 160 characters, not at the widest line found, so the
    // number of lanes does not vary with the text. With numbers up to 1000 the fixed part is 57 +
    // 8 + 1152 + 12 = 1229 pixels; a limit of 3229 then leaves room for 100 lanes. One lane is
    // granted even when there is no room.
    const auto maxLanes = static_cast<std::size_t>(std::max<Pixels>((options.maxSide - fixedWidth) / laneWidth, 1));
    assignLanes(plan, lifelines, maxLanes);
    indexLives(plan, lifelines);
    noteMarks(plan, lifelines);

    plan.legendBottom = legendHeight(plan);
    plan.rowsTop = plan.legendBottom + 8;
    plan.textLeft = plan.lanesLeft + static_cast<Pixels>(plan.lanes) * laneWidth + 8;
    plan.rowsBottom = plan.rowsTop + static_cast<Pixels>(plan.end - plan.first) * rowHeight;
    // The same clamp as for `end`, but without the cap: where the two differ, rows were cut, and
    // the note made next says so. It has to be set before that call.
    plan.wantedEnd = std::clamp(options.endRow, plan.first, rows);
    noteWhatIsLeftOut(plan, options);
    // The tall area is used only if a marker will really stand in it; otherwise 16 pixels separate
    // the rows from what follows.
    plan.notesTop = plan.rowsBottom + (plan.shows(Mark::leak) || plan.shows(Mark::aliveAtCrash) ? leakArea : 16);
    plan.listTop = plan.notesTop + static_cast<Pixels>(plan.notes.size()) * rowHeight;
    // A heading, the listed texts, and one more line if some were not listed: 3 warnings take 4
    // lines, 45 take 40 + 1 + 1 = 42. That is the most there can be, and the number reserved when
    // the rows were capped.
    const std::size_t listLines =
        plan.warningTexts.empty()
            ? 0
            : plan.warningTexts.size() + 1 + (plan.endWarning - plan.firstWarning > listedWarnings ? 1 : 0);
    plan.height = plan.listTop + static_cast<Pixels>(listLines) * rowHeight + 8;
    // The widest of three parts decides: rows with their text, the legend, and the notes and
    // warnings. The text column is given at least 20 characters, so a picture of empty lines still
    // has one.
    plan.width = std::max({plan.textLeft + textWidth(std::max<std::size_t>(plan.widest, 20)) + 12, legendWidth + 16,
                           8 + textWidth(std::max(plan.widestWarning, plan.widestNote)) + 12});
    return plan;
}

// The style sheet and the arrows' heads: each mark in its class and colour.
void writeStyle(Writer& svg)
{
    const auto is = [](Mark mark) { return lookOf(mark).cssClass; };
    const auto colour = [](Mark mark) { return lookOf(mark).colour; };
    svg << "<style>\n"
           "text { white-space: pre; fill: #222; }\n"
           ".number { fill: #888; }\n"
        << '.' << is(Mark::named) << " { fill: " << colour(Mark::named) << "; } ." << is(Mark::constructed)
        << " { fill: " << colour(Mark::constructed) << "; } ." << is(Mark::copied)
        << " { fill: " << colour(Mark::copied) << "; } ." << is(Mark::moved) << " { fill: " << colour(Mark::moved)
        << "; } ." << is(Mark::defaulted) << " { fill: " << colour(Mark::defaulted) << "; } ." << is(Mark::unseen)
        << " { fill: " << colour(Mark::unseen) << "; }\n"
        << '.' << is(Mark::movedFrom) << " { fill: #fff; stroke: " << colour(Mark::movedFrom)
        << "; stroke-width: 1.5; }\n"
        << ".label rect { fill: #fff; stroke: #555; } .label text { font-size: 9px; fill: #000; }\n"
        << '.' << is(Mark::copy) << " { stroke: " << colour(Mark::copy) << "; stroke-width: 1.5; }\n"
        << '.' << is(Mark::move) << " { stroke: " << colour(Mark::move) << "; stroke-width: 2; }\n"
        << '.' << is(Mark::assign) << " { stroke: " << colour(Mark::assign)
        << "; stroke-width: 1.5; stroke-dasharray: 4 2; }\n"
        << '.' << is(Mark::moveAssign) << " { stroke: " << colour(Mark::moveAssign)
        << "; stroke-width: 2; stroke-dasharray: 4 2; }\n"
        << '.' << is(Mark::fromNowhere) << " line { stroke: " << colour(Mark::fromNowhere) << "; stroke-width: 1.5; } ."
        << is(Mark::fromNowhere) << " text { fill: " << colour(Mark::fromNowhere)
        << "; font-size: 10px; font-weight: bold; }\n"
        << ".hit { stroke: transparent; stroke-width: 8; }\n"
        << '.' << is(Mark::shift) << " { fill: " << colour(Mark::shift) << "; }\n"
        << '.' << is(Mark::print) << " { fill: #fff; stroke: " << colour(Mark::print) << "; }\n"
        << '.' << is(Mark::destroy) << " { stroke: " << colour(Mark::destroy) << "; stroke-width: 2; }\n"
        << ".cross { stroke: " << colour(Mark::dangling)
        << "; stroke-width: 2; fill: none; } .cross.used { stroke: " << colour(Mark::useAfterDestruction) << "; }\n"
        << '.' << is(Mark::leak) << " { fill: " << colour(Mark::leak)
        << "; } .finding text { fill: " << colour(Mark::leak) << "; font-size: 10px; }\n"
        << '.' << is(Mark::aliveAtCrash) << " { fill: " << colour(Mark::aliveAtCrash) << "; } ."
        << is(Mark::aliveAtCrash) << " text { fill: " << colour(Mark::aliveAtCrash) << "; font-size: 10px; }\n"
        << '.' << is(Mark::warning) << " path { fill: " << colour(Mark::warning) << "; } ." << is(Mark::warning)
        << " text { fill: #000; font-size: 10px; font-weight: bold; }\n"
        << ".warning-text { fill: #7a5a00; } .note { fill: #555; font-style: italic; }\n"
           "</style>\n"
        << "<defs>\n"
        << "<marker id='" << lookOf(Mark::copy).arrowHead
        << "' viewBox='0 0 10 10' refX='9' refY='5' markerWidth='7' markerHeight='7' "
           "orient='auto'><path d='M0 0L10 5L0 10z' fill='"
        << colour(Mark::copy) << "'/></marker>\n"
        << "<marker id='" << lookOf(Mark::move).arrowHead
        << "' viewBox='0 0 10 10' refX='9' refY='5' markerWidth='7' markerHeight='7' "
           "orient='auto'><path d='M0 0L10 5L0 10' fill='none' stroke='"
        << colour(Mark::move) << "' stroke-width='2'/></marker>\n"
        << "<marker id='" << lookOf(Mark::assign).arrowHead
        << "' viewBox='0 0 10 10' refX='9' refY='5' markerWidth='7' markerHeight='7' "
           "orient='auto'><path d='M0 0L10 5L0 10z' fill='"
        << colour(Mark::assign) << "'/></marker>\n";
}

// The data- attributes repeat the plan's layout for whoever reads the picture by program; they do
// not change how it is drawn. The pattern is two rows high with its upper half grey and begins at
// rowsTop, so the first drawn row is shaded and then every second one. SVG paints in document
// order, hence the white ground before the stripes.
void writeStart(Writer& svg, const Plan& plan)
{
    svg << "<?xml version='1.0' encoding='UTF-8'?>\n"
        << "<svg xmlns='http://www.w3.org/2000/svg' width='" << plan.width << "' height='" << plan.height
        << "' viewBox='0 0 " << plan.width << ' ' << plan.height
        << "' font-family='DejaVu Sans Mono, monospace' font-size='12' data-rows-top='" << plan.rowsTop
        << "' data-row-height='" << rowHeight << "' data-first-line='" << lineNumber(plan.first) << "' data-lines='"
        << static_cast<long long>(plan.end - plan.first) << "' data-lanes-left='" << plan.lanesLeft
        << "' data-lane-width='" << laneWidth << "' data-text-left='" << plan.textLeft << "'>\n";
    writeStyle(svg);
    svg << "<pattern id='stripes' width='10' height='" << 2 * rowHeight << "' patternUnits='userSpaceOnUse' y='"
        << plan.rowsTop << "'><rect width='10' height='" << rowHeight << "' fill='#f3f3f3'/></pattern>\n"
        << "</defs>\n"
        << "<rect width='100%' height='100%' fill='#fff'/>\n"
        << "<rect x='0' y='" << plan.rowsTop << "' width='" << plan.width << "' height='"
        << plan.rowsBottom - plan.rowsTop << "' fill='url(#stripes)'/>\n";
}

void writeLegend(Writer& svg, const Plan& plan)
{
    svg << "<g class='legend'>\n";
    Pixels x = 0;
    // The first baseline is at 26, and the line about hovering comes one legend row below the last
    // keys. With one row of keys that is 44, the value legendHeight() gives.
    Pixels y = 8 + legendRowHeight;
    for (const MarkLook& key : markLooks) {
        if (!plan.shows(key.mark)) {
            continue;
        }
        const Pixels entry = 24 + textWidth(std::string_view(key.label).size()) + 18;
        if (x > 0 && x + entry > legendWidth) {
            x = 0;
            y += legendRowHeight;
        }
        // Shape and label go out unescaped, because the shape is markup itself. Both come from the
        // look table, where a label therefore has to be valid XML text.
        svg << "<g class='key' data-kind='" << key.cssClass << "' transform='translate(" << x + 8 << ' ' << y << ")'>"
            << key.shape << "<text x='24'>" << key.label << "</text></g>\n";
        x += entry;
    }
    svg << "<text x='8' y='" << y + legendRowHeight
        << "'>#n: objects in the order they were made; hover over a bar or a mark for what it shows</text>\n</g>\n";
}

void writeRows(Writer& svg, const Plan& plan, const trace::TraceText& text)
{
    svg << "<g class='rows' xml:space='preserve'>\n";
    text.forEachLine([&](std::size_t index, std::string_view line) {
        const auto row = static_cast<std::uint32_t>(index);
        // Must come before rowTop(), which cannot take a row outside the range. An empty line
        // still gets its number, but no text element.
        if (row < plan.first || row >= plan.end) {
            return;
        }
        const Pixels baseline = plan.rowTop(row) + 12;
        svg << "<text class='number' x='" << plan.numbersRight << "' y='" << baseline << "' text-anchor='end'>"
            << lineNumber(row) << "</text>";
        if (!line.empty()) {
            svg << "<text class='line' data-line='" << lineNumber(row) << "' x='" << plan.textLeft << "' y='"
                << baseline << "'>";
            // The whole line is written, even beyond 160 characters. The rest lies outside the
            // picture's width and is merely not seen, so the file keeps the full text.
            svg.escaped(line) << "</text>";
        }
        svg << '\n';
    });
    svg << "</g>\n";
}

// One entry of an object's life, e.g. "line 34: assigned from #12 Vier".
void writeLifeEntry(Writer& svg, const Plan& plan, const trace::Lifelines& lifelines, std::uint32_t object,
                    std::size_t index)
{
    const Event& event = lifelines.events()[index];
    const auto from = [&](const char* what) {
        svg << what;
        if (event.source != none) {
            svg << ' ';
            svg.escaped(labelIn(plan, lifelines, index, event.source));
        } else {
            svg << ' ' << trace::addressText(event.sourceAddress) << ", where nothing lived";
        }
    };
    svg << "\nline " << lineNumber(event.row) << ": ";
    if (event.object != object) {
        svg << "moved from: its contents went to ";
        svg.escaped(labelIn(plan, lifelines, index, event.object));
        return;
    }
    const trace::KindMeaning& meaning = trace::meaningOf(event.kind);
    if (event.namesSource) {
        from(lifelines.takenFrom(event));
    } else if (meaning.makes || meaning.takesSource) {
        // Made, or assigned, with no source named: how the object was made.
        svg << birthText(lifelines.objects()[plan.placeOf(object)].made);
    } else if (lookOf(event.kind).inLife) {
        svg << lookOf(event.kind).picture;
    }
}

void writeLife(Writer& svg, const Plan& plan, const trace::Lifelines& lifelines, std::uint32_t object)
{
    const std::uint32_t place = plan.placeOf(object);
    const Object& o = lifelines.objects()[place];
    svg << "<title>";
    svg.escaped(lifelines.label(object)) << " at " << trace::addressText(o.address);
    // Its events and its changes of name, in row order; a change on the row of
    // one of its own events is told with that event.
    const std::vector<Event>& events = lifelines.events();
    const std::vector<trace::Rename>& renames = lifelines.renames();
    std::uint32_t e = plan.lifeStart[place];
    const std::uint32_t eventsEnd = plan.lifeStart[place + 1];
    std::uint32_t r = plan.renameStart[place];
    const std::uint32_t renamesEnd = plan.renameStart[place + 1];
    const auto nowNamed = [&](const char* now, std::string_view name) {
        svg << now << (name.empty() ? " with no name" : " named ");
        svg.escaped(name);
    };
    std::uint64_t entries = 0;
    // Runs before the loop's first test and again after each round, so inside the loop `r` is
    // either at the end or on a rename that is to be told.
    const auto skipUntold = [&] {
        while (r < renamesEnd && !renames[plan.renamed[r]].told) {
            ++r;  // a name it holds, but no entry of its life
        }
    };
    for (skipUntold(); e < eventsEnd || r < renamesEnd; skipUntold()) {
        // Entries beyond the limit are still walked and counted, and renames still joined to their
        // events; only the writing stops. That keeps the number in the closing "and N more" right.
        const bool listed = entries++ < listedLife;
        // On equal rows the event goes first, so that it can take the rename along. The test for
        // the end of the renames has to come before the one that reads a rename.
        if (e < eventsEnd && (r == renamesEnd || events[plan.life[e]].row <= renames[plan.renamed[r]].row)) {
            const std::uint32_t index = plan.life[e++];
            const Event& event = events[index];
            if (listed) {
                writeLifeEntry(svg, plan, lifelines, object, index);
            }
            // Only an event of the object itself absorbs the change of name. Where the object was
            // just the source of a move, the rename on that row becomes an entry of its own.
            if (r < renamesEnd && renames[plan.renamed[r]].row == event.row && event.object == object) {
                if (listed) {
                    nowNamed(", now", renames[plan.renamed[r]].name);
                }
                ++r;
            }
        } else {
            const trace::Rename& rename = renames[plan.renamed[r++]];
            if (listed) {
                svg << "\nline " << lineNumber(rename.row) << ": ";
                nowNamed("now", rename.name);
            }
        }
    }
    entries += lifelines.untoldLife(object);  // what the reader did not keep
    if (entries > listedLife) {
        svg << "\n\xe2\x80\xa6 and " << static_cast<long long>(entries - listedLife) << " more";
    }
    // Overwritten is asked first, because such an object does have a row of death. An object that
    // died in the ordinary way gets no closing line here.
    if (o.overwritten) {
        svg << "\nline " << lineNumber(o.diedRow) << ": overwritten: another object was made at its address";
    } else if (o.diedRow == none && lifelines.aliveAtCrash(object)) {
        svg << "\nline " << lineNumber(lifelines.crashRow()) << ": alive at the crash";
    } else if (o.diedRow == none) {
        svg << "\nnever destroyed";
    }
    svg << "</title>";
}

// Goes through the places in the model, while `i` is the object's number, which placeOf(), labels
// and data attributes need. For one object it draws the bar, then the hollow parts over it, then
// the label and the end mark, so that later pieces lie on top.
void writeLifelines(Writer& svg, const Plan& plan, const trace::Lifelines& lifelines)
{
    svg << "<g class='lifelines'>\n";
    const std::vector<Object>& objects = lifelines.objects();
    const std::vector<Event>& events = lifelines.events();
    for (std::uint32_t place = 0; place < objects.size(); ++place) {
        if (plan.lane[place] == none) {
            continue;
        }
        const Object& object = objects[place];
        const std::uint32_t i = lifelines.objectAtPlace(place);
        const Pixels x = plan.center(i);
        const bool bornHere = object.bornRow >= plan.first;
        const Pixels top = bornHere ? plan.rowTop(object.bornRow) + 8 : plan.rowsTop;
        const bool diesHere = object.diedRow != none && object.diedRow < plan.end;
        const Pixels bottom = diesHere                                    ? plan.rowMiddle(object.diedRow)
                              : object.diedRow == none && plan.drawsLeaks ? plan.rowsBottom + 10
                                                                          : plan.rowsBottom;
        // A bar starts and ends at row middles, so an object made and destroyed on one row would
        // have height 0; the minimum of 3 keeps it visible. The rect stays open until its title is
        // written, as SVG shows a title for the element around it.
        svg << "<rect class='lifeline " << barOf(object).cssClass << "' data-object='" << number(i)
            << "' data-address='" << trace::addressText(object.address) << "' x='" << x - 4 << "' y='" << top
            << "' width='8' height='" << std::max<Pixels>(bottom - top, 3) << "' rx='2'>";
        writeLife(svg, plan, lifelines, i);
        svg << "</rect>\n";

        // Moved from: hollow from a move until it is assigned again, or dies.
        // Of one made before the rows a trace was followed for, the model
        // tells how it was when they began.
        std::uint32_t movedAt = none;
        std::size_t movedBy = 0;  // the move's event
        const trace::MovedBefore* before = lifelines.movedBefore(i);
        if (before != nullptr) {
            movedAt = before->row;
        }
        const auto hollow = [&](std::uint32_t until) {
            const std::uint32_t from = std::max(movedAt, plan.first);
            until = std::min(until, plan.end);
            if (movedAt == none || until <= from) {
                return;
            }
            svg << "<rect class='moved-from' data-object='" << number(i) << "' data-line='" << lineNumber(movedAt)
                << "' x='" << x - 4 << "' y='" << plan.rowMiddle(from) << "' width='8' height='"
                << (until == plan.end ? plan.rowsBottom : plan.rowMiddle(until)) - plan.rowMiddle(from) << "'><title>";
            // When the state was taken over from the model, movedBy was never set and would point
            // at the wrong event. The texts the model kept are used instead.
            const bool told = before != nullptr && movedAt == before->row;
            svg.escaped(told ? before->label : labelAt(plan, lifelines, i, movedAt))
                << " moved from on line " << lineNumber(movedAt) << ": ";
            svg.escaped(told ? before->by : labelIn(plan, lifelines, movedBy, events[movedBy].object))
                << " took its contents</title></rect>\n";
        };
        // If the model tells no earlier move, the events before the first row are replayed too, so
        // that movedAt is right when the drawing begins. A second move from an object already
        // hollow changes nothing; an assignment to it closes the stretch and makes the bar solid
        // again.
        for (std::uint32_t e = plan.lifeStart[place]; e < plan.lifeStart[place + 1]; ++e) {
            const Event& event = events[plan.life[e]];
            if (before != nullptr && event.row < plan.first) {
                continue;  // told by the model
            }
            if (event.object != i && movedAt == none) {
                movedAt = event.row;
                movedBy = plan.life[e];
            } else if (event.object == i && trace::isAssignment(event.kind)) {
                hollow(event.row);
                movedAt = none;
            }
        }
        // Closes a stretch still open at the end. If the last move was followed by an assignment,
        // movedAt is none and nothing is drawn.
        hollow(diesHere ? object.diedRow : plan.end);

        // The label where the bar starts.
        const std::string label = "#" + std::to_string(number(i));
        const Pixels labelTop = bornHere ? plan.rowTop(object.bornRow) + 1 : plan.rowsTop + 1;
        svg << "<g class='label' data-object='" << number(i) << "'><title>";
        // As a UML lifeline is headed: the object, then its class.
        svg.escaped(labelAt(plan, lifelines, i, std::max(object.bornRow, plan.first)) + " : " +
                    std::string(object.className))
            << "</title><rect x='" << x - 9 << "' y='" << labelTop << "' width='18' height='13' rx='3'/><text x='" << x
            << "' y='" << labelTop + 10 << "' text-anchor='middle'";
        // Labels up to "#99" keep their natural width. From "#100" on, the text is squeezed to 16
        // pixels so that it stays within its 18 pixel box.
        if (label.size() > 3) {
            svg << " textLength='16' lengthAdjust='spacingAndGlyphs'";
        }
        svg << '>' << label << "</text></g>\n";

        // An overwritten object ends without a destroy mark; its bar just stops, and the bar's
        // hover text gives the reason.
        if (diesHere && !object.overwritten) {
            svg << "<path class='destroy' data-object='" << number(i) << "' data-line='" << lineNumber(object.diedRow)
                << "' d='M" << x - 6 << ' ' << bottom << "h12'><title>";
            svg.escaped(labelAt(plan, lifelines, i, object.diedRow))
                << " destroyed, line " << lineNumber(object.diedRow) << "</title></path>\n";
        }
        // Never destroyed: a leak, unless the run crashed while it lived.
        if (object.diedRow == none && plan.drawsLeaks) {
            const bool crashed = lifelines.aliveAtCrash(i);
            const char* end = lookOf(crashed ? Mark::aliveAtCrash : Mark::leak).cssClass;
            svg << "<g class='" << end << (crashed ? "" : " finding") << "' data-object='" << number(i) << "'><title>";
            svg.escaped(labelAt(plan, lifelines, i, none));
            if (crashed) {
                svg << " alive at the crash on line " << lineNumber(lifelines.crashRow()) << ": made on line "
                    << lineNumber(object.bornRow) << ", its life ended with the run, no leak";
            } else {
                svg << " never destroyed: made on line " << lineNumber(object.bornRow)
                    << ", it is still counted at the end";
            }
            svg << "</title><path class='" << end << "' d='M" << x - 6 << ' ' << bottom
                << "h12l-6 8z'/><text transform='translate(" << x - 3 << ' ' << bottom + 12 << ") rotate(90)'>" << label
                << (crashed ? " alive at the crash" : " never destroyed") << "</text></g>\n";
        }
    }
    svg << "</g>\n";
}

void writeArrow(Writer& svg, const Plan& plan, const trace::Lifelines& lifelines, const Event& event)
{
    // The target has to be a drawn object, which writeEvents() checks before calling. The source
    // need not be: it may be none, or an object without a lane.
    const MarkLook& arrow = lookOf(lookOf(event.kind).mark.value_or(Mark::copy));
    const Pixels to = plan.center(event.object);
    const Pixels y = plan.rowMiddle(event.row);
    // The arrow stops short of the target's centre: 9 is half the label box a new object has on
    // that row, and 5 is just outside the 8 pixel bar.
    const Pixels reach = trace::meaningOf(event.kind).makes ? 9 : 5;  // a new object's arrow ends at its label
    svg << "<g class='" << arrow.cssClass;
    if (event.source == none) {
        svg << " from-nowhere";
    }
    svg << "' data-object='" << number(event.object) << "' data-line='" << lineNumber(event.row) << '\'';
    if (event.source != none) {
        svg << " data-source='" << number(event.source) << '\'';
    }
    svg << "><title>";
    // An assignment's target by the name it held before: the arrow brings the new one.
    const std::uint32_t named = trace::meaningOf(event.kind).makes || event.row == 0 ? event.row : event.row - 1;
    svg.escaped(labelAt(plan, lifelines, event.object, named)) << ' ' << lifelines.takenFrom(event) << ' ';
    if (event.source != none) {
        svg.escaped(labelAt(plan, lifelines, event.source, event.row));
    } else {
        svg << trace::addressText(event.sourceAddress) << ", where nothing lives";
    }
    svg << ", line " << lineNumber(event.row) << "</title>";
    // With no lane at the other end there is no point to draw from, so this must return before
    // center() is asked for the source.
    if (!plan.drawn(event.source)) {
        // From nowhere: a short stroke and a question mark. From an object without a lane: the stroke alone.
        svg << "<line x1='" << to - reach - 12 << "' y1='" << y - 7 << "' x2='" << to - reach << "' y2='" << y << "'/>";
        if (event.source == none) {
            svg << "<text x='" << to - reach - 17 << "' y='" << y - 3 << "'>?</text>";
        }
        svg << "</g>\n";
        return;
    }
    const Pixels from = plan.center(event.source);
    // The arrow comes from the side its source is on. With centres 67 and 107, an arrow to a new
    // object at 107 ends at 98; an assignment the other way ends at 67 + 5 = 72.
    const Pixels end = from <= to ? to - reach : to + reach;
    // Two lines with the same ends: a transparent one 8 pixels wide, which makes the thin arrow
    // easy to hover over, and the visible one with the head.
    svg << "<line class='hit' x1='" << from << "' y1='" << y << "' x2='" << end << "' y2='" << y << "'/><line x1='"
        << from << "' y1='" << y << "' x2='" << end << "' y2='" << y << "' marker-end='url(#" << arrow.arrowHead
        << ")'/></g>\n";
}

void writeEvents(Writer& svg, const Plan& plan, const trace::Lifelines& lifelines)
{
    svg << "<g class='events'>\n";
    const std::vector<Event>& events = lifelines.events();
    for (std::size_t e = plan.firstEvent; e < plan.endEvent; ++e) {
        const Event& event = events[e];
        if (!plan.drawn(event.object)) {
            continue;
        }
        const Pixels x = plan.center(event.object);
        const Pixels y = plan.rowMiddle(event.row);
        const KindLook& look = lookOf(event.kind);
        // Leaves the group and its title open; the case that calls it has to write the text and
        // close both.
        const auto start = [&](const char* after) {
            svg << "<g class='" << lookOf(look.mark.value_or(Mark::print)).cssClass << after << "' data-object='"
                << number(event.object) << "' data-line='" << lineNumber(event.row) << "'><title>";
        };
        // Without a default, a compiler that warns of unhandled enumerators points here when a
        // kind is added. The creations and assignments draw nothing unless they name a source, as
        // the bar already shows them.
        switch (event.kind) {
        case Kind::madeDefault:
        case Kind::madeCopy:
        case Kind::madeNamed:
        case Kind::madeMove:
        case Kind::foundWithoutCall:
        case Kind::constructed:
        case Kind::assigned:
        case Kind::moveAssigned:
            if (event.namesSource) {
                writeArrow(svg, plan, lifelines, event);
            }
            break;
        case Kind::shifted:
            start("");
            svg.escaped(labelAt(plan, lifelines, event.object, event.row))
                << ' ' << look.picture << ", line " << lineNumber(event.row) << "</title><path class='shift' d='M" << x
                << ' ' << y - 6 << "l6 6l-6 6l-6 -6z'/></g>\n";
            break;
        case Kind::printed:
            start("");
            svg.escaped(labelAt(plan, lifelines, event.object, event.row))
                << ' ' << look.picture << ", line " << lineNumber(event.row) << "</title><circle class='print' cx='"
                << x << "' cy='" << y << "' r='2.5'/></g>\n";
            break;
        case Kind::dangling:
        case Kind::useAfterDestruction: {
            start(" finding");
            svg << "line " << lineNumber(event.row) << ' ' << look.picture << ' ';
            svg.escaped(labelAt(plan, lifelines, event.object, event.row))
                << ", destroyed on line " << lineNumber(lifelines.objects()[plan.placeOf(event.object)].diedRow) << ": "
                << look.finding << "</title><path class='cross" << (event.kind == Kind::dangling ? "" : " used")
                << "' d='M" << x - 5 << ' ' << y - 5 << "l10 10m0 -10l-10 10'/></g>\n";
            break;
        }
        // A destruction needs nothing here: writeLifelines() draws it from the object's row of
        // death.
        case Kind::destroyed:
        case Kind::mentioned:
        case Kind::thrown:
        case Kind::caught:
            break;
        }
    }
    svg << "</g>\n";
}

void writeNotes(Writer& svg, const Plan& plan)
{
    // The steps match makePlan(), which allowed one rowHeight for each note when it placed
    // listTop.
    Pixels y = plan.notesTop + 12;
    for (const std::string& note : plan.notes) {
        svg << "<text class='note' x='8' y='" << y << "'>";
        svg.escaped(note) << "</text>\n";
        y += rowHeight;
    }
}

void writeWarnings(Writer& svg, const Plan& plan, const trace::Lifelines& lifelines)
{
    if (plan.endWarning == plan.firstWarning) {
        return;
    }
    svg << "<g class='warnings'>\n";
    const auto& warnings = lifelines.warnings();
    std::uint32_t marked = none;
    for (std::size_t w = plan.firstWarning; w < plan.endWarning; ++w) {
        // The warnings are in row order, so comparing with the last marked row finds all repeats.
        // The mark's title tells the first warning of its row; the others appear in the list, as
        // far as it goes.
        if (warnings[w].row == marked) {
            continue;  // one mark a row
        }
        marked = warnings[w].row;
        const Pixels top = plan.rowTop(marked);
        svg << "<g class='warning' data-line='" << lineNumber(marked) << "'><title>line " << lineNumber(marked) << ": ";
        svg.escaped(lifelines.describe(warnings[w]))
            << "</title><path d='M" << plan.numbersRight + 3 << ' ' << top + 14 << "l7 -12l7 12z'/><text x='"
            << plan.numbersRight + 8 << "' y='" << top + 13 << "'>!</text></g>\n";
    }
    svg << "</g>\n<g class='warning-list'>\n<text x='8' y='" << plan.listTop + 12 << "'>Warnings:</text>\n";
    Pixels y = plan.listTop + 12 + rowHeight;
    // The texts were collected from firstWarning on without gaps, so a second index counting up
    // from there finds the row that belongs to each text.
    std::size_t w = plan.firstWarning;
    for (const std::string& listed : plan.warningTexts) {
        svg << "<text class='warning-text' data-line='" << lineNumber(warnings[w++].row) << "' x='8' y='" << y << "'>";
        svg.escaped(listed) << "</text>\n";
        y += rowHeight;
    }
    if (plan.endWarning - plan.firstWarning > listedWarnings) {
        svg << "<text class='warning-text' x='8' y='" << y << "'>\xe2\x80\xa6 and "
            << static_cast<long long>(plan.endWarning - plan.firstWarning - listedWarnings)
            << " more, all of them on stderr</text>\n";
    }
    svg << "</g>\n";
}

}  // namespace

// An upper bound that can be had without a trace: it leaves out the legend and the area below the
// rows, so makePlan() never draws more than this under the same options. A limit of 1600 pixels
// gives 100. With everyRow set, none stands for no limit.
std::uint32_t mostRowsDrawn(const DrawOptions& options)
{
    return options.everyRow ? trace::none
                            : static_cast<std::uint32_t>(std::max<Pixels>(options.maxSide / rowHeight, 1));
}

std::string xmlEscaped(std::string_view text)
{
    std::string out;
    appendEscaped(out, text);
    return out;
}

Drawn drawPicture(std::ostream& out, const trace::TraceText& text, const trace::Lifelines& lifelines,
                  const DrawOptions& options)
{
    // The plan is finished before anything is written, since the opening tag already needs the
    // width and height. The calls after it set the painting order: later groups lie over earlier
    // ones, so arrows and marks stay visible across the bars.
    const Plan plan = makePlan(text, lifelines, options);
    Writer svg(out);
    writeStart(svg, plan);
    writeLegend(svg, plan);
    writeRows(svg, plan, text);
    writeLifelines(svg, plan, lifelines);
    writeEvents(svg, plan, lifelines);
    writeNotes(svg, plan);
    writeWarnings(svg, plan, lifelines);
    svg << "</svg>\n";
    // Flushed before returning, so that the end of the picture is handed to the stream while the
    // caller can still check its state.
    svg.flush();
    // Filled in by position, so the order has to match the members of Drawn.
    return {plan.first, plan.end, plan.lanes, plan.leftOut, plan.otherClasses, plan.width, plan.height};
}

}  // namespace lifelines

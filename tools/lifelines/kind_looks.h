// How the drawers show each kind of event: the picture, the page and
// --compare take their marks, classes, colours and words from the two tables
// here, the marks' and the kinds'. What a kind means is the
// model's (lifelines.h), how a trace shows it the reader's (trace_format.h).

#ifndef LIFELINES_KIND_LOOKS_H
#define LIFELINES_KIND_LOOKS_H

#include "kind.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lifelines {

// The kinds of mark a picture may hold, in the order of its legend; the legend
// shows those it does. Some are of no kind of event (a leak, a warning).
enum class Mark : std::uint8_t {
    named,
    constructed,
    copied,
    moved,
    defaulted,
    unseen,
    movedFrom,
    copy,
    move,
    assign,
    moveAssign,
    fromNowhere,
    shift,
    print,
    destroy,
    leak,
    aliveAtCrash,
    dangling,
    useAfterDestruction,
    warning,
    count
};

struct MarkLook {
    Mark mark;
    const char* cssClass;  // also the legend entry's data-kind
    const char* colour;
    const char* arrowHead;  // an arrow's: the id of its head's marker; "" for the others
    const char* shape;      // its legend entry, drawn at the entry's origin
    const char* label;      // what its legend entry says
};

constexpr std::array<MarkLook, static_cast<std::size_t>(Mark::count)> markLooks{{
    {Mark::named, "named", "#1f77b4", "", "<rect class='named' x='0' y='-10' width='8' height='12' rx='2'/>",
     "made from name and coordinates"},
    {Mark::constructed, "constructed", "#1f77b4", "",
     "<rect class='constructed' x='0' y='-10' width='8' height='12' rx='2'/>", "made by a constructor"},
    {Mark::copied, "copied", "#ff7f0e", "", "<rect class='copied' x='0' y='-10' width='8' height='12' rx='2'/>",
     "made as a copy"},
    {Mark::moved, "moved", "#17becf", "", "<rect class='moved' x='0' y='-10' width='8' height='12' rx='2'/>",
     "made by a C++ move"},
    {Mark::defaulted, "defaulted", "#8c8c8c", "",
     "<rect class='defaulted' x='0' y='-10' width='8' height='12' rx='2'/>", "made by the default constructor"},
    {Mark::unseen, "unseen", "#bcbd22", "", "<rect class='unseen' x='0' y='-10' width='8' height='12' rx='2'/>",
     "of unseen birth: the trace shows no line that made it"},
    {Mark::movedFrom, "moved-from", "#17becf", "",
     "<rect class='moved-from' x='0' y='-10' width='8' height='12' rx='2'/>", "moved from: its contents were taken"},
    {Mark::copy, "copy", "#ff7f0e", "copy-head",
     "<line class='copy' x1='0' y1='-4' x2='18' y2='-4' marker-end='url(#copy-head)'/>", "copied"},
    {Mark::move, "move", "#17becf", "move-head",
     "<line class='move' x1='0' y1='-4' x2='18' y2='-4' marker-end='url(#move-head)'/>",
     "moved (C++ move constructor)"},
    {Mark::assign, "assign", "#9467bd", "assign-head",
     "<line class='assign' x1='0' y1='-4' x2='18' y2='-4' marker-end='url(#assign-head)'/>", "assigned"},
    {Mark::moveAssign, "move-assign", "#17becf", "move-head",
     "<line class='move-assign' x1='0' y1='-4' x2='18' y2='-4' marker-end='url(#move-head)'/>", "move-assigned"},
    {Mark::fromNowhere, "from-nowhere", "#d62728", "",
     "<g class='from-nowhere'><line x1='2' y1='-10' x2='12' y2='-3'/><text x='0' y='-8'>?</text></g>",
     "from an address where nothing lives"},
    {Mark::shift, "shift", "#2ca02c", "", "<path class='shift' d='M6 -10l6 6l-6 6l-6 -6z'/>", "shifted by move(.,.)"},
    {Mark::print, "print", "#333", "", "<circle class='print' cx='6' cy='-4' r='2.5'/>", "printed"},
    {Mark::destroy, "destroy", "#333", "",
     "<g><rect class='named' x='2' y='-14' width='8' height='10'/><path class='destroy' d='M0 -4h12'/></g>",
     "destroyed"},
    {Mark::leak, "leak", "#d62728", "", "<path class='leak' d='M0 -10h12l-6 8z'/>", "never destroyed (a leak)"},
    {Mark::aliveAtCrash, "alive-at-crash", "#555", "", "<path class='alive-at-crash' d='M0 -10h12l-6 8z'/>",
     "alive at the crash, no leak"},
    {Mark::dangling, "dangling", "#d62728", "", "<path class='cross' d='M1 -9l10 10m0 -10l-10 10'/>",
     "a line shows a dead object's address"},
    {Mark::useAfterDestruction, "use-after-destruction", "#8b0000", "",
     "<path class='cross used' d='M1 -9l10 10m0 -10l-10 10'/>", "printed after its destruction"},
    {Mark::warning, "warning", "#f0b400", "",
     "<g class='warning mark'><path d='M0 0l7 -12l7 12z'/><text x='5' y='-2'>!</text></g>",
     "the trace contradicts itself: see the warnings below"},
}};

constexpr bool hasEveryMarkInOrder()
{
    for (std::size_t i = 0; i < markLooks.size(); ++i) {
        if (static_cast<std::size_t>(markLooks[i].mark) != i) {
            return false;
        }
    }
    return true;
}
static_assert(hasEveryMarkInOrder(), "markLooks has a row for each mark, in the order of Mark");

constexpr const MarkLook& lookOf(Mark mark)
{
    return markLooks[static_cast<std::size_t>(mark)];
}

// The drawers' table of kinds.
struct KindLook {
    trace::Kind kind;
    // The bar of an object this kind makes; for the other kinds, of an object
    // of unseen birth first shown by it.
    Mark bar;
    std::optional<Mark> mark;  // what an event of this kind draws, if anything (a
                               // destruction is drawn with its object's bar)
    bool inLife;               // told in an object's life, its bar's hover text
    const char* picture;       // what the picture's hover texts say it did
    const char* finding;       // a finding's meaning, said after the object
    // What --compare says of it, "{}" standing for the object: "" for a kind
    // that takes its words from its source (the model's takenFrom), or is no
    // change of an object. A kind that makes an object says this when its
    // history names no source.
    const char* comparison;
    bool comparesCoordinates;  // --compare tells it by the coordinates it shows
    const char* page;          // what the page says of an object it made, or first showed, "on line N"
};

constexpr std::array<KindLook, trace::kindCount> kindLooks{{
    {trace::Kind::madeDefault, Mark::defaulted, std::nullopt, true, "made by the default constructor", "",
     "{} made by the default constructor", false, "made"},
    {trace::Kind::madeCopy, Mark::copied, Mark::copy, true, "made as a copy", "", "{} made from name and coordinates",
     true, "made"},
    {trace::Kind::madeNamed, Mark::named, std::nullopt, true, "made from a name and coordinates", "",
     "{} made from name and coordinates", true, "made"},
    {trace::Kind::madeMove, Mark::moved, Mark::move, true, "made by a move", "", "{} made from name and coordinates",
     true, "made"},
    {trace::Kind::destroyed, Mark::unseen, std::nullopt, true, "destroyed", "", "{} destroyed", false, "first shown"},
    {trace::Kind::assigned, Mark::unseen, Mark::assign, true, "assigned", "", "", false, "first shown"},
    {trace::Kind::moveAssigned, Mark::unseen, Mark::moveAssign, true, "move-assigned", "", "", false, "first shown"},
    {trace::Kind::shifted, Mark::unseen, Mark::shift, true, "shifted by move(.,.)", "", "{} shifted by move(.,.) to",
     true, "first shown"},
    {trace::Kind::printed, Mark::unseen, Mark::print, false, "printed", "", "", false, "first shown"},
    {trace::Kind::mentioned, Mark::unseen, std::nullopt, false, "shown", "", "", false, "first shown"},
    {trace::Kind::dangling, Mark::unseen, Mark::dangling, false, "shows the address of", "a dangling address",
     "a line shows the address of {}, which died: dangling", false, "first shown"},
    {trace::Kind::useAfterDestruction, Mark::unseen, Mark::useAfterDestruction, false, "prints",
     "used after destruction", "a line prints {} after its destruction", false, "first shown"},
    {trace::Kind::foundWithoutCall, Mark::defaulted, std::nullopt, true, "found without a call that made it", "",
     "{} found without a call that made it", false, "found"},
    {trace::Kind::thrown, Mark::unseen, std::nullopt, false, "thrown", "", "", false, "first shown"},
    {trace::Kind::caught, Mark::unseen, std::nullopt, false, "caught", "", "", false, "first shown"},
    {trace::Kind::constructed, Mark::constructed, std::nullopt, true, "made by a constructor", "", "{} made", false,
     "made"},
}};
static_assert(trace::hasEveryKindInOrder(kindLooks), "kindLooks has a row for each kind, in the order of Kind");

constexpr bool comparisonsNameTheirObject()
{
    for (const KindLook& look : kindLooks) {
        const std::string_view said = look.comparison;
        if (!said.empty() && said.find("{}") == std::string_view::npos) {
            return false;
        }
    }
    return true;
}
static_assert(comparisonsNameTheirObject(), "a kind's words in --compare hold {} where its object goes");

constexpr const KindLook& lookOf(trace::Kind kind)
{
    return kindLooks[trace::indexOf(kind)];
}

// What an object's life says of its beginning, by the kind of event that made
// it or first showed it.
constexpr const char* birthText(trace::Kind made)
{
    return lookOf(made).bar == Mark::unseen ? lookOf(Mark::unseen).label : lookOf(made).picture;
}

}  // namespace lifelines

#endif

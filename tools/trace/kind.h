// The kinds of event: what can happen to an object, and what a line can show
// of one. This is the one list of them. Each floor keeps its own table with a
// row for each kind (the reader's in trace_format.h, the model's in
// lifelines.h, the drawers' in kind_looks.h), checked complete when it is
// built: a kind added here does not build until every floor has its row.

#ifndef TRACE_KIND_H
#define TRACE_KIND_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace trace {

enum class Kind : std::uint8_t {
    madeDefault,          // CWayPoint() made it
    madeCopy,             // CWayPoint(const CWayPoint&)
    madeNamed,            // CWayPoint(name, latitude, longitude)
    madeMove,             // CWayPoint(CWayPoint&&), which a learner may add
    destroyed,            // ~CWayPoint()
    assigned,             // operator=(const CWayPoint&)
    moveAssigned,         // operator=(CWayPoint&&), which a learner may add
    shifted,              // move(dLat, dLon): the coordinates change
    printed,              // a print line shows the object
    mentioned,            // a line shows the living object's address on its own
    dangling,             // a line shows the address of a dead object on its own
    useAfterDestruction,  // a print line shows a dead object
    foundWithoutCall,     // an object of a trivial class, found in a frame: no call made it
    thrown,               // an exception thrown: no object's event, the way it takes
    caught,               // that exception's handler entered
    constructed,          // a constructor that neither copies nor moves, as a captured call shows it
};

// The last kind. The switch below lists every kind, so that a new one fails
// to build there (-Wswitch, an error here in any build) until it is listed
// and this names the last; the tables are sized by kindCount.
constexpr Kind lastKind = Kind::constructed;
constexpr std::size_t kindCount = static_cast<std::size_t>(lastKind) + 1;

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr bool isLastKind(Kind kind)
{
    switch (kind) {
    case Kind::madeDefault:
    case Kind::madeCopy:
    case Kind::madeNamed:
    case Kind::madeMove:
    case Kind::destroyed:
    case Kind::assigned:
    case Kind::moveAssigned:
    case Kind::shifted:
    case Kind::printed:
    case Kind::mentioned:
    case Kind::dangling:
    case Kind::useAfterDestruction:
    case Kind::foundWithoutCall:
    case Kind::thrown:
    case Kind::caught:
        return false;
    case Kind::constructed:
        return true;
    }
    return false;
}
#pragma GCC diagnostic pop
static_assert(isLastKind(lastKind), "lastKind must name the last kind");

constexpr std::size_t indexOf(Kind kind)
{
    return static_cast<std::size_t>(kind);
}

// Whether a table has one row for each kind, each row at its kind's index.
// Every floor's table is checked with it where it is defined.
template <typename Row> constexpr bool hasEveryKindInOrder(const std::array<Row, kindCount>& table)
{
    for (std::size_t i = 0; i < kindCount; ++i) {
        if (indexOf(table[i].kind) != i) {
            return false;
        }
    }
    return true;
}

}  // namespace trace

#endif

// Follows the objects of a trace: when each is made and destroyed, where each
// copy and assignment comes from, and what is wrong: leaks, dangling
// addresses, uses after destruction, and lines that contradict the rest.

#ifndef LIFELINES_LIFELINES_H
#define LIFELINES_LIFELINES_H

#include "trace_line.h"
#include "trace_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lifelines {

constexpr std::uint32_t none = 0xffffffffU;

enum class Origin : std::uint8_t { named, copied, defaulted };

struct Object {
    std::uint64_t address = 0;
    std::string_view name;     // as it was made
    std::string_view history;  // as its last line showed it
    Origin origin = Origin::named;
    bool overwritten = false;  // another object was made at its address while it lived
    std::uint32_t bornRow = 0;
    std::uint32_t diedRow = none;  // none: still alive at the end
};

enum class EventKind : std::uint8_t {
    copy,                 // object: the copy; source: what it was copied from
    assign,               // object: the target; source: what was assigned to it
    move,                 // object: the moved object
    print,                // object: the printed object
    dangling,             // object: the dead object whose address a line shows
    useAfterDestruction,  // object: the dead object a print line shows
};

struct Event {
    std::uint32_t row = 0;
    EventKind kind = EventKind::print;
    std::uint32_t object = none;
    std::uint32_t source = none;      // none when nothing lived at the source address
    std::uint64_t sourceAddress = 0;  // as the history names it
};

enum class WarningKind : std::uint8_t {
    unreadable,            // starts like a trace line, does not parse
    countDisagrees,        // the line's count is not the number of objects alive
    nothingLivesThere,     // destroyed, assigned or moved at an address without an object
    alreadyAlive,          // made at the address of an object that is alive
    usedAfterDestruction,  // printed after it was destroyed
};

struct Warning {
    std::uint32_t row = 0;
    WarningKind kind = WarningKind::unreadable;
    LineKind line = LineKind::text;
    const char* problem = nullptr;  // unreadable
    std::int64_t shown = 0;         // countDisagrees
    std::int64_t expected = 0;      // countDisagrees
    std::uint64_t address = 0;
    std::uint32_t object = none;  // alreadyAlive: the living one; usedAfterDestruction: the dead one
};

class Lifelines
{
public:
    // Follows every line of `text`, which must outlive this object.
    void follow(const TraceText& text);

    const std::vector<Object>& objects() const { return objects_; }
    const std::vector<Event>& events() const { return events_; }
    const std::vector<Warning>& warnings() const { return warnings_; }
    std::size_t traceLines() const { return traceLines_; }
    std::size_t neverDestroyed() const { return alive_.size(); }
    std::size_t danglingAddresses() const { return dangling_; }

    // "19 objects, 1 never destroyed, 2 dangling addresses"
    std::string summary() const;
    // The warning as a message, without the line number.
    std::string describe(const Warning& warning) const;

private:
    void addLine(std::uint32_t row, std::string_view text);
    std::uint32_t make(std::uint32_t row, const TraceLine& line);
    std::uint32_t livingAt(std::uint64_t address) const;
    std::uint32_t livingOrWarn(std::uint32_t row, const TraceLine& line);
    void checkCount(std::uint32_t row, const TraceLine& line, std::int64_t change);
    void checkShownAddress(std::uint32_t row, std::uint64_t address);
    void addEvent(std::uint32_t row, EventKind kind, std::uint32_t object, const TraceLine* copiedFrom = nullptr);

    std::vector<Object> objects_;
    std::vector<Event> events_;
    std::vector<Warning> warnings_;
    std::unordered_map<std::uint64_t, std::uint32_t> alive_;     // address -> object
    std::unordered_map<std::uint64_t, std::uint32_t> lastDead_;  // address -> the last object that died there
    std::optional<std::int64_t> count_;                          // objects alive, from the first count read on
    std::size_t traceLines_ = 0;
    std::size_t dangling_ = 0;
};

}  // namespace lifelines

#endif

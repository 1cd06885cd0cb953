// Small traces for tests, written from the one definition of the trace format.

#ifndef TESTS_TRACE_TRACE_BUILDER_H
#define TESTS_TRACE_TRACE_BUILDER_H

#include "trace_format.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace traces {

using trace::EntryKind;
using trace::Kind;

// One lifecycle line and its line end, e.g. line(Kind::madeNamed, 1, 0x10, "A").
inline std::string line(Kind kind, std::int64_t count, std::uint64_t address, std::string_view name,
                        std::string_view history = {}, std::string_view coordinates = "1, 1")
{
    return trace::lifecycleLine(kind, count, trace::printLine(address, name, coordinates, history)) + "\n";
}

// A labelled print line, as the demo writes them.
inline std::string printed(std::string_view label, std::uint64_t address, std::string_view name,
                           std::string_view history = {})
{
    return std::string(label) + trace::printLine(address, name, "1, 1", history) + "\n";
}

inline std::string entry(EntryKind kind, std::uint64_t source, std::string_view name)
{
    return trace::historyEntry(kind, source, name);
}

}  // namespace traces

#endif

// Two runs in object terms: which objects, copies, moves, assignments, shifts,
// destructions and findings one trace has that the other has not. Addresses
// never appear: objects are named by their number and name, #4 Eins. And one
// trace with its addresses replaced by labels, for a plain diff.

#ifndef LIFELINES_COMPARE_H
#define LIFELINES_COMPARE_H

#include "lifelines.h"
#include "trace_text.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace lifelines {

// A trace's events in object terms, in the order of their lines.
struct Happening {
    std::uint32_t row = 0;  // lineCount() for what holds at the end: never destroyed
    std::string what;       // "#4 Eins copied from #1 Eins"
    std::string key;        // the same without the numbers, which shift when objects come or go
};

std::vector<Happening> happenings(const trace::TraceText& text, const trace::Lifelines& lifelines);

struct Change {
    bool added = false;  // in AFTER only; else in BEFORE only
    const Happening* happening = nullptr;
};

// A run of changes between two happenings the traces share, and the lines
// of each trace it spans (rows, from 0; end not included).
struct Hunk {
    std::uint32_t beforeFirst = 0;
    std::uint32_t beforeEnd = 0;
    std::uint32_t afterFirst = 0;
    std::uint32_t afterEnd = 0;
    std::vector<Change> changes;
};

struct Comparison {
    std::vector<Hunk> hunks;
    bool tooDifferent = false;  // more than maxChanges: hunks is empty
};

constexpr std::size_t maxChanges = 500;

// The fewest removals and insertions that turn BEFORE's happenings into
// AFTER's (Myers' algorithm); its time grows with the traces' length times
// the changes, up to maxChanges.
Comparison compare(const std::vector<Happening>& before, const std::vector<Happening>& after, std::uint32_t beforeLines,
                   std::uint32_t afterLines);

// Writes the trace with each address replaced by a label of the object it
// denotes, such as {Eins.2}: the second object named Eins. An address where
// nothing has lived becomes {unknown.1}, {unknown.2}, ...
void writeRelabelled(std::ostream& out, const trace::TraceText& text, const trace::Lifelines& lifelines);

}  // namespace lifelines

#endif

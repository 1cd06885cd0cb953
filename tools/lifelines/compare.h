// Two runs in object terms: which objects, copies, moves, assignments, shifts,
// destructions and findings one trace has that the other has not; of two
// --events texts, also what each did to the objects of each class. Addresses
// never appear: objects are named by their number and name, #4 Eins. And one
// trace with its addresses replaced by labels, for a plain diff.

#ifndef LIFELINES_COMPARE_H
#define LIFELINES_COMPARE_H

#include "lifelines.h"
#include "trace_text.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lifelines {

// A trace's events in object terms, in the order of their lines.
struct Happening {
    std::uint32_t row = 0;               // lineCount() for what holds at the end: never destroyed
    std::string what;                    // "#4 Eins copied from #1 Eins"
    std::string key;                     // the same without the numbers, which shift when objects come or go
    std::uint32_t object = trace::none;  // whose happening it is
    std::uint32_t source = trace::none;  // the object it was copied, moved or assigned from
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
// AFTER's (Myers' algorithm). Two happenings are the same when their keys,
// objects and sources are: the objects must be numbered alike on both sides
// (see alignObjects). Its time grows with the traces' length times the
// changes, up to maxChanges.
Comparison compare(const std::vector<Happening>& before, const std::vector<Happening>& after, std::uint32_t beforeLines,
                   std::uint32_t afterLines);

// Two objects of one side that the alignment might as well have taken the
// other way round: `unmatched` has no counterpart, `matched` has one, and
// they are siblings born alike, near each other. A candidate only, until
// compareRuns has tried the other way round.
struct Ambiguity {
    bool inAfter = false;
    std::uint32_t unmatched = trace::none;
    std::uint32_t matched = trace::none;
    bool liveAlike = false;  // and their lives are the same too
    bool likely = false;     // `unmatched` agrees with the counterpart as closely as `matched` does
};

// Which object of AFTER each object of BEFORE is, as a line diff pairs lines:
// births are paired by how and under which name they came about and by the
// pairing of their sources, so that a copy of a paired object can only pair
// with a copy of its counterpart.
struct Alignment {
    std::vector<std::uint32_t> counterpart;  // BEFORE's object -> AFTER's, or none
    std::vector<Ambiguity> ambiguities;
    bool tooDifferent = false;
};

Alignment alignObjects(const trace::Lifelines& before, const std::vector<Happening>& beforeHappenings,
                       const trace::Lifelines& after, const std::vector<Happening>& afterHappenings);

// One side of a comparison: a trace's name as messages call it, and what was read from it.
struct Run {
    const std::string& name;
    const trace::TraceText& text;
    const trace::Lifelines& lifelines;
};

// What --compare prints, and whether the runs differ.
struct Report {
    std::string text;
    bool differ = false;
};

// Compares two runs: their objects aligned, then their happenings compared. Each diff inside costs
// O(n + n * d) for n happenings or siblings and d <= maxChanges changes:
// what both runs start and end with costs one comparison each. Where an
// ambiguity is possible, the alignment and the comparison are tried again
// the other way round, at most 16 times. Time is thus linear in the traces'
// length when they differ little (the benchmark compareOneCopyMore), and at
// most some hundred times that otherwise; memory is linear.
Report compareRuns(const Run& before, const Run& after);

// Why two runs cannot be compared: one is a trace, the other an --events text.
std::optional<std::string> formatsDiffer(const Run& before, const Run& after);

// Writes the trace with each address replaced by a label of the object it
// denotes, such as {Eins.2}: the second object named Eins. An address where
// nothing has lived becomes {unknown.1}, {unknown.2}, ...
void writeRelabelled(std::ostream& out, const trace::TraceText& text, const trace::Lifelines& lifelines);

}  // namespace lifelines

#endif

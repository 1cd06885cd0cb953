// The calls of the special members in the page: each call that no line of
// the output shows becomes a row of its own between the output's rows, at
// the place it was made, and the model of the page's objects reads the calls,
// the trace, or both, as the program shows its objects.
//
// A program that prints a waypoint trace keeps it as the first witness of its
// class: its lifecycle lines are the calls' rows, and a call that printed no
// line (or a throw, a catch) is a row of its own. Where the calls hold the
// class that prints the trace, a call of it that printed nothing and every
// call of another own class are events of the model beside the trace's lines,
// in the words of the --events text, numbered as the page numbers the
// objects: by birth across both. A program that prints no trace has its
// objects from the calls: each event of the --events text is a row, and the
// model reads those rows as such a text.

#ifndef EXPLORE_CALL_ROWS_H
#define EXPLORE_CALL_ROWS_H

#include "calls.h"
#include "capture.h"
#include "lifelines.h"
#include "witnesses.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace explore {

struct CallRows {
    // What the model reads: a waypoint trace, the calls' events, or both.
    trace::InputFormat format = trace::InputFormat::trace;
    // One line a row of the page: the trace's rows and blank call rows, the
    // events on the call rows and blank output rows, or (both) the trace's
    // rows and the events on the call rows. Empty: the output itself.
    std::string modelText;
    // Both: the rows of modelText that are the calls' events, in row order.
    std::vector<trace::CallRow> modelCalls;
    // Where the trace and the calls disagree: the row, and what the warning on stderr says.
    std::vector<std::pair<std::uint32_t, std::string>> marks;
    // The lines that show the address of an object the calls saw destroyed: no
    // disagreement, since a dangling pointer is printed truly; the row and the warning.
    std::vector<std::pair<std::uint32_t, std::string>> deadAddresses;
    // Of each call (CallRecords::calls), its first row, or trace::none when a line shows it.
    std::vector<std::uint32_t> callRows;
};

// Whether the calls can witness a printed trace: they hold calls of the
// class that prints it. A program without that class is not checked.
bool witnessesTheTrace(const CallRecords& records);

// The program's own frames where the signal struck, innermost first.
std::vector<CrashFrame> crashFrames(const Capture& capture);

// Puts the call rows into `capture` (its output and every column of its
// lines; a call's statement becomes a chain of one frame) and says what the
// model reads. `found` are the witnesses' disagreements of the output as
// captured (empty where the calls cannot witness the trace), each marked at
// its row; `dead` the member functions called on dead objects, each marked
// at the row it wrote or at a row of its own. Warnings of the calls' objects
// (an unseen birth) go to `warnings`, of a program that prints no trace:
// beside a trace the model numbers the objects, and its warnings are the
// page's. Paths under `root` are shown relative to it.
CallRows addCallRows(Capture& capture, const CallRecords& records, const std::vector<Disagreement>& found,
                     const std::vector<DeadMemberCall>& dead, const std::string& root, std::ostream& warnings);

}  // namespace explore

#endif

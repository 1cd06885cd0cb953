// Draws the lifelines of a trace as one standalone SVG: the trace's lines at
// the left, a column per object to the right, and marks for every event and
// finding.

#ifndef LIFELINES_SVG_PICTURE_H
#define LIFELINES_SVG_PICTURE_H

#include "lifelines.h"
#include "trace_text.h"

#include <ostream>
#include <string>
#include <string_view>

namespace lifelines {

// Writes the picture to `out`. Elements that tests look for carry a class
// (lifeline, copy, assign, move, print, leak, dangling, use-after-destruction,
// warning) and the object's address as data-address.
void drawPicture(std::ostream& out, const TraceText& text, const Lifelines& lifelines);

// Text made safe for XML: markup characters as entities, and every byte that
// is not valid UTF-8, or a character XML forbids, as U+FFFD.
std::string xmlEscaped(std::string_view text);

}  // namespace lifelines

#endif

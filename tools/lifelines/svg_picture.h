// Draws the lifelines of a trace as one standalone SVG: each line a row, with
// its number at the left, the objects' lanes beside it and the line's text
// after them; marks for every event and finding, and the warnings below.

#ifndef LIFELINES_SVG_PICTURE_H
#define LIFELINES_SVG_PICTURE_H

#include "lifelines.h"
#include "trace_text.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lifelines {

constexpr std::int64_t defaultMaxSide = 32000;  // pixels: what browsers and renderers take in one piece
constexpr std::size_t listedLife = 30;          // entries of an object's life in its hover text

struct DrawOptions {
    // The rows to draw, from 0: [firstRow, endRow), as many of them as fit in
    // a picture maxSide pixels high; an endRow beyond the last row draws to the
    // end. With everyRow the picture is as high as they need.
    std::uint32_t firstRow = 0;
    std::uint32_t endRow = trace::none;
    bool everyRow = false;
    std::int64_t maxSide = defaultMaxSide;  // also the widest picture: lanes beyond it are left out
    std::vector<std::string> classes;       // only the objects of these classes get lanes; empty: every class
};

// What was drawn, for the messages around the picture.
struct Drawn {
    std::uint32_t firstRow = 0;
    std::uint32_t endRow = 0;
    std::size_t lanes = 0;
    std::size_t objectsLeftOut = 0;  // alive while every lane that fits was taken
    std::size_t otherClasses = 0;    // of a class the options leave out
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Writes the picture to `out`. An object takes the leftmost free lane when it
// is made and frees it when it dies; its label's hover text names it and its
// class, "#3 holder.inner : Part". Elements carry a class (lifeline, label,
// copy, move, assign, move-assign, shift, print, destroy, moved-from, leak,
// dangling, use-after-destruction, warning, key) and, where they belong to one,
// the object's number (data-object), the line (data-line, from 1) and the
// source's number (data-source). The root element tells where the rows and
// lanes are (data-rows-top, data-row-height, data-first-line, data-lines,
// data-lanes-left, data-lane-width, data-text-left).
Drawn drawPicture(std::ostream& out, const trace::TraceText& text, const trace::Lifelines& lifelines,
                  const DrawOptions& options = {});

// The most rows a picture with these options draws, whatever the trace: the
// text of no other row is needed.
std::uint32_t mostRowsDrawn(const DrawOptions& options);

// Text made safe for XML: markup characters as entities, and every byte that
// is not valid UTF-8, or a character XML forbids, as U+FFFD.
std::string xmlEscaped(std::string_view text);

}  // namespace lifelines

#endif

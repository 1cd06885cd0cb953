// Writes the explorer's page: one self-contained HTML file that holds the
// program's sources, its trace, its objects' lives, the capture that ties
// them (one data block, page_data.h), and the script that draws them and
// lets a reader step through them. It loads nothing.

#ifndef EXPLORE_PAGE_H
#define EXPLORE_PAGE_H

#include "call_rows.h"
#include "capture.h"
#include "sources.h"

#include <ostream>
#include <string>
#include <vector>

namespace explore {

// The last part of a path: "main.cpp" of "/work/myCode/main.cpp".
std::string baseName(const std::string& path);

// How the program ended, as a sentence: "waypoint-demo exited with 0".
std::string endingText(const Capture& capture, const std::string& program);
// Whether that ending is a failure of the program's: not exited with 0.
bool endedBadly(const Capture& capture);

// The page holds the sources that `sources` embeds, and names paths as it does.
// With `calls` (addCallRows, which put the calls' rows into the capture) its
// objects come from what that names, and the witnesses' marks are on their rows.
void writePage(std::ostream& out, const Capture& capture, const Sources& sources, const std::string& program,
               const std::vector<std::string>& arguments, const CallRows* calls = nullptr);

// Each row of the trace and the statements that wrote it, innermost first,
// as text for a terminal; each row named as the page's #line= names it, and
// an ending that is no exit as the row after the last.
void writeText(std::ostream& out, const Capture& capture, const Sources& sources, const std::string& program);

// Text made safe inside a <script> element's JSON: a JSON string literal,
// with <, >, & and the line separators escaped, and invalid UTF-8 as
// writeJsonString (page_data.h) writes it.
std::string jsonString(std::string_view text);

}  // namespace explore

#endif

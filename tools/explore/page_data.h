// The explorer's page data: one versioned block from which page.js draws
// everything the page shows: sections of JSON, of the rows' text and of
// numbers, deflated and written as base64 (block_bytes.h). docs/page-data.md
// names its fields; this file and that page change together, and the
// version with them.

#ifndef EXPLORE_PAGE_DATA_H
#define EXPLORE_PAGE_DATA_H

#include "call_rows.h"
#include "capture.h"
#include "sources.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace trace {
class TraceText;
class Lifelines;
}  // namespace trace

namespace explore {

constexpr int pageDataVersion = 6;

// Writes a JSON string for the inside of a script element: no byte of any
// text can end it, end the element or make it unparsable. A byte that is
// not part of UTF-8, 0xNN, becomes the code point U+10FFNN (written as its
// surrogate pair), which the page shows as \xNN; the few real characters
// of U+10FF80 to U+10FFFF have their bytes written so too.
void writeJsonString(std::string& out, std::string_view text);

// Appends a row's text as the block's text holds it: UTF-8, in which a byte
// that is not part of UTF-8, 0xNN, is the character U+10FFNN, as in a JSON
// string; the real characters U+10FF80 to U+10FFFF have their bytes so too.
void writeRowText(std::string& out, std::string_view text);

// The block, written in one pass to `out`, as the text of the script element: base64.
// With `calls`, the model's objects came from what it names, and its marks
// (the witnesses' disagreements) are written at their rows.
void writePageData(std::ostream& out, const Capture& capture, const Sources& sources, const trace::TraceText& text,
                   const trace::Lifelines& lifelines, const std::string& program,
                   const std::vector<std::string>& arguments, const CallRows* calls = nullptr);

}  // namespace explore

#endif

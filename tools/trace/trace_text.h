// The text of a trace, kept once: in blocks that each hold whole lines, so
// that a line is one contiguous view and no line end is stored twice. A line
// longer than longestLine is cut there: endless input without a line end
// costs no more than that. It may keep only some rows, and hand every line
// to a listener as it ends: a reader that follows the lines as they come
// then needs no more memory than the kept rows take.

#ifndef TRACE_TRACE_TEXT_H
#define TRACE_TRACE_TEXT_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trace {

constexpr std::size_t longestLine = std::size_t{1} << 20;

// A line that was longer than longestLine, and how long it was.
struct CutLine {
    std::size_t row = 0;
    std::size_t length = 0;
};

class TraceText
{
public:
    using Listener = std::function<void(std::size_t row, std::string_view line)>;

    // Keeps only the rows [first, end), counted from 0; the others are
    // counted, cut and handed to the listener, but not kept. Before any text.
    void keepRows(std::size_t first, std::size_t end);
    // Called with each line, as forEachLine would give it, once it has ended
    // (the last one at finish). Before any text.
    void listen(Listener listener) { listener_ = std::move(listener); }

    // Appends what `input` holds to its end, and finishes. False when reading
    // failed; errno tells why.
    bool read(std::FILE* input);
    // Appends text, as read would: for tests and for input that is already in memory.
    void append(std::string_view text);
    // The input has ended: a last line without a line end goes to the listener.
    void finish();

    // Calls line(row, text) for each kept line in order, rows from 0. The
    // text has no line end; a carriage return before the line feed is dropped too.
    template <typename Line> void forEachLine(Line&& line) const;

    [[nodiscard]] std::size_t lineCount() const { return lines_; }
    // The rows it keeps: [keptFirst, keptEnd).
    [[nodiscard]] std::size_t keptFirst() const { return keepFirst_; }
    [[nodiscard]] std::size_t keptEnd() const { return keepEnd_; }
    // The lines that were cut, in order.
    [[nodiscard]] const std::vector<CutLine>& cutLines() const { return cut_; }

private:
    // Reserved once and never grown: a block is never copied while it fills.
    using Block = std::string;

    void appendPiece(std::string_view piece, bool endsLine);
    Block& blockWithRoomFor(std::size_t bytes);
    [[nodiscard]] bool keeps(std::size_t row) const { return row >= keepFirst_ && row < keepEnd_; }
    void endLine(std::size_t row, bool withLineEnd);

    std::vector<Block> blocks_;
    std::size_t openLine_ = 0;  // bytes of the unfinished last line, at the end of the last block
    std::size_t lines_ = 0;
    bool openLineCut_ = false;
    std::vector<CutLine> cut_;
    std::size_t keepFirst_ = 0;
    std::size_t keepEnd_ = static_cast<std::size_t>(-1);
    std::string unkept_;  // the open line, when its row is not kept
    Listener listener_;
};

template <typename Line> void TraceText::forEachLine(Line&& line) const
{
    std::size_t row = keepFirst_;
    for (const Block& block : blocks_) {
        std::string_view rest(block);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view text = rest.substr(0, end);
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
            line(row++, text);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
    }
}

}  // namespace trace

#endif

// Keeping the trace's text in blocks of whole lines.

#include "trace_text.h"

#include <array>

namespace trace {

namespace {
constexpr std::size_t blockSize = std::size_t{1} << 20;
}

void TraceText::keepRows(std::size_t first, std::size_t end)
{
    keepFirst_ = first;
    keepEnd_ = end;
}

bool TraceText::read(std::FILE* input)
{
    std::array<char, 1 << 16> chunk{};
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), input);
        append(std::string_view(chunk.data(), got));
        if (got < chunk.size()) {
            finish();
            return std::ferror(input) == 0;
        }
    }
}

void TraceText::finish()
{
    if (openLine_ > 0 || openLineCut_) {
        endLine(lines_ - 1, false);
    }
}

void TraceText::append(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            appendPiece(text, false);
            return;
        }
        appendPiece(text.substr(0, end + 1), true);
        text.remove_prefix(end + 1);
    }
}

// A line grows at the end of the last block. When it no longer fits, it moves
// to a new block of its own size or more, so it always stays in one piece.
void TraceText::appendPiece(std::string_view piece, bool endsLine)
{
    if (openLine_ == 0 && !openLineCut_ && piece.size() > 0) {
        ++lines_;
    }
    const std::size_t row = lines_ - 1;
    const std::string_view text = endsLine ? piece.substr(0, piece.size() - 1) : piece;
    const std::string_view kept = text.substr(0, longestLine - openLine_);
    if (kept.size() < text.size()) {
        if (!openLineCut_) {
            cut_.push_back({row, openLine_});
            openLineCut_ = true;
        }
    }
    if (openLineCut_) {
        cut_.back().length += text.size();
    }
    if (keeps(row)) {
        Block& block = blockWithRoomFor(openLine_ + kept.size() + (endsLine ? 1 : 0));
        block.append(kept);
        if (endsLine) {
            block.push_back('\n');
        }
    } else {
        unkept_.append(kept);
    }
    openLine_ += kept.size();
    if (endsLine) {
        endLine(row, true);
    }
}

// The line that just ended goes to the listener; the next one starts.
void TraceText::endLine(std::size_t row, bool withLineEnd)
{
    if (listener_) {
        std::string_view line = unkept_;
        if (keeps(row)) {
            const Block& last = blocks_.back();
            line = std::string_view(last).substr(last.size() - openLine_ - (withLineEnd ? 1 : 0), openLine_);
        }
        if (!line.empty() && line.back() == '\r') {  // as forEachLine gives it
            line.remove_suffix(1);
        }
        listener_(row, line);
    }
    unkept_.clear();
    openLine_ = 0;
    openLineCut_ = false;
}

TraceText::Block& TraceText::blockWithRoomFor(std::size_t bytes)
{
    if (!blocks_.empty() && blocks_.back().capacity() - blocks_.back().size() + openLine_ >= bytes) {
        return blocks_.back();
    }
    Block fresh;
    // Reserved, not filled: pages nobody writes to are never touched.
    fresh.reserve(bytes > blockSize ? bytes * 2 : blockSize);
    if (!blocks_.empty() && openLine_ > 0) {
        Block& last = blocks_.back();
        fresh.append(last, last.size() - openLine_, openLine_);
        last.resize(last.size() - openLine_);
        if (last.empty()) {  // it held nothing but the line that moved
            last = std::move(fresh);
            return last;
        }
    }
    blocks_.push_back(std::move(fresh));
    return blocks_.back();
}

}  // namespace trace

// Output written straight to a stream through a buffer of its own: one
// stream call for every piece of a large picture or page would cost more than
// the pieces. What a writer adds (markup, JSON) it appends to `buffer()`,
// then calls `spill()`.

#ifndef TRACE_BUFFERED_OUTPUT_H
#define TRACE_BUFFERED_OUTPUT_H

#include <cstddef>
#include <ostream>
#include <string>

namespace trace {

class BufferedOutput
{
public:
    explicit BufferedOutput(std::ostream& out) : out_(out) { buffer_.reserve(bufferSize_ + 4096); }
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;
    BufferedOutput(BufferedOutput&&) = delete;
    BufferedOutput& operator=(BufferedOutput&&) = delete;
    ~BufferedOutput() { flush(); }

    void flush()
    {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

protected:
    std::string& buffer() { return buffer_; }
    // Writes the buffer out once it is full.
    void spill()
    {
        if (buffer_.size() >= bufferSize_) {
            flush();
        }
    }

private:
    static constexpr std::size_t bufferSize_ = std::size_t{1} << 16;

    std::ostream& out_;
    std::string buffer_;
};

}  // namespace trace

#endif

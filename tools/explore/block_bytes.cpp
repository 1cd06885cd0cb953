/*
 * Packs numbers and bytes into text that can stand inside a page. DeflatedBase64 feeds every write
 * into one zlib stream, and whatever zlib gives back goes through deflated(), which encodes groups
 * of three bytes and keeps the remainder for the next piece. Call write as often as needed, then
 * finish once: until then the stream's end, the leftover bytes and the buffered text have not
 * reached the output.
 */
#include "block_bytes.h"

#include "capture.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace explore {

namespace {

constexpr std::string_view base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t chunk = std::size_t{1} << 16;

}  // namespace

// For example, -3 becomes 5 and takes one byte, while 300 becomes 600 and is written as 0xd8 0x04.
// No value takes more than five bytes.
void appendNumber(std::string& out, std::int32_t value)
{
    // The sign moves to the lowest bit, so that small negative numbers stay small.
    auto bits = (static_cast<std::uint32_t>(value) << 1U) ^ (value < 0 ? ~std::uint32_t{0} : std::uint32_t{0});
    for (; bits >= 0x80U; bits >>= 7U) {
        out += static_cast<char>((bits & 0x7fU) | 0x80U);
    }
    out += static_cast<char>(bits);
}

// Pads whenever the length is no multiple of three, so a caller that encodes one text in pieces
// must cut it at multiples of three.
void appendBase64(std::string& out, std::string_view bytes)
{
    // Through unsigned char first: a negative char would otherwise spread its sign over the other
    // bytes of the group.
    const auto at = [&bytes](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4d616e, cut into the six-bit values 19, 22, 5 and 46: "TWFu".
        const std::uint32_t group = at(i) << 16U | at(i + 1) << 8U | at(i + 2);
        out += base64Digits[group >> 18U];
        out += base64Digits[(group >> 12U) & 0x3fU];
        out += base64Digits[(group >> 6U) & 0x3fU];
        out += base64Digits[group & 0x3fU];
    }
    if (i == bytes.size()) {
        return;
    }
    // One or two bytes left: two or three digits, then '=' to a whole group of four.
    const bool two = i + 2 == bytes.size();
    // Missing bytes count as zero bits: "M" alone gives "TQ==".
    const std::uint32_t group = at(i) << 16U | (two ? at(i + 1) << 8U : 0U);
    out += base64Digits[group >> 18U];
    out += base64Digits[(group >> 12U) & 0x3fU];
    out += two ? base64Digits[(group >> 6U) & 0x3fU] : '=';
    out += '=';
}

// zlib's inner state points back at its z_stream, so this must not move once deflateInit has run.
// The zeroed fields make zlib use its own allocator.
struct DeflatedBase64::Stream {
    z_stream z{};
    std::array<unsigned char, chunk> deflated{};
};

DeflatedBase64::DeflatedBase64(std::ostream& out) : out_(out), stream_(std::make_unique<Stream>())
{
    if (deflateInit(&stream_->z, Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw CannotRun{"cannot deflate the page's data: zlib has no memory"};
    }
    text_.reserve(chunk + 4);
}

DeflatedBase64::~DeflatedBase64()
{
    // Only frees zlib's memory; it writes nothing, so finish must have run before.
    deflateEnd(&stream_->z);
}

void DeflatedBase64::write(std::string_view bytes)
{
    z_stream& z = stream_->z;
    // zlib reads without writing through next_in; its type predates const.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));  // NOLINT(cppcoreguidelines-pro-type-*)
    z.avail_in = static_cast<uInt>(bytes.size());
    // A full buffer may mean that zlib has more to give; room left over means that it has taken
    // all the input.
    do {
        z.next_out = stream_->deflated.data();
        z.avail_out = static_cast<uInt>(stream_->deflated.size());
        // Z_BUF_ERROR is no failure here: it only says that a round had nothing to do, as after
        // output that filled the buffer exactly.
        if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) {
            throw CannotRun{"cannot deflate the page's data"};
        }
        deflated({reinterpret_cast<const char*>(stream_->deflated.data()),  // NOLINT(cppcoreguidelines-pro-type-*)
                  stream_->deflated.size() - z.avail_out});
    } while (z.avail_out == 0);
}

void DeflatedBase64::finish()
{
    z_stream& z = stream_->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    // Z_FINISH is repeated with a fresh buffer until zlib reports the stream's end; after that the
    // stream takes no more input.
    for (int done = Z_OK; done != Z_STREAM_END;) {
        z.next_out = stream_->deflated.data();
        z.avail_out = static_cast<uInt>(stream_->deflated.size());
        done = deflate(&z, Z_FINISH);
        if (done == Z_STREAM_ERROR) {
            throw CannotRun{"cannot deflate the page's data"};
        }
        deflated({reinterpret_cast<const char*>(stream_->deflated.data()),  // NOLINT(cppcoreguidelines-pro-type-*)
                  stream_->deflated.size() - z.avail_out});
    }
    // The one place where padding may arise, since nothing follows.
    appendBase64(text_, left_);
    left_.clear();
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
}

// Whole groups of three bytes become four digits now; the rest waits for the next bytes.
void DeflatedBase64::deflated(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (!left_.empty() || bytes.size() < 3) {
            // With one byte waiting and six arriving, two complete the group, three are encoded
            // directly and the last one waits in left_.
            const std::size_t taken = std::min(bytes.size(), 3 - left_.size());
            left_.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (left_.size() < 3) {
                return;
            }
            appendBase64(text_, left_);
            left_.clear();
            continue;
        }
        const std::size_t whole = bytes.size() - bytes.size() % 3;
        appendBase64(text_, bytes.substr(0, whole));
        bytes.remove_prefix(whole);
    }
    if (text_.size() >= chunk) {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }
}

}  // namespace explore

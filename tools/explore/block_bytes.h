// The bytes of the page's data block (docs/page-data.md): what the browser
// decodes natively and quickly. Numbers are small integers written in as few
// bytes as they need; the whole block is deflated (a zlib stream, which the
// browser's DecompressionStream reads) and written as base64, which the
// HTML parser passes through untouched: the browser parses a page's bytes
// far more slowly than it inflates them.

#ifndef EXPLORE_BLOCK_BYTES_H
#define EXPLORE_BLOCK_BYTES_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace explore {

// A number of a numbers section: zigzag (0, -1, 1, -2, ... become 0, 1, 2,
// 3, ...), then 7 bits a byte from the lowest, the high bit set on every
// byte but the last. A value from -64 to 63 takes one byte.
void appendNumber(std::string& out, std::int32_t value);

// Base64 of `bytes` (RFC 4648's alphabet, padded with '=').
void appendBase64(std::string& out, std::string_view bytes);

// Deflates what it is given and writes it as base64 to `out` as it goes,
// never holding more than a buffer of either. Throws CannotRun when zlib
// cannot (no memory).
class DeflatedBase64
{
public:
    explicit DeflatedBase64(std::ostream& out);
    DeflatedBase64(const DeflatedBase64&) = delete;
    DeflatedBase64& operator=(const DeflatedBase64&) = delete;
    DeflatedBase64(DeflatedBase64&&) = delete;
    DeflatedBase64& operator=(DeflatedBase64&&) = delete;
    ~DeflatedBase64();

    void write(std::string_view bytes);
    // Ends the zlib stream and writes the last of the base64, padding included.
    void finish();

private:
    struct Stream;
    void deflated(std::string_view bytes);

    std::ostream& out_;
    std::unique_ptr<Stream> stream_;
    std::string left_;  // 0 to 2 deflated bytes that wait for a whole group of 3
    std::string text_;  // base64, written out when full
};

}  // namespace explore

#endif

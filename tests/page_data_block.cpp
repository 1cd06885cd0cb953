// The explorer's page data block, read back.

#include "page_data_block.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// The numbers of a numbers section: zigzag, 7 bits a byte from the lowest,
// the high bit set on every byte of a number but its last.
std::optional<nlohmann::json> numbers(std::string_view bytes, std::size_t count)
{
    nlohmann::json list = nlohmann::json::array();
    std::uint32_t bits = 0;
    unsigned shift = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(c));
        // The fifth byte of a number comes at shift 28. A sixth would come at 35, beyond the width
        // of bits, where shifting is undefined.
        if (shift > 28) {
            return std::nullopt;  // more than 32 bits
        }
        bits |= (byte & 0x7fU) << shift;
        shift += 7;
        if (byte < 0x80) {
            // The lowest bit carries the sign: 4 gives 2, and 5 gives -2 - 1 = -3. The 64-bit type
            // leaves room for the negation. Over two bytes, 0xAC 0x02 is 44 + 2 * 128 = 300, which
            // gives 150.
            const auto magnitude = static_cast<std::int64_t>(bits >> 1U);
            list.push_back((bits & 1U) != 0 ? -magnitude - 1 : magnitude);
            bits = 0;
            shift = 0;
        }
    }
    // A shift other than 0 means that the bytes ended in the middle of a number.
    if (shift != 0 || list.size() != count) {
        return std::nullopt;
    }
    return list;
}

// Needs at least four bytes. It goes from the last to the first, so 0x10 0x02 0x00 0x00 gives 528;
// the cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
std::uint32_t littleEndian(std::string_view four)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8U | static_cast<unsigned char>(four[i]);
    }
    return value;
}

}  // namespace

// Decodes four digits to up to three bytes and refuses line breaks, spaces and other foreign
// characters. Empty text gives an empty string, not a failure.
std::optional<std::string> fromBase64(std::string_view text)
{
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        std::uint32_t group = 0;
        std::size_t padding = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char digit = text[at + i];
            const std::size_t value = digits.find(digit);
            // Padding is accepted only in the last group, as its fourth digit, or as its third
            // when the fourth is padding too. Once padding has begun, a digit after it is refused
            // below.
            if (digit == '=' && last && i >= 2 && (i == 3 || text[at + 3] == '=')) {
                ++padding;
            } else if (value == std::string_view::npos || padding > 0) {
                return std::nullopt;
            }
            group = group << 6U | (value == std::string_view::npos ? 0U : static_cast<std::uint32_t>(value));
        }
        // The group holds 24 bits, and each padding sign takes one byte off the end: "TWE=" has
        // one, so it gives the two bytes "Ma".
        bytes += static_cast<char>(group >> 16U);
        if (padding < 2) {
            bytes += static_cast<char>((group >> 8U) & 0xffU);
        }
        if (padding < 1) {
            bytes += static_cast<char>(group & 0xffU);
        }
    }
    return bytes;
}

// Unpacks one complete zlib stream, or gives nothing if it is damaged, cut short or followed by
// further bytes.
std::optional<std::string> inflated(std::string_view bytes)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::nullopt;
    }
    // zlib reads without writing through next_in; its type predates const.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));  // NOLINT(cppcoreguidelines-pro-type-*)
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    std::array<char, 1 << 16> buffer{};
    int done = Z_OK;
    // Input that ends too early does not loop for ever: with no progress possible inflate returns
    // Z_BUF_ERROR, which ends the loop.
    while (done == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());  // NOLINT(cppcoreguidelines-pro-type-*)
        stream.avail_out = static_cast<uInt>(buffer.size());
        done = inflate(&stream, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so the difference is what this round produced.
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    const bool whole = done == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) {
        return std::nullopt;
    }
    return out;
}

// Finds the block in the page, undoes base64 and zlib, and rebuilds one JSON object from the
// sections. The failures it checks for give a JSON null.
nlohmann::json pageData(const std::string& html)
{
    const std::string start = "<script type='application/octet-stream' id='waypoint-data'>";
    const std::size_t from = html.find(start);
    if (from == std::string::npos) {
        return nullptr;
    }
    const std::size_t to = html.find("</script>", from);
    if (to == std::string::npos) {
        return nullptr;
    }
    const std::optional<std::string> packed =
        fromBase64(std::string_view(html).substr(from + start.size(), to - from - start.size()));
    const std::optional<std::string> payload = packed ? inflated(*packed) : std::nullopt;
    if (!payload || payload->size() < 4) {
        return nullptr;
    }
    // The index of the sections ends the payload, its length in the last 4 bytes.
    const std::string_view bytes(*payload);
    const std::size_t indexLength = littleEndian(bytes.substr(bytes.size() - 4));
    if (indexLength > bytes.size() - 4) {
        return nullptr;
    }
    // The payload is the sections back to back, the index, then its length. With 100 bytes and an
    // index of 30, the index starts at 66 and the sections must fill bytes 0 to 65.
    const std::size_t indexAt = bytes.size() - 4 - indexLength;
    // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
    const nlohmann::json index = nlohmann::json::parse(bytes.substr(indexAt, indexLength), nullptr, false);
    if (index.is_discarded() || !index.contains("sections")) {
        return nullptr;
    }
    nlohmann::json data = {{"format", index["format"]}, {"version", index["version"]}};
    std::size_t at = 0;
    for (const nlohmann::json& section : index["sections"]) {
        const auto name = section[0].get<std::string>();
        const auto encoding = section[1].get<std::string>();
        const auto length = section[2].get<std::size_t>();
        // Compared with what is left before the index. As at never passes indexAt, the subtraction
        // cannot wrap.
        if (length > indexAt - at) {
            return nullptr;
        }
        const std::string_view piece = bytes.substr(at, length);
        at += length;
        if (encoding == "json") {
            const nlohmann::json members = nlohmann::json::parse(piece, nullptr, false);
            if (members.is_discarded() || !members.is_object()) {
                return nullptr;
            }
            // The members go to the top level of the result, where one of the same name is
            // replaced.
            data.update(members);
            continue;
        }
        std::optional<nlohmann::json> value;
        if (encoding == "text") {
            value = std::string(piece);
        } else if (encoding == "numbers") {
            value = numbers(piece, section[3].get<std::size_t>());
        }
        // Reached with no value when the numbers are malformed, and also when the encoding is an
        // unknown one.
        if (!value) {
            return nullptr;
        }
        // "rows.text" is the member text of the member rows.
        nlohmann::json* into = &data;
        // For "rows.text" the dot at 4 leads into "rows", begin becomes 5, and the value is stored
        // under "text". A parent that does not exist yet is created on the way; a name without a
        // dot stays at the top.
        std::size_t begin = 0;
        for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', begin)) {
            into = &(*into)[name.substr(begin, dot - begin)];
            begin = dot + 1;
        }
        (*into)[name.substr(begin)] = std::move(*value);
    }
    if (at != indexAt) {
        return nullptr;  // the sections end where the index begins
    }
    return data;
}

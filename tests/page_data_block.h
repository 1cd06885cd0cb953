// The explorer's page data block, read back the way the page's script reads
// it: the one place the tests decode it, so that a change of its encoding is
// followed here alone.

#ifndef PAGE_DATA_BLOCK_H
#define PAGE_DATA_BLOCK_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// The page's data block: its base64 decoded, inflated by zlib, its sections
// read as its index lists them (JSON by a real JSON parser) and made one
// JSON object, in which a text section is a string and a numbers section an
// array of numbers. Null when the page holds none or it does not decode.
nlohmann::json pageData(const std::string& html);

// The bytes of base64 (RFC 4648, padded); none when `text` is not such.
std::optional<std::string> fromBase64(std::string_view text);
// The bytes a zlib stream holds, by zlib's inflate; none when `bytes` is not one whole stream.
std::optional<std::string> inflated(std::string_view bytes);

#endif

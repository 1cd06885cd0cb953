// The page's data as the script reads it: each text a JSON string that no
// byte of the program's output can end, break out of the script element
// with, or make unparsable; and bytes that are not UTF-8 kept, escaped. The
// rows' text and the numbers as the block holds them, and the block's bytes
// deflated and written as base64, read back by zlib.

#include "block_bytes.h"
#include "page.h"
#include "page_data.h"
#include "page_data_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct JsonCase {
    const char* what;
    std::string text;
    std::string json;
};

void PrintTo(const JsonCase& c, std::ostream* out)
{
    *out << c.what;
}

class JsonStringTest : public ::testing::TestWithParam<JsonCase>
{};

TEST_P(JsonStringTest, IsAStringNoTextCanBreak)
{
    EXPECT_EQ(explore::jsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringTest,
    ::testing::Values(JsonCase{"plain text", "Eins <1, 1>", "\"Eins \\u003c1, 1>\""},
                      JsonCase{"a quote and a backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                      JsonCase{"a line end", "a\nb", "\"a\\nb\""},
                      JsonCase{"every control character's edge", std::string("\0\x01\x1f", 3) + " \x7f",
                               "\"\\u0000\\u0001\\u001f \x7f\""},
                      JsonCase{"the end of the script element, and a comment", "</script><!--&",
                               "\"\\u003c/script>\\u003c!--&\""},
                      JsonCase{"the line separators", "\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
                      JsonCase{"UTF-8 of every length", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                               "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
                      JsonCase{"bytes that are no UTF-8", "a\xff\xc3", "\"a\\udbff\\udfff\\udbff\\udfc3\""},
                      JsonCase{"a lone continuation byte, and a surrogate's bytes", "\x80\xed\xa0\x80",
                               "\"\\udbff\\udf80\\udbff\\udfed\\udbff\\udfa0\\udbff\\udf80\""},
                      // The characters that stand for bytes, when the output holds them, are written as their bytes.
                      JsonCase{"a character of those that stand for bytes", "\xf4\x8f\xbe\x80",
                               "\"\\udbff\\udff4\\udbff\\udf8f\\udbff\\udfbe\\udbff\\udf80\""},
                      JsonCase{"the character before them", "\xf4\x8f\xbd\xbf", "\"\xf4\x8f\xbd\xbf\""}));

}  // namespace

namespace {

// The rows' text, as the block's text section holds it: UTF-8 that the
// browser's decoder reads as the JSON strings' characters, nothing escaped
// but the bytes that are no UTF-8.
struct RowTextCase {
    const char* what;
    std::string text;
    std::string bytes;
};

void PrintTo(const RowTextCase& c, std::ostream* out)
{
    *out << c.what;
}

class RowTextTest : public ::testing::TestWithParam<RowTextCase>
{};

TEST_P(RowTextTest, IsUtf8WithEachByteThatIsNoneAsItsCharacter)
{
    std::string written;
    explore::writeRowText(written, GetParam().text);
    EXPECT_EQ(written, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RowTextTest,
    ::testing::Values(RowTextCase{"markup, quotes and control characters stay",
                                  std::string("</script>\"\\\0\x01\x7f", 14),
                                  std::string("</script>\"\\\0\x01\x7f", 14)},
                      RowTextCase{"UTF-8 of every length", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                                  "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
                      // 0xNN becomes U+10FFNN: F4 8F, then BE or BF, then 80 with the byte's low 6 bits.
                      RowTextCase{"bytes that are no UTF-8", "a\xff\xc3", "a\xf4\x8f\xbf\xbf\xf4\x8f\xbf\x83"},
                      RowTextCase{"a character of those that stand for bytes", "\xf4\x8f\xbe\x80",
                                  "\xf4\x8f\xbf\xb4\xf4\x8f\xbe\x8f\xf4\x8f\xbe\xbe\xf4\x8f\xbe\x80"},
                      RowTextCase{"the character before them", "\xf4\x8f\xbd\xbf", "\xf4\x8f\xbd\xbf"}));

struct NumberCase {
    std::int32_t value;
    std::string bytes;
};

void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << c.value;
}

class NumberTest : public ::testing::TestWithParam<NumberCase>
{};

// Zigzag, then 7 bits a byte from the lowest: the high bit says another byte follows.
TEST_P(NumberTest, TakesAsFewBytesAsItNeeds)
{
    std::string written;
    explore::appendNumber(written, GetParam().value);
    EXPECT_EQ(written, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Edges, NumberTest,
                         ::testing::Values(NumberCase{0, std::string(1, '\0')}, NumberCase{-1, "\x01"},
                                           NumberCase{1, "\x02"}, NumberCase{63, "\x7e"}, NumberCase{-64, "\x7f"},
                                           NumberCase{64, "\x80\x01"}, NumberCase{-65, "\x81\x01"},
                                           NumberCase{std::numeric_limits<std::int32_t>::max(), "\xfe\xff\xff\xff\x0f"},
                                           NumberCase{std::numeric_limits<std::int32_t>::min(),
                                                      "\xff\xff\xff\xff\x0f"}));

// RFC 4648's own examples.
TEST(Base64, WritesTheStandardsExamples)
{
    const std::vector<std::pair<std::string, std::string>> examples{{"", ""},
                                                                    {"f", "Zg=="},
                                                                    {"fo", "Zm8="},
                                                                    {"foo", "Zm9v"},
                                                                    {"foob", "Zm9vYg=="},
                                                                    {"fooba", "Zm9vYmE="},
                                                                    {"foobar", "Zm9vYmFy"},
                                                                    {"\xfb\xff", "+/8="}};
    for (const auto& [bytes, text] : examples) {
        std::string written;
        explore::appendBase64(written, bytes);
        EXPECT_EQ(written, text) << bytes;
        EXPECT_EQ(fromBase64(text), bytes) << text;
    }
}

struct DeflateCase {
    const char* what;
    std::size_t size;
    std::size_t piece;  // written this many bytes at a time
};

void PrintTo(const DeflateCase& c, std::ostream* out)
{
    *out << c.what;
}

class DeflatedBase64Test : public ::testing::TestWithParam<DeflateCase>
{};

// What zlib's inflate reads back from the base64 is what was written, in
// whatever pieces it came; nothing but base64's characters is written.
TEST_P(DeflatedBase64Test, IsReadBackWhole)
{
    std::string bytes;
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < GetParam().size; ++i) {
        noise = noise * 1103515245U + 12345U;  // bytes that do not deflate: many buffers of output
        bytes += static_cast<char>(noise >> 24U);
    }
    std::ostringstream out;
    {
        explore::DeflatedBase64 block(out);
        for (std::size_t at = 0; at < bytes.size(); at += GetParam().piece) {
            block.write(std::string_view(bytes).substr(at, GetParam().piece));
        }
        block.finish();
    }
    const std::string text = out.str();
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    const std::optional<std::string> packed = fromBase64(text);
    ASSERT_TRUE(packed.has_value()) << "no base64";
    const std::optional<std::string> read = inflated(*packed);
    ASSERT_TRUE(read.has_value()) << "no whole zlib stream";
    EXPECT_TRUE(*read == bytes) << read->size() << " bytes read back of " << bytes.size();
}

INSTANTIATE_TEST_SUITE_P(Sizes, DeflatedBase64Test,
                         ::testing::Values(DeflateCase{"nothing", 0, 1}, DeflateCase{"one byte", 1, 1},
                                           DeflateCase{"a byte at a time", 100, 1},
                                           DeflateCase{"many buffers, in odd pieces", 300000, 7919},
                                           DeflateCase{"many buffers at once", 300000, 300000}));

}  // namespace

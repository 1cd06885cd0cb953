// The page's data as the script reads it: each text a JSON string that no
// byte of the program's output can end, break out of the script element
// with, or make unparsable; and bytes that are not UTF-8 kept, escaped.

#include "page.h"

#include <gtest/gtest.h>

#include <string>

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

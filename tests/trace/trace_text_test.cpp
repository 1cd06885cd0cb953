// Tests of keeping a trace's text: its lines as they were written, in
// whatever pieces they arrive, a line too long to keep cut at 1 MiB, only the
// rows asked for kept, and every line handed to a listener.

#include "trace_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trace {
namespace {

std::vector<std::string> linesOf(const TraceText& text)
{
    std::vector<std::string> lines;
    text.forEachLine([&lines](std::size_t row, std::string_view line) {
        EXPECT_EQ(row, lines.size());
        lines.emplace_back(line);
    });
    return lines;
}

// Fed in pieces of `piece` bytes, as a pipe may deliver it.
TraceText inPieces(const std::string& input, std::size_t piece)
{
    TraceText text;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        text.append(std::string_view(input).substr(at, piece));
    }
    return text;
}

class TraceTextPiecesTest : public ::testing::TestWithParam<std::size_t>
{};

TEST_P(TraceTextPiecesTest, KeepsTheLinesWithoutTheirEnds)
{
    const TraceText text = inPieces("one\r\n\ntwo\nthree", GetParam());
    EXPECT_EQ(linesOf(text), (std::vector<std::string>{"one", "", "two", "three"}));
    EXPECT_EQ(text.lineCount(), 4U);
    EXPECT_TRUE(text.cutLines().empty());
}

TEST_P(TraceTextPiecesTest, CutsALineLongerThan1MiB)
{
    const std::string longOne(longestLine + 3, 'x');
    const std::string justFits(longestLine, 'y');
    const TraceText text = inPieces("a\n" + longOne + "\n" + justFits + "\n" + longOne + "b\nc", GetParam() * 4099);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], longOne.substr(0, longestLine));
    EXPECT_EQ(lines[2], justFits);
    EXPECT_EQ(lines[3], longOne.substr(0, longestLine));
    EXPECT_EQ(lines[4], "c");
    ASSERT_EQ(text.cutLines().size(), 2U);
    EXPECT_EQ(text.cutLines()[0].row, 1U);
    EXPECT_EQ(text.cutLines()[0].length, longestLine + 3);
    EXPECT_EQ(text.cutLines()[1].row, 3U);
    EXPECT_EQ(text.cutLines()[1].length, longestLine + 4);
}

// An endless line costs 1 MiB, however much of it comes.
TEST(TraceText, CutsALineThatNeverEnds)
{
    TraceText text;
    const std::string chunk(1 << 16, 'z');
    for (int i = 0; i < 64; ++i) {
        text.append(chunk);
    }
    std::size_t kept = 0;
    text.forEachLine([&kept](std::size_t, std::string_view line) { kept += line.size(); });
    EXPECT_EQ(kept, longestLine);
    ASSERT_EQ(text.cutLines().size(), 1U);
    EXPECT_EQ(text.cutLines()[0].length, std::size_t{64} << 16);
}

// Kept or not, every line reaches the listener once, in order, as
// forEachLine gives it, the last one without a line end at finish.
TEST_P(TraceTextPiecesTest, HandsEveryLineToTheListenerAndKeepsOnlyItsRows)
{
    const std::string longOne(longestLine + 3, 'x');
    const std::string input = "zero\r\none\n\n" + longOne + "\nfour\nfive";
    TraceText text;
    text.keepRows(1, 4);
    std::vector<std::string> heard;
    text.listen([&heard](std::size_t row, std::string_view line) {
        EXPECT_EQ(row, heard.size());
        heard.emplace_back(line);
    });
    for (std::size_t at = 0; at < input.size(); at += GetParam()) {
        text.append(std::string_view(input).substr(at, GetParam()));
    }
    EXPECT_EQ(heard.size(), 5U);
    text.finish();
    const std::string cut = longOne.substr(0, longestLine);
    EXPECT_EQ(heard, (std::vector<std::string>{"zero", "one", "", cut, "four", "five"}));
    std::vector<std::string> kept;
    text.forEachLine([&kept](std::size_t row, std::string_view line) {
        EXPECT_EQ(row, kept.size() + 1);
        kept.emplace_back(line);
    });
    EXPECT_EQ(kept, (std::vector<std::string>{"one", "", cut}));
    EXPECT_EQ(text.lineCount(), 6U);
    ASSERT_EQ(text.cutLines().size(), 1U);
    EXPECT_EQ(text.cutLines()[0].row, 3U);
}

INSTANTIATE_TEST_SUITE_P(Pieces, TraceTextPiecesTest, ::testing::Values(1, 3, 1 << 20));

}  // namespace
}  // namespace trace

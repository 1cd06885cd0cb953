// Tests of the comparison's search: the fewest removals and insertions,
// wherever the changes are, grouped into runs between shared happenings.

#include "compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lifelines {
namespace {

// One happening per letter, on the line of its position; equal letters are equal keys.
std::vector<Happening> happeningsOf(const std::string& letters)
{
    std::vector<Happening> found;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        found.push_back({static_cast<std::uint32_t>(i), std::string(1, letters[i]), std::string(1, letters[i])});
    }
    return found;
}

// The changes as "-a +b | -c": hunks separated by " | ".
std::string changesOf(const Comparison& comparison)
{
    std::string text;
    for (const Hunk& hunk : comparison.hunks) {
        text += text.empty() ? "" : " | ";
        for (const Change& change : hunk.changes) {
            text += (text.empty() || text.back() == ' ' ? "" : " ") + std::string(change.added ? "+" : "-") +
                    change.happening->what;
        }
    }
    return text;
}

struct SearchCase {
    std::string before;
    std::string after;
    std::string changes;
};

void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.before << " -> " << c.after;
}

class CompareTest : public ::testing::TestWithParam<SearchCase>
{};

TEST_P(CompareTest, FindsTheFewestChanges)
{
    const std::vector<Happening> before = happeningsOf(GetParam().before);
    const std::vector<Happening> after = happeningsOf(GetParam().after);
    const Comparison comparison =
        compare(before, after, static_cast<std::uint32_t>(before.size()), static_cast<std::uint32_t>(after.size()));
    EXPECT_FALSE(comparison.tooDifferent);
    EXPECT_EQ(changesOf(comparison), GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(Sequences, CompareTest,
                         ::testing::Values(SearchCase{"", "", ""}, SearchCase{"abc", "abc", ""},
                                           SearchCase{"", "ab", "+a +b"}, SearchCase{"ab", "", "-a -b"},
                                           SearchCase{"abc", "xbc", "-a +x"}, SearchCase{"abc", "abx", "-c +x"},
                                           SearchCase{"abcd", "acd", "-b"},
                                           SearchCase{"abcdef", "abXdeY", "-c +X | -f +Y"},
                                           // The classic example: five changes, no fewer.
                                           SearchCase{"abcabba", "cbabac", "-a -b | +b | -b | +c"}));

TEST(Compare, SpansTheLinesBetweenTheHappeningsBothShare)
{
    const std::vector<Happening> before = happeningsOf("abcd");
    const std::vector<Happening> after = happeningsOf("ad");
    const Comparison comparison = compare(before, after, 4, 2);
    ASSERT_EQ(comparison.hunks.size(), 1U);
    const Hunk& hunk = comparison.hunks.front();
    EXPECT_EQ(hunk.beforeFirst, 1U);  // lines 2 and 3 of before
    EXPECT_EQ(hunk.beforeEnd, 3U);
    EXPECT_EQ(hunk.afterFirst, 1U);  // nothing in after, between its lines 1 and 2
    EXPECT_EQ(hunk.afterEnd, 1U);
}

TEST(Compare, GivesUpBeyondMaxChanges)
{
    const std::vector<Happening> before = happeningsOf(std::string(maxChanges, 'a'));
    const std::vector<Happening> after = happeningsOf(std::string(maxChanges, 'b') + "b");
    const Comparison comparison =
        compare(before, after, static_cast<std::uint32_t>(before.size()), static_cast<std::uint32_t>(after.size()));
    EXPECT_TRUE(comparison.tooDifferent);
    EXPECT_TRUE(comparison.hunks.empty());
}

}  // namespace
}  // namespace lifelines

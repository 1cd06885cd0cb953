// Tests of the comparison of two runs: the search for the fewest removals and
// insertions, grouped into runs between shared happenings; and the report as
// the user reads it, for runs that agree, that have an object more or fewer,
// an object born otherwise or named otherwise, an alignment that could go
// either way, and runs too different to list.

#include "compare.h"
#include "test_files.h"
#include "trace_format.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace lifelines {
namespace {

using trace::EntryKind;
using trace::Kind;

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

TEST(Compare, TellsHappeningsOfOtherObjectsApart)
{
    std::vector<Happening> before = happeningsOf("ab");
    std::vector<Happening> after = happeningsOf("ab");
    before[1].object = 1;
    after[1].object = 2;
    EXPECT_EQ(changesOf(compare(before, after, 2, 2)), "-b +b");
    after[1].object = 1;
    after[1].source = 0;
    EXPECT_EQ(changesOf(compare(before, after, 2, 2)), "-b +b");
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

// A run written as CWayPoint writes it, one call a line; each side has addresses of its own.
class Script
{
public:
    explicit Script(std::uint64_t base) : base_(base) {}

    Script& named(int at, const std::string& name, const std::string& coordinates = "1, 1")
    {
        lives_[at] = {name, coordinates, ""};
        return line(Kind::madeNamed, ++count_, at);
    }
    Script& copy(int at, int from) { return take(Kind::madeCopy, EntryKind::copy, at, from); }
    Script& move(int at, int from) { return take(Kind::madeMove, EntryKind::move, at, from); }
    // move(.,.): the object shifted to new coordinates.
    Script& shift(int at, const std::string& coordinates)
    {
        lives_.at(at).coordinates = coordinates;
        return line(Kind::shifted, 0, at);
    }
    Script& destroy(int at)
    {
        line(Kind::destroyed, --count_, at);
        lives_.erase(at);
        return *this;
    }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    struct Life {
        std::string name;
        std::string coordinates;
        std::string history;
    };
    [[nodiscard]] std::uint64_t address(int at) const { return base_ + static_cast<std::uint64_t>(at) * 0x40U; }
    Script& take(Kind kind, EntryKind entry, int at, int from)
    {
        const Life& source = lives_.at(from);
        lives_[at] = {source.name, source.coordinates,
                      trace::historyEntry(entry, address(from), source.name) + source.history};
        return line(kind, ++count_, at);
    }
    Script& line(Kind kind, std::int64_t count, int at)
    {
        const Life& life = lives_.at(at);
        text_ += trace::lifecycleLine(kind, count,
                                      trace::printLine(address(at), life.name, life.coordinates, life.history)) +
                 "\n";
        return *this;
    }

    std::uint64_t base_;
    std::int64_t count_ = 0;
    std::map<int, Life> lives_;
    std::string text_;
};

// Two runs as --compare reads them, "before" and "after": each text
// followed by a model of its own.
struct TwoRuns {
    TwoRuns(const std::string& before, const std::string& after)
        : beforeLives(appended(beforeText, before)),
          afterLives(appended(afterText, after))
    {}

    static const trace::TraceText& appended(trace::TraceText& text, const std::string& run)
    {
        text.append(run);
        return text;
    }

    [[nodiscard]] Report report() const
    {
        return compareRuns({beforeName, beforeText, beforeLives}, {afterName, afterText, afterLives});
    }

    trace::TraceText beforeText;
    trace::TraceText afterText;
    const trace::Lifelines beforeLives;
    const trace::Lifelines afterLives;
    const std::string beforeName = "before";
    const std::string afterName = "after";
};

struct ReportCase {
    const char* what;
    Script before;
    Script after;
    bool differ;
    std::string text;
};

void PrintTo(const ReportCase& c, std::ostream* out)
{
    *out << c.what;
}

class CompareRunsTest : public ::testing::TestWithParam<ReportCase>
{};

TEST_P(CompareRunsTest, SaysWhatOneRunHasAndTheOtherHasNot)
{
    const ReportCase& c = GetParam();
    const TwoRuns runs(c.before.text(), c.after.text());
    ASSERT_TRUE(runs.beforeLives.warnings().empty());
    ASSERT_TRUE(runs.afterLives.warnings().empty());
    const Report report = runs.report();
    EXPECT_EQ(report.text, c.text);
    EXPECT_EQ(report.differ, c.differ);
}

// Two copies of Eins, the second a copy of the first; the first passed on by value.
Script copies(std::uint64_t base, bool oneMore)
{
    Script run(base);
    run.named(1, "Eins").copy(2, 1);
    if (oneMore) {
        run.copy(4, 1).destroy(4);
    }
    return run.copy(3, 2).destroy(3).destroy(2).destroy(1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CompareRunsTest,
    ::testing::Values(
        ReportCase{"the same run at other addresses", copies(0x1000, false), copies(0x9000, false), false,
                   "The runs agree in object terms. before: 3 objects, after: 3 objects.\n"},
        // Every later object's number moves up by one; none of them is a change.
        ReportCase{"a copy more, between copies both make", copies(0x1000, false), copies(0x9000, true), true,
                   "before after line 2, after lines 3-4:\n"
                   "+ 3: #3 Eins copied from #1 Eins\n"
                   "+ 4: #3 Eins destroyed\n"
                   "0 removed, 2 added. before: 3 objects, after: 4 objects.\n"},
        ReportCase{"a copy fewer", copies(0x1000, true), copies(0x9000, false), true,
                   "before lines 3-4, after after line 2:\n"
                   "- 3: #3 Eins copied from #1 Eins\n"
                   "- 4: #3 Eins destroyed\n"
                   "2 removed, 0 added. before: 4 objects, after: 3 objects.\n"},
        // A move in place of a copy: the same object, born otherwise; its copy is still its copy.
        ReportCase{"a move for a copy", Script(0x1000).named(1, "Eins").copy(2, 1).copy(3, 2),
                   Script(0x9000).named(1, "Eins").move(2, 1).copy(3, 2), true,
                   "before line 2, after line 2:\n"
                   "- 2: #2 Eins copied from #1 Eins\n"
                   "+ 2: #2 Eins moved from #1 Eins\n"
                   "1 removed, 1 added. before: 3 objects, after: 3 objects.\n"},
        // The same object shifted elsewhere: a change of the shift alone.
        ReportCase{"a shift to other coordinates", Script(0x1000).named(1, "Eins").shift(1, "2, 2").destroy(1),
                   Script(0x9000).named(1, "Eins").shift(1, "3, 3").destroy(1), true,
                   "before line 2, after line 2:\n"
                   "- 2: #1 Eins shifted by move(.,.) to <2, 2>\n"
                   "+ 2: #1 Eins shifted by move(.,.) to <3, 3>\n"
                   "1 removed, 1 added. before: 1 object, after: 1 object.\n"},
        // Another name is another object, and so are its copies; Zwei is untouched.
        ReportCase{"a name changed", Script(0x1000).named(1, "Eins").named(2, "Zwei").copy(3, 1).destroy(3),
                   Script(0x9000).named(1, "Uno").named(2, "Zwei").copy(3, 1).destroy(3), true,
                   "before line 1, after line 1:\n"
                   "- 1: #1 Eins made from name and coordinates <1, 1>\n"
                   "+ 1: #1 Uno made from name and coordinates <1, 1>\n"
                   "before lines 3-4, after lines 3-4:\n"
                   "- 3: #3 Eins copied from #1 Eins\n"
                   "- 4: #3 Eins destroyed\n"
                   "- end: #1 Eins never destroyed\n"
                   "+ 3: #3 Uno copied from #1 Uno\n"
                   "+ 4: #3 Uno destroyed\n"
                   "+ end: #1 Uno never destroyed\n"
                   "4 removed, 4 added. before: 3 objects, after: 3 objects.\n"},
        // Two copies that live alike: which of them is the one more, nothing tells.
        ReportCase{"a copy more, like its sibling", Script(0x1000).named(1, "Eins").copy(2, 1).destroy(2),
                   Script(0x9000).named(1, "Eins").copy(2, 1).destroy(2).copy(3, 1).destroy(3), true,
                   "before after line 3, after lines 4-5:\n"
                   "+ 4: #3 Eins copied from #1 Eins\n"
                   "+ 5: #3 Eins destroyed\n"
                   "Ambiguous: #3 Eins or #2 Eins of after could be the one it has more: they are born alike "
                   "and live alike.\n"
                   "0 removed, 2 added. before: 2 objects, after: 3 objects.\n"},
        // Both copies of after live as the one of before, but only one where it does.
        ReportCase{
            "a copy more, made and destroyed at once",
            Script(0x1000).named(1, "Eins").named(2, "Zwei").copy(3, 1).destroy(2).destroy(3),
            Script(0x9000).named(1, "Eins").named(2, "Zwei").copy(4, 1).destroy(4).copy(3, 1).destroy(2).destroy(3),
            true,
            "before after line 2, after lines 3-4:\n"
            "+ 3: #3 Eins copied from #1 Eins\n"
            "+ 4: #3 Eins destroyed\n"
            "0 removed, 2 added. before: 3 objects, after: 4 objects.\n"},
        // Neither copy of after lives as the one of before does, but the one with a copy of its own
        // leaves fewer changes: the moved copy of before is then a copy born otherwise.
        ReportCase{"two copies for one, each living otherwise", Script(0x1000).named(1, "Eins").copy(2, 1).move(3, 2),
                   Script(0x9000).named(1, "Eins").copy(2, 1).copy(3, 1).copy(4, 3), true,
                   "before after line 1, after line 2:\n"
                   "+ 2: #2 Eins copied from #1 Eins\n"
                   "before line 3, after line 4:\n"
                   "- 3: #3 Eins moved from #2 Eins\n"
                   "+ 4: #4 Eins copied from #3 Eins\n"
                   "before after line 3, after after line 4:\n"
                   "+ end: #2 Eins never destroyed\n"
                   "1 removed, 3 added. before: 3 objects, after: 4 objects.\n"},
        // A move for a copy, and a copy more: either copy of after, each as far from the move, is the one more;
        // the one taken for the move, born otherwise, is listed too.
        ReportCase{"a copy more, as far as its sibling from the one of before",
                   Script(0x1000).named(1, "Eins").move(2, 1).destroy(2),
                   Script(0x9000).named(1, "Eins").copy(2, 1).destroy(2).copy(3, 1).copy(4, 3).destroy(4).destroy(3),
                   true,
                   "before line 2, after lines 2-6:\n"
                   "- 2: #2 Eins moved from #1 Eins\n"
                   "+ 2: #2 Eins copied from #1 Eins\n"
                   "+ 3: #2 Eins destroyed\n"
                   "+ 4: #3 Eins copied from #1 Eins\n"
                   "+ 5: #4 Eins copied from #3 Eins\n"
                   "+ 6: #4 Eins destroyed\n"
                   "Ambiguous: #2 Eins or #3 Eins of after could be the one it has more: they are born alike.\n"
                   "1 removed, 5 added. before: 2 objects, after: 4 objects.\n"},
        // A copy with a copy of its own matches the one copy of before that has one too.
        ReportCase{"a copy more, told apart by its copies", Script(0x1000).named(1, "Eins").copy(2, 1).copy(3, 2),
                   Script(0x9000).named(1, "Eins").copy(2, 1).copy(3, 1).copy(4, 3), true,
                   "before after line 1, after line 2:\n"
                   "+ 2: #2 Eins copied from #1 Eins\n"
                   "before after line 3, after after line 4:\n"
                   "+ end: #2 Eins never destroyed\n"
                   "0 removed, 2 added. before: 3 objects, after: 4 objects.\n"}));

// Runs of named objects, copies and destructions at random, the same on both
// sides but for one object more in the second: a copy of a living object or
// a named one, destroyed some steps later or never.
std::pair<Script, Script> oneObjectMore(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::array<const char*, 3> names{"Eins", "Zwei", "Drei"};
    const std::array<std::size_t, 6> lives{0, 0, 1, 2, 5, 1000};
    Script before(0x1000);
    Script after(0x900000);
    const std::size_t steps = 5 + below(35);
    const std::size_t extraAt = below(steps);
    const bool extraIsCopy = below(2) == 0;
    const std::size_t extraLife = lives[below(lives.size())];
    const std::size_t extraChoice = below(100);
    constexpr int extra = 1000;
    bool extraAlive = false;
    std::vector<int> alive;
    int next = 0;
    for (std::size_t step = 0; step <= steps; ++step) {
        if (extraAlive && step == extraAt + extraLife) {
            after.destroy(extra);
            extraAlive = false;
        }
        if (step == extraAt && (!extraIsCopy || !alive.empty())) {
            if (extraIsCopy) {
                after.copy(extra, alive[extraChoice % alive.size()]);
            } else {
                after.named(extra, names[extraChoice % names.size()]);
            }
            extraAlive = true;
            if (extraLife == 0) {
                after.destroy(extra);
                extraAlive = false;
            }
        }
        if (step == steps) {
            break;
        }
        const std::size_t what = below(10);
        if (what < 3 || alive.size() < 2) {
            const char* name = names[below(names.size())];
            before.named(++next, name);
            after.named(next, name);
            alive.push_back(next);
        } else if (what < 6) {
            const int from = alive[below(alive.size())];
            before.copy(++next, from);
            after.copy(next, from);
            alive.push_back(next);
        } else {
            const auto at = static_cast<std::ptrdiff_t>(below(alive.size()));
            before.destroy(alive[static_cast<std::size_t>(at)]);
            after.destroy(alive[static_cast<std::size_t>(at)]);
            alive.erase(alive.begin() + at);
        }
    }
    return {before, after};
}

// The lines of a report that begin with `mark`, and the objects they name first.
std::pair<std::size_t, std::set<std::string>> linesMarked(const std::string& text, const std::string& mark)
{
    std::size_t lines = 0;
    std::set<std::string> objects;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(mark, 0) == 0) {
            ++lines;
            const std::size_t at = line.find(": #") + 2;
            objects.insert(line.substr(at, line.find(' ', at) - at));
        }
    }
    return {lines, objects};
}

// One object more is one object more, wherever it is and however its neighbours look.
TEST(CompareRuns, ListsOneObjectMoreAloneWithAllItsLines)
{
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        const auto [fewer, more] = oneObjectMore(seed);
        for (const bool moreFirst : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (moreFirst ? ", the run with more first" : ""));
            const TwoRuns runs(moreFirst ? more.text() : fewer.text(), moreFirst ? fewer.text() : more.text());
            if (runs.beforeText.lineCount() == runs.afterText.lineCount()) {
                continue;  // no object to copy at that step
            }
            const Report report = runs.report();
            const auto [extraLines, extraObjects] = linesMarked(report.text, moreFirst ? "- " : "+ ");
            EXPECT_EQ(extraLines, 2U) << report.text;
            EXPECT_EQ(extraObjects.size(), 1U) << report.text;
            EXPECT_EQ(linesMarked(report.text, moreFirst ? "+ " : "- ").first, 0U) << report.text;
            EXPECT_TRUE(report.differ);
        }
    }
}

// The objects alive at a crash are no leaks: the run that crashed and the
// same run ended without destroying them differ at the objects' end alone.
TEST(CompareRuns, TellsTheObjectsAliveAtACrashFromLeaks)
{
    const std::string crashed = readFile(fixturePath("events-crash.txt"));
    const std::string ended = crashed.substr(0, crashed.find("crash "));  // its two births, no crash
    const Report report = TwoRuns(ended, crashed).report();
    EXPECT_EQ(report.text, "Per class, before -> after:\n"
                           "  Keeper: 2 objects, 0 copies, 0 moves, 0 assignments, 0 move-assignments, 0 destructions\n"
                           "before after line 2, after lines 3-7:\n"
                           "- end: #1 kept : Keeper never destroyed\n"
                           "- end: #2 inner : Keeper never destroyed\n"
                           "+ end: #1 kept : Keeper alive at the crash\n"
                           "+ end: #2 inner : Keeper alive at the crash\n"
                           "2 removed, 2 added. before: 2 objects, after: 2 objects.\n");
    EXPECT_TRUE(report.differ);
}

// The same objects, but one of them shifted more often than a list may hold.
TEST(CompareRuns, SaysRunsWhoseObjectsPairButDifferTooMuchDiffer)
{
    Script before(0x1000);
    Script after(0x9000);
    before.named(1, "Eins");
    after.named(1, "Eins");
    for (int i = 0; i <= static_cast<int>(maxChanges); ++i) {
        after.shift(1, "1, 1");
    }
    before.destroy(1);
    after.destroy(1);
    const Report report = TwoRuns(before.text(), after.text()).report();
    EXPECT_EQ(report.text, "The runs differ in more than 500 happenings: too many to list. before: 1 object, "
                           "after: 1 object.\n");
    EXPECT_TRUE(report.differ);
}

TEST(CompareRuns, SaysRunsTooDifferentToListDiffer)
{
    Script before(0x1000);
    Script after(0x9000);
    for (int i = 0; i < static_cast<int>(maxChanges); ++i) {
        before.named(1, "Eins").destroy(1);
        after.named(1, "Zwei").destroy(1);
    }
    const Report report = TwoRuns(before.text(), after.text()).report();
    EXPECT_EQ(report.text, "The runs differ in more than 500 happenings: too many to list. before: 500 objects, "
                           "after: 500 objects.\n");
    EXPECT_TRUE(report.differ);
}

}  // namespace
}  // namespace lifelines

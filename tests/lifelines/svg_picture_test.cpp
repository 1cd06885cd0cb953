// Tests of the picture, read back as XML: where each bar, label, arrow and
// mark stands against the lane and row it belongs to, what its hover text
// says, which kinds the legend lists, and how a long or wide trace is cut.

#include "svg_picture.h"

#include "svg_document.h"
#include "test_files.h"
#include "trace_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lifelines {
namespace {

using trace::EntryKind;
using trace::Kind;
using traces::entry;
using traces::line;
using traces::printed;

struct EscapeCase {
    const char* what;
    std::string text;
    std::string escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.what;
}

class XmlEscapedTest : public ::testing::TestWithParam<EscapeCase>
{};

TEST_P(XmlEscapedTest, KeepsValidTextAndReplacesTheRest)
{
    EXPECT_EQ(xmlEscaped(GetParam().text), GetParam().escaped);
}

const std::string replacement = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Texts, XmlEscapedTest,
    ::testing::Values(
        EscapeCase{"markup", "<1, 2> & \"before\" 'after'", "&lt;1, 2&gt; &amp; &quot;before&quot; &#39;after&#39;"},
        EscapeCase{"blanks and tabs stay", "  a\tb  ", "  a\tb  "},
        EscapeCase{"valid UTF-8 stays",
                   "Stra\xc3\x9f"
                   "e \xe2\x82\xac \xf0\x9f\x99\x82",
                   "Stra\xc3\x9f"
                   "e \xe2\x82\xac \xf0\x9f\x99\x82"},
        EscapeCase{"control characters", std::string("a\0b\x1b", 4), "a" + replacement + "b" + replacement},
        EscapeCase{"a stray continuation byte", "a\x80z", "a" + replacement + "z"},
        EscapeCase{"a cut sequence", "a\xe2\x82", "a" + replacement + replacement},
        EscapeCase{"an overlong encoding", "\xc0\xaf", replacement + replacement},
        EscapeCase{"a surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
        EscapeCase{"a non-character XML forbids", "\xef\xbf\xbe", replacement + replacement + replacement},
        EscapeCase{"beyond U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},
        EscapeCase{"the end of a CDATA section", "]]>", "]]&gt;"}));

// A trace followed and drawn, and the geometry its root element states.
class Picture
{
public:
    explicit Picture(const std::string& trace, const DrawOptions& options = {})
    {
        text_.append(trace);
        lifelines_.emplace(text_);
        std::ostringstream svg;
        drawn_ = drawPicture(svg, text_, *lifelines_, options);
        svg_ = svg.str();
        document_ = std::make_unique<SvgDocument>(svg_);
        const SvgElement root = document_->root();
        rowsTop_ = root.number("data-rows-top");
        rowHeight_ = root.number("data-row-height");
        firstLine_ = root.number("data-first-line");
        lanesLeft_ = root.number("data-lanes-left");
        laneWidth_ = root.number("data-lane-width");
    }

    [[nodiscard]] const SvgDocument& svg() const { return *document_; }
    [[nodiscard]] const std::string& source() const { return svg_; }
    [[nodiscard]] const Drawn& drawn() const { return drawn_; }
    // The middle of a lane, and the top and middle of a line's row (lines from 1).
    [[nodiscard]] long long laneMiddle(int lane) const { return lanesLeft_ + lane * laneWidth_ + laneWidth_ / 2; }
    [[nodiscard]] long long rowTop(int line) const { return rowsTop_ + (line - firstLine_) * rowHeight_; }
    [[nodiscard]] long long rowMiddle(int line) const { return rowTop(line) + rowHeight_ / 2; }

    [[nodiscard]] SvgElement one(const std::string& xpath) const
    {
        const std::vector<SvgElement> found = document_->find(xpath);
        EXPECT_EQ(found.size(), 1U) << xpath;
        return found.empty() ? SvgElement{} : found.front();
    }
    [[nodiscard]] std::multiset<std::string> legend() const
    {
        std::multiset<std::string> kinds;
        for (const SvgElement& key : document_->find("//svg:g[@class='key']")) {
            kinds.insert(key["data-kind"]);
        }
        return kinds;
    }

private:
    trace::TraceText text_;
    std::optional<trace::Lifelines> lifelines_;
    Drawn drawn_;
    std::string svg_;
    std::unique_ptr<SvgDocument> document_;
    long long rowsTop_ = 0;
    long long rowHeight_ = 0;
    long long firstLine_ = 0;
    long long lanesLeft_ = 0;
    long long laneWidth_ = 0;
};

// Lines 1 to 11: #1 A and #2 B are made, #1 dies and #3 C takes its lane,
// #4 is a copy of #3 in a new lane, #2 is assigned from #4, #3 is shifted,
// #2 printed, and all of them die.
const std::string lanesTrace =
    line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeNamed, 2, 0x20, "B") + line(Kind::destroyed, 1, 0x10, "A") +
    line(Kind::madeNamed, 2, 0x30, "C") + line(Kind::madeCopy, 3, 0x40, "C", entry(EntryKind::copy, 0x30, "C")) +
    line(Kind::assigned, 0, 0x20, "C", entry(EntryKind::assign, 0x40, "C") + entry(EntryKind::copy, 0x30, "C")) +
    line(Kind::shifted, 0, 0x30, "C") + printed("in main: ", 0x20, "C") +
    line(Kind::destroyed, 2, 0x40, "C", entry(EntryKind::copy, 0x30, "C")) +
    line(Kind::destroyed, 1, 0x20, "C", entry(EntryKind::assign, 0x40, "C")) + line(Kind::destroyed, 0, 0x30, "C");

struct BarCase {
    int object;
    int lane;
    int born;  // lines, from 1
    int died;
};

void PrintTo(const BarCase& c, std::ostream* out)
{
    *out << "#" << c.object;
}

class DrawPictureBarTest : public ::testing::TestWithParam<BarCase>
{};

// A bar runs in its lane from the row it is made in (under its label) to the
// middle of the row it dies in; its label sits at its start.
TEST_P(DrawPictureBarTest, StandsInItsLaneFromBirthToDeath)
{
    const Picture picture(lanesTrace);
    const BarCase& c = GetParam();
    const std::string object = "[@data-object='" + std::to_string(c.object) + "']";
    const SvgElement bar = picture.one("//svg:rect[contains(@class,'lifeline')]" + object);
    EXPECT_EQ(bar.number("x") + bar.number("width") / 2, picture.laneMiddle(c.lane));
    EXPECT_EQ(bar.number("y"), picture.rowTop(c.born) + 8);
    EXPECT_EQ(bar.number("y") + bar.number("height"), picture.rowMiddle(c.died));

    const SvgElement label = picture.one("//svg:g[@class='label']" + object + "/svg:text");
    EXPECT_EQ(label.text, "#" + std::to_string(c.object));
    EXPECT_EQ(label.number("x"), picture.laneMiddle(c.lane));
    EXPECT_GT(label.number("y"), picture.rowTop(c.born));
    EXPECT_LE(label.number("y"), picture.rowTop(c.born + 1));

    const SvgElement end = picture.one("//svg:path[@class='destroy']" + object);
    EXPECT_EQ(end["data-line"], std::to_string(c.died));
}

INSTANTIATE_TEST_SUITE_P(Lanes, DrawPictureBarTest,
                         ::testing::Values(BarCase{1, 0, 1, 3}, BarCase{2, 1, 2, 10}, BarCase{3, 0, 4, 11},
                                           BarCase{4, 2, 5, 9}));

struct MarkCase {
    const char* kind;  // the class of its group
    int object;
    int line;
    int lane;
    std::string title;
};

void PrintTo(const MarkCase& c, std::ostream* out)
{
    *out << c.kind << " of #" << c.object;
}

class DrawPictureMarkTest : public ::testing::TestWithParam<MarkCase>
{};

// Each mark stands at its object's lane in its line's row, and says in its
// hover text what happened to whom, and where.
TEST_P(DrawPictureMarkTest, StandsAtItsLaneAndRowAndSaysWhatHappened)
{
    const Picture picture(lanesTrace);
    const MarkCase& c = GetParam();
    const SvgElement mark =
        picture.one("//svg:g[@class='" + std::string(c.kind) + "'][@data-object='" + std::to_string(c.object) + "']");
    EXPECT_EQ(mark["data-line"], std::to_string(c.line));
    EXPECT_EQ(mark.title, c.title);
    const std::string where = "//svg:g[@class='" + std::string(c.kind) + "'][@data-object='" +
                              std::to_string(c.object) + "']/*[name()!='title' and not(@class='hit')]";
    const SvgElement shape = picture.one(where);
    if (shape.attributes.count("cx") != 0) {
        EXPECT_EQ(shape.number("cx"), picture.laneMiddle(c.lane));
        EXPECT_EQ(shape.number("cy"), picture.rowMiddle(c.line));
    } else if (shape.attributes.count("x2") != 0) {  // an arrow ends at its target's lane
        EXPECT_NEAR(static_cast<double>(shape.number("x2")), static_cast<double>(picture.laneMiddle(c.lane)), 9.0);
        EXPECT_EQ(shape.number("y2"), picture.rowMiddle(c.line));
    } else {  // a diamond: "M<x> <y - 6>..."
        EXPECT_EQ(shape["d"].substr(0, shape["d"].find('l')), "M" + std::to_string(picture.laneMiddle(c.lane)) + " " +
                                                                  std::to_string(picture.rowMiddle(c.line) - 6));
    }
}

INSTANTIATE_TEST_SUITE_P(Marks, DrawPictureMarkTest,
                         ::testing::Values(MarkCase{"copy", 4, 5, 2, "#4 C copied from #3 C, line 5"},
                                           MarkCase{"assign", 2, 6, 1, "#2 B assigned from #4 C, line 6"},
                                           MarkCase{"shift", 3, 7, 0, "#3 C shifted by move(.,.), line 7"},
                                           MarkCase{"print", 2, 8, 1, "#2 C (made as B) printed, line 8"}));

TEST(DrawPicture, AnArrowRunsFromItsSourcesLane)
{
    const Picture picture(lanesTrace);
    const SvgElement copy = picture.one("//svg:g[@class='copy']/svg:line[not(@class)]");
    EXPECT_EQ(copy.number("x1"), picture.laneMiddle(0));
    EXPECT_EQ(picture.one("//svg:g[@class='copy']")["data-source"], "3");
    const SvgElement assign = picture.one("//svg:g[@class='assign']/svg:line[not(@class)]");
    EXPECT_EQ(assign.number("x1"), picture.laneMiddle(2));
    // Each head stops short of its target on the side it comes from: a new
    // object's at the edge of its label, 18 pixels wide; another's at its bar.
    EXPECT_EQ(copy.number("x2"), picture.laneMiddle(2) - 9);
    EXPECT_EQ(assign.number("x2"), picture.laneMiddle(1) + 5);
}

// An object made where another still lives ends that one's bar there, with no
// mark of a destruction the trace does not show.
TEST(DrawPicture, EndsAnOverwrittenObjectWithoutADestruction)
{
    const Picture picture(line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeNamed, 2, 0x10, "B") +
                          line(Kind::destroyed, 1, 0x10, "B"));
    const SvgElement bar = picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='1']");
    EXPECT_EQ(bar.number("y") + bar.number("height"), picture.rowMiddle(2));
    EXPECT_EQ(linesOf(bar.title).back(), "line 2: overwritten: another object was made at its address");
    EXPECT_TRUE(picture.svg().find("//svg:path[@class='destroy'][@data-object='1']").empty());
    EXPECT_EQ(picture.one("//svg:path[@class='destroy'][@data-object='2']")["data-line"], "3");
}

// An object's hover text lists its whole life, each entry with its line.
TEST(DrawPicture, ABarsHoverTextIsTheObjectsWholeLife)
{
    const Picture picture(lanesTrace);
    EXPECT_EQ(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='2']").title,
              "#2 B at 0x20\n"
              "line 2: made from a name and coordinates\n"
              "line 6: assigned from #4 C, now named C\n"
              "line 10: destroyed");
    EXPECT_EQ(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='4']").title,
              "#4 C at 0x40\n"
              "line 5: copied from #3 C\n"
              "line 9: destroyed");
}

// Each row has its number at the left; the text of every line starts at one
// place, right after the lanes.
TEST(DrawPicture, NumbersEveryRowAndPutsTheTextRightAfterTheLanes)
{
    const Picture picture(lanesTrace);
    const std::vector<SvgElement> numbers = picture.svg().find("//svg:text[@class='number']");
    ASSERT_EQ(numbers.size(), 11U);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(numbers[static_cast<std::size_t>(i)].text, std::to_string(i + 1));
        EXPECT_LT(numbers[static_cast<std::size_t>(i)].number("x"), picture.laneMiddle(0));
        EXPECT_EQ(numbers[static_cast<std::size_t>(i)].number("y"), picture.rowTop(i + 1) + 12);
    }
    const long long lanesEnd = picture.laneMiddle(2) + 10;
    for (const SvgElement& text : picture.svg().find("//svg:text[@class='line']")) {
        EXPECT_GE(text.number("x"), lanesEnd);
        EXPECT_LE(text.number("x"), lanesEnd + 12);
    }
}

TEST(DrawPicture, TheLegendListsExactlyTheKindsOfMarkDrawn)
{
    EXPECT_EQ(Picture(lanesTrace).legend(),
              (std::multiset<std::string>{"named", "copied", "copy", "assign", "shift", "print", "destroy"}));
    EXPECT_EQ(Picture(line(Kind::madeDefault, 1, 0x10, "???")).legend(),
              (std::multiset<std::string>{"defaulted", "leak"}));
}

// Moves, a copy of a dead object, and a warning.
const std::string movesTrace =
    line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeMove, 2, 0x20, "A", entry(EntryKind::move, 0x10, "A")) +
    line(Kind::madeNamed, 3, 0x30, "B") +
    line(Kind::moveAssigned, 0, 0x10, "B", entry(EntryKind::moveAssign, 0x30, "B")) +
    line(Kind::destroyed, 2, 0x30, "") + line(Kind::madeCopy, 3, 0x40, "B", entry(EntryKind::copy, 0x30, "B")) +
    line(Kind::destroyed, 2, 0x40, "B", entry(EntryKind::copy, 0x30, "B")) +
    line(Kind::destroyed, 1, 0x20, "A", entry(EntryKind::move, 0x10, "A")) + line(Kind::destroyed, 0, 0x10, "B");

TEST(DrawPicture, DrawsMovesTheirMovedFromSourcesAndCopiesFromNowhere)
{
    const Picture picture(movesTrace);
    EXPECT_EQ(picture.legend(), (std::multiset<std::string>{"named", "copied", "moved", "moved-from", "move",
                                                            "move-assign", "from-nowhere", "destroy", "warning"}));
    EXPECT_EQ(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='2']")["class"], "lifeline moved");
    EXPECT_EQ(picture.one("//svg:g[@class='move'][@data-object='2']").title, "#2 A moved from #1 A, line 2");
    EXPECT_EQ(picture.one("//svg:g[@class='move-assign'][@data-object='1']").title,
              "#1 A move-assigned from #3 B, line 4");

    // #1 is moved from on line 2 until it is assigned on line 4; #3 from line 4 until it dies.
    const SvgElement first = picture.one("//svg:rect[@class='moved-from'][@data-object='1']");
    EXPECT_EQ(first.number("y"), picture.rowMiddle(2));
    EXPECT_EQ(first.number("y") + first.number("height"), picture.rowMiddle(4));
    EXPECT_EQ(first.title, "#1 A moved from on line 2: #2 A took its contents");
    const SvgElement third = picture.one("//svg:rect[@class='moved-from'][@data-object='3']");
    EXPECT_EQ(third.number("y") + third.number("height"), picture.rowMiddle(5));
    EXPECT_EQ(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='1']").title,
              "#1 A at 0x10\n"
              "line 1: made from a name and coordinates\n"
              "line 2: moved from: its contents went to #2 A\n"
              "line 4: move-assigned from #3 B, now named B\n"
              "line 9: destroyed");

    // Never drawn from another object's lane: #3 had died at 0x30.
    const SvgElement copy = picture.one("//svg:g[@class='copy from-nowhere'][@data-object='4']");
    EXPECT_EQ(copy["data-source"], "");
    EXPECT_EQ(copy.title, "#4 B copied from 0x30, where nothing lives, line 6");
    EXPECT_EQ(copy.text.substr(copy.text.size() - 1), "?");
}

// A warning is marked at its row and readable in a list under the picture.
TEST(DrawPicture, ListsEveryWarningUnderThePictureAndMarksItsRow)
{
    const Picture picture(movesTrace);
    const SvgElement mark = picture.one("//svg:g[@class='warning']");
    EXPECT_EQ(mark["data-line"], "6");
    const std::vector<SvgElement> listed = picture.svg().find("//svg:text[@class='warning-text']");
    const std::vector<std::string> expected{"line 6: #4 B copy of 0x30 B, but #3 B died there on line 5"};
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listed[i].text, expected[i]);
        EXPECT_GT(listed[i].number("y"), picture.rowTop(10));
        EXPECT_LT(listed[i].number("y"), picture.svg().root().number("height"));
    }
}

// Moved from twice before it is assigned again: hollow from the first move on.
TEST(DrawPicture, DrawsAnObjectMovedFromTwiceHollowFromTheFirstMove)
{
    const Picture picture(
        line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeMove, 2, 0x20, "A", entry(EntryKind::move, 0x10, "A")) +
        line(Kind::madeMove, 3, 0x30, "", entry(EntryKind::move, 0x10, "")) +
        line(Kind::destroyed, 2, 0x30, "", entry(EntryKind::move, 0x10, "")) +
        line(Kind::destroyed, 1, 0x20, "A", entry(EntryKind::move, 0x10, "A")) + line(Kind::destroyed, 0, 0x10, ""));
    const SvgElement hollow = picture.one("//svg:rect[@class='moved-from'][@data-object='1']");
    EXPECT_EQ(hollow.number("y"), picture.rowMiddle(2));
    EXPECT_EQ(hollow.number("y") + hollow.number("height"), picture.rowMiddle(6));
    EXPECT_EQ(hollow.title, "#1 A moved from on line 2: #2 A took its contents");
}

// Two warnings on one row: one mark at the row, both in the list.
TEST(DrawPicture, MarksARowOfTwoWarningsOnce)
{
    const Picture picture(line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeNamed, 5, 0x10, "B"));
    const SvgElement mark = picture.one("//svg:g[@class='warning']");
    EXPECT_EQ(mark["data-line"], "2");
    EXPECT_EQ(mark.title, "line 2: count 5, but 2 objects are alive");
    std::vector<std::string> listed;
    for (const SvgElement& text : picture.svg().find("//svg:text[@class='warning-text']")) {
        listed.push_back(text.text);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"line 2: count 5, but 2 objects are alive",
                                                "line 2: #2 B made at 0x10, where #1 A made on line 1 still lives"}));
}

TEST(DrawPicture, DrawsEveryObjectEventAndFindingOfTheDemo)
{
    const Picture picture(readFile(fixturePath("demo.txt")));
    const auto count = [&picture](const std::string& xpath) { return picture.svg().find(xpath).size(); };
    EXPECT_EQ(count("//svg:rect[contains(@class,'lifeline')]"), 19U);
    EXPECT_EQ(count("//svg:g[@class='label']"), 19U);
    EXPECT_EQ(count("//svg:g[@class='copy']"), 5U);
    EXPECT_EQ(count("//svg:g[@class='assign']"), 3U);
    EXPECT_EQ(count("//svg:g[@class='shift']"), 2U);
    EXPECT_EQ(count("//svg:path[@class='destroy'][@data-object]"), 18U);
    EXPECT_EQ(count("//svg:g[@class='print']"), 15U);
    EXPECT_EQ(count("//svg:g[contains(@class,'from-nowhere')]"), 0U);

    const SvgElement leak = picture.one("//svg:g[@class='leak finding']");
    EXPECT_EQ(leak["data-object"], "14");
    EXPECT_EQ(leak.title, "#14 fktFALSCH never destroyed: made on line 45, it is still counted at the end");
    EXPECT_NE(leak.text.find("#14 never destroyed"), std::string::npos);
    const std::vector<SvgElement> dangling = picture.svg().find("//svg:g[@class='dangling finding']");
    ASSERT_EQ(dangling.size(), 2U);
    EXPECT_EQ(dangling[0].title,
              "line 54 shows the address of #16 pFktFALSCH, destroyed on line 53: a dangling address");
    EXPECT_EQ(dangling[1]["data-line"], "58");
    // The leak's bar runs off the rows, and the picture holds its marker and text.
    const SvgElement leaked = picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='14']");
    EXPECT_GT(leaked.number("y") + leaked.number("height"), picture.rowTop(81));
    EXPECT_GE(picture.svg().root().number("height"), leaked.number("y") + leaked.number("height") + 120);
    // At most seven objects live at once, so seven lanes suffice.
    EXPECT_EQ(picture.drawn().lanes, 7U);
    EXPECT_NE(picture.source().find(">&quot;before&quot; return from main</text>"), std::string::npos);
}

// The moves experiment, as a real run wrote it: fkt's result is moved from
// its parameter and then into wp; both temporaries live on, moved from.
TEST(DrawPicture, DrawsTheMovesOfARealRun)
{
    const Picture picture(readFile(fixturePath("moves.txt")));
    EXPECT_EQ(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='12']")["class"], "lifeline moved");
    EXPECT_EQ(picture.one("//svg:g[@class='move'][@data-object='12']").title, "#12 Vier moved from #11 Vier, line 34");
    const std::vector<SvgElement> moveAssigned = picture.svg().find("//svg:g[@class='move-assign']");
    ASSERT_EQ(moveAssigned.size(), 2U);
    EXPECT_EQ(moveAssigned[0].title, "#9 fkt move-assigned from #12 Vier, line 35");
    EXPECT_EQ(moveAssigned[1].title, "#9 Vier (made as fkt) move-assigned from #15 fktFALSCH, line 47");
    struct Hollow {
        int object;
        int from;
        int until;
    };
    for (const Hollow& hollow : {Hollow{11, 34, 37}, Hollow{12, 35, 36}, Hollow{15, 47, 48}}) {
        const SvgElement rect =
            picture.one("//svg:rect[@class='moved-from'][@data-object='" + std::to_string(hollow.object) + "']");
        EXPECT_EQ(rect.number("y"), picture.rowMiddle(hollow.from)) << hollow.object;
        EXPECT_EQ(rect.number("y") + rect.number("height"), picture.rowMiddle(hollow.until)) << hollow.object;
    }
    EXPECT_TRUE(picture.svg().find("//svg:g[@class='warning']").empty());
}

struct NameCase {
    const char* what;
    const char* fixture;
    std::uint32_t firstRow;
    std::string xpath;
    std::string title;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.what;
}

class DrawPictureNameTest : public ::testing::TestWithParam<NameCase>
{};

// An object is named in hover texts by the name it holds at that point, and
// by the name it was made with beside it where the two differ.
TEST_P(DrawPictureNameTest, NamesAnObjectAsItIsNamedThen)
{
    DrawOptions options;
    options.firstRow = GetParam().firstRow;
    const Picture picture(readFile(fixturePath(GetParam().fixture)), options);
    EXPECT_EQ(picture.one(GetParam().xpath).title, GetParam().title);
}

const std::string nine = "[@data-object='9']";

INSTANTIATE_TEST_SUITE_P(
    Names, DrawPictureNameTest,
    ::testing::Values(
        NameCase{"printed before the assignment", "demo.txt", 0, "//svg:g[@class='print'][@data-line='28']",
                 "#9 fkt printed, line 28"},
        NameCase{"printed after it", "demo.txt", 0, "//svg:g[@class='print'][@data-line='38']",
                 "#9 Vier (made as fkt) printed, line 38"},
        NameCase{"assigned again: the name it held until then", "demo.txt", 0,
                 "//svg:g[@class='assign'][@data-line='47']",
                 "#9 Vier (made as fkt) assigned from #15 fktFALSCH, line 47"},
        NameCase{"destroyed", "demo.txt", 0, "//svg:path[@class='destroy']" + nine,
                 "#9 Vier (made as fkt) destroyed, line 77"},
        NameCase{"its whole life", "demo.txt", 0, "//svg:rect[contains(@class,'lifeline')]" + nine,
                 "#9 fkt at 0x7fff3223b190\n"
                 "line 27: made from a name and coordinates\n"
                 "line 35: assigned from #12 Vier, now named Vier\n"
                 "line 47: assigned from #15 fktFALSCH, now named fktFALSCH\n"
                 "line 71: assigned from #10 Vier, now named Vier\n"
                 "line 77: destroyed"},
        NameCase{"its label, drawn from a later line", "demo.txt", 39, "//svg:g[@class='label']" + nine,
                 "#9 Vier (made as fkt) : CWayPoint"},
        NameCase{"its label where it is made", "demo.txt", 0, "//svg:g[@class='label']" + nine, "#9 fkt : CWayPoint"},
        NameCase{"moved from: its name emptied on the line it dies", "moves.txt", 0,
                 "//svg:path[@class='destroy'][@data-object='11']", "#11 (no name) (made as Vier) destroyed, line 37"},
        NameCase{"the moved-from one's life", "moves.txt", 0,
                 "//svg:rect[contains(@class,'lifeline')][@data-object='11']",
                 "#11 Vier at 0x7ffd7b34ecc0\n"
                 "line 32: copied from #10 Vier\n"
                 "line 34: moved from: its contents went to #12 Vier\n"
                 "line 37: destroyed, now with no name"}));

// The objects of an --events text, drawn as a trace's are: each label names
// its object and, beside it, the object's class; CWayPoint for a trace's.
struct ClassLabelCase {
    const char* fixture;
    int object;
    std::string title;
};

void PrintTo(const ClassLabelCase& c, std::ostream* out)
{
    *out << c.fixture << " #" << c.object;
}

class DrawPictureClassLabelTest : public ::testing::TestWithParam<ClassLabelCase>
{};

TEST_P(DrawPictureClassLabelTest, NamesTheObjectAndItsClass)
{
    const Picture picture(readFile(fixturePath(GetParam().fixture)));
    const std::string object = "[@data-object='" + std::to_string(GetParam().object) + "']";
    const SvgElement label = picture.one("//svg:g[@class='label']" + object);
    EXPECT_EQ(label.title, GetParam().title);
    EXPECT_EQ(picture.one("//svg:g[@class='label']" + object + "/svg:text").text,
              "#" + std::to_string(GetParam().object));
}

INSTANTIATE_TEST_SUITE_P(Labels, DrawPictureClassLabelTest,
                         ::testing::Values(ClassLabelCase{"events-two-classes.txt", 1, "#1 holder : Holder"},
                                           ClassLabelCase{"events-two-classes.txt", 4, "#4 copy.inner : Part"},
                                           ClassLabelCase{"events-template.txt", 1, "#1 small : Box<int, long>"},
                                           ClassLabelCase{"events-template.txt", 2,
                                                          "#2 temporary at my code/box.cpp:9 : Box<int, long>"},
                                           ClassLabelCase{"events-template.txt", 3, "#3 caf\xc3\xa9\tbar : Label"},
                                           ClassLabelCase{"demo.txt", 14, "#14 fktFALSCH : CWayPoint"}));

// Every kind an --events text shows has its mark, each where its line and lanes are.
TEST(DrawPicture, DrawsTheMarksOfEachKindOfAnEventsText)
{
    const Picture picture(readFile(fixturePath("events-copies-moves.txt")));
    EXPECT_EQ(picture.legend(), (std::multiset<std::string>{"constructed", "copied", "moved", "moved-from", "copy",
                                                            "move", "assign", "move-assign", "destroy", "leak"}));
    const SvgElement first = picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='1']");
    EXPECT_EQ(first["class"], "lifeline constructed");
    EXPECT_EQ(first.title, "#1 first at 0x7ffc5a10\n"
                           "line 1: made by a constructor\n"
                           "line 5: assigned from #4 third\n"
                           "line 9: destroyed");
    const SvgElement copy = picture.one("//svg:g[@class='copy'][@data-object='3']");
    EXPECT_EQ(copy["data-source"], "1");
    EXPECT_EQ(copy["data-line"], "3");
    EXPECT_EQ(copy.title, "#3 second copied from #1 first, line 3");
    EXPECT_EQ(picture.one("//svg:g[@class='move'][@data-object='4']").title, "#4 third moved from #3 second, line 4");
    EXPECT_EQ(picture.one("//svg:g[@class='assign'][@data-object='1']").title,
              "#1 first assigned from #4 third, line 5");
    EXPECT_EQ(picture.one("//svg:g[@class='move-assign'][@data-object='3']").title,
              "#3 second move-assigned from #4 third, line 6");
    // #4 is hollow from its move into #3 on line 6 until it dies on line 7.
    const SvgElement hollow = picture.one("//svg:rect[@class='moved-from'][@data-object='4']");
    EXPECT_EQ(hollow.number("y"), picture.rowMiddle(6));
    EXPECT_EQ(hollow.number("y") + hollow.number("height"), picture.rowMiddle(7));
    const SvgElement end = picture.one("//svg:path[@class='destroy'][@data-object='4']");
    EXPECT_EQ(end["data-line"], "7");
    EXPECT_EQ(picture.one("//svg:g[@class='leak finding']")["data-object"], "2");
}

// Only the classes asked for get lanes; the others are left out, and a note says how many.
TEST(DrawPicture, DrawsOnlyTheClassesAskedFor)
{
    DrawOptions options;
    options.classes = {"Part"};
    const Picture picture(readFile(fixturePath("events-two-classes.txt")), options);
    std::vector<std::string> labels;
    for (const SvgElement& label : picture.svg().find("//svg:g[@class='label']")) {
        labels.push_back(label.title);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"#2 holder.inner : Part", "#4 copy.inner : Part"}));
    EXPECT_EQ(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='2']").number("x") + 4,
              picture.laneMiddle(0));
    EXPECT_EQ(picture.one("//svg:g[@class='copy'][@data-object='4']")["data-source"], "2");
    EXPECT_EQ(picture.drawn().otherClasses, 2U);
    EXPECT_EQ(picture.one("//svg:text[@class='note']").text, "2 objects are not drawn: only the objects of Part are.");
    // Every row stays, with its text.
    EXPECT_EQ(picture.svg().find("//svg:text[@class='line']").size(), 10U);
}

// A copy from an object of a class left out comes from that object, not from nowhere.
TEST(DrawPicture, DrawsACopyFromAClassLeftOutAsAStrokeWithoutAQuestion)
{
    DrawOptions options;
    options.classes = {"Base"};
    const Picture picture("made #1 Derived 0x10 at a.cpp:1 derived\n"
                          "copy #2 Base 0x20 from #1 at a.cpp:2 sliced\n",
                          options);
    EXPECT_EQ(picture.legend(), (std::multiset<std::string>{"copied", "copy", "leak"}));
    const SvgElement copy = picture.one("//svg:g[@class='copy'][@data-object='2']");
    EXPECT_EQ(copy["data-source"], "1");
    EXPECT_EQ(copy.title, "#2 sliced copied from #1 derived, line 2");
    EXPECT_EQ(copy.text.find('?'), std::string::npos);
}

// From a line in the middle, the objects alive there get lanes first, and
// their bars and labels start at the top.
TEST(DrawPicture, DrawsTheLinesItIsAskedFor)
{
    DrawOptions options;
    options.firstRow = 3;
    options.endRow = 6;
    const Picture picture(lanesTrace, options);
    std::vector<std::string> numbers;
    for (const SvgElement& number : picture.svg().find("//svg:text[@class='number']")) {
        numbers.push_back(number.text);
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"4", "5", "6"}));
    const SvgElement alive = picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='2']");
    EXPECT_EQ(alive.number("y"), picture.rowTop(4));
    EXPECT_EQ(alive.number("x") + 4, picture.laneMiddle(0));
    EXPECT_EQ(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='3']").number("x") + 4,
              picture.laneMiddle(1));
    EXPECT_TRUE(picture.svg().find("//svg:rect[contains(@class,'lifeline')][@data-object='1']").empty());
    EXPECT_EQ(picture.drawn().firstRow, 3U);
    EXPECT_EQ(picture.drawn().endRow, 6U);
}

// From the row where #1 dies: it still has its lane there, from the top of
// the rows to that row's middle, and #3 takes the lane after it.
TEST(DrawPicture, GivesALaneToAnObjectThatDiesOnTheFirstRowDrawn)
{
    DrawOptions options;
    options.firstRow = 2;
    const Picture picture(lanesTrace, options);
    const SvgElement dying = picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='1']");
    EXPECT_EQ(dying.number("x") + 4, picture.laneMiddle(0));
    EXPECT_EQ(dying.number("y"), picture.rowTop(3));
    EXPECT_EQ(dying.number("y") + dying.number("height"), picture.rowMiddle(3));
    EXPECT_EQ(picture.one("//svg:path[@class='destroy'][@data-object='1']")["data-line"], "3");
    EXPECT_EQ(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='2']").number("x") + 4,
              picture.laneMiddle(1));
    EXPECT_EQ(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='3']").number("x") + 4,
              picture.laneMiddle(0));
}

// An object never destroyed ends in a leak, unless the run crashed while it
// lived: then its bar ends alive at the crash, in its hover text, its lane's
// end and the legend, and no leak is drawn.
struct NeverDestroyedCase {
    const char* fixture;
    int object;
    bool crashed;
    std::string end;   // the title of its lane's end
    std::string text;  // what its lane's end says
    std::string life;  // the last line of its bar's hover text
};

void PrintTo(const NeverDestroyedCase& c, std::ostream* out)
{
    *out << c.fixture << " #" << c.object;
}

class DrawPictureNeverDestroyedTest : public ::testing::TestWithParam<NeverDestroyedCase>
{};

TEST_P(DrawPictureNeverDestroyedTest, EndsItsBarAsALeakOrAliveAtTheCrash)
{
    const NeverDestroyedCase& c = GetParam();
    const Picture picture(readFile(fixturePath(c.fixture)));
    const std::string object = "[@data-object='" + std::to_string(c.object) + "']";
    const std::string is = c.crashed ? "alive-at-crash" : "leak finding";
    const std::string isNot = c.crashed ? "leak finding" : "alive-at-crash";
    const SvgElement end = picture.one("//svg:g[@class='" + is + "']" + object);
    EXPECT_EQ(end.title, c.end);
    EXPECT_EQ(picture.one("//svg:g[@class='" + is + "']" + object + "/svg:text").text, c.text);
    EXPECT_TRUE(picture.svg().find("//svg:g[@class='" + isNot + "']").empty());
    const std::multiset<std::string> legend = picture.legend();
    EXPECT_EQ(legend.count(c.crashed ? "alive-at-crash" : "leak"), 1U);
    EXPECT_EQ(legend.count(c.crashed ? "leak" : "alive-at-crash"), 0U);
    const std::string life = picture.one("//svg:rect[contains(@class,'lifeline')]" + object).title;
    EXPECT_EQ(life.substr(life.rfind('\n') + 1), c.life);
    // The bar runs on below the rows, to its end's marker.
    EXPECT_GT(picture.one("//svg:rect[contains(@class,'lifeline')]" + object).number("y") +
                  picture.one("//svg:rect[contains(@class,'lifeline')]" + object).number("height"),
              picture.rowTop(static_cast<int>(picture.drawn().endRow) + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DrawPictureNeverDestroyedTest,
    ::testing::Values(
        // Two frames deep at the crash on line 3: both objects still live.
        NeverDestroyedCase{"events-crash.txt", 1, true,
                           "#1 kept alive at the crash on line 3: made on line 1, its life ended with the run, no leak",
                           "#1 alive at the crash", "line 3: alive at the crash"},
        NeverDestroyedCase{"events-crash.txt", 2, true,
                           "#2 inner alive at the crash on line 3: made on line 2, its life ended with the run, no "
                           "leak",
                           "#2 alive at the crash", "line 3: alive at the crash"},
        // A run that ended: its heap object is a leak.
        NeverDestroyedCase{"events-copies-moves.txt", 2, false,
                           "#2 new at main.cpp:13 never destroyed: made on line 2, it is still counted at the end",
                           "#2 never destroyed", "never destroyed"}));

struct LeakCase {
    const char* what;
    std::uint32_t firstRow;
    std::uint32_t endRow;
    bool drawn;
};

void PrintTo(const LeakCase& c, std::ostream* out)
{
    *out << c.what;
}

class DrawPictureLeakTest : public ::testing::TestWithParam<LeakCase>
{};

// The demo's #14 is never destroyed: its leak is drawn whenever the rows
// drawn reach the trace's end, however they were chosen.
TEST_P(DrawPictureLeakTest, DrawsTheLeakWhenTheRowsReachTheEnd)
{
    DrawOptions options;
    options.firstRow = GetParam().firstRow;
    options.endRow = GetParam().endRow;
    const Picture picture(readFile(fixturePath("demo.txt")), options);
    const std::vector<SvgElement> leaks = picture.svg().find("//svg:g[@class='leak finding']");
    const std::multiset<std::string> legend = picture.legend();
    const SvgElement bar = picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='14']");
    const long long rowsBottom = picture.rowTop(static_cast<int>(picture.drawn().endRow) + 1);
    if (GetParam().drawn) {
        ASSERT_EQ(leaks.size(), 1U);
        EXPECT_EQ(leaks[0]["data-object"], "14");
        EXPECT_EQ(legend.count("leak"), 1U);
        EXPECT_GT(bar.number("y") + bar.number("height"), rowsBottom);
        EXPECT_LE(bar.number("y") + bar.number("height") + 100, picture.svg().root().number("height"));
    } else {
        EXPECT_TRUE(leaks.empty());
        EXPECT_EQ(legend.count("leak"), 0U);
        EXPECT_EQ(bar.number("y") + bar.number("height"), rowsBottom);
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, DrawPictureLeakTest,
                         ::testing::Values(LeakCase{"the whole trace", 0, trace::none, true},
                                           LeakCase{"from a later line to the end", 49, trace::none, true},
                                           LeakCase{"to the last line, named", 0, 80, true},
                                           LeakCase{"the last line alone", 79, 80, true},
                                           LeakCase{"beyond the end", 49, 1000, true},
                                           LeakCase{"all but the last line", 0, 79, false},
                                           LeakCase{"a stretch in the middle", 49, 60, false}));

// A mark of every kind, so that the legend is as high as it gets: 13 lines,
// the first an object whose birth the trace does not show.
const std::string everyKind = printed("seen: ", 0x70, "U") + line(Kind::madeNamed, 1, 0x10, "A") +
                              line(Kind::madeCopy, 2, 0x20, "A", entry(EntryKind::copy, 0x10, "A")) +
                              line(Kind::madeMove, 3, 0x30, "A", entry(EntryKind::move, 0x10, "A")) +
                              line(Kind::madeDefault, 4, 0x40, "") +
                              line(Kind::assigned, 0, 0x40, "A", entry(EntryKind::assign, 0x20, "A")) +
                              line(Kind::moveAssigned, 0, 0x40, "A", entry(EntryKind::moveAssign, 0x30, "A")) +
                              line(Kind::madeCopy, 5, 0x50, "A", entry(EntryKind::copy, 0x990, "A")) +
                              line(Kind::shifted, 0, 0x20, "A") + printed("in main: ", 0x20, "A") +
                              line(Kind::destroyed, 4, 0x50, "A") + "dangling: 0x50\n" + printed("dead: ", 0x50, "A");

// The legend, its last line (where to hover) included, stands above the rows, however many lines it takes.
TEST(DrawPicture, TheLegendStandsAboveTheRows)
{
    for (const std::string& trace : {lanesTrace, everyKind}) {
        const Picture picture(trace);
        const long long rowsTop = picture.svg().root().number("data-rows-top");
        const SvgElement hover = picture.one("//svg:g[@class='legend']/svg:text");
        EXPECT_EQ(hover.text.rfind("#n: objects in the order they were made", 0), 0U);
        EXPECT_LE(hover.number("y") + 4, rowsTop);
    }
}

// Objects never destroyed, each after the first made with a count that
// disagrees, a warning; then lines of text up to `lines`. With a mark of
// every kind in front.
std::string leaksAndWarnings(int objects, std::uint32_t lines)
{
    std::string trace = everyKind;
    for (int i = 0; i < objects; ++i) {
        trace += line(Kind::madeNamed, 1, 0x1000U + static_cast<std::uint64_t>(i) * 0x50U, "A");
    }
    for (auto i = static_cast<std::uint32_t>(objects) + 13; i < lines; ++i) {
        trace += "text\n";
    }
    return trace;
}

class DrawPictureHeightTest : public ::testing::TestWithParam<int>
{};

// Above the rows stands the legend, at its highest with every kind of mark;
// under them the leaks' markers, a note on the lines left out and the list of
// warnings: with as many rows as fit, they still lie inside the cap.
TEST_P(DrawPictureHeightTest, KeepsEverythingUnderTheRowsWithinTheCap)
{
    DrawOptions options;
    options.maxSide = 4000;  // room for more lanes than objects, fewer rows than them
    const std::uint32_t fit = Picture(leaksAndWarnings(160, 10'000), options).drawn().endRow;
    ASSERT_GT(fit, 172U);
    ASSERT_LT(fit, 10'000U);
    const std::uint32_t lines = fit + static_cast<std::uint32_t>(GetParam());
    const Picture picture(leaksAndWarnings(160, lines), options);
    const long long height = picture.svg().root().number("height");
    EXPECT_LE(height, options.maxSide);
    if (GetParam() == 0) {  // just what fits: it fills the cap, up to less than a row
        EXPECT_GT(height, options.maxSide - 16);
    }
    EXPECT_EQ(picture.drawn().endRow, std::min(lines, fit));
    const bool reachesTheEnd = picture.drawn().endRow == lines;
    EXPECT_EQ(picture.legend().size(), reachesTheEnd ? 18U : 17U);
    EXPECT_EQ(picture.svg().find("//svg:g[@class='leak finding']").empty(), !reachesTheEnd);
    EXPECT_GT(picture.drawn().objectsLeftOut, 0U) << "not as much as can stand under the rows";
    const std::vector<SvgElement> listed = picture.svg().find("//svg:text[@class='warning-text']");
    ASSERT_FALSE(listed.empty());
    EXPECT_LE(listed.back().number("y"), height);
    for (const SvgElement& note : picture.svg().find("//svg:text[@class='note']")) {
        EXPECT_LE(note.number("y"), height);
    }
    for (const SvgElement& leak : picture.svg().find("//svg:g[@class='leak finding']/svg:text")) {
        EXPECT_LE(std::stoll(leak["transform"].substr(leak["transform"].find(' ') + 1)) + 110, height);
    }
}

// One line short of what fits, just what fits, one more.
INSTANTIATE_TEST_SUITE_P(Lengths, DrawPictureHeightTest, ::testing::Values(-1, 0, 1));

DrawOptions rows(std::uint32_t first, std::uint32_t end, bool everyRow = false)
{
    DrawOptions options;
    options.firstRow = first;
    options.endRow = end;
    options.everyRow = everyRow;
    return options;
}

struct MoreCase {
    const char* what;
    std::string trace;
    std::string xpath;
    std::size_t listed;  // entries before "... and N more"
    std::string last;    // the last line of the hover text or the list
    DrawOptions options{};
};

void PrintTo(const MoreCase& c, std::ostream* out)
{
    *out << c.what;
}

class DrawPictureMoreTest : public ::testing::TestWithParam<MoreCase>
{};

// An object made, shifted `shifts` times and destroyed: a life of shifts + 2
// entries, and one more when it is printed under another name before it dies.
std::string shifted(int shifts, bool renamed = false)
{
    std::string trace = line(Kind::madeNamed, 1, 0x10, "A");
    for (int i = 0; i < shifts; ++i) {
        trace += line(Kind::shifted, 0, 0x10, "A");
    }
    if (renamed) {
        trace += printed("shown: ", 0x10, "B");
    }
    return trace + line(Kind::destroyed, 0, 0x10, renamed ? "B" : "A");
}

// `n` warnings: lines whose count disagrees, after one that sets the count.
std::string miscounted(int n)
{
    std::string trace;
    for (int i = 0; i <= n; ++i) {
        trace += line(Kind::madeNamed, 1, 0x1000U + static_cast<std::uint64_t>(i) * 0x50U, "A");
    }
    return trace;
}

// What does not fit in a hover text or in the list is counted exactly.
TEST_P(DrawPictureMoreTest, CountsWhatItLeavesOutExactly)
{
    const MoreCase& c = GetParam();
    const Picture picture(c.trace, c.options);
    std::vector<std::string> lines;
    if (c.xpath.find("warning-text") != std::string::npos) {
        for (const SvgElement& text : picture.svg().find(c.xpath)) {
            lines.push_back(text.text);
        }
    } else {
        lines = linesOf(picture.one(c.xpath).title);
        lines.erase(lines.begin());  // "#1 A at 0x10"
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_EQ(lines.size(), c.listed + (c.last.rfind("line ", 0) == 0 ? 0 : 1));
}

const std::string bar = "//svg:rect[contains(@class,'lifeline')][@data-object='1']";
const std::string warningList = "//svg:text[@class='warning-text']";

INSTANTIATE_TEST_SUITE_P(
    Lists, DrawPictureMoreTest,
    ::testing::Values(
        MoreCase{"a life of 30 entries", shifted(28), bar, 30, "line 30: destroyed"},
        MoreCase{"a life of 31 entries", shifted(29), bar, 30, "\xe2\x80\xa6 and 1 more"},
        MoreCase{"a life of 45 entries", shifted(43), bar, 30, "\xe2\x80\xa6 and 15 more"},
        MoreCase{"a change of name is an entry", shifted(28, true), bar, 30, "\xe2\x80\xa6 and 1 more"},
        MoreCase{"40 warnings", miscounted(40), warningList, 40, "line 41: count 1, but 2 objects are alive"},
        MoreCase{"41 warnings", miscounted(41), warningList, 40, "\xe2\x80\xa6 and 1 more, all of them on stderr"},
        MoreCase{"55 warnings", miscounted(55), warningList, 40, "\xe2\x80\xa6 and 15 more, all of them on stderr"},
        // Lines 11 to 56 hold 46 of them.
        MoreCase{"55 warnings, drawn from line 11", miscounted(55), warningList, 40,
                 "\xe2\x80\xa6 and 6 more, all of them on stderr", rows(10, trace::none)}));

std::string churn(int objects, int rounds, const std::string& name = "A")
{
    std::string trace;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < objects; ++i) {
            trace += line(Kind::madeNamed, i + 1, 0x1000U + static_cast<std::uint64_t>(i) * 0x50U, name);
        }
        for (int i = objects; i-- > 0;) {
            trace += line(Kind::destroyed, i, 0x1000U + static_cast<std::uint64_t>(i) * 0x50U, name);
        }
    }
    return trace;
}

// 100,000 lines, four objects alive at once: four lanes, and the rows that
// fit in 32,000 pixels.
TEST(DrawPicture, DrawsALongTraceFromItsStartWithinTheCap)
{
    const Picture picture(churn(4, 12'500));
    const SvgElement root = picture.svg().root();
    EXPECT_LE(root.number("height"), defaultMaxSide);
    EXPECT_LE(root.number("width"), defaultMaxSide);
    EXPECT_EQ(picture.drawn().lanes, 4U);
    EXPECT_EQ(picture.drawn().firstRow, 0U);
    EXPECT_GT(picture.drawn().endRow, 1500U);
    EXPECT_LT(picture.drawn().endRow, 100'000U);
    EXPECT_EQ(root.number("data-lines"), picture.drawn().endRow);
    EXPECT_EQ(picture.svg().find("//svg:text[@class='number']").size(), picture.drawn().endRow);
}

struct NoteCase {
    const char* what;
    int rounds;  // of churn(4, rounds): 8 lines each
    DrawOptions options;
    bool cut;
};

void PrintTo(const NoteCase& c, std::ostream* out)
{
    *out << c.what;
}

class DrawPictureNoteTest : public ::testing::TestWithParam<NoteCase>
{};

// A picture cut at its cap says under its rows which lines it leaves out, and
// how to draw them; one that holds what it was asked for says nothing.
TEST_P(DrawPictureNoteTest, SaysWhichLinesDoNotFit)
{
    const NoteCase& c = GetParam();
    const Picture picture(churn(4, c.rounds), c.options);
    const std::vector<SvgElement> notes = picture.svg().find("//svg:text[@class='note']");
    if (!c.cut) {
        EXPECT_TRUE(notes.empty());
        return;
    }
    ASSERT_EQ(notes.size(), 1U);
    const std::string from = std::to_string(picture.drawn().endRow + 1);
    const std::string to = std::to_string(std::min(c.options.endRow, 8U * static_cast<std::uint32_t>(c.rounds)));
    EXPECT_EQ(notes[0].text, "Lines " + from + " to " + to +
                                 " are not drawn: they do not fit in 32000 pixels. --lines " + from + ":" + to +
                                 " draws them.");
    EXPECT_GT(notes[0].number("y"), picture.rowTop(static_cast<int>(picture.drawn().endRow) + 1));
    EXPECT_LE(notes[0].number("y"), picture.svg().root().number("height"));
}

INSTANTIATE_TEST_SUITE_P(Cuts, DrawPictureNoteTest,
                         ::testing::Values(NoteCase{"a long trace", 1250, {}, true},
                                           NoteCase{"a range longer than fits", 1250, rows(100, 5000), true},
                                           NoteCase{"a range that fits", 1250, rows(100, 1100), false},
                                           NoteCase{"every row asked for", 500, rows(0, trace::none, true), false},
                                           NoteCase{"a short trace", 10, {}, false}));

TEST(DrawPicture, SaysWhenOneLineDoesNotFit)
{
    const std::string trace = churn(4, 1250);
    const std::uint32_t fit = Picture(trace).drawn().endRow;
    const Picture picture(trace, rows(0, fit + 1));
    const std::string line = std::to_string(fit + 1);
    EXPECT_EQ(picture.one("//svg:text[@class='note']").text,
              "Line " + line + " is not drawn: it does not fit in 32000 pixels. --lines " + line + ":" + line +
                  " draws it.");
}

class DrawPictureWidthTest : public ::testing::TestWithParam<std::size_t>
{};

// 1,800 objects alive at once: as many lanes as fit in 32,000 pixels, and the
// rest left out; with lines as wide as the text column, too.
TEST_P(DrawPictureWidthTest, LeavesOutObjectsBeyondTheLanesThatFit)
{
    const Picture picture(churn(1800, 1, std::string(GetParam(), 'A')));
    EXPECT_LE(picture.svg().root().number("width"), defaultMaxSide);
    EXPECT_GT(picture.drawn().lanes, 1000U);
    EXPECT_EQ(picture.drawn().lanes + picture.drawn().objectsLeftOut, 1800U);
    EXPECT_EQ(picture.svg().find("//svg:rect[contains(@class,'lifeline')]").size(), picture.drawn().lanes);
    const std::vector<SvgElement> notes = picture.svg().find("//svg:text[@class='note']");
    ASSERT_EQ(notes.size(), 2U);  // its 3,600 lines do not fit either
    EXPECT_EQ(notes[1].text, std::to_string(picture.drawn().objectsLeftOut) +
                                 " objects are not drawn: made while all " + std::to_string(picture.drawn().lanes) +
                                 " lanes that fit were taken.");
}

// A picture too narrow for more than one lane still has that one, and says so in the singular.
TEST(DrawPicture, SaysWhenOneLaneIsAllThatFits)
{
    DrawOptions options;
    options.maxSide = 1220;  // the text column and one lane, and the rows of a short trace
    const Picture picture(churn(2, 1), options);
    EXPECT_EQ(picture.drawn().lanes, 1U);
    EXPECT_EQ(picture.one("//svg:text[@class='note']").text,
              "1 object is not drawn: made while all 1 lane that fits was taken.");
}

// A name of one letter, and one that makes each line wider than the text column shows.
INSTANTIATE_TEST_SUITE_P(Names, DrawPictureWidthTest, ::testing::Values(1, 200));

// A life that goes on after the rows drawn: #1 is assigned from an object
// made after them and shifted 40 times, #2 is moved into one and shows its
// emptied name; the one made after them dies and is printed dead, and a
// count disagrees.
std::string livesBeyond()
{
    std::string trace = line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeNamed, 2, 0x20, "B");
    for (int i = 0; i < 5; ++i) {
        trace += line(Kind::shifted, 0, 0x10, "A");
    }
    trace += line(Kind::madeNamed, 3, 0x30, "C");  // line 8, the last one drawn
    trace += line(Kind::madeNamed, 4, 0x40, "D");
    trace += line(Kind::assigned, 0, 0x10, "D", entry(EntryKind::assign, 0x40, "D"));
    for (int i = 0; i < 40; ++i) {
        trace += line(Kind::shifted, 0, 0x10, "D");
    }
    trace += line(Kind::madeMove, 5, 0x50, "B", entry(EntryKind::move, 0x20, "B"));
    trace += printed("shown: ", 0x20, "");
    trace += line(Kind::destroyed, 4, 0x40, "D");
    trace += printed("dead: ", 0x40, "D");
    trace += line(Kind::madeNamed, 9, 0x60, "E");
    trace += line(Kind::destroyed, 4, 0x20, "");
    return trace + line(Kind::destroyed, 3, 0x10, "D");
}

// A life that began before the rows drawn, line 46 on: #1 is shifted 35
// times, renamed by an assignment, moved from and shows its emptied name;
// #3, copied from #2, which dies before the rows, is moved from too. In the
// rows #2's address is printed dead and destroyed again, then #5 lives and
// dies there; #1 is assigned again.
constexpr std::uint32_t madeBeforeFirst = 45;
std::string madeBefore()
{
    std::string trace = line(Kind::madeNamed, 1, 0x10, "A") + line(Kind::madeNamed, 2, 0x40, "D");
    trace += line(Kind::madeCopy, 3, 0x50, "D", entry(EntryKind::copy, 0x40, "D"));
    trace += line(Kind::madeMove, 4, 0x60, "D", entry(EntryKind::move, 0x50, "D"));
    for (int i = 0; i < 35; ++i) {
        trace += line(Kind::shifted, 0, 0x10, "A");
    }
    trace += line(Kind::madeNamed, 5, 0x20, "B");
    trace += line(Kind::assigned, 0, 0x10, "B", entry(EntryKind::assign, 0x20, "B"));
    trace += line(Kind::madeMove, 6, 0x30, "B", entry(EntryKind::move, 0x10, "B"));
    trace += printed("emptied: ", 0x10, "");
    trace += line(Kind::destroyed, 5, 0x40, "D");
    trace += line(Kind::destroyed, 4, 0x20, "B");  // line 45, the last before the rows
    trace += printed("dead: ", 0x40, "D");
    trace += line(Kind::destroyed, 3, 0x40, "D");
    trace += line(Kind::madeNamed, 4, 0x40, "E");
    trace += line(Kind::destroyed, 3, 0x40, "E");
    trace += line(Kind::shifted, 0, 0x10, "");
    trace += line(Kind::assigned, 0, 0x10, "B", entry(EntryKind::assign, 0x30, "B"));
    trace += line(Kind::destroyed, 2, 0x30, "B");
    trace += line(Kind::destroyed, 1, 0x60, "D");
    trace += line(Kind::destroyed, 0, 0x50, "");
    return trace + line(Kind::destroyed, 0, 0x10, "B");
}

struct AsReadCase {
    const char* what;
    std::string trace;
    std::uint32_t firstRow;
    std::uint32_t endRow;
};

void PrintTo(const AsReadCase& c, std::ostream* out)
{
    *out << c.what;
}

class DrawPictureAsReadTest : public ::testing::TestWithParam<AsReadCase>
{};

// A trace followed as it is read, keeping only what a picture of some rows
// needs, draws the picture that the whole trace draws of those rows, hover
// texts and their counts included, and tells every warning of the trace.
TEST_P(DrawPictureAsReadTest, DrawsWhatTheWholeTraceDraws)
{
    const AsReadCase& c = GetParam();
    DrawOptions options;
    options.firstRow = c.firstRow;
    options.endRow = c.endRow;
    const Picture whole(c.trace, options);

    trace::TraceText text;
    text.keepRows(c.firstRow, c.endRow);
    trace::Lifelines lifelines;
    std::size_t told = 0;
    lifelines.followAsRead(text, listedLife, [&told](const trace::Warning&) { ++told; });
    text.append(c.trace);
    text.finish();
    std::ostringstream svg;
    drawPicture(svg, text, lifelines, options);

    EXPECT_EQ(svg.str(), whole.source());
    trace::TraceText all;
    all.append(c.trace);
    EXPECT_EQ(told, trace::Lifelines(all).warnings().size());
    EXPECT_EQ(lifelines.summary(), trace::Lifelines(all).summary());
}

INSTANTIATE_TEST_SUITE_P(Traces, DrawPictureAsReadTest,
                         ::testing::Values(AsReadCase{"the demo's start", readFile(fixturePath("demo.txt")), 0, 30},
                                           AsReadCase{"the demo's middle", readFile(fixturePath("demo.txt")), 20, 50},
                                           AsReadCase{"moves", readFile(fixturePath("moves.txt")), 30, 60},
                                           AsReadCase{"lives beyond the rows", livesBeyond(), 0, 8},
                                           AsReadCase{"lives beyond the rows, from line 3", livesBeyond(), 2, 8},
                                           AsReadCase{"made before the rows", madeBefore(), madeBeforeFirst, 52},
                                           AsReadCase{"made before the rows, to their end", madeBefore(),
                                                      madeBeforeFirst + 1, trace::none},
                                           AsReadCase{"made before the rows, from one line in them", madeBefore(),
                                                      madeBeforeFirst - 1, 46}));

// The cases above reach past the listed entries of a life that began
// before the rows, and a hollow stretch that began in its untold entries;
// they name an object that died before the rows, where another died since.
TEST(DrawPicture, TellsALifeThatBeganBeforeTheRowsDrawn)
{
    DrawOptions options;
    options.firstRow = madeBeforeFirst;
    const Picture picture(madeBefore(), options);
    const std::vector<std::string> life = linesOf(picture.one(bar).title);
    EXPECT_EQ(life.at(1), "line 1: made from a name and coordinates");
    EXPECT_EQ(life.at(30), "line 33: shifted by move(.,.)");
    EXPECT_EQ(life.at(31), "\xe2\x80\xa6 and 12 more");
    EXPECT_EQ(picture.one("//svg:rect[@class='moved-from'][@data-object='1']")["data-line"], "42");
    EXPECT_EQ(picture.one("//svg:rect[@class='moved-from'][@data-object='3']")["data-line"], "4");
    EXPECT_EQ(linesOf(picture.one("//svg:rect[contains(@class,'lifeline')][@data-object='3']").title).at(1),
              "line 3: copied from #2 D");
    const std::vector<SvgElement> warnings = picture.svg().find("//svg:text[@class='warning-text']");
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0].text, "line 46: prints 0x40, but #2 D died there on line 44");
}

// The case above reaches past the listed entries of a life.
TEST(DrawPicture, CountsALifeBeyondTheRowsDrawn)
{
    DrawOptions options;
    options.endRow = 8;
    const Picture picture(livesBeyond(), options);
    const std::vector<std::string> life = linesOf(picture.one(bar).title);
    EXPECT_EQ(life.back(), "\xe2\x80\xa6 and 18 more");
}

}  // namespace
}  // namespace lifelines

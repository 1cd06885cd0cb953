// Tests of the picture: text made safe for XML, and the elements drawn for
// the demo's trace and for warnings, found through their classes.

#include "svg_picture.h"

#include "demo_trace.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

namespace lifelines {
namespace {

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
        EscapeCase{"beyond U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement}));

// One drawn element: its class, its data-address and, for arrows, its data-source.
struct Drawn {
    std::string kind;
    std::string address;
    std::string source;
    bool operator<(const Drawn& other) const
    {
        return std::tie(kind, address, source) < std::tie(other.kind, other.address, other.source);
    }
    bool operator==(const Drawn& other) const
    {
        return std::tie(kind, address, source) == std::tie(other.kind, other.address, other.source);
    }
};

void PrintTo(const Drawn& d, std::ostream* out)
{
    *out << d.kind << " at " << d.address << (d.source.empty() ? "" : " from " + d.source);
}

std::multiset<Drawn> drawnElements(const std::string& svg)
{
    static const std::regex element(
        R"(class='(lifeline|copy|assign|move|leak|dangling|use-after-destruction)[ '][^>]*?data-address='(0x[0-9a-f]+)'(?: data-source='(0x[0-9a-f]+)')?)");
    std::multiset<Drawn> found;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), element); m != std::sregex_iterator(); ++m) {
        found.insert({(*m)[1], (*m)[2], (*m)[3]});
    }
    return found;
}

std::string picture(const TraceText& text, Lifelines& lifelines)
{
    lifelines.follow(text);
    std::ostringstream svg;
    drawPicture(svg, text, lifelines);
    return svg.str();
}

TEST(DrawPicture, DrawsEveryObjectEventAndFindingOfTheDemo)
{
    const DemoTrace demo = runDemo();
    TraceText text;
    text.append(demo.text);
    Lifelines lifelines;
    const std::string svg = picture(text, lifelines);
    auto at = [&demo](const char* name) { return demo.address.at(name); };

    std::multiset<Drawn> expected;
    for (const char* name : {"wp1", "wp2", "wp3", "copy1", "pEins", "pZwei", "pDrei", "copy2", "wp", "wp4", "parameter",
                             "result", "pFkt", "leaked", "leakedCopy", "pLocal", "rLocal", "heap1", "heap2"}) {
        expected.insert({"lifeline", at(name), ""});
    }
    for (const auto& [copy, source] : {std::pair{"copy1", "wp1"},
                                       {"copy2", "pEins"},
                                       {"parameter", "wp4"},
                                       {"result", "parameter"},
                                       {"leakedCopy", "leaked"}}) {
        expected.insert({"copy", at(copy), at(source)});
    }
    for (const char* source : {"result", "leakedCopy", "wp4"}) {
        expected.insert({"assign", at("wp"), at(source)});
    }
    expected.insert({{"move", at("wp4"), ""},
                     {"move", at("wp4"), ""},
                     {"leak", at("leaked"), ""},
                     {"dangling", at("pLocal"), ""},
                     {"dangling", at("rLocal"), ""}});
    EXPECT_EQ(drawnElements(svg), expected);

    // The lines stand as written, escaped; the leak's marker and a history are there to read.
    EXPECT_NE(svg.find(">&quot;before&quot; return from main</text>"), std::string::npos);
    EXPECT_NE(svg.find(">CWayPoint&lt;init(3)&gt;: 1 WayPoint: " + at("wp1") + " Eins &lt;1, 1&gt;</text>"),
              std::string::npos);
    EXPECT_NE(svg.find("never destroyed</text>"), std::string::npos);
    EXPECT_NE(svg.find("history:\n=  from " + at("wp4") + " Vier</title>"), std::string::npos);
}

TEST(DrawPicture, MarksEachWarningAtItsLine)
{
    TraceText text;
    text.append("CWayPoint<init(3)>: 1 WayPoint: 0x10 A <1, 1>\n"
                "CWayPoint<init(3)>: 5 WayPoint: 0x20 &lt; <1, 1>\n"
                "      ~CWayPoint(): 1 WayPoint: 0x30 C <1, 1>\n");
    Lifelines lifelines;
    const std::string svg = picture(text, lifelines);
    EXPECT_NE(svg.find("<g class='warning' data-line='2'><title>line 2: count 5, but 2 objects are alive</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("<g class='warning' data-line='3'><title>line 3: destroyed at 0x30, where nothing lives"),
              std::string::npos);
    EXPECT_NE(svg.find("0x20 &amp;lt; &lt;1, 1&gt;</text>"), std::string::npos);
}

}  // namespace
}  // namespace lifelines

// The calls beside a printed trace, as the page's rows: a waypoint whose
// constructor builds a silent member before it prints its line, and whose
// copy constructor prints nothing. The calls number the waypoint #1 and its
// member #2; the rows, in the order of the run, show the member first, and
// the page numbers every object by birth across both: each call row says the
// page's numbers.

#include "call_rows.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using explore::Call;

// A call of a special member, the `seq`-th record of the run, made at /src/a.cpp:LINE.
Call callOf(trace::Kind kind, const char* className, std::uint64_t address, std::uint64_t seq, std::uint32_t line,
            const char* name)
{
    Call call;
    call.kind = kind;
    call.className = className;
    call.size = std::string(className) == "Tag" ? 8 : 16;  // a waypoint holds its tag
    call.address = address;
    call.seq = seq;
    call.file = "/src/a.cpp";
    call.line = line;
    call.name = name;
    return call;
}

// The member `tag` of the waypoint at `holder`.
Call memberOf(Call call, std::uint64_t holder)
{
    call.enclosing = holder;
    call.member = "tag";
    call.name.clear();
    return call;
}

Call from(Call call, std::uint64_t source)
{
    call.source = source;
    return call;
}

TEST(CallRows, SayTheNumbersThePageGivesTheObjectsOfBothSources)
{
    using trace::Kind;
    explore::CallRecords records;
    records.calls = {
        callOf(Kind::madeNamed, "CWayPoint", 0x10, 1, 3, "start"),
        memberOf(callOf(Kind::constructed, "Tag", 0x18, 2, 3, ""), 0x10),
        from(callOf(Kind::madeCopy, "CWayPoint", 0x20, 4, 4, "copied"), 0x10),
        from(memberOf(callOf(Kind::madeCopy, "Tag", 0x28, 5, 4, ""), 0x20), 0x18),
        callOf(Kind::destroyed, "CWayPoint", 0x20, 6, 5, "copied"),
        memberOf(callOf(Kind::destroyed, "Tag", 0x28, 8, 5, ""), 0x20),
        callOf(Kind::destroyed, "CWayPoint", 0x10, 9, 5, "start"),
        memberOf(callOf(Kind::destroyed, "Tag", 0x18, 11, 5, ""), 0x10),
    };
    // The waypoint's lines, each written after the records before it.
    explore::Capture capture;
    capture.output = "CWayPoint<init(3)>: 1 WayPoint: 0x10 A <0, 0>\n"
                     "      ~CWayPoint(): 1 WayPoint: 0x20 A <0, 0>\n"
                     "      ~CWayPoint(): 0 WayPoint: 0x10 A <0, 0>\n";
    for (const std::uint64_t after : {3U, 7U, 10U}) {
        capture.lineChains.push_back(explore::noChain);
        capture.lineMaps.push_back(explore::noChain);
        capture.lineStreams.push_back(explore::Stream::output);
        capture.linePids.push_back(1);
        capture.lineThreads.push_back(1);
        capture.linePieces.emplace_back();
        capture.lineUnwritten.push_back(0);
        capture.lineOrders.push_back(explore::orderOfCall(after));
    }
    std::ostringstream warnings;
    const explore::CallRows rows = explore::addCallRows(
        capture, records, explore::disagreements(records.calls, capture.output), {}, "/src", warnings);
    EXPECT_EQ(rows.format, trace::InputFormat::both);
    EXPECT_EQ(linesOf(capture.output), (std::vector<std::string>{
                                           "made #1 Tag 0x18 at a.cpp:3 start.tag",
                                           "CWayPoint<init(3)>: 1 WayPoint: 0x10 A <0, 0>",
                                           "copy #3 CWayPoint 0x20 from #2 at a.cpp:4 copied",
                                           "copy #4 Tag 0x28 from #1 at a.cpp:4 copied.tag",
                                           "      ~CWayPoint(): 1 WayPoint: 0x20 A <0, 0>",
                                           "destroy #4 Tag 0x28 at a.cpp:5 copied.tag",
                                           "      ~CWayPoint(): 0 WayPoint: 0x10 A <0, 0>",
                                           "destroy #1 Tag 0x18 at a.cpp:5 start.tag",
                                       }));
    ASSERT_EQ(rows.marks.size(), 1U);
    EXPECT_EQ(rows.marks[0].first, 2U);  // the copy that printed nothing, at its row
}

}  // namespace

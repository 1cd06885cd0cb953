// Tests where the drawers' table of kinds meets the model's and the reader's:
// what the model says a kind does is what its looks show.

#include "kind_looks.h"
#include "lifelines.h"
#include "trace_format.h"

#include <gtest/gtest.h>

#include <string>

namespace lifelines {
namespace {

using trace::Found;

TEST(KindLooks, ShowWhatTheModelSaysEachKindDoes)
{
    for (const KindLook& look : kindLooks) {
        const trace::KindMeaning& meaning = trace::meaningOf(look.kind);
        const std::string kind = look.picture;
        // An object's bar tells the kind that made it; an object first seen
        // in an event of another kind is of unseen birth.
        EXPECT_EQ(look.bar == Mark::unseen, !meaning.makes) << kind;
        // What comes from a source is drawn as an arrow from it, a move with a move's head.
        const char* head = look.mark ? lookOf(*look.mark).arrowHead : "";
        EXPECT_EQ(std::string(head).empty(), !meaning.takesSource) << kind;
        if (meaning.takesSource) {
            EXPECT_EQ(std::string(head) == lookOf(Mark::move).arrowHead, meaning.isMove) << kind;
        }
        // --compare takes coordinates from the line that shows the event.
        if (look.comparesCoordinates) {
            EXPECT_EQ(trace::formatOf(look.kind).found, Found::ownLine) << kind;
        }
        // A finding is judged by the model: no line shows it as such.
        if (!std::string(look.finding).empty()) {
            EXPECT_EQ(trace::formatOf(look.kind).found, Found::nowhere) << kind;
        }
        EXPECT_FALSE(kind.empty());
    }
}

}  // namespace
}  // namespace lifelines

// Linked into each test of the lesson: when one fails, says what that means
// to a learner who has changed myCode/, once, at the end of the run.

#include <gtest/gtest.h>

#include <iostream>

namespace {

class LessonNote : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (::testing::UnitTest::GetInstance()->failed_test_count() > 0) {
            std::cout << "\nThese tests pin the lesson: the trace the unchanged myCode/ writes\n"
                         "(tests/expected_trace.txt). After a change to myCode/ they are expected to fail.\n"
                         "The tools' tests do not depend on myCode/: run them with ctest -L tools.\n";
        }
    }
};

// GoogleTest takes environments registered before main; it owns and deletes this one.
[[maybe_unused]] ::testing::Environment* const note = ::testing::AddGlobalTestEnvironment(new LessonNote);

}  // namespace

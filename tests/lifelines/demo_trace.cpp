// Running the demo for the lifelines tests.

#include "demo_trace.h"

#include "child_process.h"
#include "test_files.h"
#include "trace_pattern.h"

#include <gtest/gtest.h>

DemoTrace runDemo()
{
    DemoTrace demo;
    demo.text = runChild(WAYPOINT_DEMO).output;
    EXPECT_EQ(traceMismatch(readFile(EXPECTED_TRACE), demo.text, &demo.address), "");
    return demo;
}

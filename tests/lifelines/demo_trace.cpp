// Running the demo for the lifelines tests.

#include "demo_trace.h"

#include "child_process.h"
#include "trace_pattern.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

DemoTrace runDemo()
{
    DemoTrace demo;
    demo.text = runChild(WAYPOINT_DEMO).output;
    EXPECT_EQ(traceMismatch(readFile(EXPECTED_TRACE), demo.text, &demo.address), "");
    return demo;
}

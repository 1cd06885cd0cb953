// The demo's own trace, with the address of every object named as in the
// expected trace ({wp1}, {leaked}, ...), for tests of the lifelines tool.

#ifndef LIFELINES_TESTS_DEMO_TRACE_H
#define LIFELINES_TESTS_DEMO_TRACE_H

#include <map>
#include <string>

struct DemoTrace {
    std::string text;
    std::map<std::string, std::string> address;  // name in the expected trace -> address text
};

// Runs the built demo; fails the test that calls it if the trace is not the expected one.
DemoTrace runDemo();

#endif

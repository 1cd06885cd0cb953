// Files for tests: paths of a test process's own, and reading a whole file.

#ifndef TEST_FILES_H
#define TEST_FILES_H

#include <string>
#include <vector>

// A path for a file of this test process's own, removed when the process
// ends: tests that run side by side never share one.
std::string temporaryPath(const std::string& name);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// The path of a trace kept under tests/fixtures/, made by a real run.
std::string fixturePath(const std::string& name);

#endif

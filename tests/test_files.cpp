// Files for tests.

#include "test_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// Hands out paths for test files, notes each in the one list held here and removes them at exit;
// beside that it reads whole files and splits texts into lines.
std::vector<std::string>& handedOut()
{
    static std::vector<std::string> paths;
    return paths;
}

void removeHandedOut()
{
    for (const std::string& path : handedOut()) {
        std::remove(path.c_str());
    }
}

}  // namespace

std::string temporaryPath(const std::string& name)
{
    // An unset and an empty TMPDIR both fall back to /tmp.
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/waypoint-test-" +
                       std::to_string(getpid()) + "-" + name;
    // This call builds the static list before atexit registers the cleanup, so the list is
    // destroyed after the cleanup has walked it. Later paths need no second registration.
    if (handedOut().empty()) {
        std::atexit(removeHandedOut);  // the files go when the test process does
    }
    handedOut().push_back(path);
    return path;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string fixturePath(const std::string& name)
{
    return std::string(WAYPOINT_FIXTURES) + "/" + name;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

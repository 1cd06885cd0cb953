// Which sources a page holds and how it names paths: the names a shared page
// shows for files under the program's source root, under the home folder and
// elsewhere, and the files that only the file system can tell apart (a link
// out of the root that gdb did not resolve, a link within it, a FIFO).

#include "sources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct ShownCase {
    const char* what;
    std::vector<std::string> units;
    std::string home;
    bool fullPaths;
    std::string path;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* out)
{
    *out << c.what;
}

class SourcesShownTest : public ::testing::TestWithParam<ShownCase>
{};

TEST_P(SourcesShownTest, NamesAPathAsASharedPageMay)
{
    const ShownCase& c = GetParam();
    ASSERT_EQ(setenv("HOME", c.home.c_str(), 1), 0);
    explore::Capture capture;
    capture.units = c.units;
    const explore::Sources sources(capture, {}, c.fullPaths, "/nonexistent/program");
    EXPECT_EQ(sources.shown(c.path), c.shown);
}

const std::vector<std::string> project{"/h/learner/project/src/main.cpp", "/h/learner/project/src/model/point.cpp"};

INSTANTIATE_TEST_SUITE_P(
    Paths, SourcesShownTest,
    ::testing::Values(
        ShownCase{"in the root", project, "/h/learner", false, "/h/learner/project/src/model/point.h", "model/point.h"},
        ShownCase{"the root is the units' common folder",
                  {"/h/learner/project/src/main.cpp", "/h/learner/project/test/main.cpp"},
                  "/h/learner",
                  false,
                  "/h/learner/project/src/main.cpp",
                  "src/main.cpp"},
        ShownCase{"beside the root, in the home folder", project, "/h/learner", false, "/h/learner/lib/point.h",
                  "~/lib/point.h"},
        ShownCase{"a folder whose name begins as the root's", project, "/h/learner", false,
                  "/h/learner/project/src2/main.cpp", "~/project/src2/main.cpp"},
        ShownCase{"out of the root by ..", project, "/h/learner", false, "/h/learner/project/src/../../.ssh/id_rsa",
                  "~/.ssh/id_rsa"},
        ShownCase{"a home folder named with a slash at its end", project, "/h/learner/", false,
                  "/h/learner/lib/point.h", "~/lib/point.h"},
        ShownCase{"elsewhere", project, "/h/learner", false, "/usr/include/c++/12/iostream",
                  "/usr/include/c++/12/iostream"},
        ShownCase{"in full when asked", project, "/h/learner", true, "/h/learner/project/src/main.cpp",
                  "/h/learner/project/src/main.cpp"},
        // Units with nothing in common but "/": each unit's folder is a root, named by its last part.
        ShownCase{"units far apart", {"/srv/a/x.cpp", "/opt/b/y.cpp"}, "/h/learner", false, "/opt/b/y.h", "b/y.h"},
        ShownCase{"no units", {}, "/h/learner", false, "/h/learner/project/src/main.cpp", "~/project/src/main.cpp"}));

// A folder of the test's own, with a root, a file outside it, and links.
class SourcesReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sources-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        ASSERT_EQ(mkdir((folder_ + "/root").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder_ + "/outside").c_str(), 0700), 0);
        std::ofstream(folder_ + "/root/main.cpp") << "int main() {}\n";
        std::ofstream(folder_ + "/outside/secret.h") << "a secret\n";
        ASSERT_EQ(symlink("../outside/secret.h", (folder_ + "/root/out.h").c_str()), 0);
        ASSERT_EQ(symlink("main.cpp", (folder_ + "/root/in.h").c_str()), 0);
        ASSERT_EQ(mkfifo((folder_ + "/root/fifo.h").c_str(), 0600), 0);
    }
    void TearDown() override
    {
        for (const char* name : {"root/main.cpp", "root/out.h", "root/in.h", "root/fifo.h", "outside/secret.h"}) {
            std::remove((folder_ + "/" + name).c_str());
        }
        for (const char* name : {"root", "outside", ""}) {
            rmdir((folder_ + "/" + name).c_str());
        }
    }
    explore::SourceFile read(const std::string& name)
    {
        explore::Capture capture;
        capture.units = {folder_ + "/root/main.cpp"};
        capture.files = {folder_ + "/" + name};
        const explore::Sources sources(capture, {}, false, "/nonexistent/program");
        return sources.files().at(0);
    }

    std::string folder_;
};

// gdb names a file by its real path; the check does not depend on it.
TEST_F(SourcesReadTest, DoesNotFollowALinkOutOfTheRoot)
{
    const explore::SourceFile file = read("root/out.h");
    EXPECT_FALSE(file.embedded);
    EXPECT_EQ(file.whyNot, "a link to a file outside the source root");
    EXPECT_EQ(file.shown, "out.h");
    EXPECT_TRUE(file.lines.empty());
}

TEST_F(SourcesReadTest, FollowsALinkWithinTheRoot)
{
    const explore::SourceFile file = read("root/in.h");
    EXPECT_TRUE(file.embedded) << file.whyNot;
    EXPECT_EQ(file.lines, std::vector<std::string>{"int main() {}"});
}

// Opening a FIFO for reading would wait for a writer for ever: the alarm ends such a wait.
TEST_F(SourcesReadTest, RefusesAFifoWithoutWaitingForIt)
{
    alarm(10);
    const explore::SourceFile file = read("root/fifo.h");
    alarm(0);
    EXPECT_FALSE(file.embedded);
    EXPECT_EQ(file.whyNot, "not a regular file");
}

}  // namespace

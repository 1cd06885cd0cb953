// Tests of OutputFile: which targets are refused (by the check ahead of the
// work and when opened) and which are written in place, that a replaced file keeps its mode and is never seen
// half-written, and that no failure (a full disk, a failed rename) loses the old file or leaves a new one behind.

#include "output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string oldContent = "the old picture\n";
const std::string newContent = "<svg>the new picture</svg>\n";

std::string contentOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), mode);
}

// What a descriptor holds that can be read without waiting.
std::string drain(int descriptor)
{
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    std::string text;
    std::array<char, 4096> piece{};
    for (ssize_t got = 0; (got = read(descriptor, piece.data(), piece.size())) > 0;) {
        text.append(piece.data(), static_cast<std::size_t>(got));
    }
    return text;
}

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A folder of the test's own, with what a case puts in it, removed after.
struct Scene {
    std::string folder;
    std::vector<std::string> protectedPaths;
    int readBack = -1;  // where what is written in place can be read
    std::vector<int> held;

    Scene()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/waypoint-output-XXXXXX";
        folder = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene()
    {
        for (const int descriptor : held) {
            close(descriptor);
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    [[nodiscard]] std::string at(const std::string& name) const { return folder + "/" + name; }

    [[nodiscard]] std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    int hold(int descriptor)
    {
        held.push_back(descriptor);
        return descriptor;
    }
};

struct Target {
    const char* what;
    std::string (*arrange)(Scene&);  // makes the target; returns its path
    const char* refusal;             // a regular expression for the reason, or nullptr when it is written
    std::string contentAfter;        // what the target holds after the try
    mode_t typeAfter;                // what lstat sees at the path after the try
    mode_t modeAfter;                // its permissions, for files; 0: not looked at
};

constexpr mode_t umaskMode = 01000;  // as modeAfter: 0666 less the umask, a new file's

void PrintTo(const Target& t, std::ostream* out)
{
    *out << t.what;
}

std::string existingFile(Scene& scene)
{
    writeFile(scene.at("picture.svg"), oldContent, 0646);  // a mode any umask would narrow
    return scene.at("picture.svg");
}

std::string protectedProgram(Scene& scene)
{
    writeFile(scene.at("program"), oldContent, 0755);
    scene.protectedPaths = {scene.at("program")};
    return scene.at("program");
}

std::string pipeDescriptor(Scene& scene)
{
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0) {
        return "";
    }
    scene.readBack = scene.hold(ends[0]);
    return "/dev/fd/" + std::to_string(scene.hold(ends[1]));
}

const std::vector<Target> targets = {
    {"a new file", [](Scene& s) { return s.at("new.svg"); }, nullptr, newContent, S_IFREG, umaskMode},
    // The new file beside it takes a name of its own within the 255 bytes a name may have.
    {"a new file of the longest name", [](Scene& s) { return s.at(std::string(255, 'n')); }, nullptr, newContent,
     S_IFREG, umaskMode},
    {"an existing file, which keeps its mode", existingFile, nullptr, newContent, S_IFREG, 0646},
    {"a directory",
     [](Scene& s) {
         mkdir(s.at("folder").c_str(), 0755);
         return s.at("folder");
     },
     "Is a directory", "", S_IFDIR, 0},
    {"a name that ends in a slash", [](Scene& s) { return s.at("missing/"); }, "Is a directory", "", 0, 0},
    {"a read-only file, whoever runs the test",
     [](Scene& s) {
         writeFile(s.at("kept.svg"), oldContent, 0444);
         return s.at("kept.svg");
     },
     "Permission denied|the file is read-only", oldContent, S_IFREG, 0444},
    {"a symbolic link to a file",
     [](Scene& s) {
         writeFile(s.at("real.svg"), oldContent);
         symlink("real.svg", s.at("link.svg").c_str());
         return s.at("link.svg");
     },
     "it is a symbolic link, which is never written through; name the file itself", oldContent, S_IFLNK, 0},
    {"a symbolic link to nothing",
     [](Scene& s) {
         symlink("nothing.svg", s.at("dangling.svg").c_str());
         return s.at("dangling.svg");
     },
     "it is a symbolic link, .*", "", S_IFLNK, 0},
    {"the protected file itself", protectedProgram, "it is the same file as '.*/program', which is never overwritten",
     oldContent, S_IFREG, 0755},
    {"the protected file spelled with ./",
     [](Scene& s) { return s.folder + "/./" + protectedProgram(s).substr(s.folder.size() + 1); },
     "it is the same file as '.*/program', which is never overwritten", oldContent, S_IFREG, 0755},
    {"a hard link to the protected file",
     [](Scene& s) {
         link(protectedProgram(s).c_str(), s.at("other-name").c_str());
         return s.at("other-name");
     },
     "it is the same file as '.*/program', which is never overwritten", oldContent, S_IFREG, 0755},
    {"a file in a missing folder", [](Scene& s) { return s.at("missing/new.svg"); }, "No such file or directory", "", 0,
     0},
    {"/dev/null, in place", [](Scene&) { return std::string("/dev/null"); }, nullptr, "", S_IFCHR, 0},
    {"another device", [](Scene&) { return std::string("/dev/zero"); },
     "it is a device; of devices only /dev/null, /dev/stdout and /dev/stderr are written", "", S_IFCHR, 0},
    {"a FIFO, in place",
     [](Scene& s) {
         mkfifo(s.at("fifo").c_str(), 0600);
         // Open for reading and writing, it has a reader at once, and holds what is written.
         s.readBack = s.hold(open(s.at("fifo").c_str(), O_RDWR));
         return s.at("fifo");
     },
     nullptr, newContent, S_IFIFO, 0},
    {"a pipe named by /dev/fd/N, in place", pipeDescriptor, nullptr, newContent, 0, 0},
    {"a pipe named by /proc/self/fd/N, in place", [](Scene& s) { return "/proc/self" + pipeDescriptor(s).substr(4); },
     nullptr, newContent, 0, 0},
    {"a descriptor open only for reading",
     [](Scene& s) {
         pipeDescriptor(s);
         return "/dev/fd/" + std::to_string(s.readBack);
     },
     "Bad file descriptor", "", 0, 0},
    {"a socket, in place",
     [](Scene& s) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, s.at("socket").c_str(), sizeof address.sun_path - 1);
         const int listening = s.hold(socket(AF_UNIX, SOCK_STREAM, 0));
         // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket interface's own way
         if (bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
             listen(listening, 1) != 0) {
             return std::string("/no-socket-could-be-made");
         }
         s.readBack = listening;  // accepted when the test reads it back
         return s.at("socket");
     },
     nullptr, newContent, S_IFSOCK, 0},
};

class OutputFileTargetTest : public ::testing::TestWithParam<Target>
{};

TEST_P(OutputFileTargetTest, IsRefusedOrWrittenAndLeavesNothingElse)
{
    const Target& target = GetParam();
    Scene scene;
    ASSERT_FALSE(scene.folder.empty());
    const std::string path = target.arrange(scene);
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    std::set<std::string> expectedNames = scene.names();

    // The check ahead of the work refuses what opening refuses, and makes nothing.
    const std::optional<std::string> refusal = output::OutputFile::refusal(path, scene.protectedPaths);
    EXPECT_EQ(scene.names(), expectedNames);
    {
        output::OutputFile file(path, scene.protectedPaths);
        EXPECT_EQ(refusal.value_or(""), file.problem());
        if (target.refusal != nullptr) {
            EXPECT_FALSE(file.ok());
            EXPECT_TRUE(std::regex_match(file.problem(), std::regex(target.refusal))) << file.problem();
        } else {
            EXPECT_TRUE(file.ok()) << file.problem();
        }
        file.stream() << newContent;
        EXPECT_EQ(file.commit(), target.refusal == nullptr) << file.problem();
    }

    if (scene.readBack >= 0 && S_ISSOCK(before.st_mode)) {
        scene.readBack = scene.hold(accept(scene.readBack, nullptr, nullptr));
    }
    struct stat kind {};
    const bool isFile = stat(path.c_str(), &kind) == 0 && S_ISREG(kind.st_mode);  // not a device that never ends
    const std::string content = scene.readBack >= 0 ? drain(scene.readBack) : isFile ? contentOf(path) : "";
    EXPECT_EQ(content, target.contentAfter);
    struct stat after {};
    if (target.typeAfter != 0) {
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, target.typeAfter);
    }
    if (target.modeAfter != 0) {
        EXPECT_EQ(after.st_mode & 07777, target.modeAfter == umaskMode ? newFileMode() : target.modeAfter);
    }
    if (!existed && target.refusal == nullptr && path.rfind(scene.folder + "/", 0) == 0) {
        expectedNames.insert(path.substr(scene.folder.size() + 1));
    }
    EXPECT_EQ(scene.names(), expectedNames) << "a file left beside the target, or one missing";
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputFileTargetTest, ::testing::ValuesIn(targets));

class OutputFileTest : public ::testing::Test
{
protected:
    Scene scene_;
};

// The new file is made under a name nobody can plant a link at ahead of
// time: links at every name a fixed scheme might use lead nowhere.
TEST_F(OutputFileTest, FollowsNoLinkPlantedBesideTheTarget)
{
    const std::string outside = scene_.at("outside");
    mkdir(outside.c_str(), 0755);
    const std::string inside = scene_.at("inside");
    mkdir(inside.c_str(), 0755);
    const std::string path = inside + "/page.html";
    writeFile(path, oldContent);
    for (const char* name : {"page.html.partial", "page.html.tmp", ".page.html.tmp", ".page.html.partial", "page.html~",
                             ".page.html", "page.tmp", ".page.html.XXXXXX"}) {
        symlink((outside + "/" + name).c_str(), (inside + "/" + name).c_str());
    }
    const std::set<std::string> planted = [&] {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(inside)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }();

    std::set<std::string> newNames;
    for (int run = 0; run < 2; ++run) {
        output::OutputFile file(path, {});
        ASSERT_TRUE(file.ok()) << file.problem();
        file.stream() << newContent;
        file.stream().flush();
        for (const fs::directory_entry& entry : fs::directory_iterator(inside)) {
            if (planted.count(entry.path().filename().string()) == 0) {
                newNames.insert(entry.path().filename().string());
                EXPECT_TRUE(entry.is_regular_file() && !entry.is_symlink()) << entry.path();
            }
        }
        ASSERT_TRUE(file.commit()) << file.problem();
    }

    EXPECT_EQ(newNames.size(), 2U) << "the two runs' new files had one name";
    EXPECT_TRUE(fs::is_empty(outside)) << "a link was followed out of the folder";
    EXPECT_EQ(contentOf(path), newContent);
    EXPECT_TRUE(fs::is_symlink(inside + "/page.html.partial"));
}

// The target never holds half a file: until commit it is the old file.
TEST_F(OutputFileTest, KeepsTheOldFileUntilCommitAndWithoutIt)
{
    const std::string path = scene_.at("page.html");
    writeFile(path, oldContent);
    {
        output::OutputFile file(path, {});
        ASSERT_TRUE(file.ok()) << file.problem();
        file.stream() << std::string(1 << 20, 'x');
        file.stream().flush();
        EXPECT_EQ(contentOf(path), oldContent);
    }
    EXPECT_EQ(contentOf(path), oldContent);
    EXPECT_EQ(scene_.names(), std::set<std::string>{"page.html"});
}

// A file size limit, as a full disk would, stops the write part way: the
// old file stays, the new one goes, and the reason is told. Run in a child,
// which the limit and its signal concern alone; SIGXFSZ keeps its default
// there, which would kill the child had the file not turned it off.
TEST_F(OutputFileTest, KeepsTheOldFileWhenTheDiskIsFull)
{
    const std::string path = scene_.at("picture.svg");
    writeFile(path, oldContent);
    std::array<int, 2> report{};
    ASSERT_EQ(pipe(report.data()), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        output::OutputFile file(path, {});
        file.stream() << std::string(1 << 20, 'x');
        const bool committed = file.commit();
        const std::string said = file.problem();
        const ssize_t sent = write(report[1], said.data(), said.size());
        _exit(committed || sent < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string said = drain(report[0]);  // a line, which the pipe holds whole
    close(report[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
    EXPECT_EQ(said, std::strerror(EFBIG));
    EXPECT_EQ(contentOf(path), oldContent);
    EXPECT_EQ(scene_.names(), std::set<std::string>{"picture.svg"});
}

// A rename that fails (here: a folder took the target's place meanwhile)
// leaves the new file nowhere.
TEST_F(OutputFileTest, LeavesNoNewFileWhenTheRenameFails)
{
    const std::string path = scene_.at("page.html");
    output::OutputFile file(path, {});
    ASSERT_TRUE(file.ok()) << file.problem();
    file.stream() << newContent;
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    writeFile(path + "/inside", oldContent);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.problem(), std::strerror(EISDIR));
    EXPECT_EQ(scene_.names(), std::set<std::string>{"page.html"});
    EXPECT_EQ(contentOf(path + "/inside"), oldContent);
}

// A write that fails in place, here to a pipe nobody reads, is an error.
TEST_F(OutputFileTest, TellsAWriteErrorInPlace)
{
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    close(ends[0]);
    const auto previous = signal(SIGPIPE, SIG_IGN);
    output::OutputFile file("/dev/fd/" + std::to_string(scene_.hold(ends[1])), {});
    ASSERT_TRUE(file.ok()) << file.problem();
    EXPECT_TRUE(file.inPlace());
    file.stream() << newContent;
    EXPECT_FALSE(file.commit());
    signal(SIGPIPE, previous);
    EXPECT_EQ(file.problem(), std::strerror(EPIPE));
}

// Root, who may give a file away, replaces another user's file with one that
// is still that user's: it stays theirs to write.
TEST_F(OutputFileTest, KeepsTheOwnerWhenRootReplacesAFile)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file of another user's here";
    }
    const std::string path = scene_.at("theirs.svg");
    writeFile(path, oldContent, 0664);
    ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
    output::OutputFile file(path, {});
    file.stream() << newContent;
    ASSERT_TRUE(file.commit()) << file.problem();
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 4321U);
    EXPECT_EQ(after.st_gid, 4322U);
    EXPECT_EQ(after.st_mode & 07777, 0664U);
    EXPECT_EQ(contentOf(path), newContent);
}

// A caller that learns what to protect only after its work (the explorer,
// its program's sources) is refused at commit, by any spelling.
TEST_F(OutputFileTest, RefusesAtCommitAPathProtectedAfterOpening)
{
    const std::string path = scene_.at("main.cpp");
    writeFile(path, oldContent);
    output::OutputFile file(path, {scene_.at("other.cpp")});
    ASSERT_TRUE(file.ok()) << file.problem();
    file.stream() << newContent;
    file.protect({scene_.folder + "/../" + fs::path(scene_.folder).filename().string() + "/main.cpp"});
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(std::regex_match(file.problem(), std::regex("it is the same file as '.*main.cpp', .*")))
        << file.problem();
    EXPECT_EQ(contentOf(path), oldContent);
    EXPECT_EQ(scene_.names(), std::set<std::string>{"main.cpp"});

    EXPECT_EQ(output::protectedReason(scene_.at("elsewhere.html"), {path}), std::nullopt);
    EXPECT_NE(output::protectedReason(scene_.folder + "/./main.cpp", {path}), std::nullopt);
}

}  // namespace

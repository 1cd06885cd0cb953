// Running gdb with the capture script, and reading what it recorded.

#include "capture.h"

#include "embedded_files.h"
#include "marks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sstream>
#include <string_view>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace explore {

namespace {

// Descriptors the program gets its standard output and error from: fixed,
// since the capture script moves them into place by number.
constexpr int outputDescriptor = 3;
constexpr int errorDescriptor = 4;
// Beyond the program's own timeout: gdb's start and its reading of symbols.
constexpr double gdbGrace = 30.0;

[[noreturn]] void cannotRun(const std::string& what)
{
    throw CannotRun{what + ": " + std::strerror(errno)};
}

constexpr const char* marksLibraryName = "libwaypoint_marks.so";

bool isRegularFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A file this program needs at run time: beside it, as in the build tree, or
// else in the folder it is installed into, named relative to the installed
// executable, so that the installation works under any prefix.
std::string besideThisProgram(const char* name)
{
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    const std::string path(self.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::string beside = folder + name;
#ifdef WAYPOINT_RUNTIME_FROM_BIN
    struct stat status {};
    if (stat(beside.c_str(), &status) != 0) {
        return folder + WAYPOINT_RUNTIME_FROM_BIN + "/" + name;
    }
#endif
    return beside;
}

bool isExecutableFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        folders.remove_prefix(colon + 1);
    }
}

// The files of a run's temporary folder. Their paths are also kept where a
// signal handler can reach them, which may remove them when the run must end
// at once.
constexpr std::array<const char*, 10> temporaryNames{"capture.py",     "calls.py",      "records", "calls",
                                                     "output",         "gdb.log",       "marks",   "launch",
                                                     "command-output", marksLibraryName};
using PathBuffer = std::array<char, 4096>;
std::array<PathBuffer, temporaryNames.size() + 1> temporaryPaths{};  // the files, then the folder
volatile std::sig_atomic_t temporaryFolderMade = 0;

void removeTemporaryFiles()  // async-signal-safe
{
    if (temporaryFolderMade == 0) {
        return;
    }
    for (std::size_t i = 0; i < temporaryNames.size(); ++i) {
        unlink(temporaryPaths[i].data());
    }
    rmdir(temporaryPaths.back().data());
}

// A folder of this run's own for the script, the records and the output,
// removed with everything in it when the run is over.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/waypoint-explore-XXXXXX";
        if (pattern.size() + 32 > PathBuffer().size()) {
            errno = ENAMETOOLONG;
            cannotRun("cannot make a temporary folder in " + pattern.substr(0, pattern.rfind('/')));
        }
        if (mkdtemp(pattern.data()) == nullptr) {
            cannotRun("cannot make a temporary folder in " + pattern.substr(0, pattern.rfind('/')));
        }
        path_ = pattern;
        for (std::size_t i = 0; i <= temporaryNames.size(); ++i) {
            const std::string path = i < temporaryNames.size() ? file(temporaryNames[i]) : path_;
            std::copy(path.begin(), path.end(), temporaryPaths[i].begin());
            temporaryPaths[i][path.size()] = '\0';
        }
        temporaryFolderMade = 1;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder()
    {
        removeTemporaryFiles();
        temporaryFolderMade = 0;
    }
    [[nodiscard]] std::string file(const char* name) const { return path_ + "/" + name; }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    [[nodiscard]] int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// How every way this process ends takes gdb, the program and the program's
// process group with it. What the handlers need is kept in these, set by
// the run and read by the handlers.
volatile std::sig_atomic_t runningGdb = 0;     // gdb's process while it runs
volatile std::sig_atomic_t programGroup = 0;   // the program's process group, once it runs
volatile std::sig_atomic_t terminalGiven = 0;  // the terminal's foreground was given to the program
volatile std::sig_atomic_t interruptions = 0;
constexpr std::array<int, 4> endingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// As this process found them: the program starts with the same.
struct Inherited {
    bool known = false;
    sigset_t ignored{};
    sigset_t blocked{};
};
Inherited inherited;

void takeTheTerminalBack()  // async-signal-safe
{
    if (terminalGiven == 0) {
        return;
    }
    terminalGiven = 0;
    sigset_t quiet;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGTTOU);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &quiet, &before);
    if (tcgetpgrp(STDIN_FILENO) == programGroup) {
        tcsetpgrp(STDIN_FILENO, getpgrp());
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// What is left of the program: its children, and anything else in its group.
void endTheProgramGroup()  // async-signal-safe
{
    if (programGroup > 0) {
        kill(-static_cast<pid_t>(programGroup), SIGKILL);
    }
}

void say(std::string_view text)  // async-signal-safe
{
    if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
        return;  // nowhere left to say it
    }
}

// Everything ends, now, and this process with the signal that asked for it.
[[noreturn]] void endAtOnce(int signal)  // async-signal-safe
{
    endTheProgramGroup();
    if (runningGdb > 0) {
        kill(static_cast<pid_t>(runningGdb), SIGKILL);  // the program goes with it: its parent-death signal
    }
    takeTheTerminalBack();
    removeTemporaryFiles();
    say(signal == SIGINT ? "waypoint-explore: interrupted again: stopped at once, no page written\n"
                         : "waypoint-explore: ended by a signal: stopped at once, no page written\n");
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// The first Ctrl-C goes to the program's process group, as a terminal sends
// it; the capture script stops the program there and the page is written.
// Any other ending signal, or Ctrl-C again, ends everything at once.
extern "C" void onEndingSignal(int signal)
{
    if (signal == SIGINT && ++interruptions == 1 && programGroup > 0 && runningGdb > 0) {
        kill(-static_cast<pid_t>(programGroup), SIGINT);
        return;
    }
    endAtOnce(signal);
}

// What ends the program's process group when this process dies by SIGKILL,
// where no handler runs: a small process of its own, forked before gdb, which
// waits on a socket whose other end only this process holds (close-on-exec,
// so neither gdb nor the program inherits it). End of file means this process
// is gone, however it went: it kills the groups it was told of, and exits.
// On a normal end it is told to exit, and does. A socket, not a pipe: a
// write to it raises no SIGPIPE here if the watchdog is gone.
class Watchdog
{
public:
    Watchdog()
    {
        std::array<int, 2> ends{-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
            throw CannotRun{"cannot make a socket to the watchdog"};
        }
        sigset_t all;
        sigfillset(&all);
        sigset_t before;
        sigprocmask(SIG_SETMASK, &all, &before);  // this process's handlers never run in it
        pid_ = fork();
        if (pid_ == 0) {
            watch(ends[0]);
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        close(ends[0]);
        if (pid_ < 0) {
            close(ends[1]);
            throw CannotRun{"cannot start the watchdog"};
        }
        fd_ = ends[1];
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() { standDown(); }

    // A process group to end, with its leader, if this process dies.
    void guard(pid_t group) const { post(group); }

    // The run is over and its groups are ended: the watchdog exits, killing nothing.
    void standDown()
    {
        if (fd_ < 0) {
            return;
        }
        post(0);
        close(fd_);
        fd_ = -1;
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

private:
    // Only async-signal-safe calls: it is a copy of this process, never executed anew.
    // Every signal stays blocked, Ctrl-C and a hang-up too: it ends by its socket alone.
    [[noreturn]] static void watch(int told)
    {
        // No descriptor of this process's: not the terminal, not the program's output.
        if (told > 0) {
            close_range(0, static_cast<unsigned>(told) - 1, 0);
        }
        close_range(static_cast<unsigned>(told) + 1, ~0U, 0);
        std::array<std::int32_t, 8> groups{};
        std::size_t known = 0;
        while (true) {
            std::int32_t group = 0;
            const ssize_t got = read(told, &group, sizeof group);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got == static_cast<ssize_t>(sizeof group) && group == 0) {
                _exit(0);
            }
            if (got == static_cast<ssize_t>(sizeof group)) {
                if (known < groups.size()) {
                    groups[known++] = group;
                }
                continue;
            }
            for (std::size_t i = 0; i < known; ++i) {
                kill(-groups[i], SIGKILL);
                kill(groups[i], SIGKILL);  // a leader that has not yet made its group
            }
            _exit(0);
        }
    }
    void post(std::int32_t group) const
    {
        // Four bytes are sent whole: the socket's buffer never fills with so few.
        while (send(fd_, &group, sizeof group, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
};

// A file's bytes, at most `limit` of them, read straight into their string.
std::string readWhole(const std::string& path, std::uint64_t limit = ~std::uint64_t{0})
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(std::min(static_cast<std::uint64_t>(size), limit)), '\0');
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A descriptor of this process, and the number gdb gets it as.
struct Passed {
    int from;
    int to;
};

// Only async-signal-safe calls from fork to exec. Each descriptor is first
// copied above every target, so that none is overwritten before it is copied.
[[noreturn]] void becomeGdb(const std::vector<Passed>& passed, pid_t parent, char* const* argv, char* const* envp)
{
    // gdb ends when this process does, however it ends; a group of its own
    // keeps the terminal's signals, which are the program's, away from it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent || setpgid(0, 0) != 0) {
        _exit(126);
    }
    std::array<int, 16> copies{};
    if (passed.size() > copies.size()) {
        _exit(126);
    }
    for (std::size_t i = 0; i < passed.size(); ++i) {
        copies[i] = fcntl(passed[i].from, F_DUPFD_CLOEXEC, 20);
        if (copies[i] < 0) {
            _exit(126);
        }
    }
    for (std::size_t i = 0; i < passed.size(); ++i) {
        if (dup2(copies[i], passed[i].to) < 0) {
            _exit(126);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv, envp);
    _exit(127);
}

// The launch description waypoint-explore-exec reads: see there.
std::string launchDescription(const Request& request, const std::vector<std::string>& environment,
                              const std::vector<Passed>& moves, const std::vector<int>& closed, bool foreground)
{
    std::string text;
    const auto add = [&text](const std::string& word) {
        text += word;
        text += '\0';
    };
    const auto addSignals = [&add](const sigset_t& set) {
        std::vector<std::string> numbers;
        for (int signal = 1; signal < NSIG; ++signal) {
            if (sigismember(&set, signal) == 1) {
                numbers.push_back(std::to_string(signal));
            }
        }
        add(std::to_string(numbers.size()));
        std::for_each(numbers.begin(), numbers.end(), add);
    };
    add("waypoint-explore-exec 1");
    add(request.program);
    add(std::to_string(request.arguments.size() + 1));
    add(request.program);
    std::for_each(request.arguments.begin(), request.arguments.end(), add);
    add(std::to_string(environment.size()));
    std::for_each(environment.begin(), environment.end(), add);
    add(std::to_string(moves.size()));
    for (const Passed& move : moves) {
        add(std::to_string(move.from) + ">" + std::to_string(move.to));
    }
    add(std::to_string(closed.size()));
    for (const int fd : closed) {
        add(std::to_string(fd));
    }
    addSignals(inherited.ignored);
    addSignals(inherited.blocked);
    add(foreground ? "1" : "0");
    return text;
}

// gdb's own surroundings: only what it needs, and a home of the run's own,
// so that nothing of the user's (init files, Python's user site, its
// configuration folders) runs in it. The program gets the user's whole
// environment through the launch description instead.
std::vector<std::string> gdbEnvironment(const std::string& home)
{
    std::vector<std::string> kept;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        const std::string_view name = text.substr(0, text.find('='));
        if (name == "PATH" || name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0 || name == "TZ" ||
            name == "TMPDIR" || name == "LD_LIBRARY_PATH") {
            kept.emplace_back(text);
        }
    }
    kept.push_back("HOME=" + home);
    return kept;
}

// waypoint-explore-exec, beside this program or in its installed run-time folder.
std::string execHelper()
{
    std::string path = besideThisProgram("waypoint-explore-exec");
    if (!isExecutableFile(path)) {
        errno = ENOENT;
        cannotRun("cannot run " + path + ", which waypoint-explore needs");
    }
    return path;
}

// Counts the program's lines and bytes as its output grows, up to the
// bounds; reads the file in pieces, so that it holds no more than one of them.
class OutputBound
{
public:
    OutputBound(std::uint64_t lineLimit, std::uint64_t byteLimit) : lineLimit_(lineLimit), byteLimit_(byteLimit) {}
    // What to ask of the capture script when the output has just passed a
    // bound ("lines N" or "bytes N"); empty otherwise.
    std::string follow(int fd)
    {
        if (reached_) {
            return {};
        }
        std::array<char, 65536> chunk{};
        while (true) {
            const ssize_t got = pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(read_));
            if (got <= 0) {
                return {};
            }
            for (ssize_t i = 0; i < got; ++i) {
                const std::uint64_t at = read_ + static_cast<std::uint64_t>(i);
                if (at == byteLimit_) {
                    end_ = at;
                    reached_ = true;
                    return "bytes " + std::to_string(byteLimit_) + "\n";
                }
                if (chunk[static_cast<std::size_t>(i)] == '\n' && ++lines_ == lineLimit_) {
                    end_ = at + 1;
                    reached_ = true;
                    return "lines " + std::to_string(lineLimit_) + "\n";
                }
            }
            read_ += static_cast<std::uint64_t>(got);
        }
    }
    [[nodiscard]] bool reached() const { return reached_; }
    // The bytes within the bound.
    [[nodiscard]] std::uint64_t end() const { return end_; }

private:
    std::uint64_t lineLimit_;
    std::uint64_t byteLimit_;
    std::uint64_t lines_ = 0;
    std::uint64_t read_ = 0;
    std::uint64_t end_ = 0;
    bool reached_ = false;
};

void tell(int socket, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = send(socket, text.data(), text.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // gdb is gone: its ending is read from its records
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The ending signals are held back while gdb is reaped and forgotten, so that
// no handler sends a signal to a process number that was used again.
class HeldSignals
{
public:
    HeldSignals()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : endingSignals) {
            sigaddset(&held, signal);
        }
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_{};
};

std::string bytesOf(const nlohmann::ordered_json& value)
{
    std::optional<std::string> bytes = bytesOfRecord(value.get_ref<const std::string&>());
    if (!bytes) {
        throw CannotRun{"the capture's records are damaged: a string holds more than bytes"};
    }
    return std::move(*bytes);
}

// What gdb saw of a flush inside the C library.
struct GdbDrain {
    std::uint64_t seq;
    std::uint32_t pid;
    std::uint32_t tid;
    std::uint64_t file;
    int fd;
    std::int64_t offset;
    std::string bytes;
    bool pending = false;   // still in its buffer when a signal stopped the program
    bool input = false;     // not a flush: what a read from standard input brought
    std::size_t index = 0;  // among gdb's records of flushes and reads, in the order they were made
};

// When something happened, among everything recorded: a record of the marks
// file SEQ comes after every flush and read that gdb saw before it began, and
// those come in the order gdb saw them.
constexpr unsigned orderShift = 24;
constexpr std::uint64_t orderOfRecord(std::uint64_t seq)
{
    return (2 * seq + 1) << orderShift;
}

struct Snapshot {
    std::uint64_t seq;  // records of the marks file begun when it was taken
    std::uint32_t map;
};

struct Recorded {
    std::vector<GdbDrain> drains;
    std::vector<GdbDrain> pending;           // at each signal that stopped the program
    std::vector<GdbDrain> inputs;            // what reads from standard input brought
    std::vector<std::uint32_t> stackChains;  // by stack id
    std::vector<Snapshot> snapshots;
    bool ended = false;
};

std::uint32_t chainIn(const nlohmann::ordered_json& record, const char* key)
{
    const auto chain = record.at(key).get<std::int64_t>();
    return chain < 0 || chain >= std::int64_t{noChain} ? noChain : static_cast<std::uint32_t>(chain);
}

void readRecord(const nlohmann::ordered_json& record, Capture& capture, Recorded& recorded)
{
    const std::string& kind = record.begin().key();
    const nlohmann::ordered_json& value = record.begin().value();
    if (kind == "debug") {
        capture.debugInformation = value.get<bool>();
    } else if (kind == "unit") {
        capture.units.push_back(bytesOf(value));
    } else if (kind == "pid") {
        capture.pid = value.get<std::uint32_t>();
    } else if (kind == "file") {
        capture.files.push_back(bytesOf(record.at("path")));
    } else if (kind == "frame") {
        capture.frames.push_back(Frame{record.at("file").get<std::uint32_t>(), record.at("line").get<std::uint32_t>(),
                                       bytesOf(record.at("function"))});
    } else if (kind == "chain") {
        Chain chain{record.at("frame").get<std::uint32_t>(), chainIn(record, "parent"),
                    record.value("leftOut", std::uint64_t{0})};
        // A chain stands on chains made before it: following the callers ends.
        if (chain.frame >= capture.frames.size() ||
            (chain.parent != noChain && chain.parent >= capture.chains.size())) {
            throw CannotRun{"the capture's records are damaged: a chain names what is not yet recorded"};
        }
        capture.chains.push_back(chain);
    } else if (kind == "stack") {
        const auto stack = value.get<std::uint64_t>();
        if (stack < (std::uint64_t{1} << 32U)) {
            if (recorded.stackChains.size() <= stack) {
                recorded.stackChains.resize(stack + 1, noChain);
            }
            recorded.stackChains[stack] = chainIn(record, "chain");
        }
    } else if (kind == "maps") {
        std::vector<Region> added;
        for (const auto& region : record.at("new")) {
            added.push_back(Region{region.at(0).get<std::uint64_t>(), region.at(1).get<std::uint64_t>(),
                                   region.at(2).get<std::string>()});
        }
        capture.maps.change(record.at("gone").get<std::vector<std::uint64_t>>(), std::move(added));
        recorded.snapshots.push_back(
            Snapshot{record.at("seq").get<std::uint64_t>(), static_cast<std::uint32_t>(capture.maps.size() - 1)});
    } else if (kind == "drain" || kind == "pending" || kind == "input") {
        GdbDrain drain{};
        drain.pending = kind == "pending";
        drain.input = kind == "input";
        drain.seq = value.get<std::uint64_t>();
        drain.pid = record.at("pid").get<std::uint32_t>();
        drain.tid = record.at("tid").get<std::uint32_t>();
        if (!drain.input) {
            drain.file = record.at(drain.pending ? "buffer" : "file").get<std::uint64_t>();
            drain.fd = record.at("fd").get<int>();
        }
        drain.offset = drain.pending || drain.input ? -1 : record.at("offset").get<std::int64_t>();
        drain.bytes = bytesOf(record.at("bytes"));
        drain.index = recorded.drains.size() + recorded.inputs.size();
        (drain.pending ? recorded.pending
         : drain.input ? recorded.inputs
                       : recorded.drains)
            .push_back(std::move(drain));
    } else if (kind == "signal") {
        capture.signalName = value.get<std::string>();
        capture.signalChain = chainIn(record, "chain");
        capture.stackOverflow = record.at("stackOverflow").get<bool>();
    } else if (kind == "end") {
        recorded.ended = true;
        const auto& how = value.get_ref<const std::string&>();
        if (how == "exited") {
            capture.ending = Ending::exited;
            capture.exitStatus = record.at("status").get<int>();
        } else if (how == "signal") {
            capture.ending = Ending::signal;
            capture.signalName = record.at("name").get<std::string>();
        } else if (how == "timeout" || how == "lines" || how == "bytes") {
            capture.ending = how == "timeout" ? Ending::timeout
                             : how == "lines" ? Ending::lineLimit
                                              : Ending::byteLimit;
            capture.outputLimit = record.value("limit", std::uint64_t{0});
            capture.signalChain = chainIn(record, "chain");
        } else {
            capture.ending = how == "refused" ? Ending::refused : Ending::failed;
            capture.message = bytesOf(record.at("message"));
        }
    }
}

// The script's records, a JSON object a line. A last line cut short (gdb was
// stopped while it wrote) is left out; any other that does not parse means
// the records are damaged.
void readRecords(const std::string& path, Capture& capture, Recorded& recorded)
{
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        const bool cut = file.eof();
        auto record = nlohmann::ordered_json::parse(line, nullptr, false);
        if (record.is_discarded() || !record.is_object() || record.empty()) {
            if (cut) {
                break;
            }
            throw CannotRun{"the capture's records are damaged: a line is no record"};
        }
        try {
            readRecord(record, capture, recorded);
        } catch (const nlohmann::json::exception& problem) {
            throw CannotRun{std::string("the capture's records are damaged: ") + problem.what()};
        }
    }
}

// The marks file as the program left it, mapped rather than read: its
// header and the records it holds, as far as it used the file.
class MarksFile
{
public:
    explicit MarksFile(const std::string& path)
    {
        const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        marks::Header header{};
        if (file.get() < 0 || pread(file.get(), &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
            header.magic != marks::magic || header.used < sizeof header || header.used > marks::capacity) {
            return;
        }
        void* mapped = mmap(nullptr, header.used, PROT_READ, MAP_PRIVATE, file.get(), 0);
        if (mapped != MAP_FAILED) {
            data_ = static_cast<const char*>(mapped);
            size_ = header.used;
        }
    }
    MarksFile(const MarksFile&) = delete;
    MarksFile& operator=(const MarksFile&) = delete;
    ~MarksFile()
    {
        if (data_ != nullptr) {
            munmap(const_cast<char*>(data_), size_);
        }
    }
    [[nodiscard]] std::string_view text() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Who wrote a stretch of a stream.
struct Owner {
    std::uint64_t order = 0;  // when, among everything recorded
    bool lost = false;        // left in its buffer when a signal ended the program
    std::uint32_t chain = noChain;
    std::uint32_t pid = 0;
    std::uint32_t tid = 0;
    std::uint64_t put = 0;  // when the call put the bytes into their buffer, which a flush wrote later
};

// A stretch of a descriptor's stream: [start, end) and who wrote it.
struct Stretch {
    std::uint64_t start;
    std::uint64_t end;
    Owner owner;
};

struct StreamOf {
    std::string bytes;
    std::vector<Stretch> stretches;
};

// Everything recorded, in the order it happened: a record of the marks file
// SEQ comes after every flush gdb saw before it began.
struct Event {
    std::uint64_t order;
    const marks::Record* record;  // or null for a flush gdb saw
    const GdbDrain* drain;
};

class Tier
{
public:
    // `lost`: what waited in the buffers at the last signal, which ended the program.
    Tier(const Recorded& recorded, std::string_view marksText, bool outputIsFile, std::string outputFile,
         const std::vector<const GdbDrain*>& lost)
        : recorded_(recorded)
    {
        streams_[0].bytes = std::move(outputFile);
        outputIsFile_ = outputIsFile;
        std::vector<Event> events;
        events.reserve(recorded.drains.size());
        std::vector<const GdbDrain*> seen;
        for (const GdbDrain& drain : recorded.drains) {
            seen.push_back(&drain);
        }
        for (const GdbDrain& read : recorded.inputs) {
            seen.push_back(&read);
        }
        std::sort(seen.begin(), seen.end(), [](const GdbDrain* x, const GdbDrain* y) { return x->index < y->index; });
        std::uint64_t lastSeq = ~std::uint64_t{0};
        std::uint64_t sub = 0;
        for (const GdbDrain* drain : seen) {
            sub = drain->seq == lastSeq ? sub + 1 : 0;
            lastSeq = drain->seq;
            events.push_back(
                Event{((2 * drain->seq) << orderShift) + std::min<std::uint64_t>(sub, (1U << orderShift) - 1), nullptr,
                      drain});
        }
        std::size_t at = sizeof(marks::Header);
        while (at + sizeof(marks::Record) <= marksText.size()) {
            const auto* record = reinterpret_cast<const marks::Record*>(marksText.data() + at);
            const std::size_t next = at + sizeof(marks::Record) + ((std::size_t{record->size} + 7U) & ~std::size_t{7});
            if (record->kind == 0 || next > marksText.size()) {
                break;
            }
            if (record->kind == marks::thread) {
                threadStacks_.push_back(
                    ThreadStack{static_cast<std::uint64_t>(record->a), static_cast<std::uint64_t>(record->b)});
            } else if (record->kind != marks::stack && record->kind != marks::maps) {  // gdb read those
                events.push_back(Event{orderOfRecord(record->seq), record, nullptr});
            }
            at = next;
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& x, const Event& y) { return x.order < y.order; });
        for (const Event& event : events) {
            if (event.drain != nullptr && event.drain->input) {
                input(event.order, event.drain->pid, event.drain->tid, event.drain->bytes);
            } else if (event.drain != nullptr) {
                drain(event.order, event.drain->pid, event.drain->tid, event.drain->file, event.drain->fd,
                      event.drain->offset, event.drain->bytes);
            } else if (event.record->kind == marks::input) {
                input(event.order, event.record->pid, event.record->tid,
                      std::string_view(reinterpret_cast<const char*>(event.record + 1), event.record->size));
            } else if (event.record->kind == marks::drain) {
                const char* bytes = reinterpret_cast<const char*>(event.record + 1);
                drain(event.order, event.record->pid, event.record->tid, event.record->key,
                      static_cast<int>(event.record->a), event.record->b, std::string_view(bytes, event.record->size));
            } else {
                mark(event.order, *event.record);
            }
        }
        for (const GdbDrain* left : lost) {
            lost_ = true;
            drain(((2 * left->seq) << orderShift) + (1U << orderShift) - 1, left->pid, left->tid, left->file, left->fd,
                  -1, left->bytes);
        }
    }

    [[nodiscard]] const StreamOf& stream(std::size_t index) const { return streams_[index]; }
    // When reads from standard input brought something: lines of output are cut there.
    [[nodiscard]] const std::vector<std::uint64_t>& inputOrders() const { return inputOrders_; }
    [[nodiscard]] std::vector<ThreadStack> threadStacks() const { return threadStacks_; }

private:
    struct Mark {
        std::uint64_t position;  // in the buffer's stream
        Owner owner;
    };
    struct Buffer {
        std::uint64_t drained = 0;
        std::vector<Mark> marks;
        std::size_t current = 0;
    };
    struct LastMark {
        std::uint64_t key = 0;
        Owner owner;
    };

    [[nodiscard]] std::uint32_t chainOf(std::uint64_t stack) const
    {
        return stack < recorded_.stackChains.size() ? recorded_.stackChains[stack] : noChain;
    }

    void mark(std::uint64_t order, const marks::Record& record)
    {
        Buffer& buffer = buffers_[{record.pid, record.key}];
        Owner owner{order, false, chainOf(static_cast<std::uint64_t>(record.b)), record.pid, record.tid, order};
        std::uint64_t position = buffer.drained + static_cast<std::uint64_t>(std::max<std::int64_t>(record.a, 0));
        // Calls of one thread follow each other in a stream: a mark never goes back.
        if (!buffer.marks.empty()) {
            position = std::max(position, buffer.marks.back().position);
        }
        buffer.marks.push_back(Mark{position, owner});
        lastMarks_[{record.pid, record.tid}] = LastMark{record.key, owner};
    }

    void input(std::uint64_t order, std::uint32_t pid, std::uint32_t tid, std::string_view bytes)
    {
        StreamOf& stream = streams_[2];
        const std::uint64_t start = stream.bytes.size();
        stream.bytes.append(bytes);
        stream.stretches.push_back(Stretch{start, start + bytes.size(), Owner{order, false, noChain, pid, tid, order}});
        inputOrders_.push_back(order);
    }

    // A flush of `key`'s buffer: its bytes are owned by the marks made in that buffer's stream.
    void drain(std::uint64_t order, std::uint32_t pid, std::uint32_t tid, std::uint64_t key, int fd,
               std::int64_t offset, std::string_view bytes)
    {
        if (fd != 1 && fd != 2) {
            return;
        }
        StreamOf& stream = streams_[static_cast<std::size_t>(fd - 1)];
        const bool placed = fd == 1 && outputIsFile_ && !lost_;
        std::uint64_t start = 0;
        if (placed) {
            start = offset >= 0 ? static_cast<std::uint64_t>(offset) : written_;
            written_ = start + bytes.size();
        } else {
            start = stream.bytes.size();
            stream.bytes.append(bytes);
        }
        const auto found = buffers_.find({pid, key});
        if (found == buffers_.end() || found->second.marks.empty()) {
            // No call marked this buffer: a FILE of the C library's own, as dprintf's; its
            // bytes are the last marked call's of this thread when it named this descriptor.
            Owner owner{order, lost_, noChain, pid, tid, order};
            const auto last = lastMarks_.find({pid, tid});
            if (last != lastMarks_.end() && last->second.key == marks::descriptorKey(fd)) {
                owner = last->second.owner;
                owner.order = order;
            }
            stream.stretches.push_back(Stretch{start, start + bytes.size(), owner});
            return;
        }
        Buffer& buffer = found->second;
        const std::uint64_t first = buffer.drained;
        const std::uint64_t end = first + bytes.size();
        std::uint64_t at = first;
        while (at < end) {
            while (buffer.current + 1 < buffer.marks.size() && buffer.marks[buffer.current + 1].position <= at) {
                ++buffer.current;
            }
            const Mark& owning = buffer.marks[buffer.current];
            std::uint64_t until = end;
            if (buffer.current + 1 < buffer.marks.size()) {
                until = std::min(end, std::max(at + 1, buffer.marks[buffer.current + 1].position));
            }
            Owner owner = owning.position <= at ? owning.owner : Owner{};
            owner.order = order;
            owner.put = owning.position <= at ? owning.owner.put : order;
            owner.lost = lost_;
            if (owning.position > at) {
                owner.pid = pid;
                owner.tid = tid;
            }
            stream.stretches.push_back(Stretch{start + (at - first), start + (until - first), owner});
            at = until;
        }
        buffer.drained = end;
        // Marks behind the stream's end are no longer needed.
        if (buffer.current > 64 && buffer.current * 2 > buffer.marks.size()) {
            buffer.marks.erase(buffer.marks.begin(),
                               buffer.marks.begin() + static_cast<std::ptrdiff_t>(buffer.current));
            buffer.current = 0;
        }
    }

    const Recorded& recorded_;
    bool outputIsFile_ = false;
    bool lost_ = false;
    std::uint64_t written_ = 0;
    std::array<StreamOf, 3> streams_;  // standard output, error, input
    std::vector<std::uint64_t> inputOrders_;
    std::map<std::pair<std::uint32_t, std::uint64_t>, Buffer> buffers_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, LastMark> lastMarks_;
    std::vector<ThreadStack> threadStacks_;
};

struct Line {
    std::uint64_t order;
    Stream stream;
    std::string_view text;  // without its '\n'
    bool ended;
    Owner first;
    Owner last;
    std::vector<Piece> pieces;
};

// The lines of one stream, each with the owners of its bytes. Bytes that no
// flush claimed belong to no statement. A line is cut where the program read
// its input between two of its stretches: a prompt stands before the answer.
void linesOf(const StreamOf& stream, Stream which, const std::vector<std::uint64_t>& inputOrders,
             std::vector<Line>& lines)
{
    std::vector<Stretch> stretches = stream.stretches;
    std::stable_sort(stretches.begin(), stretches.end(),
                     [](const Stretch& x, const Stretch& y) { return x.start < y.start; });
    const std::string& bytes = stream.bytes;
    std::vector<std::uint64_t> cuts;
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
        cuts.push_back(at + 1);
    }
    for (std::size_t k = 1; k < stretches.size(); ++k) {
        const auto input = std::upper_bound(inputOrders.begin(), inputOrders.end(), stretches[k - 1].owner.order);
        if (input != inputOrders.end() && *input < stretches[k].owner.order && stretches[k].start < bytes.size()) {
            cuts.push_back(stretches[k].start);
        }
    }
    cuts.push_back(bytes.size());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::size_t next = 0;  // the first stretch not wholly before the line
    std::uint64_t lastOrder = 0;
    std::uint64_t start = 0;
    for (const std::uint64_t end : cuts) {
        if (end <= start) {
            continue;
        }
        Line line{};
        line.stream = which;
        line.ended = bytes[end - 1] == '\n';
        line.text = std::string_view(bytes).substr(start, end - start - (line.ended ? 1 : 0));
        bool first = true;
        for (std::uint64_t at = start; at < end;) {
            while (next < stretches.size() && stretches[next].end <= at) {
                lastOrder = stretches[next].owner.order;
                ++next;
            }
            Owner owner;
            std::uint64_t until = end;
            if (next < stretches.size() && stretches[next].start <= at) {
                owner = stretches[next].owner;
                until = std::min(end, stretches[next].end);
            } else {
                owner.order = lastOrder;  // no flush claimed these bytes
                if (next < stretches.size()) {
                    until = std::min(end, stretches[next].start);
                }
            }
            if (first) {
                line.first = owner;
                first = false;
            }
            line.last = owner;
            if (line.pieces.empty() || line.pieces.back().chain != owner.chain) {
                line.pieces.push_back(Piece{static_cast<std::uint32_t>(at - start), owner.chain});
            }
            at = until;
        }
        line.order = line.first.order;
        lines.push_back(std::move(line));
        start = end;
    }
}

// The page's lines: both streams' lines in the order their first bytes were
// written, each tied to its statements, its process and thread, and the
// memory map of that moment.
void tieLines(const Tier& tier, const Recorded& recorded, Capture& capture)
{
    std::vector<Line> lines;
    linesOf(tier.stream(0), Stream::output, tier.inputOrders(), lines);
    linesOf(tier.stream(1), Stream::errors, tier.inputOrders(), lines);
    linesOf(tier.stream(2), Stream::input, {}, lines);
    std::stable_sort(lines.begin(), lines.end(), [](const Line& x, const Line& y) { return x.order < y.order; });
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> threadNumbers;
    std::map<std::uint32_t, std::uint32_t> threadsOf;  // per process, its threads numbered so far
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        capture.output.append(line.text);
        if (line.ended || i + 1 < lines.size()) {
            capture.output.push_back('\n');
        }
        capture.lineChains.push_back(line.last.chain);
        // The map as it was last seen before the line's last byte was written;
        // of a line before any, the first.
        const auto after =
            std::partition_point(recorded.snapshots.begin(), recorded.snapshots.end(),
                                 [&line](const Snapshot& s) { return ((2 * s.seq) << orderShift) <= line.last.order; });
        capture.lineMaps.push_back(after != recorded.snapshots.begin() ? std::prev(after)->map
                                   : recorded.snapshots.empty()        ? noChain
                                                                       : recorded.snapshots.front().map);
        capture.lineStreams.push_back(line.stream);
        const std::uint32_t pid = line.first.pid != 0 ? line.first.pid : capture.pid;
        capture.linePids.push_back(pid);
        std::uint32_t thread = 0;
        if (line.first.tid != 0) {
            const auto found = threadNumbers.find({pid, line.first.tid});
            if (found != threadNumbers.end()) {
                thread = found->second;
            } else {
                thread = line.first.tid == pid ? 1U : ++threadsOf[pid] + 1U;
                threadNumbers.emplace(std::make_pair(pid, line.first.tid), thread);
            }
        }
        capture.lineThreads.push_back(thread);
        capture.linePieces.push_back(line.pieces);
        capture.lineUnwritten.push_back(line.last.lost ? 1 : 0);
        // The calls stand among the lines by when the lines' bytes were written into their buffers.
        capture.lineOrders.push_back(
            std::max(capture.lineOrders.empty() ? 0 : capture.lineOrders.back(), line.first.put));
    }
}

}  // namespace

std::uint64_t orderOfCall(std::uint64_t seq)
{
    return (2 * seq) << orderShift;  // before the marks file's record `seq`, as a flush seen then is
}

std::string Capture::originOf(std::size_t row) const
{
    std::string origin;
    const auto add = [&origin](const std::string& part) { origin += (origin.empty() ? "" : ", ") + part; };
    if (row < lineStreams.size() && lineStreams[row] != Stream::output) {
        add(lineStreams[row] == Stream::errors  ? "stderr"
            : lineStreams[row] == Stream::input ? "input"
            : lineStreams[row] == Stream::crash ? "the crash: its frames and the objects alive at it"
                                                : "a call that no line of the output shows");
    }
    if (row < lineUnwritten.size() && lineUnwritten[row] != 0) {
        add("never written: in its buffer when the program was ended");
    }
    if (row < linePids.size() && linePids[row] != pid && linePids[row] != 0) {
        add("process " + std::to_string(linePids[row]));
    }
    if (row < lineThreads.size() && lineThreads[row] > 1) {
        add("thread " + std::to_string(lineThreads[row]));
    }
    return origin;
}

std::string Capture::regionOf(std::uint64_t address, std::uint32_t map) const
{
    for (const ThreadStack& stack : threadStacks) {
        if (address >= stack.start && address < stack.end) {
            return "stack";
        }
    }
    return maps.kindAt(address, map);
}

std::vector<std::uint32_t> Capture::framesOf(std::uint32_t chain) const
{
    std::vector<std::uint32_t> found;
    for (std::uint32_t at = chain; at < chains.size(); at = chains[at].parent) {
        found.push_back(chains[at].frame);
    }
    return found;
}

void MapHistory::change(const std::vector<std::uint64_t>& gone, std::vector<Region> added)
{
    for (const std::uint64_t start : gone) {
        changes_.push_back(Change{Region{start, 0, {}}, true});
        last_.erase(start);
    }
    for (Region& region : added) {
        last_[region.start] = region;
        changes_.push_back(Change{std::move(region), false});
    }
    ends_.push_back(changes_.size());
    sinceWhole_ += gone.size() + added.size();
    if (whole_.empty() || sinceWhole_ > last_.size() + 64) {
        whole_.emplace_back(static_cast<std::uint32_t>(ends_.size() - 1), last_);
        sinceWhole_ = 0;
    }
}

void MapHistory::apply(std::size_t change, Regions& regions) const
{
    const Change& made = changes_[change];
    if (made.gone) {
        regions.erase(made.region.start);
    } else {
        regions[made.region.start] = made.region;
    }
}

std::string MapHistory::kindAt(std::uint64_t address, std::uint32_t map) const
{
    if (map >= ends_.size()) {
        return "unknown";
    }
    // From the map last asked of, or the nearest whole map before, whichever is nearer.
    const auto whole = std::prev(std::upper_bound(
        whole_.begin(), whole_.end(), map,
        [](std::uint32_t wanted, const std::pair<std::uint32_t, Regions>& known) { return wanted < known.first; }));
    if (atMap_ == noChain || map < atMap_ || whole->first > atMap_) {
        at_ = whole->second;
        atMap_ = whole->first;
    }
    for (std::size_t change = ends_[atMap_]; change < ends_[map]; ++change) {
        apply(change, at_);
    }
    atMap_ = map;
    const auto after = at_.upper_bound(address);
    if (after == at_.begin() || address >= std::prev(after)->second.end) {
        return "unmapped";
    }
    return std::prev(after)->second.kind;
}

std::optional<std::string> bytesOfRecord(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80U) {
            bytes.push_back(text[at]);
        } else if ((lead & 0xFEU) == 0xC2U && at + 1 < text.size()) {
            bytes.push_back(
                static_cast<char>(((lead & 0x03U) << 6U) | (static_cast<unsigned char>(text[++at]) & 0x3FU)));
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<std::string> findGdb()
{
    const char* chosen = std::getenv("WAYPOINT_GDB");
    if (chosen != nullptr && *chosen != '\0') {
        return findProgram(chosen);
    }
    return onPath("gdb");
}

std::optional<std::string> findProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos) {
        return isExecutableFile(program) ? std::optional<std::string>(program) : std::nullopt;
    }
    return onPath(program);
}

void watchEndings()
{
    if (inherited.known) {
        return;
    }
    inherited.known = true;
    sigemptyset(&inherited.ignored);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            sigaddset(&inherited.ignored, signal);
        }
    }
    sigprocmask(SIG_SETMASK, nullptr, &inherited.blocked);
    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    sigemptyset(&ending.sa_mask);
    for (const int signal : endingSignals) {
        sigaddset(&ending.sa_mask, signal);
    }
    for (const int signal : endingSignals) {
        // A signal this process was started with ignored stays ignored, as
        // SIGHUP under nohup, or SIGINT in a job a script started in the background.
        if (sigismember(&inherited.ignored, signal) == 0) {
            sigaction(signal, &ending, nullptr);
        }
    }
    // When the parent dies (the shell killed, the terminal closed), this
    // process ends as at a hang-up.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != parent) {
        raise(SIGHUP);
    }
}

// What a program's ELF file says of its linking: whether it names a dynamic
// loader (PT_INTERP: without one, nothing can be preloaded into it), and the
// shared libraries it needs (DT_NEEDED).
struct Linking {
    bool elf = false;
    bool dynamicLoader = false;
    std::vector<std::string> needed;
};

Linking linkingOf(const std::string& program)
{
    Linking linking;
    std::ifstream file(program, std::ios::binary);
    const auto bytes = [&file](std::uint64_t at, std::size_t size) {
        std::string read(size, '\0');
        file.clear();
        file.seekg(static_cast<std::streamoff>(at));
        file.read(read.data(), static_cast<std::streamsize>(size));
        read.resize(static_cast<std::size_t>(file.gcount()));
        return read;
    };
    const auto number = [](const std::string& text, std::size_t at, std::size_t size) {
        std::uint64_t value = 0;
        for (std::size_t i = size; i-- > 0 && at + i < text.size();) {
            value = value << 8U | static_cast<unsigned char>(text[at + i]);
        }
        return value;
    };
    const std::string header = bytes(0, 64);
    if (header.size() < 64 ||
        header.compare(0, 4,
                       "\x7f"
                       "ELF") != 0 ||
        header[4] != 2 || header[5] != 1) {
        return linking;  // not a 64-bit little-endian ELF file: the system runs it as it can
    }
    linking.elf = true;
    const std::uint64_t entrySize = number(header, 54, 2);
    const std::string table = bytes(number(header, 32, 8), entrySize * number(header, 56, 2));
    struct Load {
        std::uint64_t address;
        std::uint64_t offset;
        std::uint64_t size;
    };
    std::vector<Load> loads;
    std::uint64_t dynamicAt = 0;
    std::uint64_t dynamicSize = 0;
    for (std::size_t at = 0; entrySize >= 40 && at + entrySize <= table.size(); at += entrySize) {
        const std::uint64_t type = number(table, at, 4);
        if (type == 1) {  // PT_LOAD
            loads.push_back(Load{number(table, at + 16, 8), number(table, at + 8, 8), number(table, at + 32, 8)});
        } else if (type == 2) {  // PT_DYNAMIC
            dynamicAt = number(table, at + 8, 8);
            dynamicSize = number(table, at + 32, 8);
        } else if (type == 3) {  // PT_INTERP
            linking.dynamicLoader = true;
        }
    }
    const std::string dynamic =
        bytes(dynamicAt, static_cast<std::size_t>(std::min<std::uint64_t>(dynamicSize, 1U << 20U)));
    std::uint64_t strings = 0;
    std::vector<std::uint64_t> names;
    for (std::size_t at = 0; at + 16 <= dynamic.size(); at += 16) {
        const std::uint64_t tag = number(dynamic, at, 8);
        if (tag == 5) {  // DT_STRTAB, an address
            strings = number(dynamic, at + 8, 8);
        } else if (tag == 1) {  // DT_NEEDED, an offset into it
            names.push_back(number(dynamic, at + 8, 8));
        }
    }
    for (const Load& load : loads) {
        if (strings >= load.address && strings < load.address + load.size) {
            for (const std::uint64_t name : names) {
                const std::string text = bytes(load.offset + strings - load.address + name, 4096);
                linking.needed.push_back(text.substr(0, text.find('\0')));
            }
        }
    }
    return linking;
}

// The program's environment: the user's own, and the marks library's
// settings, which it takes out again as the program starts (marks.cpp). The
// library goes first in LD_PRELOAD; what was there before is kept for the
// program to get back.
// A sanitizer's runtime that the program links as a shared library insists on
// coming first of all: it goes before the marks library.
std::vector<std::string> programEnvironment(const std::string& program, const Linking& linking,
                                            const std::string& marksLibrary, const std::string& marksFile)
{
    std::vector<std::string> variables;
    std::string preload;
    for (const std::string& library : linking.needed) {
        if (library.rfind("libasan.so", 0) == 0 || library.rfind("libtsan.so", 0) == 0) {
            preload += library + ":";
        }
    }
    preload += marksLibrary;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        if (text.rfind("LD_PRELOAD=", 0) == 0) {
            const std::string_view given = text.substr(11);
            if (!given.empty()) {
                preload += ":" + std::string(given);
                variables.push_back("WAYPOINT_MARKS_PRELOAD=" + std::string(given));
            }
            continue;
        }
        variables.emplace_back(text);
    }
    variables.push_back("LD_PRELOAD=" + preload);
    variables.push_back("WAYPOINT_MARKS_FILE=" + marksFile);
    variables.push_back("WAYPOINT_MARKS_PROGRAM=" + program);
    return variables;
}

Capture capture(const Request& request)
{
    watchEndings();
    const Linking linking = linkingOf(request.program);
    if (linking.elf && !linking.dynamicLoader) {
        throw CannotRun{"cannot explore '" + request.program +
                        "': it is linked statically, and the explorer ties its output to its statements through "
                        "a library it preloads into the program; link it dynamically (without -static)"};
    }
    TemporaryFolder folder;
    const std::string script = folder.file("capture.py");
    {
        std::ofstream file(script, std::ios::binary);
        file << embedded::capturePy;
        if (!file.flush()) {
            cannotRun("cannot write " + script);
        }
    }
    const std::string helper = execHelper();
    const std::string callsScript = folder.file("calls.py");
    if (request.calls) {
        std::ofstream file(callsScript, std::ios::binary);
        file << embedded::callsPy;
        if (!file.flush()) {
            cannotRun("cannot write " + callsScript);
        }
    }
    const std::string records = folder.file("records");
    const std::string marksFile = folder.file("marks");
    std::string marksLibrary =
        request.marksLibrary.empty() ? besideThisProgram(marksLibraryName) : request.marksLibrary;
    if (!isRegularFile(marksLibrary)) {
        throw CannotRun{"the library it preloads into the program is missing: " + marksLibrary};
    }
    // LD_PRELOAD splits at spaces and colons, and knows no quoting: a library
    // installed under such a path is preloaded through a link in the folder.
    if (marksLibrary.find_first_of(" :") != std::string::npos) {
        const std::string link = folder.file(marksLibraryName);
        if (link.find_first_of(" :") != std::string::npos || symlink(marksLibrary.c_str(), link.c_str()) != 0) {
            throw CannotRun{"cannot preload " + marksLibrary +
                            ": LD_PRELOAD takes no path with a space or a colon, "
                            "and no link to it can be made in " +
                            link.substr(0, link.rfind('/'))};
        }
        marksLibrary = link;
    }
    if (const Descriptor marks(open(marksFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        marks.get() < 0) {
        cannotRun("cannot make files in a temporary folder");
    }
    const Descriptor output(open(folder.file("output").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const Descriptor log(open(folder.file("gdb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const Descriptor nothing(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (output.get() < 0 || log.get() < 0 || nothing.get() < 0) {
        cannotRun("cannot make files in a temporary folder");
    }
    // The capture script says when the program starts, and hears when to stop
    // it, through a socket: a write to it never raises SIGPIPE here when gdb is gone.
    std::array<int, 2> talk{-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, talk.data()) != 0) {
        cannotRun("cannot make a socket to gdb");
    }
    Descriptor control(talk[0]);
    Descriptor gdbsEnd(talk[1]);

    // The program's terminal, when this process has one and holds its
    // foreground: the program's group gets it while it runs.
    const bool foreground = isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp();
    // gdb gets no terminal (its input is /dev/null), so that it never moves
    // the terminal's foreground itself; the program gets this process's input.
    constexpr int launchFd = 5;
    constexpr int inputFd = 6;
    constexpr int controlFd = 7;
    const std::vector<Passed> programMoves{{inputFd, 0}, {outputDescriptor, 1}, {errorDescriptor, 2}};
    const std::vector<int> programCloses{outputDescriptor, errorDescriptor, inputFd, controlFd};
    {
        std::ofstream file(folder.file("launch"), std::ios::binary);
        file << launchDescription(request, programEnvironment(request.program, linking, marksLibrary, marksFile),
                                  programMoves, programCloses, foreground);
        if (!file.flush()) {
            cannotRun("cannot write " + folder.file("launch"));
        }
    }
    const Descriptor launch(open(folder.file("launch").c_str(), O_RDONLY | O_CLOEXEC));
    if (launch.get() < 0) {
        cannotRun("cannot read " + folder.file("launch"));
    }
    const std::vector<Passed> gdbDescriptors{{nothing.get(), 0},
                                             {log.get(), 1},
                                             {log.get(), 2},
                                             {request.live             ? STDOUT_FILENO
                                              : request.outputToErrors ? STDERR_FILENO
                                                                       : output.get(),
                                              outputDescriptor},
                                             {STDERR_FILENO, errorDescriptor},
                                             {launch.get(), launchFd},
                                             {STDIN_FILENO, inputFd},
                                             {gdbsEnd.get(), controlFd}};

    // gdb starts the helper with no shell and no arguments, and follows it
    // into the program: the program's path and arguments never pass through
    // gdb's command line, nor through a shell. No init file, no script beside
    // the program or in any folder runs: auto-load is off, and its safe path
    // holds nothing.
    const std::vector<std::string> settings{"set startup-with-shell off", "set auto-load off",
                                            "set auto-load safe-path /dev/null",
                                            "set auto-load scripts-directory /dev/null", "set debuginfod enabled off",
                                            // Decodes every byte of a path: the script takes them back as they are.
                                            "set host-charset ISO-8859-1",
                                            // Debug information of the system's libraries is not needed, and
                                            // reading it is most of gdb's start: only the program's own is read.
                                            "set debug-file-directory"};
    std::vector<std::string> arguments{request.gdb, "-nx", "-q", "-batch"};
    for (const std::string& setting : settings) {
        arguments.emplace_back("-iex");
        arguments.push_back(setting);
    }
    arguments.insert(arguments.end(), {"-x", script, "--args", helper});
    std::vector<std::string> environment = gdbEnvironment(folder.path());
    std::ostringstream timeout;
    timeout.imbue(std::locale::classic());
    timeout << request.timeoutSeconds;
    environment.push_back("WAYPOINT_CAPTURE_RECORDS=" + records);
    environment.push_back("WAYPOINT_CAPTURE_OUTPUT_FD=" + std::to_string(outputDescriptor));
    environment.push_back("WAYPOINT_CAPTURE_ERROR_FD=" + std::to_string(errorDescriptor));
    environment.push_back("WAYPOINT_CAPTURE_CONTROL_FD=" + std::to_string(controlFd));
    environment.push_back("WAYPOINT_CAPTURE_TIMEOUT=" + timeout.str());
    // In a terminal the output reaches no file: the script keeps the bounds.
    // Output that goes straight to a terminal or to stderr is counted by the script, as it is written.
    environment.push_back("WAYPOINT_CAPTURE_LIVE=" + std::string(request.live || request.outputToErrors ? "1" : "0"));
    environment.push_back("WAYPOINT_CAPTURE_MAX_LINES=" + std::to_string(request.maxLines));
    environment.push_back("WAYPOINT_CAPTURE_MAX_BYTES=" + std::to_string(maxBytes(request.maxLines)));
    environment.push_back("WAYPOINT_CAPTURE_MARKS=" + marksFile);
    environment.push_back("WAYPOINT_CAPTURE_MARKS_LIBRARY=" + marksLibrary);
    if (request.calls) {
        environment.push_back("WAYPOINT_CAPTURE_CALLS=" + folder.file("calls"));
        environment.push_back("WAYPOINT_CAPTURE_CALLS_SCRIPT=" + callsScript);
        if (request.values) {
            environment.emplace_back("WAYPOINT_CAPTURE_VALUES=1");
        }
    }
    const std::vector<char*> argv = pointersTo(arguments);
    const std::vector<char*> envp = pointersTo(environment);

    const pid_t self = getpid();
    int gdbStatus = 0;
    bool overran = false;
    OutputBound bound(request.maxLines, maxBytes(request.maxLines));
    Watchdog watchdog;
    {
        const HeldSignals held;  // runningGdb is set before a handler can see the fork's result
        const pid_t gdb = fork();
        if (gdb < 0) {
            cannotRun("cannot start gdb");
        }
        if (gdb == 0) {
            becomeGdb(gdbDescriptors, self, argv.data(), envp.data());
        }
        runningGdb = gdb;
    }
    watchdog.guard(static_cast<pid_t>(runningGdb));
    gdbsEnd.reset();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(request.timeoutSeconds + gdbGrace);
    std::string heard;
    bool listening = true;
    bool interruptAsked = false;
    while (true) {
        {
            const HeldSignals held;
            const pid_t ended = waitpid(static_cast<pid_t>(runningGdb), &gdbStatus, WNOHANG);
            if (ended != 0) {
                runningGdb = 0;
                break;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            overran = true;
            const HeldSignals held;
            endTheProgramGroup();
            kill(static_cast<pid_t>(runningGdb), SIGKILL);
            waitpid(static_cast<pid_t>(runningGdb), &gdbStatus, 0);
            runningGdb = 0;
            break;
        }
        if (const std::string asked = bound.follow(output.get()); !asked.empty()) {
            tell(control.get(), asked);
        }
        // The first Ctrl-C went to the program's group; a program that
        // blocks SIGINT never takes it, and gdb never sees it: it is stopped all the same.
        if (interruptions > 0 && programGroup > 0 && !interruptAsked) {
            tell(control.get(), "interrupt\n");
            interruptAsked = true;
        }
        pollfd ready{control.get(), POLLIN, 0};
        if (poll(&ready, listening ? 1 : 0, 20) > 0) {
            std::array<char, 256> chunk{};
            const ssize_t got = read(control.get(), chunk.data(), chunk.size());
            if (got <= 0) {
                listening = false;
                continue;
            }
            heard.append(chunk.data(), static_cast<std::size_t>(got));
            if (const std::size_t end = heard.find('\n'); end != std::string::npos && heard.rfind("pid ", 0) == 0) {
                programGroup = std::atoi(heard.c_str() + 4);
                terminalGiven = foreground ? 1 : 0;
                heard.clear();
                // Told before the program runs a statement, so before it can start a child.
                watchdog.guard(static_cast<pid_t>(programGroup));
                tell(control.get(), "go\n");
            }
        }
    }
    endTheProgramGroup();
    takeTheTerminalBack();
    programGroup = 0;
    watchdog.standDown();
    control.reset();

    Capture capture;
    capture.gdbLog = readWhole(folder.file("gdb.log"));
    if (request.calls) {
        capture.callsAsked = true;
        capture.calls = readWhole(folder.file("calls"));
    }
    Recorded recorded;
    readRecords(records, capture, recorded);
    std::vector<const GdbDrain*> lost;
    if (capture.ending == Ending::signal && !recorded.pending.empty()) {
        for (const GdbDrain& drain : recorded.pending) {
            if (drain.seq == recorded.pending.back().seq) {
                lost.push_back(&drain);
            }
        }
    }
    const MarksFile marks(marksFile);
    // What came after a bound was written while the program was being stopped: it is not read.
    const bool outputInFile = !request.live && !request.outputToErrors;
    std::string written = outputInFile
                              ? readWhole(folder.file("output"), bound.reached() ? bound.end() : ~std::uint64_t{0})
                              : std::string();
    const Tier tier(recorded, marks.text(), outputInFile, std::move(written), lost);
    capture.threadStacks = tier.threadStacks();
    tieLines(tier, recorded, capture);
    const bool ended = recorded.ended;
    if (overran) {
        capture.ending = Ending::failed;
        capture.message = "gdb did not finish within the timeout and " + std::to_string(static_cast<int>(gdbGrace)) +
                          " s more, and was stopped";
    } else if (!ended) {
        capture.ending = Ending::failed;
        capture.message = WIFEXITED(gdbStatus) && WEXITSTATUS(gdbStatus) == 127
                              ? "gdb could not be started"
                              : "gdb ended before the capture did (status " + std::to_string(gdbStatus) + ")";
    }
    return capture;
}

}  // namespace explore

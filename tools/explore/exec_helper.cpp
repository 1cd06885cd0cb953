// waypoint-explore-exec: what gdb starts in place of the explored program.
// gdb can start a program only through a shell, which reads its path and
// arguments as shell words, or with its arguments split at blanks. This small
// program is started with none, reads the program's path, its arguments and
// its whole environment as bytes from a descriptor that waypoint-explore
// opened, sets up its descriptors, process group, terminal and signals, and
// executes it; gdb follows it through that exec.
//
// The launch description on descriptor launchDescriptor is a list of texts,
// each ended by a NUL:
//   waypoint-explore-exec 1
//   PROGRAM  ARGUMENT-COUNT  ARGUMENTS...  (the first is the program's argv[0])
//   VARIABLE-COUNT  VARIABLES...           (NAME=value: the whole environment)
//   MOVE-COUNT  FROM>TO...                 descriptors to put in place, in order
//   CLOSE-COUNT  DESCRIPTORS...            descriptors to close after the moves
//   IGNORED-COUNT  SIGNALS...              signals the program starts with ignored
//   BLOCKED-COUNT  SIGNALS...              signals it starts with blocked
//   FOREGROUND                             1: put its process group in the
//                                          foreground of the terminal on descriptor 0

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int launchDescriptor = 5;

// Where to say why the program could not be started: gdb's own error
// output, kept aside before the moves, closed by a successful exec.
int complaints = 2;

void say(const std::string& text)
{
    const std::string line = "waypoint-explore-exec: " + text + "\n";
    if (write(complaints, line.data(), line.size()) < 0) {
        return;  // nowhere left to say it
    }
}

[[noreturn]] void fail(const std::string& text, int status = 127)
{
    say(text);
    _exit(status);
}

std::string readAll(int fd)
{
    std::string text;
    std::array<char, 65536> chunk{};
    while (true) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got == 0) {
            return text;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(std::string("cannot read the launch description: ") + std::strerror(errno), 126);
        }
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

class Texts
{
public:
    explicit Texts(std::string text) : text_(std::move(text)) {}
    char* next()
    {
        const std::size_t end = text_.find('\0', at_);
        if (end == std::string::npos) {
            fail("the launch description ends early", 126);
        }
        char* word = &text_[at_];
        at_ = end + 1;
        return word;
    }
    int number()
    {
        const char* word = next();
        char* end = nullptr;
        const long value = std::strtol(word, &end, 10);
        if (*word == '\0' || *end != '\0' || value < 0 || value > 1000000) {
            fail(std::string("the launch description holds '") + word + "' where a count belongs", 126);
        }
        return static_cast<int>(value);
    }
    std::vector<char*> list()
    {
        const int count = number();
        std::vector<char*> words;
        words.reserve(static_cast<std::size_t>(count) + 1);
        for (int i = 0; i < count; ++i) {
            words.push_back(next());
        }
        words.push_back(nullptr);
        return words;
    }

private:
    std::string text_;
    std::size_t at_ = 0;
};

sigset_t signalSet(Texts& texts)
{
    sigset_t set;
    sigemptyset(&set);
    for (const char* word : texts.list()) {
        if (word != nullptr) {
            sigaddset(&set, std::atoi(word));
        }
    }
    return set;
}

}  // namespace

int main()
{
    if (fcntl(launchDescriptor, F_GETFD) < 0) {
        fail("this helper is started by waypoint-explore, not by hand", 2);
    }
    // The program ends when gdb does, even when gdb is killed: a traced
    // program whose tracer dies would otherwise run on, untraced.
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        fail("gdb ended before the program started", 126);
    }
    Texts texts(readAll(launchDescriptor));
    if (std::strcmp(texts.next(), "waypoint-explore-exec 1") != 0) {
        fail("the launch description is of another version", 126);
    }
    const char* program = texts.next();
    std::vector<char*> arguments = texts.list();
    std::vector<char*> environment = texts.list();
    const int moves = texts.number();
    std::vector<std::pair<int, int>> moved;
    for (int i = 0; i < moves; ++i) {
        const char* move = texts.next();
        char* end = nullptr;
        const long from = std::strtol(move, &end, 10);
        const long to = *end == '>' ? std::strtol(end + 1, &end, 10) : -1;
        if (*end != '\0' || from < 0 || to < 0 || from > 1024 || to > 1024) {
            fail(std::string("the launch description holds the move '") + move + "'", 126);
        }
        moved.emplace_back(static_cast<int>(from), static_cast<int>(to));
    }
    std::vector<char*> closed = texts.list();
    const sigset_t ignored = signalSet(texts);
    const sigset_t blocked = signalSet(texts);
    const bool foreground = std::strcmp(texts.next(), "1") == 0;

    complaints = fcntl(2, F_DUPFD_CLOEXEC, 10);
    // Each source is first copied above every target, so that no move
    // overwrites a descriptor a later one still reads.
    for (std::pair<int, int>& move : moved) {
        move.first = fcntl(move.first, F_DUPFD_CLOEXEC, 10);
        if (move.first < 0) {
            fail(std::string("a descriptor to pass on is not open: ") + std::strerror(errno), 126);
        }
    }
    for (const std::pair<int, int>& move : moved) {
        if (dup2(move.first, move.second) < 0) {
            fail(std::string("cannot put a descriptor in place: ") + std::strerror(errno), 126);
        }
    }
    for (const char* fd : closed) {
        if (fd != nullptr) {
            close(std::atoi(fd));
        }
    }
    close(launchDescriptor);

    // A process group of its own, as a shell gives each job, so that the
    // explorer can end it with all the program's children; in the terminal's
    // foreground, so that it reads the terminal and Ctrl-C reaches it.
    if (getpgrp() != getpid() && setpgid(0, 0) != 0) {
        fail(std::string("cannot make a process group: ") + std::strerror(errno), 126);
    }
    if (foreground) {
        sigset_t quiet;
        sigemptyset(&quiet);
        sigaddset(&quiet, SIGTTOU);  // asking for the terminal from the background stops a process otherwise
        sigset_t before;
        sigprocmask(SIG_BLOCK, &quiet, &before);
        tcsetpgrp(0, getpgrp());  // a terminal that is gone leaves the program in the background
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }

    // The signals as waypoint-explore found them when it started, not as gdb left them.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            std::signal(signal, sigismember(&ignored, signal) == 1 ? SIG_IGN : SIG_DFL);
        }
    }
    sigprocmask(SIG_SETMASK, &blocked, nullptr);

    execve(program, arguments.data(), environment.data());
    fail(std::string("cannot run '") + program + "': " + std::strerror(errno));
}

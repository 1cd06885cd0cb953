// Runs a program as a child process with posix_spawn, reading its output and
// its errors together so that neither pipe can fill up and stall it.

#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
};

Pipe makePipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    return {ends[0], ends[1]};
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Sets up descriptor `target` of the child as `channel` asks. Returns the
// parent's end of a pipe for a captured channel, else -1.
int arrange(posix_spawn_file_actions_t& actions, int target, Channel channel, bool forReading, int& childEnd)
{
    switch (channel) {
    case Channel::captured: {
        const Pipe p = makePipe();
        childEnd = forReading ? p.readEnd : p.writeEnd;
        posix_spawn_file_actions_adddup2(&actions, childEnd, target);
        return forReading ? p.writeEnd : p.readEnd;
    }
    case Channel::closed:
        posix_spawn_file_actions_addclose(&actions, target);
        return -1;
    case Channel::nullDevice:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", forReading ? O_RDONLY : O_WRONLY, 0);
        return -1;
    case Channel::fullDevice:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/full", O_WRONLY, 0);
        return -1;
    }
    return -1;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildResult runChild(const std::string& program, const ChildSetup& setup)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int childIn = -1;
    int childOut = -1;
    int childErr = -1;
    int parentIn = arrange(actions, STDIN_FILENO, setup.input, true, childIn);
    int parentOut = arrange(actions, STDOUT_FILENO, setup.output, false, childOut);
    int parentErr = arrange(actions, STDERR_FILENO, setup.errors, false, childErr);

    // The child gets the default action for SIGPIPE even if ours is to ignore it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<std::string> environmentTexts = setup.environment.value_or(std::vector<std::string>{});
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environmentTexts);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                    setup.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeIfOpen(childIn);
    closeIfOpen(childOut);
    closeIfOpen(childErr);
    if (spawned != 0) {
        errno = spawned;
        fail("posix_spawn " + program);
    }

    ChildResult result;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(setup.timeoutSeconds);
    auto remainingMilliseconds = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    };

    while (parentOut >= 0 || parentErr >= 0) {
        pollfd watched[2] = {{parentOut, POLLIN, 0}, {parentErr, POLLIN, 0}};
        const int ready = poll(watched, 2, remainingMilliseconds());
        if (ready == 0) {
            result.timedOut = true;
            break;
        }
        if (ready < 0 && errno != EINTR) {
            fail("poll");
        }
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? parentOut : parentErr;
            std::string& collected = i == 0 ? result.output : result.errors;
            if (fd < 0 || watched[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got <= 0) {
                closeIfOpen(fd);
                continue;
            }
            collected.append(chunk, static_cast<std::size_t>(got));
            if (i == 0 && setup.stopReadingAfterLines > 0 &&
                static_cast<std::size_t>(std::count(collected.begin(), collected.end(), '\n')) >=
                    setup.stopReadingAfterLines) {
                closeIfOpen(fd);  // the reader goes away, as `head` does
            }
        }
    }
    closeIfOpen(parentOut);
    closeIfOpen(parentErr);

    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (result.timedOut || remainingMilliseconds() == 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    closeIfOpen(parentIn);  // held open until now: the child saw an open, empty input
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

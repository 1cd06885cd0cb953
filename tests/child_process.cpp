// Runs a program as a child process with fork and exec, reading its output
// and its errors together so that neither pipe can fill up and stall it.

#include "child_process.h"

#include "linux_only.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// One standard stream of the child: the descriptor the child gets (or -1 to
// close it there) and this process's end of a pipe (or -1).
struct Arranged {
    int childEnd = -1;
    int parentEnd = -1;
};

Arranged arrange(Channel channel, bool isInput, const ChildSetup& setup)
{
    switch (channel) {
    case Channel::captured: {
        // Close-on-exec, so that the child holds no end but its own. Set
        // after pipe() rather than with Linux's pipe2(): one thread forks here.
        std::array<int, 2> ends{};
        if (pipe(ends.data()) != 0 || fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 ||
            fcntl(ends[1], F_SETFD, FD_CLOEXEC) != 0) {
            fail("pipe");
        }
        return isInput ? Arranged{ends[0], ends[1]} : Arranged{ends[1], ends[0]};
    }
    case Channel::closed:
        return {};
    case Channel::nullDevice:
    case Channel::fullDevice:
    case Channel::file: {
        const char* path = channel == Channel::nullDevice   ? "/dev/null"
                           : channel == Channel::fullDevice ? "/dev/full"
                           : isInput                        ? setup.inputFile.c_str()
                                                            : setup.outputFile.c_str();
        const int flags = isInput ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
        const int fd = open(path, flags | O_CLOEXEC, 0644);
        if (fd < 0) {
            fail(std::string("open ") + path);
        }
        return {fd, -1};
    }
    }
    return {};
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

std::vector<std::string> environmentFor(const ChildSetup& setup)
{
    std::vector<std::string> variables;
    if (!setup.environment) {
        for (char** variable = environ; *variable != nullptr; ++variable) {
            variables.emplace_back(*variable);
        }
        return variables;
    }
    variables = *setup.environment;
    const auto isSet = [&variables](const std::string& name) {
        for (const std::string& variable : variables) {
            if (variable.compare(0, name.size() + 1, name + "=") == 0) {
                return true;
            }
        }
        return false;
    };
    const std::string checkerSettings = "SAN_OPTIONS";  // ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('='));
        if (name.size() > checkerSettings.size() &&
            name.compare(name.size() - checkerSettings.size(), checkerSettings.size(), checkerSettings) == 0 &&
            !isSet(name)) {
            variables.push_back(text);
        }
    }
    return variables;
}

using Streams = std::array<Arranged, 3>;  // indexed by descriptor: stdin, stdout, stderr

// Only async-signal-safe calls from here to exec: this runs in the forked child.
[[noreturn]] void becomeChild(const Streams& streams, const ChildSetup& setup, char* const* argv, char* const* envp)
{
    for (std::size_t target = 0; target < streams.size(); ++target) {
        const int descriptor = static_cast<int>(target);
        if (streams[target].childEnd < 0) {
            close(descriptor);
        } else if (dup2(streams[target].childEnd, descriptor) < 0) {
            _exit(126);
        }
    }
    signal(SIGPIPE, setup.ignoreBrokenPipe ? SIG_IGN : SIG_DFL);
    if (setup.outputFileLimit > 0) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead of killing
        const rlimit limit{setup.outputFileLimit, setup.outputFileLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

ChildResult runChild(const std::string& program, const ChildSetup& setup)
{
    Streams streams = {arrange(setup.input, true, setup), arrange(setup.output, false, setup),
                       arrange(setup.errors, false, setup)};
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<std::string> environmentTexts = environmentFor(setup);
    const std::vector<char*> argv = pointersTo(argumentTexts);
    const std::vector<char*> envp = pointersTo(environmentTexts);

#if defined(WAYPOINT_HAVE_PIPE_SIZE)
    if (setup.stopReadingAfterLines > 0 && streams[1].parentEnd >= 0) {
        // A pipe of one page: the child cannot write its whole output ahead of the reader.
        fcntl(streams[1].parentEnd, F_SETPIPE_SZ, 4096);
    }
#endif
    // The same addresses in every run, where the system allows it: set in
    // this process, it is inherited by the child.
    static_cast<void>(whyMissing(LinuxFeature::fixedAddresses));

    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        becomeChild(streams, setup, argv.data(), envp.data());
    }
    for (Arranged& stream : streams) {
        closeIfOpen(stream.childEnd);
    }

    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(setup.timeoutSeconds);
    const auto millisecondsLeft = [&deadline] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };

    const auto signalAt =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(setup.sendSignalAfterSeconds);
    bool signalSent = setup.signalToSend == 0;
    const auto millisecondsToWait = [&] {
        if (signalSent) {
            return millisecondsLeft();
        }
        const auto untilSignal =
            std::chrono::duration_cast<std::chrono::milliseconds>(signalAt - std::chrono::steady_clock::now()).count();
        return std::max(0, std::min(millisecondsLeft(), static_cast<int>(untilSignal)));
    };
    int& outputEnd = streams[1].parentEnd;
    int& errorsEnd = streams[2].parentEnd;
    std::size_t linesRead = 0;
    while (outputEnd >= 0 || errorsEnd >= 0) {
        if (!signalSent && std::chrono::steady_clock::now() >= signalAt) {
            kill(pid, setup.signalToSend);
            signalSent = true;
        }
        std::array<pollfd, 2> watched = {{{outputEnd, POLLIN, 0}, {errorsEnd, POLLIN, 0}}};
        const int ready = poll(watched.data(), watched.size(), millisecondsToWait());
        if (ready == 0) {
            if (!signalSent) {
                continue;
            }
            result.timedOut = true;
            break;
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        if (errorsEnd >= 0 && watched[1].revents != 0) {
            std::array<char, 4096> chunk{};
            const ssize_t got = read(errorsEnd, chunk.data(), chunk.size());
            if (got > 0) {
                result.errors.append(chunk.data(), static_cast<std::size_t>(got));
            } else {
                closeIfOpen(errorsEnd);
            }
        }
        if (outputEnd >= 0 && watched[0].revents != 0) {
            // When stopping after some lines, take one byte at a time so as not to read past them.
            std::array<char, 4096> chunk{};
            const std::size_t wanted = setup.stopReadingAfterLines > 0 ? 1 : chunk.size();
            const ssize_t got = read(outputEnd, chunk.data(), wanted);
            if (got <= 0) {
                closeIfOpen(outputEnd);
                continue;
            }
            result.output.append(chunk.data(), static_cast<std::size_t>(got));
            if (setup.stopReadingAfterLines > 0 && chunk[0] == '\n' && ++linesRead == setup.stopReadingAfterLines) {
                closeIfOpen(outputEnd);
            }
        }
    }
    closeIfOpen(outputEnd);
    closeIfOpen(errorsEnd);

    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (result.timedOut || millisecondsLeft() == 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    closeIfOpen(streams[0].parentEnd);  // held open until now: the child saw an open, empty input
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

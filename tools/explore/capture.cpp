// Running gdb with the capture script, and reading what it recorded.

#include "capture.h"

#include "embedded_files.h"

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
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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
        if (mkdtemp(pattern.data()) == nullptr) {
            cannotRun("cannot make a temporary folder in " + pattern.substr(0, pattern.rfind('/')));
        }
        path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder()
    {
        for (const char* name : {"capture.py", "records", "output", "gdb.log"}) {
            unlink((path_ + "/" + name).c_str());
        }
        rmdir(path_.c_str());
    }
    [[nodiscard]] std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Set by Ctrl-C (or a SIGTERM or SIGHUP) while a program runs: it is passed
// on to the program, which gdb keeps in a process group of its own and which
// then ends by it; the page tells of that.
volatile std::sig_atomic_t interrupted = 0;
constexpr std::array<int, 3> passedSignals{SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterrupt(int signal)
{
    interrupted = signal;
}

// The program's process, once the capture script has recorded it; 0 before.
pid_t recordedProgram(const std::string& records)
{
    const std::size_t at = records.find("\npid ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atol(records.c_str() + at + 5));
}

std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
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

// Only async-signal-safe calls from fork to exec. The descriptors are first
// moved above the ones they go to, so that none is overwritten before it is copied.
[[noreturn]] void becomeGdb(int output, int log, char* const* argv, char* const* envp)
{
    const int movedOutput = fcntl(output, F_DUPFD, 10);
    const int movedError = fcntl(2, F_DUPFD, 10);
    const int movedLog = fcntl(log, F_DUPFD, 10);
    if (movedOutput < 0 || movedError < 0 || movedLog < 0 || dup2(movedLog, 1) < 0 || dup2(movedLog, 2) < 0 ||
        dup2(movedOutput, outputDescriptor) < 0 || dup2(movedError, errorDescriptor) < 0) {
        _exit(126);
    }
    close(movedOutput);
    close(movedError);
    close(movedLog);
    execve(argv[0], argv, envp);
    _exit(127);
}

std::string unescaped(std::string_view text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            plain.push_back(text[++i] == 'n' ? '\n' : text[i]);
        } else {
            plain.push_back(text[i]);
        }
    }
    return plain;
}

// Reads the words of a record one by one; the last may run to the line's end.
class Words
{
public:
    explicit Words(std::string_view line) : rest_(line) {}
    std::string_view next()
    {
        const std::size_t blank = rest_.find(' ');
        const std::string_view word = rest_.substr(0, blank);
        rest_.remove_prefix(blank == std::string_view::npos ? rest_.size() : blank + 1);
        return word;
    }
    std::uint64_t number(int base = 10)
    {
        const std::string_view word = next();
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
        if (error != std::errc() || end != word.data() + word.size()) {
            throw CannotRun{"the capture's records are damaged: '" + std::string(word) + "' is no number"};
        }
        return value;
    }
    [[nodiscard]] std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

struct Write {
    std::uint32_t chain;
    std::uint32_t map;
    std::uint64_t bytes;
};

void readRecords(const std::string& text, Capture& capture, std::vector<Write>& writes, bool& ended)
{
    std::size_t at = 0;
    const auto nextLine = [&]() -> std::optional<std::string_view> {
        if (at >= text.size()) {
            return std::nullopt;
        }
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        return line;
    };
    while (const std::optional<std::string_view> line = nextLine()) {
        Words words(*line);
        const std::string_view kind = words.next();
        if (kind == "debug") {
            capture.debugInformation = words.next() == "yes";
        } else if (kind == "unit") {
            capture.units.push_back(unescaped(words.rest()));
        } else if (kind == "file") {
            words.number();
            capture.files.push_back(unescaped(words.rest()));
        } else if (kind == "frame") {
            words.number();
            Frame frame;
            frame.file = static_cast<std::uint32_t>(words.number());
            frame.line = static_cast<std::uint32_t>(words.number());
            frame.function = unescaped(words.rest());
            capture.frames.push_back(std::move(frame));
        } else if (kind == "chain") {
            words.number();
            std::vector<std::uint32_t> chain;
            while (!words.rest().empty()) {
                chain.push_back(static_cast<std::uint32_t>(words.number()));
            }
            capture.chains.push_back(std::move(chain));
        } else if (kind == "maps") {
            words.number();
            const std::uint64_t count = words.number();
            std::vector<Region> regions;
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::optional<std::string_view> regionLine = nextLine();
                if (!regionLine) {
                    throw CannotRun{"the capture's records end inside a memory map"};
                }
                Words region(*regionLine);
                Region r;
                r.start = region.number(16);
                r.end = region.number(16);
                r.kind = std::string(region.rest());
                regions.push_back(std::move(r));
            }
            std::sort(regions.begin(), regions.end(),
                      [](const Region& a, const Region& b) { return a.start < b.start; });
            capture.maps.push_back(std::move(regions));
        } else if (kind == "write") {
            Write write{};
            write.chain = static_cast<std::uint32_t>(words.number());
            write.map = static_cast<std::uint32_t>(words.number());
            write.bytes = words.number();
            writes.push_back(write);
        } else if (kind == "signal") {
            capture.signalName = std::string(words.next());
            capture.signalChain = static_cast<std::uint32_t>(words.number());
        } else if (kind == "end") {
            ended = true;
            const std::string_view how = words.next();
            if (how == "exited") {
                capture.ending = Ending::exited;
                capture.exitStatus = static_cast<int>(words.number());
            } else if (how == "signal") {
                capture.ending = Ending::signal;
                capture.signalName = std::string(words.next());
            } else if (how == "timeout") {
                capture.ending = Ending::timeout;
            } else {
                capture.ending = how == "refused" ? Ending::refused : Ending::failed;
                capture.message = unescaped(words.rest());
            }
        }
    }
}

// Each line of the output belongs to the write that ended it.
void tieLines(const std::vector<Write>& writes, Capture& capture)
{
    std::uint64_t at = 0;
    const std::string& output = capture.output;
    for (const Write& write : writes) {
        const std::uint64_t end = std::min<std::uint64_t>(at + write.bytes, output.size());
        for (std::uint64_t i = at; i < end; ++i) {
            if (output[i] == '\n') {
                capture.lineChains.push_back(write.chain);
                capture.lineMaps.push_back(write.map);
            }
        }
        at = end;
    }
    const std::size_t lines = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n')) +
                              (!output.empty() && output.back() != '\n' ? 1 : 0);
    while (capture.lineChains.size() < lines) {  // a last line without its end, or bytes no write claimed
        capture.lineChains.push_back(writes.empty() || at < output.size() ? noChain : writes.back().chain);
        capture.lineMaps.push_back(writes.empty() ? noChain : writes.back().map);
    }
}

}  // namespace

std::string Capture::regionOf(std::uint64_t address, std::uint32_t map) const
{
    if (map >= maps.size()) {
        return "unknown";
    }
    const std::vector<Region>& regions = maps[map];
    const auto after = std::upper_bound(regions.begin(), regions.end(), address,
                                        [](std::uint64_t a, const Region& region) { return a < region.start; });
    if (after == regions.begin() || address >= std::prev(after)->end) {
        return "unmapped";
    }
    return std::prev(after)->kind;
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

Capture capture(const Request& request)
{
    TemporaryFolder folder;
    const std::string script = folder.file("capture.py");
    {
        std::ofstream file(script, std::ios::binary);
        file << embedded::capturePy;
        if (!file.flush()) {
            cannotRun("cannot write " + script);
        }
    }
    const std::string records = folder.file("records");
    const Descriptor output(open(folder.file("output").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const Descriptor log(open(folder.file("gdb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (output.get() < 0 || log.get() < 0) {
        cannotRun("cannot make files in a temporary folder");
    }

    // gdb starts the program through /bin/sh, quoting each argument for it,
    // so that the program gets them as they are. (Without a shell, gdb 13
    // splits arguments at blanks and keeps its quoting backslashes.)
    std::vector<std::string> arguments{request.gdb, "-nx", "-q", "-batch", "-iex", "set startup-with-shell on", "-iex",
                                       "set debuginfod enabled off",
                                       // Debug information of the system's libraries is not needed, and
                                       // reading it is most of gdb's start: only the program's own is read.
                                       "-iex", "set debug-file-directory", "-x", script, "--args", request.program};
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    std::ostringstream timeout;
    timeout << request.timeoutSeconds;
    // The shell gdb starts the program with is the one it quotes for, whatever the user's is.
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [](const std::string& variable) { return variable.rfind("SHELL=", 0) == 0; }),
                      environment.end());
    environment.emplace_back("SHELL=/bin/sh");
    environment.push_back("WAYPOINT_CAPTURE_RECORDS=" + records);
    environment.push_back("WAYPOINT_CAPTURE_OUTPUT_FD=" + std::to_string(outputDescriptor));
    environment.push_back("WAYPOINT_CAPTURE_ERROR_FD=" + std::to_string(errorDescriptor));
    environment.push_back("WAYPOINT_CAPTURE_TIMEOUT=" + timeout.str());
    const std::vector<char*> argv = pointersTo(arguments);
    const std::vector<char*> envp = pointersTo(environment);

    // Ctrl-C ends the program, not this run: the page then tells of the signal.
    struct sigaction passOn {};
    std::array<struct sigaction, passedSignals.size()> saved{};
    passOn.sa_handler = onInterrupt;
    sigemptyset(&passOn.sa_mask);
    interrupted = 0;
    for (std::size_t i = 0; i < passedSignals.size(); ++i) {
        sigaction(passedSignals[i], &passOn, &saved[i]);
    }
    const auto restoreSignals = [&saved] {
        for (std::size_t i = 0; i < passedSignals.size(); ++i) {
            sigaction(passedSignals[i], &saved[i], nullptr);
        }
    };
    const pid_t gdb = fork();
    if (gdb < 0) {
        restoreSignals();
        cannotRun("cannot start gdb");
    }
    if (gdb == 0) {
        becomeGdb(output.get(), log.get(), argv.data(), envp.data());
    }
    int status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(request.timeoutSeconds + gdbGrace);
    bool overran = false;
    bool passedOn = false;
    while (waitpid(gdb, &status, WNOHANG) == 0) {
        if (interrupted != 0 && !passedOn) {
            if (const pid_t program = recordedProgram(readWhole(records)); program > 0) {
                kill(program, interrupted);
                passedOn = true;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            overran = true;
            // A program whose tracer dies runs on: it is stopped first.
            if (const pid_t program = recordedProgram(readWhole(records)); program > 0) {
                kill(program, SIGKILL);
            }
            kill(gdb, SIGKILL);
            waitpid(gdb, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    restoreSignals();

    Capture capture;
    capture.gdbLog = readWhole(folder.file("gdb.log"));
    capture.output = readWhole(folder.file("output"));
    std::vector<Write> writes;
    bool ended = false;
    readRecords(readWhole(records), capture, writes, ended);
    tieLines(writes, capture);
    if (overran) {
        capture.ending = Ending::failed;
        capture.message = "gdb did not finish within the timeout and " + std::to_string(static_cast<int>(gdbGrace)) +
                          " s more, and was stopped";
    } else if (!ended) {
        capture.ending = Ending::failed;
        capture.message = WIFEXITED(status) && WEXITSTATUS(status) == 127
                              ? "gdb could not be started"
                              : "gdb ended before the capture did (status " + std::to_string(status) + ")";
    }
    return capture;
}

}  // namespace explore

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
#include <sstream>
#include <string_view>
#include <sys/mman.h>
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
        for (const char* name : {"capture.py", "records", "output", "gdb.log", "marks", marksLibraryName}) {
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

// What gdb saw of a flush inside the C library.
struct GdbDrain {
    std::uint64_t seq;
    std::uint32_t pid;
    std::uint32_t tid;
    std::uint64_t file;
    int fd;
    std::int64_t offset;
    std::string_view bytes;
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

void readRecords(const std::string& text, Capture& capture, Recorded& recorded)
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
        } else if (kind == "pid") {
            capture.pid = static_cast<std::uint32_t>(words.number());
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
        } else if (kind == "stack") {
            const std::uint64_t stack = words.number();
            const auto chain = static_cast<std::uint32_t>(words.number());
            if (stack < (std::uint64_t{1} << 32U)) {
                if (recorded.stackChains.size() <= stack) {
                    recorded.stackChains.resize(stack + 1, noChain);
                }
                recorded.stackChains[stack] = chain;
            }
        } else if (kind == "maps") {
            words.number();
            const std::uint64_t count = words.number();
            const std::uint64_t seq = words.number();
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
                      [](const Region& x, const Region& y) { return x.start < y.start; });
            recorded.snapshots.push_back(Snapshot{seq, static_cast<std::uint32_t>(capture.maps.size())});
            capture.maps.push_back(std::move(regions));
        } else if (kind == "drain" || kind == "pending" || kind == "input") {
            GdbDrain drain{};
            drain.pending = kind == "pending";
            drain.input = kind == "input";
            drain.seq = words.number();
            drain.pid = static_cast<std::uint32_t>(words.number());
            drain.tid = static_cast<std::uint32_t>(words.number());
            if (!drain.input) {
                drain.file = words.number();
                drain.fd = static_cast<int>(words.number());
            }
            if (!drain.pending && !drain.input) {
                const std::string_view offset = words.next();
                drain.offset = offset == "-1" ? -1 : static_cast<std::int64_t>(std::stoll(std::string(offset)));
            } else {
                drain.offset = -1;
            }
            const std::uint64_t size = words.number();
            if (size > text.size() - std::min(at, text.size())) {
                break;  // cut short: gdb was stopped while it wrote
            }
            drain.bytes = std::string_view(text.data() + at, size);
            at += size + 1;
            drain.index = recorded.drains.size() + recorded.inputs.size();
            (drain.pending ? recorded.pending : drain.input ? recorded.inputs : recorded.drains).push_back(drain);
        } else if (kind == "signal") {
            capture.signalName = std::string(words.next());
            capture.signalChain = static_cast<std::uint32_t>(words.number());
        } else if (kind == "end") {
            recorded.ended = true;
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
            } else if (record->kind != marks::stack) {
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
        Owner owner{order, false, chainOf(static_cast<std::uint64_t>(record.b)), record.pid, record.tid};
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
        stream.stretches.push_back(Stretch{start, start + bytes.size(), Owner{order, false, noChain, pid, tid}});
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
            Owner owner{order, lost_, noChain, pid, tid};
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
        const auto snapshot = std::lower_bound(
            recorded.snapshots.begin(), recorded.snapshots.end(), line.last.order,
            [](const Snapshot& s, std::uint64_t order) { return ((2 * s.seq) << orderShift) < order; });
        capture.lineMaps.push_back(snapshot != recorded.snapshots.end() ? snapshot->map
                                   : recorded.snapshots.empty()         ? noChain
                                                                        : recorded.snapshots.back().map);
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
    }
}

}  // namespace

std::string Capture::originOf(std::size_t row) const
{
    std::string origin;
    const auto add = [&origin](const std::string& part) { origin += (origin.empty() ? "" : ", ") + part; };
    if (row < lineStreams.size() && lineStreams[row] != Stream::output) {
        add(lineStreams[row] == Stream::errors ? "stderr" : "input");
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
    environment.push_back("WAYPOINT_CAPTURE_MARKS=" + marksFile);
    environment.push_back("WAYPOINT_CAPTURE_MARKS_LIBRARY=" + marksLibrary);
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
        becomeGdb(request.live ? 1 : output.get(), log.get(), argv.data(), envp.data());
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
    const std::string recordsText = readWhole(records);
    Recorded recorded;
    readRecords(recordsText, capture, recorded);
    std::vector<const GdbDrain*> lost;
    if (capture.ending == Ending::signal && !recorded.pending.empty()) {
        for (const GdbDrain& drain : recorded.pending) {
            if (drain.seq == recorded.pending.back().seq) {
                lost.push_back(&drain);
            }
        }
    }
    const MarksFile marks(marksFile);
    const Tier tier(recorded, marks.text(), !request.live, readWhole(folder.file("output")), lost);
    capture.threadStacks = tier.threadStacks();
    tieLines(tier, recorded, capture);
    const bool ended = recorded.ended;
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

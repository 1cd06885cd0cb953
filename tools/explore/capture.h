// Runs a program under gdb and records, for every line it writes to its
// standard output, the chain of calls in the program's own sources that wrote
// it, and the memory regions of that moment; and how the program ended.

#ifndef EXPLORE_CAPTURE_H
#define EXPLORE_CAPTURE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace explore {

constexpr std::uint32_t noChain = 0xffffffffU;

struct Frame {
    std::uint32_t file = 0;  // into Capture::files
    std::uint32_t line = 0;  // from 1
    std::string function;
};

// A chain of calls: its innermost frame, on top of the chain of the frames
// that called it. Chains share their callers: a line deep in a recursion
// costs one chain more than the line before it, not its whole depth.
struct Chain {
    std::uint32_t frame = 0;
    std::uint32_t parent = noChain;  // the callers' chain; noChain when none
    std::uint64_t leftOut = 0;       // frames of the program's own left out between this frame and its callers
};

// A mapping of the program's memory: [start, end), and what it holds.
struct Region {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string kind;  // stack, heap, static-data, code, system
};

// The program's memory maps as they changed: map N is the first N + 1
// changes applied. Kept as changes, so that a map that changes at every line
// costs each line its change, not the whole map.
class MapHistory
{
public:
    // A new map: the last one without the regions that begin at `gone`, and with `added`.
    void change(const std::vector<std::uint64_t>& gone, std::vector<Region> added);
    [[nodiscard]] std::size_t size() const { return ends_.size(); }
    // The kind of the region `address` lies in, in map `map`; "unmapped" when none.
    // Quickest when asked of the maps in their order.
    [[nodiscard]] std::string kindAt(std::uint64_t address, std::uint32_t map) const;

private:
    struct Change {
        Region region;
        bool gone = false;  // the region that begins at region.start is gone
    };
    using Regions = std::map<std::uint64_t, Region>;
    void apply(std::size_t change, Regions& regions) const;
    std::vector<Change> changes_;
    std::vector<std::size_t> ends_;  // per map, the changes it is made of
    // Whole maps now and then, as many changes apart as they are large: the
    // memory stays linear in the changes, and any map is near one of them.
    std::vector<std::pair<std::uint32_t, Regions>> whole_;
    std::size_t sinceWhole_ = 0;
    Regions last_;
    mutable Regions at_;
    mutable std::uint32_t atMap_ = noChain;
};

enum class Ending : std::uint8_t {
    exited,     // status
    signal,     // signalName; signalChain tells where, when it stopped the program first
    timeout,    // stopped after the timeout, at signalChain
    lineLimit,  // stopped after outputLimit lines, at signalChain
    byteLimit,  // stopped after outputLimit bytes, at signalChain
    refused,    // gdb could not start and trace it; message
    failed,     // gdb failed while it ran; message
};

// Where a line of the page came from.
enum class Stream : std::uint8_t {
    output,  // the program's standard output
    errors,  // its standard error
    input,   // what it read from its standard input
    calls,   // no output: a call of a special member, a throw or a catch, which no line of the output shows
    crash,   // no output: the crash as the calls tell it, its frames and the objects alive at it
};

// A stretch of a line written by one statement.
struct Piece {
    std::uint32_t column = 0;  // the byte of the line it begins at
    std::uint32_t chain = 0;   // noChain when no statement of the program's own wrote it
};

// A thread's stack, which the memory map shows as anonymous memory: [start, end).
struct ThreadStack {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

struct Capture {
    bool debugInformation = false;
    std::vector<std::string> units;  // the program's own compilation units' main files, absolute
    std::vector<std::string> files;
    std::vector<Frame> frames;
    std::vector<Chain> chains;
    MapHistory maps;
    std::vector<ThreadStack> threadStacks;
    // What the program wrote to its standard output and error, as lines in the
    // order their first bytes were written, each ended by '\n' but perhaps the last.
    std::string output;
    // For each line of the output: the chain of the statement that wrote its
    // last byte (or noChain), the memory map of that moment (or noChain),
    // where it went, the process and the thread that wrote it (thread 1 is
    // the process's first; 0 when not known), and each statement's stretch.
    std::vector<std::uint32_t> lineChains;
    std::vector<std::uint32_t> lineMaps;
    std::vector<Stream> lineStreams;
    std::vector<std::uint32_t> linePids;
    std::vector<std::uint32_t> lineThreads;
    std::vector<std::vector<Piece>> linePieces;
    std::vector<std::uint8_t> lineUnwritten;  // 1: still in its buffer when a signal ended the program
    // When its first byte was put into its buffer, among everything recorded,
    // or a line before it was: never less than the line before's.
    std::vector<std::uint64_t> lineOrders;
    std::uint32_t pid = 0;  // the program's process; its children's lines name theirs
    Ending ending = Ending::failed;
    int exitStatus = 0;
    std::string signalName;
    std::uint32_t signalChain = noChain;
    bool stackOverflow = false;     // the signal was a fault at the stack's guard
    std::uint64_t outputLimit = 0;  // the lines or bytes of a lineLimit or byteLimit ending
    std::string message;
    std::string gdbLog;  // what gdb itself said, for when it fails
    std::string calls;   // the special members' calls, as calls.py records them, when asked for
    bool callsAsked = false;

    // Where line `row` came from, when not from the program's standard output
    // in its first thread: "stderr", "process 4321", "thread 2", joined by ", ".
    [[nodiscard]] std::string originOf(std::size_t row) const;

    // The region an address lies in, in map `map`; "unmapped" when none.
    [[nodiscard]] std::string regionOf(std::uint64_t address, std::uint32_t map) const;

    // The frames of a chain, innermost first; none for noChain. Of a stack
    // that overflowed only the innermost and the outermost are kept: the
    // chains' leftOut say how many are missing between.
    [[nodiscard]] std::vector<std::uint32_t> framesOf(std::uint32_t chain) const;
};

// When a call recorded with `seq` (Call::seq) was made, on the scale of
// Capture::lineOrders: a line whose order is as large came after it.
std::uint64_t orderOfCall(std::uint64_t seq);

struct Request {
    std::string gdb;           // the gdb to run
    std::string marksLibrary;  // the library preloaded into the program (marks.cpp)
    // The program writes to this terminal, as it runs, rather than to a file:
    // the learner sees its output and answers its prompts.
    bool live = false;
    std::string program;
    std::vector<std::string> arguments;
    double timeoutSeconds = 60.0;
    std::uint64_t maxLines = 1000000;  // the program is stopped when its output passes this many lines
    bool calls = false;                // record the calls of the special members of the program's own classes
    bool values = false;               // and with them the objects' frames and members' values, for the page
    bool outputToErrors = false;       // the program writes its standard output to this process's standard error
};

// A bound on lines bounds the output's bytes too, at this many a line: a
// program that writes long lines, or none, fills no more memory than one of
// short lines would.
constexpr std::uint64_t bytesPerLine = 100;
constexpr std::uint64_t maxBytes(std::uint64_t maxLines)
{
    return maxLines > ~std::uint64_t{0} / bytesPerLine ? ~std::uint64_t{0} : maxLines * bytesPerLine;
}

// Why a capture could not even begin: gdb or the program cannot be run.
struct CannotRun {
    std::string message;
};

// A string of the scripts' JSON records as the bytes it stands for: gdb
// decodes the program's names, paths and output as ISO-8859-1, so each
// character is one byte's value, which UTF-8 holds in one or two bytes.
// Nothing when a character is no byte: the record is damaged.
std::optional<std::string> bytesOfRecord(std::string_view text);

// Finds gdb: WAYPOINT_GDB if set, else gdb on PATH; nothing when there is none.
std::optional<std::string> findGdb();
// The program as a path to run: PROGRAM itself when it names a folder, else
// found on PATH as a shell would; nothing when it is no executable file.
std::optional<std::string> findProgram(const std::string& program);

// Makes every way this process ends take gdb, the program and the program's
// process group with it: the first SIGINT goes on to the program (and the run
// ends with a page), a second one, SIGTERM, SIGHUP or SIGQUIT end everything
// at once; the death of the parent is a SIGHUP. Call it first thing: it
// notes the signals the program is to start with ignored and blocked, as this
// process was started. capture() calls it if it was not.
void watchEndings();

// Runs it, with this process's standard input and standard error; its
// standard output is captured. Throws CannotRun.
Capture capture(const Request& request);

}  // namespace explore

#endif

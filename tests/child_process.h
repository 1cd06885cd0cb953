// Runs a program as a child process, with chosen surroundings, and collects
// what it writes and how it ends.

#ifndef CHILD_PROCESS_H
#define CHILD_PROCESS_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Where one of the child's standard streams goes.
enum class Channel {
    captured,    // a pipe to this process: output is collected; input stays open and empty
    closed,      // the descriptor is not open in the child
    nullDevice,  // /dev/null
    fullDevice,  // /dev/full: every write fails with ENOSPC (LinuxFeature::fullDevice)
    file,        // input: ChildSetup::inputFile; output: ChildSetup::outputFile, created anew
};

struct ChildSetup {
    std::vector<std::string> arguments;  // after the program's name
    // "NAME=value" pairs, or none to inherit ours. Our memory checker settings
    // (variables ending in SAN_OPTIONS) are passed on unless these set them.
    std::optional<std::vector<std::string>> environment;
    Channel input = Channel::nullDevice;
    Channel output = Channel::captured;
    Channel errors = Channel::captured;
    std::string inputFile;
    std::string outputFile;
    std::size_t outputFileLimit = 0;  // bytes the child may write to a file; 0: no limit
    bool ignoreBrokenPipe = false;    // else the child gets SIGPIPE's default action
    // Like `| head -n N`: reads N lines, then closes the pipe. 0 reads to the end.
    // The pipe holds one page where the system can set its size (LinuxFeature::pipeSize).
    std::size_t stopReadingAfterLines = 0;
    double timeoutSeconds = 20.0;
    int signalToSend = 0;  // sent to the child this long after its start, if not 0
    double sendSignalAfterSeconds = 0.0;
};

struct ChildResult {
    std::string output;
    std::string errors;
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    bool timedOut = false;
};

ChildResult runChild(const std::string& program, const ChildSetup& setup = {});

#endif

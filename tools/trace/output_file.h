// The one way the tools write an output file: refused before any work when it
// must not be written, written in place when it is a pipe or a stream the user
// already holds, and otherwise built in a new file beside it that replaces it
// only when whole.

#ifndef TRACE_OUTPUT_FILE_H
#define TRACE_OUTPUT_FILE_H

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace output {

// Why writing `path` would overwrite one of `protectedPaths` (the same file,
// however either is spelled or linked), or nothing when it would not. Paths
// that do not exist protect nothing.
std::optional<std::string> protectedReason(const std::string& path, const std::vector<std::string>& protectedPaths);

// What is refused, with the reason:
// - a directory, a symbolic link (never written through), a device other
//   than /dev/null, and any file that is the same as a protected path;
// - an existing file the user may not write, and a read-only one (no write
//   bit at all) even for root, whom the system would let write it.
// Written in place: /dev/null, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N (the descriptor itself, as the shell opened it), FIFOs and
// sockets. Anything else is written to a new file, created exclusively under
// an unpredictable name in the target's folder, which commit() renames over
// the target with the old file's mode (a new file's is 0666 less the umask);
// until then the target stays as it was, and a failure removes the new file.
// Opening a file ignores SIGXFSZ, so that a file size limit is an error to
// report (EFBIG), not a death that would leave the new file behind.
class OutputFile
{
public:
    // Why `path` would be refused, or nothing when it may be tried, without
    // opening or making anything: for a refusal before long work, where the
    // new file should not wait through it (a killed tool leaves it behind).
    static std::optional<std::string> refusal(const std::string& path, const std::vector<std::string>& protectedPaths);

    // Checks and opens `path`: problem() tells why when ok() is false.
    OutputFile(std::string path, std::vector<std::string> protectedPaths);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An uncommitted new file is removed; the target stays as it was.
    ~OutputFile();

    // Files that commit() refuses to replace, besides those given at first:
    // for callers that learn them only after their work.
    void protect(const std::vector<std::string>& paths);

    [[nodiscard]] bool ok() const { return problem_.empty(); }
    // Why the file was refused or could not be written.
    [[nodiscard]] const std::string& problem() const { return problem_; }
    // True when the target is written as it is, not replaced.
    [[nodiscard]] bool inPlace() const { return temporary_.empty(); }

    std::ostream& stream();
    // Flushes and, for a file, syncs it and renames it over the target. False,
    // with problem() telling why, when any of it failed: the target then
    // keeps its old content and no new file is left.
    bool commit();

private:
    class Buffer;

    bool fail(int error);
    bool fail(const std::string& reason);

    std::string path_;
    std::vector<std::string> protected_;
    std::string temporary_;  // the new file's path; empty when written in place
    std::string problem_;
    int descriptor_ = -1;
    bool committed_ = false;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

}  // namespace output

#endif

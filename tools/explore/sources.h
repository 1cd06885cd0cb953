// Which source files a page may hold, and how it names paths. A page is
// shared: it holds a file only when the file is the program's own source (a
// regular text file of at most 1 MiB under the program's source root, or
// under a folder the user named), and it names paths relative to that root,
// so that the learner's home folder does not show.

#ifndef EXPLORE_SOURCES_H
#define EXPLORE_SOURCES_H

#include "capture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace explore {

// The most a page embeds of one source file.
constexpr std::uint64_t largestSource = std::uint64_t{1024} * 1024;

struct SourceFile {
    std::string path;      // as the debug information names it
    std::string shown;     // as the page names it
    std::string readFrom;  // the real path of the file embedded; empty when none is
    bool embedded = false;
    std::string whyNot;  // when not embedded: why, as "outside the source root"
    bool stale = false;  // changed after the program was built
    std::vector<std::string> lines;
};

// The lexical common folder of absolute paths, "/" at the least; empty for none.
std::string commonFolder(const std::vector<std::string>& paths);

// A path with "." and ".." taken out and no doubled or trailing slash, without looking at the file system.
std::string normalPath(const std::string& path);

// The folder a user named with --source-dir: its real path, or a reason why it cannot be one.
struct SourceFolder {
    std::string given;
    std::string real;
};
std::optional<std::string> checkSourceFolder(const std::string& given, SourceFolder& folder);

class Sources
{
public:
    // The program is the file run: a source newer than it is stale.
    Sources(const Capture& capture, const std::vector<SourceFolder>& extraFolders, bool fullPaths,
            const std::string& program);

    // Indexed as Capture::files.
    [[nodiscard]] const std::vector<SourceFile>& files() const { return files_; }
    // A path as the page shows it: relative to the root that holds it, with
    // the home folder as "~" outside every root; as it is with --full-paths.
    [[nodiscard]] std::string shown(const std::string& path) const;
    // The source root as the page names it.
    [[nodiscard]] std::string rootShown() const;

private:
    struct Root {
        std::string lexical;  // as the paths of the debug information name it
        std::string real;     // empty when it does not exist
        std::string prefix;   // what stands before a path relative to it, in the page
    };
    [[nodiscard]] SourceFile read(const std::string& path) const;

    std::vector<Root> roots_;  // the program's own first
    bool fullPaths_;
    std::string home_;
    std::string homeReal_;  // when HOME is reached through a link
    bool programKnown_ = false;
    std::int64_t programSeconds_ = 0;
    std::int64_t programNanoseconds_ = 0;
    std::vector<SourceFile> files_;
};

}  // namespace explore

#endif

// Reading the sources a page may hold, and naming paths as a shared page may.

#include "sources.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace explore {

namespace {

// Holds only for paths strictly below the folder: the folder itself is not under itself. The test
// for a slash after the prefix keeps siblings apart: with folder "/src/lib", "/src/library/a.c"
// has 'r' at index 8 and fails. An empty folder matches nothing, so callers can leave an unset
// home or an unresolved root empty.
bool isUnder(const std::string& path, const std::string& folder)
{
    if (folder.empty()) {
        return false;
    }
    if (folder == "/") {
        return path.size() > 1 && path[0] == '/';
    }
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Needs isUnder(path, folder) to hold. For "/" just one character goes, because that folder's name
// is itself the separator.
std::string relativeTo(const std::string& path, const std::string& folder)
{
    return path.substr(folder == "/" ? 1 : folder.size() + 1);
}

std::string lastPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path directly below the root gives "/" rather than an empty string, and "/" gives itself.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An empty result means failure, with errno left for the caller to report. With a null buffer
// realpath allocates the result, so the unique_ptr frees it.
std::string realPath(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Source code holds no control characters but blanks and line ends; a NUL
// or any other marks a file that is not text, which a page cannot show.
bool isText(std::string_view bytes)
{
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and compare below 0x20; as
        // unsigned they pass, so text outside ASCII is accepted.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' && byte != '\r') ||
            byte == 0x7f) {
            return false;
        }
    }
    return true;
}

// A line end closes a line rather than opening another: "a\r\nb\n" gives "a" and "b", while an
// empty line in the middle is kept. A last line without a line end counts too.
std::vector<std::string> linesOf(std::string_view bytes)
{
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return lines;
}

// Owns a file descriptor, so every early return in Sources::read closes it. Copying is deleted
// because two owners would close the same number twice. A negative value, from a failed open, may
// be held and is not closed.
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

}  // namespace

// Works on the text alone and follows no links, so its result can differ from realPath's.
// "/a/./b//../c" becomes "/a/c".
std::string normalPath(const std::string& path)
{
    std::vector<std::string_view> parts;
    std::string_view rest = path;
    const bool absolute = !rest.empty() && rest[0] == '/';
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        // A ".." removes the part before it. With none to remove it is dropped at the root of an
        // absolute path but kept in a relative one: "a/../../b" becomes "../b".
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (part != ".." || !absolute) {
            parts.push_back(part);
        }
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        normal += (i > 0 ? "/" : "");
        normal += parts[i];
    }
    return normal.empty() ? "." : normal;
}

std::string commonFolder(const std::vector<std::string>& paths)
{
    std::string common;
    bool first = true;
    for (const std::string& path : paths) {
        const std::string folder = folderOf(normalPath(path));
        if (first) {
            common = folder;
            first = false;
            continue;
        }
        // Climbs until the folder found so far holds this one as well: "/p/src" against "/p/lib"
        // climbs to "/p". Equality has its own test because isUnder is strict, and "/" ends the
        // climb because it has no parent.
        while (common != "/" && common != folder && !isUnder(folder, common)) {
            common = folderOf(common);
        }
    }
    return common;
}

// Returns the error text, or nullopt when the folder is usable. If realPath fails, stat is not
// called, so errno still tells why.
std::optional<std::string> checkSourceFolder(const std::string& given, SourceFolder& folder)
{
    folder.given = given;
    folder.real = realPath(given);
    struct stat status {};
    if (folder.real.empty() || stat(folder.real.c_str(), &status) != 0) {
        return "--source-dir '" + given + "': " + std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return "--source-dir '" + given + "': not a folder";
    }
    return std::nullopt;
}

// The order matters: read() uses the home folders, the roots and the program's time, so the files
// come last.
Sources::Sources(const Capture& capture, const std::vector<SourceFolder>& extraFolders, bool fullPaths,
                 const std::string& program)
    : fullPaths_(fullPaths)
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        home_ = normalPath(home);
        // With "/" as home, any absolute path outside the roots would be shown under "~/".
        if (home_ == "/") {
            home_.clear();
        }
        homeReal_ = home_.empty() ? std::string() : realPath(home_);  // gdb names files by their real paths
        if (homeReal_ == home_ || homeReal_ == "/") {
            homeReal_.clear();
        }
    }
    if (!capture.units.empty()) {
        const std::string common = commonFolder(capture.units);
        if (common != "/") {
            roots_.push_back(Root{common, realPath(common), ""});
        } else {
            // Units with nothing in common but "/": each unit's folder is a
            // root of its own, rather than the whole file system.
            for (const std::string& unit : capture.units) {
                const std::string folder = folderOf(normalPath(unit));
                bool known = false;
                for (const Root& root : roots_) {
                    known = known || root.lexical == folder;
                }
                if (!known) {
                    roots_.push_back(Root{folder, realPath(folder), lastPart(folder) + "/"});
                }
            }
        }
    }
    for (const SourceFolder& folder : extraFolders) {
        // The folder's own name goes in front, so a file "x.h" in "/opt/lib" is shown as "lib/x.h"
        // and stays apart from one in the units' common folder, which has no prefix.
        roots_.push_back(Root{folder.real, folder.real, lastPart(folder.real) + "/"});
    }
    struct stat status {};
    if (stat(program.c_str(), &status) == 0) {
        programKnown_ = true;
        programSeconds_ = status.st_mtim.tv_sec;
        programNanoseconds_ = status.st_mtim.tv_nsec;
    }
    files_.reserve(capture.files.size());
    // A file that cannot be embedded still gets its entry, so files_ keeps the order and length of
    // capture.files.
    for (const std::string& path : capture.files) {
        files_.push_back(read(path));
    }
}

// The first root that matches wins, so the units' roots go before the extra folders. With a root
// "/p" without prefix, "/p/src/a.c" is shown as "src/a.c". Relative paths come back unchanged.
std::string Sources::shown(const std::string& path) const
{
    if (fullPaths_ || path.empty() || path[0] != '/') {
        return path;
    }
    std::string normal = normalPath(path);
    for (const Root& root : roots_) {
        if (isUnder(normal, root.lexical)) {
            return root.prefix + relativeTo(normal, root.lexical);
        }
        if (isUnder(normal, root.real)) {
            return root.prefix + relativeTo(normal, root.real);
        }
    }
    // Tried after the roots, since a root may itself lie below home and gives the shorter name.
    for (const std::string& home : {home_, homeReal_}) {
        if (isUnder(normal, home)) {
            return "~/" + relativeTo(normal, home);
        }
    }
    return normal;
}

std::string Sources::rootShown() const
{
    if (roots_.empty()) {
        return "";
    }
    const std::string& root = roots_.front().lexical;
    if (!fullPaths_ && (root == home_ || isUnder(root, home_))) {
        return root == home_ ? "~" : "~/" + relativeTo(root, home_);
    }
    return root;
}

// Each failure returns early with whyNot set; embedded is set only once the whole text has been
// read and accepted.
SourceFile Sources::read(const std::string& path) const
{
    SourceFile file;
    file.path = path;
    file.shown = shown(path);
    const std::string real = realPath(path);
    if (real.empty()) {
        file.whyNot = errno == ENOENT ? "not found" : std::string("cannot be read: ") + std::strerror(errno);
        return file;
    }
    bool inside = false;
    bool namedInside = false;
    const std::string normal = normalPath(path);
    for (const Root& root : roots_) {
        // The real path decides whether the file may be read. The name as given only selects the
        // message, telling a link that leads out of a root from a file that was named outside it.
        inside = inside || isUnder(real, root.real);
        namedInside = namedInside || isUnder(normal, root.lexical);
    }
    if (!inside) {
        file.whyNot = namedInside ? "a link to a file outside the source root" : "outside the source root";
        return file;
    }
    // The file checked is the file read: the last part is no link (realpath
    // resolved them all), and a FIFO put there does not block the open.
    const Descriptor fd(open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    // fstat asks about the open descriptor, not the path, so type, size and time belong to the
    // very file that is read.
    if (fd.get() < 0 || fstat(fd.get(), &status) != 0) {
        file.whyNot = std::string("cannot be read: ") + std::strerror(errno);
        return file;
    }
    if (!S_ISREG(status.st_mode)) {
        file.whyNot = "not a regular file";
        return file;
    }
    if (static_cast<std::uint64_t>(status.st_size) > largestSource) {
        file.whyNot = "larger than 1 MiB";
        return file;
    }
    // One byte more than the limit, so a file that grew after fstat shows itself: got can reach
    // largestSource + 1, while a file of exactly largestSource bytes still passes.
    std::string bytes(static_cast<std::size_t>(largestSource) + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        // One call may return fewer bytes than asked for, so the loop goes on until end of file or
        // a full buffer. The "::" is needed because a plain read would name this member function.
        const ssize_t count = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            file.whyNot = std::string("cannot be read: ") + std::strerror(errno);
            return file;
        }
        if (count == 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    if (got > largestSource) {
        file.whyNot = "larger than 1 MiB";
        return file;
    }
    bytes.resize(got);
    if (!isText(bytes)) {
        file.whyNot = "not text";
        return file;
    }
    file.lines = linesOf(bytes);
    file.embedded = true;
    file.readFrom = real;
    // Stale means changed strictly after the program file: with the program at 100 s and 5 ns, a
    // source at 100 s and 6 ns is stale, one at the same instant is not. Without the program's
    // time nothing is marked.
    file.stale =
        programKnown_ && (status.st_mtim.tv_sec > programSeconds_ ||
                          (status.st_mtim.tv_sec == programSeconds_ && status.st_mtim.tv_nsec > programNanoseconds_));
    return file;
}

}  // namespace explore

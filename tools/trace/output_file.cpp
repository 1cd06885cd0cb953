// Writing an output file: the checks that refuse a target, the targets written
// in place, and the new file that replaces the target only when it is whole.

#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <streambuf>
#include <string_view>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace output {

namespace {

std::string errorText(int error)
{
    return std::strerror(error != 0 ? error : EIO);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only files are overwritten: a pipe or /dev/null that is also an input is not.
std::optional<std::string> protectedBy(const struct stat& target, const std::vector<std::string>& protectedPaths)
{
    if (!S_ISREG(target.st_mode)) {
        return std::nullopt;
    }
    for (const std::string& path : protectedPaths) {
        struct stat seen {};
        if (stat(path.c_str(), &seen) == 0 && sameFile(seen, target)) {
            return "it is the same file as '" + path + "', which is never overwritten";
        }
    }
    return std::nullopt;
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N names, or -1 for any other path.
int descriptorNamed(std::string_view path)
{
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.substr(0, folder.size()) != folder || path.size() == folder.size() ||
            path.size() - folder.size() > 6) {
            continue;
        }
        int number = 0;
        for (const char digit : path.substr(folder.size())) {
            if (digit < '0' || digit > '9') {
                return -1;
            }
            number = number * 10 + (digit - '0');
        }
        return number;
    }
    return -1;
}

bool isNullDevice(const struct stat& seen)
{
    struct stat null {};
    return S_ISCHR(seen.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           seen.st_rdev == null.st_rdev;
}

// A size limit on files must end in EFBIG, which is reported and cleaned up,
// not in SIGXFSZ's default, which would kill the tool with the new file left.
void ignoreFileSizeSignal()
{
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGXFSZ, SIG_IGN);
    }
}

struct Opened {
    int descriptor = -1;
    std::string temporary;
    std::string problem;
};

Opened refused(std::string reason)
{
    Opened opened;
    opened.problem = std::move(reason);
    return opened;
}

Opened openDescriptor(int number, const std::vector<std::string>& protectedPaths, bool justCheck)
{
    const int flags = fcntl(number, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        return refused(errorText(EBADF));
    }
    struct stat seen {};
    if (fstat(number, &seen) != 0) {
        return refused(errorText(errno));
    }
    if (std::optional<std::string> reason = protectedBy(seen, protectedPaths)) {
        return refused(*reason);
    }
    Opened opened;
    if (justCheck) {
        return opened;
    }
    opened.descriptor = fcntl(number, F_DUPFD_CLOEXEC, 0);
    if (opened.descriptor < 0) {
        return refused(errorText(errno));
    }
    return opened;
}

Opened connectSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return refused(errorText(ENAMETOOLONG));
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Opened opened;
    opened.descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (opened.descriptor < 0) {
        return refused(errorText(errno));
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket interface's own way
    if (connect(opened.descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(opened.descriptor);
        return refused(errorText(error));
    }
    return opened;
}

// /dev/null or a FIFO, opened without following a link, and still what was seen.
Opened openInPlace(const std::string& path, const struct stat& seen)
{
    Opened opened;
    opened.descriptor = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (opened.descriptor < 0) {
        return refused(errorText(errno));
    }
    struct stat now {};
    if (fstat(opened.descriptor, &now) != 0 || !sameFile(now, seen) || now.st_rdev != seen.st_rdev) {
        close(opened.descriptor);
        return refused("it changed while it was being opened");
    }
    return opened;
}

std::string randomLetters(std::size_t count)
{
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string text(count, ' ');
    for (char& letter : text) {
        letter = letters[pick(source)];
    }
    return text;
}

// A new file beside `path`, created exclusively (so that no planted link is
// followed) under a name nobody can guess, with the mode the target has or
// would get.
Opened openNewFile(const std::string& path, const struct stat* old, bool justCheck)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    if (name.empty()) {
        return refused(errorText(EISDIR));
    }
    if (justCheck) {
        const std::string where = folder.empty() ? "." : folder;
        return faccessat(AT_FDCWD, where.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? Opened{} : refused(errorText(errno));
    }
    constexpr std::size_t keptOfName = 200;  // with what is added, within the 255 bytes a name may have
    const std::string stem = folder + "." + name.substr(0, keptOfName) + ".";
    ignoreFileSizeSignal();
    const mode_t mode = old != nullptr ? (old->st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Opened opened;
        opened.temporary = stem + randomLetters(12);
        opened.descriptor =
            open(opened.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (opened.descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return refused(errorText(errno));
        }
        if (old != nullptr) {
            // The umask narrowed the mode at creation; the old file's is kept
            // whole, and its owner where the user may give it away (root).
            if (geteuid() == 0) {
                // Should it fail, the new file stays root's: it is still written, its mode kept.
                const int given = fchown(opened.descriptor, old->st_uid, old->st_gid);
                static_cast<void>(given);
            }
            if (fchmod(opened.descriptor, mode) != 0) {
                const int error = errno;
                close(opened.descriptor);
                unlink(opened.temporary.c_str());
                return refused(errorText(error));
            }
        }
        return opened;
    }
    return refused(errorText(EEXIST));
}

// With `justCheck`, only why `path` would be refused: nothing is opened or made.
Opened openFor(const std::string& path, const std::vector<std::string>& protectedPaths, bool justCheck)
{
    if (const int number = descriptorNamed(path); number >= 0) {
        return openDescriptor(number, protectedPaths, justCheck);
    }
    struct stat seen {};
    if (lstat(path.c_str(), &seen) != 0) {
        return errno == ENOENT ? openNewFile(path, nullptr, justCheck) : refused(errorText(errno));
    }
    if (S_ISLNK(seen.st_mode)) {
        return refused("it is a symbolic link, which is never written through; name the file itself");
    }
    if (S_ISDIR(seen.st_mode)) {
        return refused(errorText(EISDIR));
    }
    if (std::optional<std::string> reason = protectedBy(seen, protectedPaths)) {
        return refused(*reason);
    }
    if (S_ISFIFO(seen.st_mode) || isNullDevice(seen) || S_ISSOCK(seen.st_mode)) {
        // Opening a FIFO waits for its reader: no work for a check.
        return justCheck ? Opened{} : S_ISSOCK(seen.st_mode) ? connectSocket(path) : openInPlace(path, seen);
    }
    if (!S_ISREG(seen.st_mode)) {
        return refused("it is a device; of devices only /dev/null, /dev/stdout and /dev/stderr are written");
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return refused(errorText(errno));
    }
    if ((seen.st_mode & 0222) == 0) {
        return refused("the file is read-only");
    }
    return openNewFile(path, &seen, justCheck);
}

}  // namespace

std::optional<std::string> protectedReason(const std::string& path, const std::vector<std::string>& protectedPaths)
{
    struct stat target {};
    const int number = descriptorNamed(path);
    if ((number >= 0 ? fstat(number, &target) : lstat(path.c_str(), &target)) != 0) {
        return std::nullopt;
    }
    return protectedBy(target, protectedPaths);
}

std::optional<std::string> OutputFile::refusal(const std::string& path, const std::vector<std::string>& protectedPaths)
{
    Opened checked = openFor(path, protectedPaths, true);
    return checked.problem.empty() ? std::nullopt : std::optional<std::string>(std::move(checked.problem));
}

// A stream's buffer that writes to a descriptor, and keeps the first error.
class OutputFile::Buffer : public std::streambuf
{
public:
    explicit Buffer(int descriptor) : descriptor_(descriptor), space_(std::size_t{1} << 16)
    {
        setp(space_.data(), space_.data() + space_.size());
    }

    [[nodiscard]] int error() const { return error_; }

protected:
    int_type overflow(int_type c) override
    {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain()
    {
        const char* from = pbase();
        while (error_ == 0 && from < pptr()) {
            const ssize_t written = write(descriptor_, from, static_cast<std::size_t>(pptr() - from));
            if (written > 0) {
                from += written;
            } else if (written == 0) {
                error_ = EIO;
            } else if (errno != EINTR) {
                error_ = errno != 0 ? errno : EIO;
            }
        }
        setp(space_.data(), space_.data() + space_.size());
        return error_ == 0;
    }

    int descriptor_;
    std::vector<char> space_;
    int error_ = 0;
};

OutputFile::OutputFile(std::string path, std::vector<std::string> protectedPaths)
    : path_(std::move(path)),
      protected_(std::move(protectedPaths))
{
    Opened opened = openFor(path_, protected_, false);
    descriptor_ = opened.descriptor;
    temporary_ = std::move(opened.temporary);
    problem_ = std::move(opened.problem);
    buffer_ = std::make_unique<Buffer>(descriptor_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    if (!ok()) {
        stream_->setstate(std::ios::badbit);
    }
}

OutputFile::~OutputFile()
{
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
    if (!committed_ && !temporary_.empty()) {
        unlink(temporary_.c_str());
    }
}

void OutputFile::protect(const std::vector<std::string>& paths)
{
    protected_.insert(protected_.end(), paths.begin(), paths.end());
}

std::ostream& OutputFile::stream()
{
    return *stream_;
}

bool OutputFile::fail(const std::string& reason)
{
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
    }
    problem_ = reason;
    stream_->setstate(std::ios::badbit);
    return false;
}

bool OutputFile::fail(int error)
{
    return fail(errorText(error));
}

bool OutputFile::commit()
{
    if (!ok() || committed_) {
        return ok();
    }
    stream_->flush();
    if (buffer_->error() != 0 || !*stream_) {
        return fail(buffer_->error());
    }
    if (std::optional<std::string> reason = protectedReason(path_, protected_)) {
        return fail(*reason);
    }
    if (!temporary_.empty() && fsync(descriptor_) != 0) {
        return fail(errno);
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0 && errno != EINTR) {
        return fail(errno);
    }
    if (!temporary_.empty()) {
        if (rename(temporary_.c_str(), path_.c_str()) != 0) {
            return fail(errno);
        }
        // The rename itself is made lasting too; should that fail, the file is whole all the same.
        const std::size_t slash = path_.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
        if (const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directory >= 0) {
            fsync(directory);
            close(directory);
        }
    }
    committed_ = true;
    return true;
}

}  // namespace output

// Preloaded into the program that waypoint-explore runs: records, in the
// program's own process, where each output call's bytes begin in the stream of
// the buffer it fills, with the return addresses of that moment, and the
// flushes that pass through a call it sees. It changes nothing the program
// writes, nor when: the flushes it performs itself are the ones the C library
// would have made, with the same bytes in the same system call.
//
// The records go to a file shared with the explorer through a mapping, so
// that they survive a crash or a kill. gdb sees what no call here sees: the
// flushes inside the C library, at _IO_file_write, and it turns the return
// addresses into statements once, at the end. Written without the C++
// library, so that it fits a program built with either libstdc++ or libc++.

#include "marks.h"

// The C library's headers, not the C++ library's: see above.
// NOLINTBEGIN(modernize-deprecated-headers)
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unwind.h>
// NOLINTEND(modernize-deprecated-headers)

extern char** environ;

namespace {

using marks::Header;
using marks::Record;

Header* header = nullptr;  // the shared file, mapped; null when not recording
char* area = nullptr;
bool active = false;

thread_local int busy = 0;           // inside one of this library's calls: what it calls is not the program's
thread_local uint32_t threadId = 0;  // the kernel's thread id
thread_local uintptr_t lastSentryFile = 0;
thread_local bool threadNoted = false;

uint32_t currentThread()
{
    if (threadId == 0) {
        threadId = static_cast<uint32_t>(syscall(SYS_gettid));
    }
    return threadId;
}

// One record of `size` bytes of payload; null when the file is full.
Record* reserve(uint64_t key, int64_t a, int64_t b, uint32_t size)
{
    const uint64_t bytes = sizeof(Record) + ((size + 7U) & ~7U);
    const uint64_t at = __atomic_fetch_add(&header->used, bytes, __ATOMIC_SEQ_CST);
    if (at + bytes > header->capacity) {
        __atomic_store_n(&header->lost, 1, __ATOMIC_SEQ_CST);
        return nullptr;
    }
    auto* record = reinterpret_cast<Record*>(area + at);
    record->size = size;
    record->seq = __atomic_fetch_add(&header->seq, 1, __ATOMIC_SEQ_CST);
    record->pid = static_cast<uint32_t>(getpid());
    record->tid = currentThread();
    record->key = key;
    record->a = a;
    record->b = b;
    return record;
}

void commit(Record* record, uint32_t kind)
{
    __atomic_store_n(&record->kind, kind, __ATOMIC_RELEASE);
}

// ---- return addresses, kept once per distinct stack

constexpr int maxDepth = 48;
struct Walk {
    uintptr_t pcs[maxDepth];  // NOLINT(modernize-avoid-c-arrays): without the C++ library
    int depth;
    int skip;
};

_Unwind_Reason_Code step(struct _Unwind_Context* context, void* data)
{
    auto* walk = static_cast<Walk*>(data);
    if (walk->skip > 0) {
        --walk->skip;
        return _URC_NO_REASON;
    }
    if (walk->depth == maxDepth) {
        return _URC_END_OF_STACK;
    }
    walk->pcs[walk->depth++] = _Unwind_GetIP(context);
    return _URC_NO_REASON;
}

constexpr uint32_t tableSize = 1U << 16U;
struct Stack {
    uint64_t hash;
    uint64_t id;  // from 1; 0 for an empty slot
};
Stack stacks[tableSize];  // NOLINT(modernize-avoid-c-arrays): without the C++ library
pthread_mutex_t stacksLock = PTHREAD_MUTEX_INITIALIZER;

uint64_t hashOf(const Walk& walk)
{
    uint64_t hash = 1469598103934665603ULL;
    for (int i = 0; i < walk.depth; ++i) {
        hash = (hash ^ walk.pcs[i]) * 1099511628211ULL;
        hash ^= hash >> 29U;
    }
    return hash == 0 ? 1 : hash;
}

// The id of the stack of this moment, recorded the first time it is seen.
// Two stacks with one hash would share an id: with 64 bits, not in a lifetime.
uint64_t stackId()
{
    if (!threadNoted && (threadNoted = true, currentThread() != static_cast<uint32_t>(getpid()))) {
        // A thread's stack is memory malloc's neighbours look like: say where it lies.
        pthread_attr_t attributes;
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstack(&attributes, &low, &size);
            pthread_attr_destroy(&attributes);
            const auto start = reinterpret_cast<uintptr_t>(low);
            if (Record* record =
                    reserve(threadId, static_cast<int64_t>(start), static_cast<int64_t>(start + size), 0)) {
                commit(record, marks::thread);
            }
        }
    }
    Walk walk{};
    _Unwind_Backtrace(step, &walk);
    const uint64_t hash = hashOf(walk);
    pthread_mutex_lock(&stacksLock);
    uint32_t slot = static_cast<uint32_t>(hash) & (tableSize - 1U);
    while (stacks[slot].id != 0 && stacks[slot].hash != hash) {
        slot = (slot + 1U) & (tableSize - 1U);
    }
    uint64_t id = stacks[slot].id;
    if (id == 0) {
        id = __atomic_add_fetch(&header->stacks, 1, __ATOMIC_SEQ_CST);
        if (id < tableSize / 2) {  // beyond, stacks are recorded each time
            stacks[slot] = Stack{hash, id};
        }
        const auto bytes = static_cast<uint32_t>(walk.depth * static_cast<int>(sizeof(uintptr_t)));
        if (Record* record = reserve(id, walk.depth, 0, bytes)) {
            memcpy(record + 1, walk.pcs, bytes);
            commit(record, marks::stack);
        }
    }
    pthread_mutex_unlock(&stacksLock);
    return id;
}

// ---- the buffers

int64_t pendingIn(FILE* file)
{
    return file->_IO_write_base == nullptr ? 0 : file->_IO_write_ptr - file->_IO_write_base;
}

// A call is about to put bytes into `file`: they begin where its pending bytes end.
void markFile(FILE* file)
{
    if (!active || busy != 0 || file == nullptr) {
        return;
    }
    ++busy;
    const uint64_t stack = stackId();
    if (Record* record = reserve(reinterpret_cast<uintptr_t>(file), pendingIn(file), static_cast<int64_t>(stack), 0)) {
        commit(record, marks::markFile);
    }
    --busy;
}

// libstdc++'s layout (x86-64, GCC 5 ABI): a streambuf's put area, the FILE of
// the buffer std::cout writes through while it is synchronised with stdio,
// and the FILE of a filebuf's __basic_file.
constexpr size_t putBase = 32;
constexpr size_t putNext = 40;
constexpr size_t syncFile = 64;
constexpr size_t filebufFile = 104;
constexpr size_t iosStreambuf = 232;
uintptr_t syncVtable = 0;
uintptr_t filebufVtable = 0;
constexpr size_t overflowSlot = 13;  // streambuf's virtual functions, in their order of declaration

template <typename T> T at(uintptr_t address, size_t offset)
{
    T value;
    // The address is one of the program's own objects, read as the type it holds there.
    // NOLINTNEXTLINE(performance-no-int-to-ptr,bugprone-sizeof-expression)
    memcpy(&value, reinterpret_cast<const void*>(address + offset), sizeof value);
    return value;
}

// A filebuf, or a class made from one that puts its bytes out as it does,
// as std::cout's buffer once it is no longer in step with stdio.
bool isFilebuf(uintptr_t vtable)
{
    constexpr size_t slot = overflowSlot * sizeof(uintptr_t);
    return filebufVtable != 0 &&
           (vtable == filebufVtable || at<uintptr_t>(vtable, slot) == at<uintptr_t>(filebufVtable, slot));
}

// Where an ostream's bytes go: its streambuf, or the FILE behind it.
void markStream(uintptr_t stream)
{
    if (!active || busy != 0) {
        return;
    }
    const auto vtable = at<uintptr_t>(stream, 0);
    const auto virtualBase = at<intptr_t>(vtable, static_cast<size_t>(-24));
    const auto buffer = at<uintptr_t>(stream + static_cast<uintptr_t>(virtualBase), iosStreambuf);
    if (buffer == 0) {
        return;
    }
    const auto bufferVtable = at<uintptr_t>(buffer, 0);
    if (bufferVtable == syncVtable) {
        auto* file = at<FILE*>(buffer, syncFile);
        ++busy;
        const uint64_t stack = stackId();
        if (Record* record =
                reserve(reinterpret_cast<uintptr_t>(file), pendingIn(file), static_cast<int64_t>(stack), 0)) {
            commit(record, marks::markFile);
        }
        --busy;
        lastSentryFile = reinterpret_cast<uintptr_t>(file);
    } else if (isFilebuf(bufferVtable)) {
        const auto base = at<uintptr_t>(buffer, putBase);
        const auto next = at<uintptr_t>(buffer, putNext);
        ++busy;
        const uint64_t stack = stackId();
        if (Record* record = reserve(buffer, static_cast<int64_t>(next - base), static_cast<int64_t>(stack), 0)) {
            commit(record, marks::markBuffer);
        }
        --busy;
    }
}

// Bytes that leave a buffer through a call seen here, or a write of the
// program's own (key 0): at `offset` of the file, when it has one.
void recordDrain(uint64_t key, int fd, int64_t offset, const void* data, size_t size)
{
    if (size == 0) {
        return;
    }
    constexpr size_t largest = 1U << 30U;
    const auto bytes = static_cast<uint32_t>(size < largest ? size : largest);
    if (Record* record = reserve(key, fd, offset, bytes)) {
        memcpy(record + 1, data, bytes);
        commit(record, marks::drain);
    }
}

int64_t offsetOf(int fd)
{
    return lseek(fd, 0, SEEK_CUR);
}

// ---- the functions this library stands in for

#define REAL(name, type)                                                                                               \
    static const auto real = reinterpret_cast<type>(dlsym(RTLD_NEXT, name)); /* NOLINT */                              \
    if (real == nullptr) {                                                                                             \
        abort();                                                                                                       \
    }

// A FILE-level call from inside libstdc++'s synchronised buffer adds nothing
// to the mark its stream's sentry made just before.
// The code of the library that holds the sentry, found once: asking dladdr
// at each call cost more than all the rest of the capture.
uintptr_t sentryCodeBegin = 0;
uintptr_t sentryCodeEnd = 0;
pthread_once_t sentryCodeFound = PTHREAD_ONCE_INIT;

int findSentryCode(dl_phdr_info* info, size_t /*size*/, void* sentry)
{
    const auto wanted = reinterpret_cast<uintptr_t>(sentry);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && wanted >= begin &&
            wanted < begin + segment.p_memsz) {
            sentryCodeBegin = begin;
            sentryCodeEnd = begin + segment.p_memsz;
            return 1;
        }
    }
    return 0;
}

void findSentryCode()
{
    void* sentry = dlsym(RTLD_NEXT, "_ZNSo6sentryC1ERSo");
    if (sentry != nullptr) {
        dl_iterate_phdr(findSentryCode, sentry);
    }
}

bool markedBySentry(FILE* file, const void* caller)
{
    if (lastSentryFile != reinterpret_cast<uintptr_t>(file)) {
        return false;
    }
    pthread_once(&sentryCodeFound, findSentryCode);
    const auto from = reinterpret_cast<uintptr_t>(caller);
    return from >= sentryCodeBegin && from < sentryCodeEnd;
}

void markCall(FILE* file, const void* caller)
{
    if (!markedBySentry(file, caller)) {
        markFile(file);
    }
    lastSentryFile = 0;
}

}  // namespace

namespace marks {
// Set up before the program's constructors run: opens the shared file named by
// the environment and takes this library and its settings out of the
// environment, so that the program and what it starts see the one they were given.
__attribute__((constructor(101))) void start()
{
    const char* path = getenv(fileVariable);
    const char* program = getenv(programVariable);
    if (path == nullptr || program == nullptr) {
        return;
    }
    // Only in the program itself, not in what starts it.
    char self[4096];  // NOLINT(modernize-avoid-c-arrays): without the C++ library
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    char wanted[4096];  // NOLINT(modernize-avoid-c-arrays): without the C++ library
    if (length <= 0 || realpath(program, wanted) == nullptr) {
        return;
    }
    self[length] = '\0';
    if (strcmp(self, wanted) != 0) {
        return;
    }
    const char* previous = getenv(previousPreloadVariable);
    if (previous != nullptr && *previous != '\0') {
        setenv("LD_PRELOAD", previous, 1);
    } else {
        unsetenv("LD_PRELOAD");
    }
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    unsetenv(previousPreloadVariable);
    unsetenv(fileVariable);
    unsetenv(programVariable);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0 ||
        (status.st_size < static_cast<off_t>(capacity) && ftruncate(fd, static_cast<off_t>(capacity)) != 0)) {
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) {
        return;
    }
    header = static_cast<Header*>(mapped);
    area = static_cast<char*>(mapped);
    header->capacity = capacity;
    header->used = sizeof(Header);
    syncVtable =
        reinterpret_cast<uintptr_t>(dlsym(RTLD_DEFAULT, "_ZTVN9__gnu_cxx18stdio_sync_filebufIcSt11char_traitsIcEEE"));
    filebufVtable = reinterpret_cast<uintptr_t>(dlsym(RTLD_DEFAULT, "_ZTVSt13basic_filebufIcSt11char_traitsIcEE"));
    syncVtable += syncVtable != 0 ? 16 : 0;  // past the offset to top and the type info
    filebufVtable += filebufVtable != 0 ? 16 : 0;
    header->magic = magic;
    // A forked child is a thread of its own: its first thread's id is its process's.
    pthread_atfork(nullptr, nullptr, [] {
        threadId = 0;
        threadNoted = false;
        lastSentryFile = 0;
    });
    active = true;
}
}  // namespace marks

// NOLINTBEGIN: these stand in for the C library's functions, under their names.
extern "C" {

// std::ostream::sentry::sentry(std::ostream&): every formatted and unformatted output of an ostream.
void _ZNSo6sentryC1ERSo(void* self, void* stream)
{
    REAL("_ZNSo6sentryC1ERSo", void (*)(void*, void*));
    markStream(reinterpret_cast<uintptr_t>(stream));
    real(self, stream);
}

// std::__basic_file<char>::xsputn and xsputn_2: a filebuf's bytes on their way to write(2).
long _ZNSt12__basic_fileIcE6xsputnEPKcl(void* self, const char* data, long size)
{
    REAL("_ZNSt12__basic_fileIcE6xsputnEPKcl", long (*)(void*, const char*, long));
    if (!active || busy != 0) {
        return real(self, data, size);
    }
    FILE* file = *static_cast<FILE**>(self);
    const int fd = file != nullptr ? fileno(file) : -1;
    const int64_t offset = offsetOf(fd);
    ++busy;
    const long written = real(self, data, size);
    if (written > 0) {
        recordDrain(reinterpret_cast<uintptr_t>(self) - filebufFile, fd, offset, data, static_cast<size_t>(written));
    }
    --busy;
    return written;
}

long _ZNSt12__basic_fileIcE8xsputn_2EPKclS2_l(void* self, const char* first, long firstSize, const char* second,
                                              long secondSize)
{
    REAL("_ZNSt12__basic_fileIcE8xsputn_2EPKclS2_l", long (*)(void*, const char*, long, const char*, long));
    if (!active || busy != 0) {
        return real(self, first, firstSize, second, secondSize);
    }
    FILE* file = *static_cast<FILE**>(self);
    const int fd = file != nullptr ? fileno(file) : -1;
    const int64_t offset = offsetOf(fd);
    ++busy;
    const long written = real(self, first, firstSize, second, secondSize);
    const uint64_t key = reinterpret_cast<uintptr_t>(self) - filebufFile;
    if (written > 0) {
        const long fromFirst = written < firstSize ? written : firstSize;
        recordDrain(key, fd, offset, first, static_cast<size_t>(fromFirst));
        if (written > firstSize) {
            recordDrain(key, fd, offset < 0 ? offset : offset + firstSize, second,
                        static_cast<size_t>(written - firstSize));
        }
    }
    --busy;
    return written;
}

// The program's own writes, or another library's: a mark and the bytes.
ssize_t write(int fd, const void* data, size_t size)
{
    REAL("write", ssize_t(*)(int, const void*, size_t));
    if (!active || busy != 0) {
        return real(fd, data, size);
    }
    ++busy;
    const uint64_t stack = stackId();
    const uint64_t key = marks::descriptorKey(fd);
    if (Record* record = reserve(key, 0, static_cast<int64_t>(stack), 0)) {
        commit(record, marks::markDescriptor);
    }
    const int64_t offset = offsetOf(fd);
    const ssize_t written = real(fd, data, size);
    const int saved = errno;
    if (written > 0) {
        recordDrain(key, fd, offset, data, static_cast<size_t>(written));
    }
    --busy;
    errno = saved;
    return written;
}

ssize_t writev(int fd, const struct iovec* pieces, int count)
{
    REAL("writev", ssize_t(*)(int, const struct iovec*, int));
    if (!active || busy != 0) {
        return real(fd, pieces, count);
    }
    ++busy;
    const uint64_t stack = stackId();
    const uint64_t key = marks::descriptorKey(fd);
    if (Record* record = reserve(key, 0, static_cast<int64_t>(stack), 0)) {
        commit(record, marks::markDescriptor);
    }
    int64_t offset = offsetOf(fd);
    const ssize_t written = real(fd, pieces, count);
    const int saved = errno;
    size_t left = written > 0 ? static_cast<size_t>(written) : 0;
    for (int i = 0; i < count && left > 0; ++i) {
        const size_t part = pieces[i].iov_len < left ? pieces[i].iov_len : left;
        recordDrain(key, fd, offset, pieces[i].iov_base, part);
        offset = offset < 0 ? offset : offset + static_cast<int64_t>(part);
        left -= part;
    }
    --busy;
    errno = saved;
    return written;
}

// What a read of the program's own (or of a filebuf's) brought from standard input.
ssize_t read(int fd, void* data, size_t size)
{
    REAL("read", ssize_t(*)(int, void*, size_t));
    if (!active || busy != 0 || fd != 0) {
        return real(fd, data, size);
    }
    const ssize_t got = real(fd, data, size);
    const int saved = errno;
    if (got > 0) {
        ++busy;
        if (Record* record = reserve(0, fd, 0, static_cast<uint32_t>(got))) {
            memcpy(record + 1, data, static_cast<size_t>(got));
            commit(record, marks::input);
        }
        --busy;
    }
    errno = saved;
    return got;
}

// fflush of a FILE whose bytes wait in its buffer: the C library's own steps
// (new_do_write in glibc's libio/fileops.c), done here so that the bytes are
// seen on their way out without a stop of the debugger.
int fflush(FILE* file)
{
    REAL("fflush", int (*)(FILE*));
    constexpr int noWrites = 0x0008;      // _IO_NO_WRITES
    constexpr int lineBuffered = 0x0200;  // _IO_LINE_BUF
    constexpr int unbuffered = 0x0002;    // _IO_UNBUFFERED
    constexpr int errorSeen = 0x0020;     // _IO_ERR_SEEN
    constexpr int putting = 0x0800;       // _IO_CURRENTLY_PUTTING
    constexpr int appending = 0x1000;     // _IO_IS_APPENDING
    if (!active || busy != 0 || file == nullptr) {
        return real(file);
    }
    flockfile(file);
    const bool plain = (file->_flags & (noWrites | putting)) == putting && (file->_flags & appending) == 0 &&
                       file->_mode <= 0 && file->_IO_save_base == nullptr &&
                       file->_IO_read_end == file->_IO_write_base && file->_IO_write_base == file->_IO_buf_base &&
                       file->_IO_write_ptr > file->_IO_write_base && file->_fileno >= 0;
    if (!plain) {
        funlockfile(file);
        return real(file);
    }
    static const auto realWrite = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    ++busy;
    const char* data = file->_IO_write_base;
    const auto size = static_cast<size_t>(file->_IO_write_ptr - file->_IO_write_base);
    const int64_t offset = offsetOf(file->_fileno);
    size_t done = 0;
    bool failed = false;
    while (done < size) {
        const ssize_t written = realWrite(file->_fileno, data + done, size - done);
        if (written < 0) {
            file->_flags |= errorSeen;
            failed = true;
            break;
        }
        done += static_cast<size_t>(written);
    }
    file->_offset = -1;  // _IO_pos_BAD: the C library asks the system again when it needs it
    recordDrain(reinterpret_cast<uintptr_t>(file), file->_fileno, offset, data, done);
    file->_IO_read_base = file->_IO_read_ptr = file->_IO_read_end = file->_IO_buf_base;
    file->_IO_write_base = file->_IO_write_ptr = file->_IO_buf_base;
    file->_IO_write_end = (file->_flags & (lineBuffered | unbuffered)) != 0 ? file->_IO_buf_base : file->_IO_buf_end;
    --busy;
    funlockfile(file);
    return failed ? EOF : 0;
}

int printf(const char* format, ...)
{
    REAL("vprintf", int (*)(const char*, va_list));
    markCall(stdout, __builtin_return_address(0));
    va_list arguments;
    va_start(arguments, format);
    const int written = real(format, arguments);
    va_end(arguments);
    return written;
}

int vprintf(const char* format, va_list arguments)
{
    REAL("vprintf", int (*)(const char*, va_list));
    markCall(stdout, __builtin_return_address(0));
    return real(format, arguments);
}

int fprintf(FILE* file, const char* format, ...)
{
    REAL("vfprintf", int (*)(FILE*, const char*, va_list));
    markCall(file, __builtin_return_address(0));
    va_list arguments;
    va_start(arguments, format);
    const int written = real(file, format, arguments);
    va_end(arguments);
    return written;
}

int vfprintf(FILE* file, const char* format, va_list arguments)
{
    REAL("vfprintf", int (*)(FILE*, const char*, va_list));
    markCall(file, __builtin_return_address(0));
    return real(file, format, arguments);
}

int __printf_chk(int flag, const char* format, ...)
{
    REAL("__vprintf_chk", int (*)(int, const char*, va_list));
    markCall(stdout, __builtin_return_address(0));
    va_list arguments;
    va_start(arguments, format);
    const int written = real(flag, format, arguments);
    va_end(arguments);
    return written;
}

int __vprintf_chk(int flag, const char* format, va_list arguments)
{
    REAL("__vprintf_chk", int (*)(int, const char*, va_list));
    markCall(stdout, __builtin_return_address(0));
    return real(flag, format, arguments);
}

int __fprintf_chk(FILE* file, int flag, const char* format, ...)
{
    REAL("__vfprintf_chk", int (*)(FILE*, int, const char*, va_list));
    markCall(file, __builtin_return_address(0));
    va_list arguments;
    va_start(arguments, format);
    const int written = real(file, flag, format, arguments);
    va_end(arguments);
    return written;
}

int __vfprintf_chk(FILE* file, int flag, const char* format, va_list arguments)
{
    REAL("__vfprintf_chk", int (*)(FILE*, int, const char*, va_list));
    markCall(file, __builtin_return_address(0));
    return real(file, flag, format, arguments);
}

// dprintf writes through a FILE of its own on the stack, which gdb sees flushed.
int dprintf(int fd, const char* format, ...)
{
    REAL("vdprintf", int (*)(int, const char*, va_list));
    if (active && busy == 0) {
        ++busy;
        const uint64_t stack = stackId();
        if (Record* record = reserve(marks::descriptorKey(fd), 0, static_cast<int64_t>(stack), 0)) {
            commit(record, marks::markDescriptor);
        }
        --busy;
    }
    va_list arguments;
    va_start(arguments, format);
    const int written = real(fd, format, arguments);
    va_end(arguments);
    return written;
}

int puts(const char* text)
{
    REAL("puts", int (*)(const char*));
    markCall(stdout, __builtin_return_address(0));
    return real(text);
}

int fputs(const char* text, FILE* file)
{
    REAL("fputs", int (*)(const char*, FILE*));
    markCall(file, __builtin_return_address(0));
    return real(text, file);
}

int fputs_unlocked(const char* text, FILE* file)
{
    REAL("fputs_unlocked", int (*)(const char*, FILE*));
    markCall(file, __builtin_return_address(0));
    return real(text, file);
}

int putc(int c, FILE* file)
{
    REAL("putc", int (*)(int, FILE*));
    markCall(file, __builtin_return_address(0));
    return real(c, file);
}

int _IO_putc(int c, FILE* file)
{
    REAL("_IO_putc", int (*)(int, FILE*));
    markCall(file, __builtin_return_address(0));
    return real(c, file);
}

int fputc(int c, FILE* file)
{
    REAL("fputc", int (*)(int, FILE*));
    markCall(file, __builtin_return_address(0));
    return real(c, file);
}

int putc_unlocked(int c, FILE* file)
{
    REAL("putc_unlocked", int (*)(int, FILE*));
    markCall(file, __builtin_return_address(0));
    return real(c, file);
}

int fputc_unlocked(int c, FILE* file)
{
    REAL("fputc_unlocked", int (*)(int, FILE*));
    markCall(file, __builtin_return_address(0));
    return real(c, file);
}

int putchar(int c)
{
    REAL("putchar", int (*)(int));
    markCall(stdout, __builtin_return_address(0));
    return real(c);
}

int putchar_unlocked(int c)
{
    REAL("putchar_unlocked", int (*)(int));
    markCall(stdout, __builtin_return_address(0));
    return real(c);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file)
{
    REAL("fwrite", size_t(*)(const void*, size_t, size_t, FILE*));
    markCall(file, __builtin_return_address(0));
    return real(data, size, count, file);
}

size_t fwrite_unlocked(const void* data, size_t size, size_t count, FILE* file)
{
    REAL("fwrite_unlocked", size_t(*)(const void*, size_t, size_t, FILE*));
    markCall(file, __builtin_return_address(0));
    return real(data, size, count, file);
}

void perror(const char* text)
{
    REAL("perror", void (*)(const char*));
    markCall(stderr, __builtin_return_address(0));
    real(text);
}

}  // extern "C"
// NOLINTEND

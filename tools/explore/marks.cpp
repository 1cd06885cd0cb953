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

// ---- memory of the library's own, mapped straight from the system

// A region of `size` bytes, or null; the system's mmap, not the one below
// that counts the program's calls.
void* mapped(size_t size)
{
    // The system call hands the address back as a number.
    void* memory = reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
        syscall(SYS_mmap, nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    return memory == MAP_FAILED ? nullptr : memory;
}

// Grows `*area` of `*capacity` elements of `size` bytes to hold `wanted`, keeping what it holds.
bool reserveRoom(void** room, size_t* capacity, size_t wanted, size_t size)
{
    if (wanted <= *capacity) {
        return true;
    }
    size_t grown = *capacity == 0 ? 4096 / size : *capacity;
    while (grown < wanted) {
        grown *= 2;
    }
    void* bigger = mapped(grown * size);
    if (bigger == nullptr) {
        return false;
    }
    if (*room != nullptr) {
        memcpy(bigger, *room, *capacity * size);
        syscall(SYS_munmap, *room, *capacity * size);
    }
    *room = bigger;
    *capacity = grown;
    return true;
}

// ---- return addresses: each stack a node on top of the stack it grew from
//
// A line written deep in a recursion has thousands of frames below it, and the
// next line shares nearly all of them. Each thread keeps the stack it walked
// last, and a walk stops at the first frame found there unchanged: at the same
// place (its canonical frame address) with the same return address, and every
// frame outside it still returning where it did. Only the frames above it are
// new, and are recorded as nodes on top of the node of the frame found.

struct Walked {
    uintptr_t pc;
    uintptr_t cfa;
    uint64_t node;
    // Where its return address lay when it was walked, beside the frame
    // address the unwinder gives (its callee's, mostly just above it); 0 when
    // not found there, and the frame is taken as it was.
    uintptr_t slot;
};

// This thread's last stack, outermost first, and the frames of a walk, innermost first.
thread_local Walked* lastStack = nullptr;
thread_local size_t lastDepth = 0;
thread_local size_t lastCapacity = 0;
thread_local Walked* fresh = nullptr;
thread_local size_t freshCapacity = 0;
thread_local bool walksNoted = false;

// A thread's walks are given back to the system when the thread ends.
pthread_key_t walksKey;
bool walksKeyMade = false;

void forgetWalks(void* /*noted*/)
{
    if (lastStack != nullptr) {
        syscall(SYS_munmap, lastStack, lastCapacity * sizeof(Walked));
    }
    if (fresh != nullptr) {
        syscall(SYS_munmap, fresh, freshCapacity * sizeof(Walked));
    }
    lastStack = nullptr;
    fresh = nullptr;
    lastDepth = 0;
    lastCapacity = 0;
    freshCapacity = 0;
}

struct Walk {
    size_t depth;    // the new frames in `fresh`
    size_t looked;   // lastStack[looked - 1] is the innermost frame not yet passed by the walk
    size_t inPlace;  // lastStack[0, inPlace] still return where they did; SIZE_MAX: not yet checked
    size_t found;    // the frame of lastStack the walk stopped at; SIZE_MAX: none
    bool full;       // no room for more frames: the walk is cut
};

// Where a frame's return address lies on the stack, found near the frame
// address the unwinder gives; 0 when it is not there.
uintptr_t returnSlot(uintptr_t pc, uintptr_t cfa)
{
    for (uintptr_t at = cfa - 2 * sizeof pc; at <= cfa + sizeof pc; at += sizeof pc) {
        uintptr_t value = 0;
        memcpy(&value, reinterpret_cast<const void*>(at), sizeof value);  // NOLINT(performance-no-int-to-ptr)
        if (value == pc) {
            return at;
        }
    }
    return 0;
}

// Whether frame `at` of the last stack still returns where it did: a frame
// popped and pushed again by another call has another return address there.
bool returnsAsBefore(size_t at)
{
    if (lastStack[at].slot == 0) {
        return true;
    }
    uintptr_t returnsTo = 0;
    memcpy(&returnsTo, reinterpret_cast<const void*>(lastStack[at].slot),  // NOLINT(performance-no-int-to-ptr)
           sizeof returnsTo);
    return returnsTo == lastStack[at].pc;
}

// How many of the last stack's frames, from the outermost, still return where they did.
size_t framesInPlace()
{
    size_t kept = 0;
    while (kept + 1 < lastDepth && returnsAsBefore(kept)) {
        ++kept;
    }
    return kept;
}

_Unwind_Reason_Code step(struct _Unwind_Context* context, void* data)
{
    auto* walk = static_cast<Walk*>(data);
    const uintptr_t pc = _Unwind_GetIP(context);
    const uintptr_t cfa = _Unwind_GetCFA(context);
    if (pc == 0) {
        return _URC_END_OF_STACK;
    }
    while (walk->looked > 0 && lastStack[walk->looked - 1].cfa < cfa) {
        --walk->looked;
    }
    if (walk->looked > 0 && lastStack[walk->looked - 1].cfa == cfa && lastStack[walk->looked - 1].pc == pc) {
        if (walk->inPlace == SIZE_MAX) {
            walk->inPlace = framesInPlace();
        }
        if (walk->looked - 1 <= walk->inPlace) {
            walk->found = walk->looked - 1;
            return _URC_END_OF_STACK;
        }
    }
    if (!reserveRoom(reinterpret_cast<void**>(&fresh), &freshCapacity, walk->depth + 1, sizeof(Walked))) {
        walk->full = true;
        return _URC_END_OF_STACK;
    }
    fresh[walk->depth++] = Walked{pc, cfa, 0, 0};
    return _URC_NO_REASON;
}

// The nodes known, by return address and the node below: a stack seen again is not recorded again.
constexpr uint32_t tableSize = 1U << 18U;
struct Node {
    uintptr_t pc;
    uint64_t below;
    uint64_t id;  // from 1; 0 for an empty slot
};
Node nodes[tableSize];  // NOLINT(modernize-avoid-c-arrays): without the C++ library
uint32_t nodesKnown = 0;
pthread_mutex_t stacksLock = PTHREAD_MUTEX_INITIALIZER;

uint32_t slotOf(uintptr_t pc, uint64_t below)
{
    uint64_t hash = (pc * 0x9E3779B97F4A7C15ULL) ^ (below * 0xC2B2AE3D27D4EB4FULL);
    hash ^= hash >> 29U;
    return static_cast<uint32_t>(hash) & (tableSize - 1U);
}

uint64_t knownNode(uintptr_t pc, uint64_t below)
{
    for (uint32_t slot = slotOf(pc, below); nodes[slot].id != 0; slot = (slot + 1U) & (tableSize - 1U)) {
        if (nodes[slot].pc == pc && nodes[slot].below == below) {
            return nodes[slot].id;
        }
    }
    return 0;
}

void learnNode(uintptr_t pc, uint64_t below, uint64_t id)
{
    if (nodesKnown >= tableSize / 2) {
        return;  // beyond, new stacks are recorded each time
    }
    uint32_t slot = slotOf(pc, below);
    while (nodes[slot].id != 0) {
        slot = (slot + 1U) & (tableSize - 1U);
    }
    nodes[slot] = Node{pc, below, id};
    ++nodesKnown;
}

void checkMap();

// The node of the stack of this moment; its new nodes recorded.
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
    checkMap();
    if (!walksNoted && walksKeyMade) {
        walksNoted = true;
        pthread_setspecific(walksKey, &walksNoted);  // any value but null: its destructor runs
    }
    Walk walk{0, lastDepth, SIZE_MAX, SIZE_MAX, false};
    _Unwind_Backtrace(step, &walk);
    // What is still the same of the last stack, then the new frames from the outermost in.
    const size_t kept = walk.found == SIZE_MAX ? 0 : walk.found + 1;
    uint64_t below = kept > 0 ? lastStack[kept - 1].node : 0;
    if (walk.full ||
        !reserveRoom(reinterpret_cast<void**>(&lastStack), &lastCapacity, kept + walk.depth, sizeof(Walked))) {
        lastDepth = 0;  // no room to remember it: the next walk is whole
        return below;
    }
    lastDepth = kept;
    pthread_mutex_lock(&stacksLock);
    size_t i = walk.depth;
    for (; i > 0; --i) {
        const uint64_t known = knownNode(fresh[i - 1].pc, below);
        if (known == 0) {
            break;
        }
        below = known;
        lastStack[lastDepth++] =
            Walked{fresh[i - 1].pc, fresh[i - 1].cfa, known, returnSlot(fresh[i - 1].pc, fresh[i - 1].cfa)};
    }
    if (i > 0) {
        // fresh[0, i) are new: nodes below + 1 ... numbered from the outermost.
        const uint64_t last = __atomic_add_fetch(&header->stacks, i, __ATOMIC_SEQ_CST);
        const uint64_t first = last - i + 1;
        const auto bytes = static_cast<uint32_t>(i * sizeof(uintptr_t));
        Record* record = reserve(last, static_cast<int64_t>(below), 0, bytes);
        for (size_t k = i; k > 0; --k) {
            const uint64_t id = first + (i - k);
            if (record != nullptr) {
                memcpy(reinterpret_cast<char*>(record + 1) + (k - 1) * sizeof(uintptr_t), &fresh[k - 1].pc,
                       sizeof(uintptr_t));
            }
            learnNode(fresh[k - 1].pc, below, id);
            below = id;
            lastStack[lastDepth++] =
                Walked{fresh[k - 1].pc, fresh[k - 1].cfa, id, returnSlot(fresh[k - 1].pc, fresh[k - 1].cfa)};
        }
        if (record != nullptr) {
            commit(record, marks::stack);
        }
    }
    pthread_mutex_unlock(&stacksLock);
    return below;
}

// ---- the memory map, read again only when it may have changed
//
// Reading /proc/self/maps costs as much as the rest of a line; its size in
// pages (the first number of /proc/self/statm) costs a twentieth of that. The
// map is read again when that size changed, or the program called one of the
// functions below that change the map without changing its size.

uint64_t mapCalls = 0;   // the program's calls that change its map
bool followMap = false;  // in the program's own process: its children's maps are not followed
int statmFd = -1;
int mapsFd = -1;
uint64_t mapSize = ~uint64_t{0};
uint64_t mapCallsSeen = ~uint64_t{0};
char* mapText = nullptr;  // the map as last read, and as read now
size_t mapLength = 0;
size_t mapCapacity = 0;
char* newText = nullptr;
size_t newCapacity = 0;
char* changes = nullptr;
size_t changesCapacity = 0;
pthread_mutex_t mapsLock = PTHREAD_MUTEX_INITIALIZER;

// A descriptor of its own, above the ones a program counts on.
int openHigh(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fd;
    }
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 512);
    if (high < 0) {
        return fd;
    }
    close(fd);
    return high;
}

uint64_t pagesMapped()
{
    char text[64];  // NOLINT(modernize-avoid-c-arrays): without the C++ library
    ssize_t got = statmFd >= 0 ? pread(statmFd, text, sizeof text - 1, 0) : -1;
    if (got <= 0) {
        statmFd = openHigh("/proc/self/statm");  // closed by the program, perhaps
        got = statmFd >= 0 ? pread(statmFd, text, sizeof text - 1, 0) : -1;
        if (got <= 0) {
            return ~uint64_t{0} - 1;  // unknown: read the map each time
        }
    }
    uint64_t pages = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
        pages = pages * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return pages;
}

// The map, read from the start of a descriptor kept open: a fifth quicker than opening it each time.
bool readMap()
{
    size_t length = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (mapsFd < 0) {
            mapsFd = openHigh("/proc/self/maps");
        }
        ssize_t got = 0;
        length = 0;
        while (true) {
            if (!reserveRoom(reinterpret_cast<void**>(&newText), &newCapacity, length + 4096, 1)) {
                return false;
            }
            got = pread(mapsFd, newText + length, newCapacity - length, static_cast<off_t>(length));
            if (got <= 0) {
                break;
            }
            length += static_cast<size_t>(got);
        }
        if (got == 0) {
            break;
        }
        close(mapsFd);  // closed by the program and used again, perhaps
        mapsFd = -1;
    }
    if (mapsFd < 0) {
        return false;
    }
    char* swapped = mapText;
    const size_t swappedCapacity = mapCapacity;
    mapText = newText;
    mapCapacity = newCapacity;
    newText = swapped;
    newCapacity = swappedCapacity;
    mapLength = length;
    return true;
}

uintptr_t startOf(const char* line, const char* end)
{
    uintptr_t start = 0;
    for (; line < end && *line != '-'; ++line) {
        const char c = *line;
        start = start * 16 + static_cast<uintptr_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return start;
}

bool addChange(size_t* length, char sign, const char* line, size_t size)
{
    if (!reserveRoom(reinterpret_cast<void**>(&changes), &changesCapacity, *length + size + 2, 1)) {
        return false;
    }
    changes[(*length)++] = sign;
    memcpy(changes + *length, line, size);
    *length += size;
    changes[(*length)++] = '\n';
    return true;
}

// The lines that went and came between two maps, both in the order of their addresses.
void recordMapChanges(const char* before, size_t beforeLength, const char* after, size_t afterLength)
{
    size_t length = 0;
    const char* old = before;
    const char* oldEnd = before + beforeLength;
    const char* now = after;
    const char* nowEnd = after + afterLength;
    while (old < oldEnd || now < nowEnd) {
        const char* oldLineEnd =
            old < oldEnd ? static_cast<const char*>(memchr(old, '\n', static_cast<size_t>(oldEnd - old))) : nullptr;
        const char* nowLineEnd =
            now < nowEnd ? static_cast<const char*>(memchr(now, '\n', static_cast<size_t>(nowEnd - now))) : nullptr;
        oldLineEnd = old < oldEnd && oldLineEnd == nullptr ? oldEnd : oldLineEnd;
        nowLineEnd = now < nowEnd && nowLineEnd == nullptr ? nowEnd : nowLineEnd;
        const size_t oldSize = old < oldEnd ? static_cast<size_t>(oldLineEnd - old) : 0;
        const size_t nowSize = now < nowEnd ? static_cast<size_t>(nowLineEnd - now) : 0;
        const bool same = old < oldEnd && now < nowEnd && oldSize == nowSize && memcmp(old, now, oldSize) == 0;
        const uintptr_t oldStart = old < oldEnd ? startOf(old, oldLineEnd) : ~uintptr_t{0};
        const uintptr_t nowStart = now < nowEnd ? startOf(now, nowLineEnd) : ~uintptr_t{0};
        bool ok = true;
        if (same) {
            old = oldLineEnd + 1;
            now = nowLineEnd + 1;
            continue;
        }
        if (old < oldEnd && oldStart <= nowStart) {
            ok = addChange(&length, '-', old, oldSize);
            old = oldLineEnd + 1;
        } else {
            ok = addChange(&length, '+', now, nowSize);
            now = nowLineEnd + 1;
        }
        if (!ok) {
            return;
        }
    }
    if (length == 0) {
        return;
    }
    if (Record* record = reserve(0, 0, 0, static_cast<uint32_t>(length))) {
        memcpy(record + 1, changes, length);
        commit(record, marks::maps);
    }
}

// Records how the map changed, if it may have.
void checkMap()
{
    if (!followMap) {
        return;
    }
    pthread_mutex_lock(&mapsLock);
    const uint64_t size = pagesMapped();
    const uint64_t calls = __atomic_load_n(&mapCalls, __ATOMIC_SEQ_CST);
    if (size != mapSize || calls != mapCallsSeen) {
        mapSize = size;
        mapCallsSeen = calls;
        const char* before = mapText;
        const size_t beforeLength = mapLength;
        if (readMap()) {
            recordMapChanges(before != nullptr ? before : "", before != nullptr ? beforeLength : 0, mapText, mapLength);
        }
    }
    pthread_mutex_unlock(&mapsLock);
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
        followMap = false;
    });
    walksKeyMade = pthread_key_create(&walksKey, forgetWalks) == 0;
    statmFd = openHigh("/proc/self/statm");
    mapsFd = openHigh("/proc/self/maps");
    followMap = true;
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

// The program's own changes of its map that may leave its size as it was:
// counted once done, so that the next output call reads the map again.
void* mmap(void* address, size_t size, int protection, int flags, int fd, off_t offset)
{
    REAL("mmap", void* (*)(void*, size_t, int, int, int, off_t));
    void* done = real(address, size, protection, flags, fd, offset);
    __atomic_add_fetch(&mapCalls, 1, __ATOMIC_SEQ_CST);
    return done;
}

void* mmap64(void* address, size_t size, int protection, int flags, int fd, off_t offset)
{
    REAL("mmap64", void* (*)(void*, size_t, int, int, int, off_t));
    void* done = real(address, size, protection, flags, fd, offset);
    __atomic_add_fetch(&mapCalls, 1, __ATOMIC_SEQ_CST);
    return done;
}

int munmap(void* address, size_t size)
{
    REAL("munmap", int (*)(void*, size_t));
    const int done = real(address, size);
    __atomic_add_fetch(&mapCalls, 1, __ATOMIC_SEQ_CST);
    return done;
}

int mprotect(void* address, size_t size, int protection)
{
    REAL("mprotect", int (*)(void*, size_t, int));
    const int done = real(address, size, protection);
    __atomic_add_fetch(&mapCalls, 1, __ATOMIC_SEQ_CST);
    return done;
}

void* mremap(void* address, size_t size, size_t newSize, int flags, ...)
{
    REAL("mremap", void* (*)(void*, size_t, size_t, int, ...));
    va_list arguments;
    va_start(arguments, flags);
    void* wanted = (flags & MREMAP_FIXED) != 0 ? va_arg(arguments, void*) : nullptr;
    va_end(arguments);
    void* done = real(address, size, newSize, flags, wanted);
    __atomic_add_fetch(&mapCalls, 1, __ATOMIC_SEQ_CST);
    return done;
}

}  // extern "C"
// NOLINTEND

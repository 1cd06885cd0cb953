// The records that the preloaded marks library writes into the file it shares
// with waypoint-explore: the layout both sides read.

#ifndef EXPLORE_MARKS_H
#define EXPLORE_MARKS_H

#include <stdint.h>  // NOLINT(modernize-deprecated-headers): also built without the C++ library

namespace marks {

constexpr uint64_t magic = 0x31534b52414d5057ULL;  // "WPMARKS1"
// The file is mapped whole; the system gives it room only where it is written.
constexpr uint64_t capacity = uint64_t{1} << 30U;

constexpr const char* fileVariable = "WAYPOINT_MARKS_FILE";
constexpr const char* programVariable = "WAYPOINT_MARKS_PROGRAM";
constexpr const char* previousPreloadVariable = "WAYPOINT_MARKS_PRELOAD";

struct Header {
    uint64_t magic;
    uint64_t capacity;
    uint64_t used;    // bytes of the file taken, this header included
    uint64_t seq;     // records begun; gdb reads it to place the flushes it sees among them
    uint64_t lost;    // not 0 when the file was full and records were dropped
    uint64_t stacks;  // stack ids given, by every process of the program: a forked child shares them
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): also built without the C++ library
    uint64_t unused[2];
};

// Kinds of record. A record is followed by `size` bytes, padded to 8.
// A stack is a node on top of the stack it grew from: a record makes the
// nodes of its return addresses (innermost first), the outermost on top of
// node `a` (0: the empty stack), numbered up to `key`, the innermost's, each
// one higher than the node it stands on. A mark names its stack by the node
// of its innermost return address.
constexpr uint32_t stack = 1;           // key: the innermost node, a: the node below; the return addresses
constexpr uint32_t markFile = 2;        // key: FILE*, a: bytes pending in it, b: stack id
constexpr uint32_t markBuffer = 3;      // key: a filebuf, a: bytes pending in it, b: stack id
constexpr uint32_t markDescriptor = 4;  // key: descriptorKey(fd), b: stack id
constexpr uint32_t drain = 5;           // key: the buffer (or descriptorKey), a: fd, b: file offset or -1; the bytes
constexpr uint32_t thread = 6;          // key: a thread other than the first, a and b: its stack, [a, b)
constexpr uint32_t input = 7;           // a: fd; the bytes a read of the program's own brought
constexpr uint32_t maps = 8;            // the lines of /proc/self/maps that went ("-" and the line) and came ("+")

struct Record {
    uint32_t kind;  // 0 while it is being written
    uint32_t size;
    uint64_t seq;
    uint32_t pid;
    uint32_t tid;
    uint64_t key;
    int64_t a;
    int64_t b;
};

// The key of a descriptor's own stream, apart from any buffer's address.
constexpr uint64_t descriptorKey(int fd)
{
    return (uint64_t{1} << 63U) | static_cast<uint32_t>(fd);
}

}  // namespace marks

#endif

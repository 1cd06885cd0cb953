// Writes a trace of as many lines as its first argument asks (1000 if none)
// from the bottom of a recursion as deep as its second asks (4000 if none):
// every line stands on thousands of frames of the program's own, for the
// explorer's benchmark.

#include "trace_lines.h"

#include <array>
#include <cstdlib>

namespace {

void write(long lines)
{
    std::array<int, 4> slots{};
    for (long line = 0; line < lines; ++line) {
        const void* address = &slots[static_cast<std::size_t>(line / 2) % slots.size()];
        writeTraceLine(line, address);
    }
}

void descend(long depth, long lines)
{
    if (depth > 1) {
        descend(depth - 1, lines);
        return;
    }
    write(lines);
}

}  // namespace

int main(int argc, char** argv)
{
    descend(argc > 2 ? std::atol(argv[2]) : 4000, argc > 1 ? std::atol(argv[1]) : 1000);
    return 0;
}

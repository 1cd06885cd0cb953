// Writes a trace of as many lines as its argument asks (1000 if none):
// objects made and destroyed in turn at four addresses, for the explorer's
// benchmark and for a page of many lines.

#include "trace_lines.h"

#include <array>
#include <cstdlib>

int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000;
    std::array<int, 4> slots{};
    for (long line = 0; line < lines; ++line) {
        const void* address = &slots[static_cast<std::size_t>(line / 2) % slots.size()];
        writeTraceLine(line, address);
    }
    return 0;
}

// Writes a trace of as many lines as its argument asks (1000 if none):
// objects made and destroyed in turn at four addresses, for the explorer's
// benchmark and for a page of many lines. With "split" as its second
// argument each line is written by two statements, its kind and count by
// one and the object by another, as CWayPoint's print does.

#include "trace_lines.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000;
    const bool split = argc > 2 && std::strcmp(argv[2], "split") == 0;
    std::array<int, 4> slots{};
    for (long line = 0; line < lines; ++line) {
        const void* address = &slots[static_cast<std::size_t>(line / 2) % slots.size()];
        if (split) {
            std::cout << (line % 2 == 0 ? "CWayPoint<init(3)>: 1 " : "      ~CWayPoint(): 0 ");
            std::cout << "WayPoint: " << address << " Eins <1, 1>" << std::endl;
        } else {
            writeTraceLine(line, address);
        }
    }
    return 0;
}

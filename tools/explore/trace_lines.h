// The trace line that the explorer's benchmark programs write: an object made
// at an even line, and the same object destroyed at the odd line after it.

#ifndef EXPLORE_TRACE_LINES_H
#define EXPLORE_TRACE_LINES_H

#include <iostream>

inline void writeTraceLine(long line, const void* address)
{
    if (line % 2 == 0) {
        std::cout << "CWayPoint<init(3)>: 1 WayPoint: " << address << " Eins <1, 1>" << std::endl;
    } else {
        std::cout << "      ~CWayPoint(): 0 WayPoint: " << address << " Eins <1, 1>" << std::endl;
    }
}

#endif

// Writes a trace with objects of three kinds of birth, without CWayPoint: one
// made from a name, its copy, and one whose birth the trace does not show.

#include <iostream>

int main()
{
    int first = 0;
    int copy = 0;
    int unseen = 0;
    const auto at = [](const int& object) { return static_cast<const void*>(&object); };
    std::cout << "CWayPoint<init(3)>: 1 WayPoint: " << at(first) << " Eins <1, 1>\n";
    std::cout << "CWayPoint<init(1)>: 2 WayPoint: " << at(copy) << " Eins <1, 1> copy of " << at(first) << " Eins\n";
    std::cout << "in main: WayPoint: " << at(unseen) << " Drei <3, 3>\n";
    std::cout << "      ~CWayPoint(): 2 WayPoint: " << at(copy) << " Eins <1, 1> copy of " << at(first) << " Eins\n";
    std::cout << "      ~CWayPoint(): 1 WayPoint: " << at(first) << " Eins <1, 1>\n";
    return 0;
}

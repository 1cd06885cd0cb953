// Writes two trace lines, then crashes: the page must show both and name
// the signal, with the statement it struck.

#include <csignal>
#include <iostream>

int main()
{
    int waypoint = 0;
    std::cout << "CWayPoint<init(3)>: 1 WayPoint: " << static_cast<const void*>(&waypoint) << " Eins <1, 1>\n";
    std::cout << "in main before the crash\n";
    std::raise(SIGSEGV);
    std::cout << "never written\n";
    return 0;
}

// Writes to stderr before its trace, whose second waypoint is made where the
// first still lives: the warning names the first's line as the page does,
// line 1, not the row it stands on.
#include <cstdio>

int main()
{
    std::fputs("starting\n", stderr);
    std::printf("CWayPoint<init(3)>: 1 WayPoint: 0x1000 Eins <0, 0>\n");
    std::printf("CWayPoint<init(3)>: 2 WayPoint: 0x1000 Zwei <0, 0>\n");
    return 0;
}

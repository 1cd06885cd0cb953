// Writes what stretches a page: with "long-line", a line of a million
// characters between two short ones; with "long-life", an object assigned
// ten thousand times, whose life is as long.

#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "long-line") == 0) {
        std::cout << "before the long line\n";
        std::cout << "long: " << std::string(1000000 - 6, 'x') << '\n';
        std::cout << "after the long line\n";
        return 0;
    }
    int first = 0;
    int second = 0;
    const void* target = &first;
    const void* source = &second;
    std::cout << "CWayPoint<init(3)>: 1 WayPoint: " << target << " Eins <1, 1>\n";
    std::cout << "CWayPoint<init(3)>: 2 WayPoint: " << source << " Zwei <2, 2>\n";
    for (int i = 0; i < 10000; ++i) {
        std::cout << "CWayPoint<operator=>: WayPoint: " << target << " Zwei <2, 2> =  from " << source << " Zwei\n";
    }
    std::cout << "      ~CWayPoint(): 1 WayPoint: " << source << " Zwei <2, 2>\n";
    std::cout << "      ~CWayPoint(): 0 WayPoint: " << target << " Zwei <2, 2> =  from " << source << " Zwei\n";
    return 0;
}

// A program built without debug information: its trace and its picture are
// still shown, and the page says that the source needs -g.

#include <iostream>

int main()
{
    int first = 0;
    int second = 0;
    std::cout << "CWayPoint<init(3)>: 1 WayPoint: " << static_cast<const void*>(&first) << " Eins <1, 1>\n";
    std::cout << "CWayPoint<init(3)>: 2 WayPoint: " << static_cast<const void*>(&second) << " Zwei <1, 2>\n";
    std::cout << "      ~CWayPoint(): 1 WayPoint: " << static_cast<const void*>(&second) << " Zwei <1, 2>\n";
    std::cout << "      ~CWayPoint(): 0 WayPoint: " << static_cast<const void*>(&first) << " Eins <1, 1>\n";
    return 0;
}

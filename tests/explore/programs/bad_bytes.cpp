// Writes a trace whose names hold bytes that are not UTF-8 (a lead byte
// before ASCII, an encoded surrogate, a lone continuation byte), as a
// changed program that prints garbage memory may: the page must hold them
// as escaped bytes, and stay valid UTF-8 throughout.

#include <iostream>

int main()
{
    int first = 0;
    int second = 0;
    const char* name = "B\xc3(d\xed\xa0\x80"
                       "e\x80";
    std::cout << "CWayPoint<init(3)>: 1 WayPoint: " << static_cast<const void*>(&first) << ' ' << name << " <1, 1>\n";
    std::cout << "CWayPoint<init(1)>: 2 WayPoint: " << static_cast<const void*>(&second) << ' ' << name
              << " <1, 1> copy of " << static_cast<const void*>(&first) << ' ' << name << '\n';
    std::cout << "      ~CWayPoint(): 1 WayPoint: " << static_cast<const void*>(&second) << ' ' << name
              << " <1, 1> copy of " << static_cast<const void*>(&first) << ' ' << name << '\n';
    std::cout << "      ~CWayPoint(): 0 WayPoint: " << static_cast<const void*>(&first) << ' ' << name << " <1, 1>\n";
    return 0;
}

// A waypoint whose copy constructor forgot its line: its trace shows one
// waypoint, its calls two. Its own output goes to the explorer's stderr.
#include <cstdio>
#include <iostream>

class CPoint
{
public:
    CPoint() { std::cout << "CPoint<init(0)>: made" << std::endl; }
    CPoint(const CPoint&) {}
    ~CPoint() { std::cout << "~CPoint(): destroyed" << std::endl; }
};

int main()
{
    CPoint first;
    std::fputs("to stderr\n", stderr);
    CPoint second(first);
    return 0;
}

// A waypoint that prints its trace, all but its copies, beside a class of the
// program's own that prints nothing and holds one: the trace shows one
// waypoint, the calls a leg and the copy it holds.

#include <cstdio>

namespace {
int alive = 0;
}

class CWayPoint
{
public:
    explicit CWayPoint(const char* name) : m_Name(name)
    {
        ++alive;
        std::printf("CWayPoint<init(3)>: %d WayPoint: %p %s <0, 0>\n", alive, static_cast<void*>(this), m_Name);
    }
    CWayPoint(const CWayPoint& other) : m_Name(other.m_Name) { ++alive; }
    CWayPoint& operator=(const CWayPoint&) = delete;
    ~CWayPoint()
    {
        --alive;
        std::printf("      ~CWayPoint(): %d WayPoint: %p %s <0, 0>\n", alive, static_cast<void*>(this), m_Name);
    }

private:
    const char* m_Name;
};

struct Leg {
    explicit Leg(const CWayPoint& to) : end(to) {}
    CWayPoint end;
};

int main()
{
    CWayPoint start("Eins");
    Leg leg(start);
    return 0;
}

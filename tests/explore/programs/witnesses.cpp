// A CWayPoint that prints the trace, but not all of it truly: its copy
// constructor prints nothing, its move constructor prints a copy's line, and
// a function that is no special member prints a construction.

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
    CWayPoint(CWayPoint&& other) noexcept : m_Name(other.m_Name)
    {
        ++alive;
        std::printf("CWayPoint<init(1)>: %d WayPoint: %p %s <0, 0> copy of %p %s\n", alive, static_cast<void*>(this),
                    m_Name, static_cast<void*>(&other), other.m_Name);
    }
    CWayPoint& operator=(const CWayPoint&) = delete;
    CWayPoint& operator=(CWayPoint&&) = delete;
    ~CWayPoint()
    {
        --alive;
        std::printf("      ~CWayPoint(): %d WayPoint: %p %s <0, 0>\n", alive, static_cast<void*>(this), m_Name);
    }
    void pretend() const
    {
        std::printf("CWayPoint<init(0)>: %d WayPoint: %p %s <0, 0>\n", alive, static_cast<const void*>(this), m_Name);
    }

private:
    const char* m_Name;
};

int main()
{
    CWayPoint first("Eins");
    CWayPoint copied(first);
    CWayPoint moved(static_cast<CWayPoint&&>(first));
    moved.pretend();
    return 0;
}

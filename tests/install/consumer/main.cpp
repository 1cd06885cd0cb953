// hello from outside the tree: a program of its own that writes a waypoint
// trace, one object handed to a function by value.

#include <iostream>
#include <string>
#include <utility>

class Point
{
public:
    explicit Point(std::string name) : name_(std::move(name))
    {
        ++alive;
        std::cout << "CWayPoint<init(3)>: " << alive << " WayPoint: " << this << " " << name_ << " <1, 2>" << std::endl;
    }
    Point(const Point& other) : name_(other.name_)
    {
        ++alive;
        std::cout << "CWayPoint<init(1)>: " << alive << " WayPoint: " << this << " " << name_ << " <1, 2> copy of "
                  << &other << " " << other.name_ << std::endl;
    }
    Point& operator=(const Point&) = delete;
    ~Point()
    {
        --alive;
        std::cout << "      ~CWayPoint(): " << alive << " WayPoint: " << this << " " << name_ << " <1, 2>" << std::endl;
    }

private:
    static inline int alive = 0;
    std::string name_;
};

void byValue(Point /*point*/)
{
    std::cout << "        in byValue: a copy of its own" << std::endl;
}

int main()
{
    const Point home("Home");
    byValue(home);
}

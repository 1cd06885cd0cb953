// A class whose special members are all trivial has no call to catch: its
// objects are found in the frames, a local, a parameter and a member.
struct Point {
    int x;
    int y;
};

struct Pin {
    Pin() {}
    ~Pin() {}
    Point at{};
};

void show(Point shown)
{
    (void)shown;
}

int main()
{
    Point first{1, 2};
    Pin pin;
    show(first);
    return 0;
}

// Built with -O2: the class's special members are inlined into main, where
// no call can be caught.
#include <cstdio>

struct Tally {
    explicit Tally(int start) : count(start) {}
    Tally(const Tally& other) : count(other.count + 1) {}
    ~Tally() { std::printf("%d\n", count); }
    int count;
};

int main(int argc, char**)
{
    Tally first(argc);
    Tally second = first;
    return second.count > 9 ? 1 : 0;
}

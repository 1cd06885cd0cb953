// A crash two calls deep, with an object alive in each frame: they are alive
// at the crash, not leaks, and the crash names every frame of the way. The
// signal is raised rather than earned through a null pointer, which a
// sanitizer would report, ending the program itself.
#include <csignal>

struct Keeper {
    Keeper() {}
    ~Keeper() {}
};

void poke(int signal)
{
    std::raise(signal);
}

void fill(int signal)
{
    Keeper inner;
    poke(signal);
}

int main()
{
    Keeper kept;
    fill(SIGSEGV);
    return 0;
}

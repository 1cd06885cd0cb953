// Makes as many special-member calls of a class of its own as its argument
// asks (1000 if none), half of them copies and half destructions, and prints
// nothing: for the explorer's benchmark of --events.

#include <cstdlib>
#include <string>

struct Item {
    std::string name = "item";
};

int main(int argc, char** argv)
{
    const long calls = argc > 1 ? std::atol(argv[1]) : 1000;
    const Item original;
    for (long call = 0; call + 1 < calls; call += 2) {
        const Item copy = original;
        (void)copy;
    }
    return 0;
}

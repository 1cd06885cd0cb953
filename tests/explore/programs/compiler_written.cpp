// A class whose special members the compiler writes, all of them: nothing
// prints, yet every object is made, copied, moved and destroyed by a call.
#include <string>
#include <utility>

struct Note {
    std::string text;
};

void keep(Note kept)
{
    (void)kept;
}

int main()
{
    Note first;
    Note second = first;
    keep(second);
    second = std::move(first);
    return 0;
}

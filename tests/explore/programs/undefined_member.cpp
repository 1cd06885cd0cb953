// A class of the program's own whose members' types may have no definition
// in its debug information: Shelf's is in a file compiled without -g (GCC
// writes a class with virtual members where its first one is defined), and
// Clang leaves std::string's to the library's own unless built with
// -fstandalone-debug. "Alive here" says so rather than show nothing.
#include "undefined_member.h"

#include <cstdio>
#include <string>

struct Room {
    Room() {}
    ~Room() {}
    std::string text = "a room";
    Shelf shelf;
};

int main()
{
    Room room;
    std::printf("the room is made\n");
    return room.shelf.label() == 3 ? 0 : 1;
}

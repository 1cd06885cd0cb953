// A member function that writes a line, called through a reference to a
// local that has returned: the line it writes is where the page marks the
// call on a dead object. The same function called on a live object before
// it is no fault.

#include <iostream>

class Lamp
{
public:
    // Its own constructor and destructor: their calls show each object's life.
    Lamp() {}
    ~Lamp() {}
    // Writes the object's address only: a call on a dead one reads no dead memory.
    void shine() const { std::cout << "shining at " << static_cast<const void*>(this) << std::endl; }
};

namespace {

// A local's address returned as it is, GCC returns a null reference instead,
// even at -O0: going through a volatile object hides where it came from.
Lamp& sameLamp(Lamp& lamp)
{
    Lamp* volatile address = &lamp;
    return *address;
}

Lamp& dangling()
{
    Lamp local;
    return sameLamp(local);
}

}  // namespace

int main()
{
    const Lamp kept;
    kept.shine();
    const Lamp& gone = dangling();
    std::cout << "after the return" << std::endl;
    gone.shine();
    return 0;
}

// Calls a class of its own that sits in a shared library, libgreeter.so.

#include "greeter.h"

#include <iostream>

int main()
{
    std::cout << "the executable speaks first\n";
    const Greeter greeter;
    greeter.greet(2);
    return 0;
}

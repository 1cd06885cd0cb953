// Built into libgreeter.so: its statements are the program's own, as the
// executable's are.

#include "greeter.h"

#include <iostream>

void Greeter::greet(int times) const
{
    for (int i = 0; i < times; ++i) {
        std::cout << "greeting " << i << " from the library\n";
    }
}

// Writes numbered lines as fast as it can, for ever: a busy writer, to be
// stopped by the timeout or by the bound on lines.

#include <iostream>

int main()
{
    for (unsigned long line = 1;; ++line) {
        std::cout << "busy line " << line << '\n';  // the busy statement
    }
}

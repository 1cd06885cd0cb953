// Recurses 200 calls deep, far deeper than a bounded walk of the stack
// reaches, and writes a line from the deepest call: the line is tied to its
// statement, to each call of the recursion and to main's call that began it.

#include <iostream>

namespace {

void down(int depth)
{
    if (depth > 0) {
        down(depth - 1);  // the recursing call
        return;
    }
    std::cout << "at the bottom" << std::endl;  // the deepest statement
}

}  // namespace

int main()
{
    down(200);  // the outer call
    std::cout << "back in main" << std::endl;
    return 0;
}

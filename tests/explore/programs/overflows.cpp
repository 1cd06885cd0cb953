// Recurses without end until its stack overflows: a crash at the recursing
// statement, however deep the stack is by then.

#include <iostream>

namespace {

int deeper(int depth)
{
    volatile char frame[64] = {};  // NOLINT(modernize-avoid-c-arrays): std::array has no volatile operator[]
    frame[0] = static_cast<char>(depth);
    return deeper(depth + 1) + frame[0];  // the recursing statement
}

}  // namespace

int main()
{
    std::cout << "about to recurse" << std::endl;
    return deeper(0);
}

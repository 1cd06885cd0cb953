// Uses Shape from libshapes.so, which it links: the library is loaded before
// main, after the explorer has set its first breakpoints.

#include "shapes.h"

int main()
{
    Shape circle("circle");
    Shape copy(circle);
    return 0;
}

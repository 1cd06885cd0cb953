// libshapes.so: its statements and its class are the program's own, as the
// executable's are, whether the program links it or opens it later.

#include "shapes.h"

Shape::Shape(const char* name) : label(name) {}

Shape::Shape(const Shape& other) : label(other.label) {}

Shape::~Shape() {}

extern "C" void playWithShapes()
{
    Shape square("square");
    Shape copy = square;
}

// A class of the program's own, built into libshapes.so: its special members
// have their only out-of-line entries in the library.

#ifndef SHAPES_H
#define SHAPES_H

#include <string>

class Shape
{
public:
    explicit Shape(const char* name);
    Shape(const Shape& other);
    ~Shape();

private:
    std::string label;  // the standard library's class: not the program's
};

// Makes, copies and destroys shapes inside the library, for a program that
// opens it with dlopen and has no symbol of Shape's of its own.
extern "C" void playWithShapes();

#endif

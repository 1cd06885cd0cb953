// Compiled without -g, as a library whose debug information is not installed.
#include "undefined_member.h"

Shelf::~Shelf() {}

int Shelf::label() const
{
    return books;
}

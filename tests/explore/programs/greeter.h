// A class of the program's own that lives in a shared library it links.

#ifndef GREETER_H
#define GREETER_H

class Greeter
{
public:
    void greet(int times) const;
};

#endif

// Writes one line from a statement in each of the files its debug
// information names through #line: a file of the source root, files beside
// it that no page may hold (outside the root, a link out of it, too large,
// not text, missing, not a file) and one of a folder the user may add. The
// build copies it into a source root of its own, with those files around it.

#include <iostream>

namespace {
void exactlyOneMiB();
void tooLarge();
void outside();
void linkedOut();
void binary();
void missing();
void folder();
void extra();
}  // namespace

int main()
{
    std::cout << "from sources.cpp\n";
    exactlyOneMiB();
    tooLarge();
    outside();
    linkedOut();
    binary();
    missing();
    folder();
    extra();
    return 0;
}

namespace {
#line 1 SOURCE_ROOT_FILE_ONE_MIB
void exactlyOneMiB()
{
    std::cout << "from one-mib.txt\n";
}
#line 1 SOURCE_ROOT_FILE_BIG
void tooLarge()
{
    std::cout << "from big.txt\n";
}
#line 1 OUTSIDE_FILE
void outside()
{
    std::cout << "from shadow\n";
}
#line 1 SOURCE_ROOT_FILE_LINK
void linkedOut()
{
    std::cout << "from link.txt\n";
}
#line 1 SOURCE_ROOT_FILE_BINARY
void binary()
{
    std::cout << "from binary.dat\n";
}
#line 1 SOURCE_ROOT_FILE_MISSING
void missing()
{
    std::cout << "from missing.txt\n";
}
#line 1 SOURCE_ROOT_FILE_FOLDER
void folder()
{
    std::cout << "from folder.txt\n";
}
#line 1 EXTRA_FILE
void extra()
{
    std::cout << "from extra.txt\n";
}
}  // namespace

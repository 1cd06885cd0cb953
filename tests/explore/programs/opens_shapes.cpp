// Opens libshapes.so, which lies beside it, while it runs, calls into it and
// closes it again: the library's objects are seen as the executable's are.

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: opens_shapes LIBRARY\n", stderr);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto play = reinterpret_cast<void (*)()>(dlsym(library, "playWithShapes"));
    if (play == nullptr) {
        return 2;
    }
    play();
    dlclose(library);
    return 0;
}

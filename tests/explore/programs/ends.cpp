// Writes a line and ends with the status its first argument names; with
// "closed" as its second, it closes its standard output first.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::puts("before the end");
    std::fflush(stdout);
    if (argc > 2 && std::strcmp(argv[2], "closed") == 0) {
        std::fclose(stdout);
        close(1);
    }
    return argc > 1 ? std::atoi(argv[1]) : 0;
}

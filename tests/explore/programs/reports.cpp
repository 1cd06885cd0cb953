// Writes what it was started with: each argument, argv[0] included, each
// variable of its environment, whether it leads a process group of its own,
// and whether that group holds the terminal's foreground. A program must get
// all of them as they were given, with nothing added.

#include <iostream>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        std::cout << "argv[" << i << "]: " << argv[i] << '\n';
    }
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::cout << "environment: " << *variable << '\n';
    }
    std::cout << "own process group: " << (getpgrp() == getpid() ? "yes" : "no") << '\n';
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    std::cout << "terminal: "
              << (foreground < 0            ? "none"
                  : foreground == getpgrp() ? "foreground"
                                            : "background")
              << '\n';
    return 0;
}

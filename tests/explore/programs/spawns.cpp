// Starts a child of its own, writes its own process, its parent's (gdb's,
// under the explorer) and its child's into the file its first argument names,
// then waits, as the child does: what ends the explorer must end all three.
// With "deaf" as its second argument it blocks SIGINT, so that a Ctrl-C does
// not reach it.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    if (argc > 2 && std::string(argv[2]) == "deaf") {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    }
    const pid_t child = fork();
    if (child == 0) {
        pause();
        return 0;
    }
    // Its line first: a test that ends it once the file is there finds the line written.
    std::cout << "started a child" << std::endl;
    {
        std::ofstream(std::string(argv[1]) + ".part") << getpid() << ' ' << getppid() << ' ' << child << '\n';
    }
    std::rename((std::string(argv[1]) + ".part").c_str(), argv[1]);
    for (std::string line; std::getline(std::cin, line);) {
        std::cout << "input: " << line << std::endl;
    }
    pause();
    return 0;
}

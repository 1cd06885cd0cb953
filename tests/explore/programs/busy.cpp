// Writes numbered lines as fast as it can, for ever: a busy writer, to be
// stopped by the timeout or by the bound on lines. With "wide" as its
// argument it writes lines of 299 w's instead, to be stopped by the bound on
// bytes that the bound on lines sets; with "stderr", its numbered lines to
// standard error.

#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "wide") == 0) {
        const std::string wide(299, 'w');
        while (true) {
            std::cout << wide << '\n';  // the wide statement
        }
    }
    if (argc > 1 && std::strcmp(argv[1], "stderr") == 0) {
        for (unsigned long line = 1;; ++line) {
            std::cerr << "busy error line " << line << '\n';  // the erring statement
        }
    }
    for (unsigned long line = 1;; ++line) {
        std::cout << "busy line " << line << '\n';  // the busy statement
    }
}

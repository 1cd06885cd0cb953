// Writes its arguments, one a line, then every line of its standard input:
// both must reach it as they were given. With an input that stays open and
// empty it waits for ever, as a program that hangs.

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::cout << "argument: " << argv[i] << '\n';
    }
    for (std::string line; std::getline(std::cin, line);) {
        std::cout << "input: " << line << '\n';
    }
    return 3;
}

// Writes to its standard output and its standard error and reads a line of
// its input, so that rows of every kind stand between the lines of its
// standard output; one of its lines is written by two statements in two
// functions, the first stretch with letters of two bytes. With "crash" as its
// argument it ends by SIGSEGV after them.

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void label(const char* text)
{
    std::cout << text << ": ";  // the label's statement
}

}  // namespace

int main(int argc, char** argv)
{
    std::cerr << "an error before the first line\n";
    std::cout << "the first line" << std::endl;
    std::cerr << "an error after it\n";
    std::string answer;
    std::getline(std::cin, answer);
    label("Grüße");
    std::cout << answer << std::endl;  // the answer's statement
    std::cerr << "an error after the second line\n";
    if (argc > 1 && std::strcmp(argv[1], "crash") == 0) {
        std::raise(SIGSEGV);
    }
    std::cout << "the last line\n";
    return 0;
}

// Asks a question and answers what it is told, as interactive programs do:
// its prompt must show before it reads, and the answer must reach it.

#include <iostream>
#include <string>

int main()
{
    std::cout << "Your name? ";
    std::string name;
    std::getline(std::cin, name);
    std::cout << "Hello, " << name << "!\n";
    return name.empty() ? 1 : 0;
}

// Forks a child that writes lines of its own, to its standard output and
// error, and ends through exit(), which flushes what it left in its buffer:
// each line is the child's, tied to the child's statement.

#include <cstdlib>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

int main()
{
    std::cout << "parent: before the fork" << std::endl;
    const pid_t child = fork();
    if (child == 0) {
        std::cout << "child: a line of the child's\n";
        std::cerr << "child: to its standard error\n";
        std::exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::cout << "parent: after the child ended\n";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

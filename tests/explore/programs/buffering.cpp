// Writes its lines in the way of buffering its argument names, as programs
// do: std::cout in step with stdio or not, printf, puts and fwrite among
// std::cout, a buffer flushed only at exit, stderr between stdout's lines,
// writes to another descriptor, and bytes that no call of the C library's wrote. Each line must reach the page
// as the program wrote it, in its order, tied to the statement that wrote it.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

[[noreturn]] void finish()
{
    std::cout << "exit: from the helper that ends the program\n";
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cout") {
        std::cout << "cout: a line ended by a newline\n";
        std::cout << "cout: a line of " << 3 << " pieces\n";
        std::cout << "cout: a line begun here, ";
        std::cout << "ended by another statement\n";
        std::cout << "cout: a line ended by endl" << std::endl;
    } else if (mode == "nosync") {
        std::ios::sync_with_stdio(false);
        std::cout << "nosync: std::cout's own buffer, first\n";
        std::printf("nosync: printf's buffer, second\n");
        std::cout << "nosync: std::cout again, third" << std::endl;
        std::printf("nosync: printf last\n");
    } else if (mode == "stdio") {
        std::printf("stdio: printf %d\n", 1);
        std::cout << "stdio: std::cout\n";
        std::puts("stdio: puts");
        std::fwrite("stdio: fwrite\n", 1, 14, stdout);
        std::fputs("stdio: fputs\n", stdout);
        std::putchar('p');
        std::putchar('\n');
    } else if (mode == "exit") {
        std::cout << "exit: first, in the buffer until the end\n";
        std::printf("exit: second, in the same buffer\n");
        finish();
    } else if (mode == "stderr") {
        std::cout << "stderr: stdout's first\n";
        std::cerr << "stderr: std::cerr's first\n";
        std::printf("stderr: stdout's second\n");
        std::fprintf(stderr, "stderr: fprintf to stderr\n");
        std::clog << "stderr: std::clog" << std::endl;
        std::cout << "stderr: stdout's last\n";
    } else if (mode == "otherfd") {
        std::cout << "otherfd: before writes to another descriptor\n";
        const int other = open("/dev/null", O_WRONLY);
        write(other, "not output\n", 11);
        dprintf(other, "not output either\n");
        std::cout << "otherfd: after them" << std::endl;
    } else if (mode == "syscall") {
        std::cout << "syscall: a line of std::cout's" << std::endl;
        syscall(SYS_write, 1, "syscall: bytes no call of the C library wrote\n", 46);
        std::cout << "syscall: std::cout's last\n";
    }
    return 0;
}

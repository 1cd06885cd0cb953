// Changes its memory map before every line: it maps a page of anonymous
// memory, or a page of its own executable file, prints the page's address as
// a trace line and unmaps it again, so that the next mapping may take the same
// address. Then a local's address, on the stack. Each address lies in the
// region of its own moment: anonymous memory is heap, a file's data static data.

#include <fcntl.h>
#include <iostream>
#include <sys/mman.h>
#include <unistd.h>

int main(int /*argc*/, char** argv)
{
    const int self = open(argv[0], O_RDONLY | O_CLOEXEC);
    if (self < 0) {
        return 2;
    }
    const long page = sysconf(_SC_PAGESIZE);
    for (int line = 0; line < 6; ++line) {
        const bool anonymous = line % 2 == 0;
        void* mapped = anonymous ? mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                 : mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE, self, 0);
        if (mapped == MAP_FAILED) {
            return 2;
        }
        std::cout << "CWayPoint<init(3)>: 1 WayPoint: " << mapped << (anonymous ? " Anonymous" : " File") << " <1, 1>"
                  << std::endl;
        munmap(mapped, static_cast<std::size_t>(page));
    }
    int local = 0;
    std::cout << "CWayPoint<init(3)>: 1 WayPoint: " << &local << " Local <1, 1>" << std::endl;
    close(self);
    return 0;
}

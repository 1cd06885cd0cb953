// Writes a trace of as many lines as its argument asks (1000 if none) and
// changes its memory map before every line: it maps a page, writes its
// address, and unmaps the page of the line before. For the explorer's benchmark.

#include "trace_lines.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* before = nullptr;
    for (long line = 0; line < lines; ++line) {
        void* mapped = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            return 2;
        }
        writeTraceLine(line, mapped);
        if (before != nullptr) {
            munmap(before, page);
        }
        before = mapped;
    }
    return 0;
}

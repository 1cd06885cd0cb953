// Prints the addresses of objects in each kind of memory as trace lines: the
// last bytes of a large static array, at the end of .bss; a block malloc
// maps of its own, still mapped when the program ends; a local of a second
// thread, on that thread's stack; then a function's own code. The thread
// writes its lines itself, and they are that thread's.

#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

std::array<char, std::size_t{1} << 20U> zeros;  // in .bss, beyond the pages the file holds
std::mutex order;

void show(const char* name, const void* address)
{
    const std::lock_guard<std::mutex> lock(order);
    std::cout << "CWayPoint<init(3)>: 1 WayPoint: " << address << " " << name << " <1, 1>" << std::endl;
    std::cout << "      ~CWayPoint(): 0 WayPoint: " << address << " " << name << " <1, 1>" << std::endl;
}

}  // namespace

int main()
{
    show("Static", &zeros[zeros.size() - 8]);
    void* block = std::malloc(std::size_t{1} << 24);  // large enough for a mapping of its own
    show("Heap", block);
    std::thread worker([] {
        int local = 0;
        show("Stack", &local);
    });
    worker.join();
    // A function's address as a data pointer's: copied, not cast.
    void (*const function)(const char*, const void*) = show;
    const void* code = nullptr;
    std::memcpy(&code, &function, sizeof code);
    show("Code", code);
    return 0;
}

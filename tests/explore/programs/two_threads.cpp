// An object on the main thread's stack and two on a second thread's, one a
// temporary: the second thread's events say whose they are, and its
// temporary is on its stack, not on the heap.
#include <thread>

struct Counter {
    Counter() {}
    ~Counter() {}
};

void work()
{
    Counter mine;
    static_cast<void>(Counter());
}

int main()
{
    Counter first;
    std::thread worker(work);
    worker.join();
    return 0;
}

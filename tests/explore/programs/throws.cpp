// An exception thrown through a frame that holds an object: its destructor
// runs as the exception unwinds the frame, before the handler is entered.
#include <stdexcept>

struct Guard {
    Guard() {}
    ~Guard() {}
};

void risky()
{
    Guard inner;
    throw std::runtime_error("refused");
}

int main()
{
    Guard outer;
    try {
        risky();
    } catch (const std::exception&) {
        Guard handling;
    }
    return 0;
}

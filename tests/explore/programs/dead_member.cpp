// A class that prints nothing, a function that returns a reference to its
// local, and a member function called through that reference after the local
// died: the lesson's dangling reference, followed. The same member function
// called on a live object is no fault, nor is one that a destructor calls on
// its own object.

#include <cstddef>
#include <string>
#include <utility>

class Tally
{
public:
    explicit Tally(std::string name) : m_Name(std::move(name)) {}
    // Reads nothing of the object: a call on a dead one reads no dead memory.
    const void* where() const { return this; }
    std::size_t length() const { return m_Name.size(); }

private:
    std::string m_Name;
};

class Log
{
public:
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    Log() = default;
    ~Log() { flush(); }
    void flush() const {}

private:
    std::string m_Text;
};

namespace {

// A local's address returned as it is, GCC returns a null reference instead,
// even at -O0: going through a volatile object hides where it came from.
Tally& sameTally(Tally& tally)
{
    Tally* volatile address = &tally;
    return *address;
}

Tally& dangling()
{
    Tally local("local");
    return sameTally(local);
}

}  // namespace

int main()
{
    const Tally kept("kept");
    const std::size_t length = kept.length();
    {
        const Log log;
        log.flush();
    }
    const Tally& gone = dangling();
    const void* where = gone.where();
    return where != nullptr && length == 4 ? 0 : 1;
}

// Makes as many special-member calls of a class of its own as its argument
// asks (1000 if none), half of them copies and half destructions, and prints
// nothing: for the explorer's benchmark of --events. With a second argument
// "sort", it sorts as many objects of a learner's sort of class instead: a
// name and a key, ordered by the key, which std::sort moves, move-assigns and
// destroys about ten times an object at 10^4 of them.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Global, as a learner writes them.
struct Item {
    std::string name = "item";
};

struct Entry {
    Entry(std::string name_, long key_) : name(std::move(name_)), key(key_) {}
    bool operator<(const Entry& other) const { return key < other.key; }
    std::string name;
    long key = 0;
};

namespace {

void copies(long calls)
{
    const Item original;
    for (long call = 0; call + 1 < calls; call += 2) {
        const Item copy = original;
        (void)copy;
    }
}

// The keys in an order that is no order: a multiplier prime to the count.
void sorts(long objects)
{
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(objects));
    for (long i = 0; i < objects; ++i) {
        // NOLINTNEXTLINE(modernize-use-emplace): a temporary pushed back, moved and destroyed, as a learner writes it
        entries.push_back(Entry{"entry", (i * 7919) % objects});
    }
    std::sort(entries.begin(), entries.end());
}

}  // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 1000;
    if (argc > 2 && std::string(argv[2]) == "sort") {
        sorts(count);
    } else {
        copies(count);
    }
    return 0;
}

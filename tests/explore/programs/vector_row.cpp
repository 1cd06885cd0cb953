// A vector of own objects: each element named by its place in the vector,
// the one built into a new buffer as it grows and the copy moved there too.
#include <vector>

struct Item {
    explicit Item(int number) : value(number) {}
    Item(const Item& other) : value(other.value) {}
    ~Item() {}
    int value;
};

int main()
{
    std::vector<Item> row;
    row.emplace_back(1);
    row.emplace_back(2);
    row.pop_back();
    row.pop_back();
    return 0;
}

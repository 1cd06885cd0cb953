// A class that holds a string and a vector, handed to a function by value:
// the copy is a second object, in the callee's frame, with the same text;
// a long vector's value is shown cut. Each line is written where the page
// is to show which objects live where.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class Note
{
public:
    Note(std::string text, std::vector<int> marks) : text_(std::move(text)), marks_(std::move(marks)) {}
    Note(const Note& other) : text_(other.text_), marks_(other.marks_) {}
    ~Note() {}

    [[nodiscard]] std::size_t size() const { return marks_.size(); }

private:
    std::string text_;
    std::vector<int> marks_;
};

void read(Note passed)
{
    std::printf("in read, %zu marks\n", passed.size());
}

int main()
{
    Note kept("kept in main", {1, 2, 3});
    std::printf("kept is made\n");
    read(kept);
    std::printf("back in main\n");
    Note* onHeap = new Note("on the heap", std::vector<int>(100000, 7));
    std::printf("a long one on the heap\n");
    delete onHeap;
    std::printf("the end\n");
    return 0;
}

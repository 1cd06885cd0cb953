// A learner's own class named string, in the global namespace: it is the
// program's, while std::string, which it holds, is the standard library's.
#include <string>
#include <utility>

class string
{
public:
    string() {}
    string(const string& other) : text(other.text) {}
    string(string&& other) noexcept : text(std::move(other.text)) {}
    ~string() {}

private:
    std::string text;
};

int main()
{
    string word;
    string moved = std::move(word);
    std::string standard = "not an own class";
    string copied = moved;
    return 0;
}

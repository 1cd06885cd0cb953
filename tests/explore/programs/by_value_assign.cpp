// Copy-and-swap: operator= takes its parameter by value. The parameter is an
// object of its own, copied or made before the call, and assigned from.
class Text
{
public:
    Text() {}
    Text(const Text&) {}
    Text& operator=(Text other)
    {
        swap(other);
        return *this;
    }
    ~Text() {}
    void swap(Text&) noexcept {}
};

int main()
{
    Text first;
    Text second;
    second = first;
    second = Text();
    return 0;
}

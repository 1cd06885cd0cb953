// A member and a base built inside the object that holds them: the member is
// named inside its holder, the base is the holder itself.
struct Part {
    Part() {}
    Part(const Part&) {}
    Part& operator=(const Part&) { return *this; }
    ~Part() {}
};

struct Base {
    Base() {}
    Base(const Base&) {}
    ~Base() {}
};

struct Holder : Base {
    int before = 0;
    Part inner;
};

int main()
{
    Holder holder;
    Holder copy = holder;
    copy = holder;
    return 0;
}

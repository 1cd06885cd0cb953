// Objects made by new: named by the statement that allocated them, a member
// inside the heap object that holds it, and no pointer taken for the object.
struct Part {
    Part() {}
    ~Part() {}
};

struct Box {
    Box() {}
    ~Box() {}
    Part inner;
};

int main()
{
    Part* part = new Part;
    Box* box = new Box;
    delete box;
    delete part;
    return 0;
}

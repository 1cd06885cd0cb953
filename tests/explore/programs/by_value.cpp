// By-value parameters, of a function and of a member function: each copy is
// built in the caller, before the callee's frame exists, and takes its
// parameter's name once the callee runs. Table, with no special member of
// its own, is found in main's frame.
struct Card {
    Card() {}
    Card(const Card&) {}
    ~Card() {}
};

struct Table {
    void deal(Card dealt) { (void)dealt; }
};

void play(int round, Card passed)
{
    (void)round;
    (void)passed;
}

int main()
{
    Card first;
    play(1, first);
    Table table;
    table.deal(first);
    return 0;
}

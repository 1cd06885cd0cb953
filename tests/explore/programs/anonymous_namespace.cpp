// Classes in a namespace without a name, as a learner's single file often
// has them: they are the program's own all the same, and gdb names them
// "(anonymous namespace)::Counter".
namespace {

struct Counter {
    Counter() {}
    Counter(const Counter& other) : count(other.count) {}
    ~Counter() {}
    int count = 0;
};

// Its special members are all the compiler's, and its name holds the
// namespace again: "(anonymous namespace)::Tally<(anonymous namespace)::Counter>".
template <class T> struct Tally {
    T counter;
};

int keep(Counter kept)
{
    return kept.count;
}

}  // namespace

int main()
{
    Counter first;
    Counter second = first;
    Tally<Counter> tally;
    Tally<Counter> copy = tally;
    return keep(second) + copy.counter.count;
}

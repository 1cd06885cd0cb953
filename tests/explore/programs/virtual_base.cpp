// A virtual base: the base-object constructors take the VTT before their
// source, and the bases are parts of the object that is being built.
struct Root {
    Root() {}
    Root(const Root&) {}
    ~Root() {}
};

struct Left : virtual Root {
    Left() {}
    Left(const Left& other) : Root(other) {}
    ~Left() {}
};

struct Right : virtual Root {
    Right() {}
    Right(const Right& other) : Root(other) {}
    ~Right() {}
};

struct Both : Left, Right {
    Both() {}
    Both(const Both& other) : Root(other), Left(other), Right(other) {}
    ~Both() {}
};

int main()
{
    Both both;
    Both copy = both;
    return 0;
}

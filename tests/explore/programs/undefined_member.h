// A class whose definition is in the debug information only of the file that
// defines its virtual members, as the standard library's std::string is in
// the library's own: a program compiled with -g gets only its declaration.
struct Shelf {
    virtual ~Shelf();
    virtual int label() const;
    int books = 3;
};

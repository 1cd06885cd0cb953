// Writes its lines with '\n' and never flushes, as many programs do: each line
// must still be tied to the statement that ended it. What it writes holds
// </script>, <!-- and ]]>, which must not break the page that shows it.

#include <iostream>

int main()
{
    std::cout << "the first line holds </script> and <!-- and ]]>\n";
    std::cout << "the second line\n";
    std::cout << "the third line, in " << 2 << " pieces\n";
    return 0;
}

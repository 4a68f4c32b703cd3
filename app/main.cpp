// The entry point of the program. The start-up of the program kinds comes with the
// application main; until then the entry only brings up the run-time library.
#include <cstdio>

int main(int, char**)
{
    std::fputs("Quorix: the application start-up is not built yet.\n", stderr);
    return 0;
}

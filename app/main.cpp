#include <cstdio>

// The application shell is not built yet; until then the program only says so.
int main()
{
    std::puts("quorvex: the program has no window yet (the application shell is not built).");
    return 0;
}

// The entry of every window test program: the tests, then the end of the Qt application they shared,
// while the process still runs. The browser's threads stop there; left to exit(), they ran on into the
// libraries' finalizers and now and then crashed a program whose tests had all passed.
#include "ui/app.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    AfxEndUiApplication();
    return result;
}

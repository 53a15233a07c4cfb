// The main of every test program: GoogleTest with the application object.
#include <gtest/gtest.h>

#include "rt/testing/testing.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork; "threadsafe" re-executes the binary instead, which
    // keeps a forked child from inheriting Qt's state half-way.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rt::testing::TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

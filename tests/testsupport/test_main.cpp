// Default main of the test executables. A folder that needs a Qt application object (windows,
// fonts) defines its own main, which then takes precedence over this one.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

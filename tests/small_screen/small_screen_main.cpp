// The window suites' application on a laptop's screen of 1366 x 768 pixels: the offscreen
// platform takes its screen from a configuration file.
#include "testsupport/window_suite_main.h"

int main(int argc, char** argv) {
    return tam::test::RunWindowSuite(argc, argv,
                                     std::string("offscreen:configfile=") + TAMBREL_TEST_DATA +
                                         "/screens/1366x768.json");
}

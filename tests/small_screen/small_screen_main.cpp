// The window suites' application on a laptop's screen, 1366 x 768 pixels unless --screen=WxH
// names another of the screens in the test data: the offscreen platform takes its screen from a
// configuration file.
#include "testsupport/window_suite_main.h"

#include <cstring>

int main(int argc, char** argv) {
    std::string screen = "1366x768";
    int kept = 0;
    for (int i = 0; i < argc; ++i)
        if (i > 0 && std::strncmp(argv[i], "--screen=", 9) == 0)
            screen = argv[i] + 9;
        else
            argv[kept++] = argv[i];
    argv[kept] = nullptr;
    return tam::test::RunWindowSuite(kept, argv,
                                     std::string("offscreen:configfile=") + TAMBREL_TEST_DATA + "/screens/" +
                                         screen + ".json");
}

// The main window's tests need a widget application, in the style the program uses.
#include "testsupport/window_suite_main.h"

int main(int argc, char** argv) { return tam::test::RunWindowSuite(argc, argv); }

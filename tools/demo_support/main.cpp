// Generates the demo data files of the "Support" folder into the folder given.
#include <cstdio>

#include "tools/demo_support/support_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_support <folder>\n");
        return 2;
    }
    const std::string error = tam::sim::WriteSupportFiles(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "demo_support: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Generates the demo data files of the "Support" folder into the folder given, or (--install)
// installs the files generated there into the documents folder's "Support" folder, or
// (--docs-folder) prints the documents folder, where tools/run starts the program.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/docs_folder.h"
#include "tools/demo_support/support_files.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--docs-folder") == 0) {
        std::printf("%s\n", tam::DocsFolder().c_str());
        return 0;
    }
    const bool install = argc == 3 && std::strcmp(argv[1], "--install") == 0;
    if (argc != 2 && !install) {
        std::fprintf(stderr, "usage: demo_support <folder>\n       demo_support --install <generated folder>\n"
                     "       demo_support --docs-folder\n");
        return 2;
    }
    std::vector<std::string> leftOut;
    const std::string error = install ? tam::sim::InstallSupportFiles(argv[2], &leftOut) : tam::sim::WriteSupportFiles(argv[1]);
    if (!leftOut.empty()) {
        std::string names;
        for (const std::string& name : leftOut) names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "demo_support: left out, not plain files: %s\n", names.c_str());
    }
    if (!error.empty()) {
        std::fprintf(stderr, "demo_support: %s\n", error.c_str());
        return 1;
    }
    if (install) std::printf("Demo data installed in %s\n", tam::SupportFolder().c_str());
    return 0;
}

#include "testsupport/fakes.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace tam::test {

TempDocs::TempDocs() {
    namespace fs = std::filesystem;
    std::random_device rd;
    path_ = (fs::temp_directory_path() / ("tambrel-docs-" + std::to_string(rd()) + "-" + std::to_string(rd()))).string() + "/";
    fs::create_directories(path_);
    if (const char* o = std::getenv("TAMBREL_DOCS_DIR")) {
        old_ = o;
        hadOld_ = true;
    }
    setenv("TAMBREL_DOCS_DIR", path_.c_str(), 1);
}

TempDocs::~TempDocs() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (hadOld_)
        setenv("TAMBREL_DOCS_DIR", old_.c_str(), 1);
    else
        unsetenv("TAMBREL_DOCS_DIR");
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    oldCur_ = r.rlim_cur;
    oldMax_ = r.rlim_max;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
    const rlimit r{oldCur_, oldMax_};
    setrlimit(RLIMIT_FSIZE, &r);
    std::signal(SIGXFSZ, oldHandler_);
}

TestSession::TestSession(Profile p) : s(p, &clock, &dialogs) {
    s.SetGraph(&graph);
    s.SetShell(&shell);
    s.SetCalWindow(&calWindow);
    s.SetSettings(&settings);
}

} // namespace tam::test

/*
 * Implements the scoped guards declared in fakes.h and the wiring of TestSession. Each guard's
 * constructor saves the process state it is about to change (environment variables, the current
 * folder, the effective user and groups, the file-size limit and the SIGXFSZ handler) and its
 * destructor puts that state back, so a test holds one as a local and the state returns as it
 * leaves scope. TempDocs and FreshHome both touch TAMBREL_DOCS_DIR, so when a test uses both, they
 * restore it correctly only when destroyed in reverse order of construction, which locals give.
 */
#include "testsupport/fakes.h"

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace tam::test {

TempDocs::TempDocs() {
    namespace fs = std::filesystem;
    std::random_device rd;
    // Two random_device draws make the name unlikely to clash with another run's folder; the
    // trailing slash lets a file name be appended straight to path().
    path_ = (fs::temp_directory_path() / ("tambrel-docs-" + std::to_string(rd()) + "-" + std::to_string(rd()))).string() + "/";
    fs::create_directories(path_);
    if (const char* o = std::getenv("TAMBREL_DOCS_DIR")) {
        old_ = o;
        hadOld_ = true;
    }
    setenv("TAMBREL_DOCS_DIR", path_.c_str(), 1);
    std::error_code ec;
    // If the current folder cannot be read, cwd_ stays empty and the destructor leaves the current
    // folder alone.
    cwd_ = fs::current_path(ec).string();
}

TempDocs::~TempDocs() {
    std::error_code ec;
    // The saved folder is made current before the removal, so the process is no longer inside the
    // folder being deleted.
    if (!cwd_.empty()) std::filesystem::current_path(cwd_, ec);
    // By its name without the closing slash: whatever a test left standing there goes, a file too.
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ec);
    if (hadOld_)
        setenv("TAMBREL_DOCS_DIR", old_.c_str(), 1);
    else
        unsetenv("TAMBREL_DOCS_DIR");
}

OrdinaryUser::OrdinaryUser() {
    if (geteuid() != 0) return;
    // Not root: nothing is changed and wasRoot_ stays false, so the destructor has nothing to
    // undo.
    wasRoot_ = true;
    gid_ = getegid();
    groups_.resize(static_cast<size_t>(getgroups(0, nullptr)));
    // The first getgroups call counts the supplementary groups and the second fills them. Then,
    // while still root, groups are cleared and the group is changed before the user: once the
    // effective user is not root, the other two calls would be refused.
    groups_.resize(static_cast<size_t>(getgroups(static_cast<int>(groups_.size()), groups_.data())));
    // The effective ids, not the real ones: the destructor takes root back. Every file access
    // (open, rename, access with AT_EACCESS) is decided on them.
    if (setgroups(0, nullptr) != 0 || setegid(kId) != 0 || seteuid(kId) != 0)
        throw std::runtime_error("cannot act as an ordinary user");
}

OrdinaryUser::~OrdinaryUser() {
    if (!wasRoot_) return;
    // Root is taken back first because restoring the group and the groups needs it; a failure
    // aborts, since the rest of the run would go on with the wrong ids.
    if (seteuid(0) != 0 || setegid(gid_) != 0 || setgroups(groups_.size(), groups_.data()) != 0) std::abort();
}

FreshHome::FreshHome() {
    namespace fs = std::filesystem;
    std::random_device rd;
    path_ = (fs::temp_directory_path() / ("tambrel-home-" + std::to_string(rd()) + "-" + std::to_string(rd()))).string();
    fs::create_directories(path_);
    // Each of the three variables is saved as its value or as absent, then unset; only HOME is set
    // again, to the new folder.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "TAMBREL_DOCS_DIR"}) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        unsetenv(name);
    }
    setenv("HOME", path_.c_str(), 1);
    std::error_code ec;
    cwd_ = fs::current_path(ec).string();
}

FreshHome::~FreshHome() {
    std::error_code ec;
    if (!cwd_.empty()) std::filesystem::current_path(cwd_, ec);
    std::filesystem::remove_all(path_, ec);
    // A variable that was absent before is unset again rather than set to an empty string.
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    // The default action of SIGXFSZ ends the process; with the signal ignored, a write past the
    // limit returns an error instead.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    oldCur_ = r.rlim_cur;
    oldMax_ = r.rlim_max;
    // Only the soft limit changes; the hard limit stays, so the destructor can raise the soft
    // limit back without privilege.
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
    // Undone in the reverse order of the constructor: the limit first, then the signal handler.
    const rlimit r{oldCur_, oldMax_};
    setrlimit(RLIMIT_FSIZE, &r);
    std::signal(SIGXFSZ, oldHandler_);
}

// The clock and the dialogs go to the session's constructor; the other four fakes are attached
// afterwards by setters.
TestSession::TestSession(Profile p) : s(p, &clock, &dialogs) {
    s.SetGraph(&graph);
    s.SetShell(&shell);
    s.SetCalWindow(&calWindow);
    s.SetSettings(&settings);
}

} // namespace tam::test

#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace tam {
namespace fs = std::filesystem;

namespace {

std::string Describe(const fs::path& p, int err) { return p.string() + ": " + std::strerror(err); }

// A name with a NUL would be cut there by the system and name another file.
bool BadName(const std::string& path) { return path.find('\0') != std::string::npos; }
const char* const kBadName = "Bad file name";

// The temporary file's name: a short head of the target's name (for whoever finds one left by a
// crash) and a random tail, never longer than 54 bytes whatever the target's length, so that
// every name the file system takes for the target can be saved.
std::string TempName(const std::string& targetName, uint64_t random) {
    size_t keep = std::min<size_t>(targetName.size(), 32);
    // Cut between characters, never inside a UTF-8 sequence.
    while (keep > 0 && keep < targetName.size() && (static_cast<unsigned char>(targetName[keep]) & 0xC0) == 0x80)
        --keep;
    char tail[24];
    std::snprintf(tail, sizeof tail, ".%016llx.tmp", static_cast<unsigned long long>(random));
    return "." + targetName.substr(0, keep) + tail;
}

// A new, exclusively created file in the folder `dir`; -1 (errno set) when it cannot be made.
int CreateSibling(int dir, const std::string& targetName, std::string& made) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        made = TempName(targetName, rng());
        const int fd = ::openat(dir, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int OpenFolder(const fs::path& dir) { return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

// Follows links to the file they name, made or not: the link stays and that file gets the text.
// 0, else the errno of the failure.
int FollowLinks(fs::path& target) {
    for (int hop = 0; hop < 40; ++hop) { // the system's own limit on links in a row
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) return 0;
        const fs::path to = fs::read_symlink(target, ec);
        if (ec) return ec.value();
        target = to.is_absolute() ? to : target.parent_path() / to;
    }
    return ELOOP;
}

// A rename is only lasting once its folder is on disk: without this, a power cut after a save
// reported done could bring the old file back. A folder its user may not read cannot be synced.
int SyncFolder(int dir) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? 0 : errno;
    const int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return err;
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

SaveOutcome SaveTextFile(const std::string& path, const std::string& text, bool createFolder) {
    SaveOutcome out;
    if (BadName(path)) {
        out.error = kBadName;
        return out;
    }
    fs::path target(path);
    if (const int err = FollowLinks(target)) {
        out.error = Describe(path, err);
        return out;
    }
    std::error_code ec;
    // Both names are taken relative to the folder, so the temporary file lies beside the target
    // (the rename stays atomic) and its name never lengthens the target's path.
    const fs::path dirPath = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string();
    int dir = OpenFolder(dirPath);
    if (dir < 0 && createFolder) {
        fs::create_directories(dirPath, ec);
        dir = OpenFolder(dirPath);
    }
    std::string temp;
    int fd = -1;
    // A rename ignores the permissions of the file it replaces: a file its user may not write is
    // refused, for the reason a plain open for writing would give.
    if (dir >= 0 && (::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT))
        fd = CreateSibling(dir, name, temp);
    if (fd < 0) {
        out.error = Describe(target, errno);
        if (dir >= 0) ::close(dir);
        return out;
    }
    // Keep the owner, group and permissions of the file being replaced: the owner where the
    // process may set it (root saving another user's file), else the group where it may. The
    // owner goes first, as a change of owner clears the set-ID bits.
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, 0) == 0) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        ::fchmod(fd, st.st_mode & 07777);
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(dir, temp.c_str(), 0);
        out.error = Describe(target, err);
    } else if ((err = SyncFolder(dir)) != 0) {
        out.error = Describe(target, err);
    }
    ::close(dir);
    return out;
}

SaveOutcome AppendTextFile(const std::string& path, const std::string& text) {
    if (BadName(path)) return {kBadName};
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && WriteAll(fd, text);
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    return {ok ? "" : Describe(path, err)};
}

bool ReadTextFile(const std::string& path, std::string& content, std::string& error) {
    if (BadName(path)) {
        error = kBadName;
        return false;
    }
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f || std::filesystem::is_directory(path)) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const std::streamoff size = f.tellg();
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    f.seekg(0);
    if (size < 0 || !f.read(text.data(), size)) {
        error = path + ": read failed";
        return false;
    }
    content = std::move(text);
    return true;
}

} // namespace tam

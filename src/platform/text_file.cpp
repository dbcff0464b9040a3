#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// A new, exclusively created file beside the target; -1 (errno set) when it cannot be made.
int CreateSibling(const fs::path& target, fs::path& made) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(rng()));
        made = dir / ("." + target.filename().string() + suffix + ".tmp");
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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
    std::error_code ec;
    // Through a link, the file it names is replaced, not the link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path real = fs::canonical(target, ec);
        if (!ec) target = real;
    }
    fs::path temp;
    int fd = CreateSibling(target, temp);
    if (fd < 0 && createFolder && target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        fd = CreateSibling(target, temp);
    }
    if (fd < 0) {
        out.error = Describe(target, errno);
        return out;
    }
    out.opened = true;
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        out.error = Describe(target, err);
    }
    return out;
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

#include "platform/com/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/com/ini.h"
#include "platform/text_file.h"

namespace tam::com {

bool SameGuid(const TLGUID& a, const TLGUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::equal(a.Data4, a.Data4 + 8, b.Data4);
}

namespace {

std::vector<std::string> OwnSections(const TLTypeTable& t) {
    return {std::string("CLSID\\") + GuidText(t.classId), t.progId,
            std::string("TypeLib\\") + GuidText(t.libraryId) + "\\1.0",
            std::string("Interface\\") + GuidText(t.interfaceId)};
}

// Takes the registry's lock: an exclusive lock on `<registry>.lock`, a file that its holder removes
// when done, so nothing is left beside the registry. A writer that was waiting on a file removed
// meanwhile holds a lock nobody else asks for: it locks again until the file it holds is the one at
// the path. -1 when the file cannot be made.
int Lock(const std::string& lockPath) {
    for (;;) {
        const int fd = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        int locked;
        do locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) return fd; // a file system without locks: the write goes on, as it always did
        struct stat held {}, atPath {};
        if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &atPath) == 0 && held.st_dev == atPath.st_dev &&
            held.st_ino == atPath.st_ino)
            return fd;
        ::close(fd);
    }
}

// Removes the lock's file while still holding it, then lets it go: whoever waits on it finds it
// gone and makes a new one.
void Unlock(const std::string& lockPath, int fd) {
    ::unlink(lockPath.c_str());
    ::close(fd);
}

// Runs `edit` on the file's sections under the lock, then replaces the file by a temporary one
// written beside it, so a reader never sees half a file.
template <typename Edit>
bool Rewrite(Edit edit) {
    namespace fs = std::filesystem;
    const fs::path path = RegistryPath();
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    const std::string lockPath = path.string() + ".lock";
    const int lock = Lock(lockPath);
    if (lock < 0) return false;
    bool ok = false;
    {
        auto sections = ParseIni(ReadWholeFile(path.string()));
        edit(sections);
        ok = SaveTextFile(path.string(), FormatIni(sections)).error.empty();
    }
    Unlock(lockPath, lock);
    return ok;
}

void Remove(std::vector<IniSection>& sections, const std::vector<std::string>& names) {
    std::erase_if(sections, [&](const IniSection& s) {
        return std::find(names.begin(), names.end(), s.name) != names.end();
    });
}

} // namespace

bool RegisterServerSections(const TLTypeTable& t, const std::string& serverPath) {
    const auto names = OwnSections(t);
    const std::string lcid = [&] {
        char b[16];
        std::snprintf(b, sizeof b, "%X", t.lcid);
        return std::string(b);
    }();
    return Rewrite([&](std::vector<IniSection>& sections) {
        Remove(sections, names);
        sections.push_back({names[0],
                            {{"Name", t.className},
                             {"InprocServer32", serverPath},
                             {"ThreadingModel", t.threadingModel},
                             {"ProgID", t.progId},
                             {"TypeLib", GuidText(t.libraryId)},
                             {"Version", "1.0"}}});
        sections.push_back({names[1], {{"Name", t.className}, {"CLSID", GuidText(t.classId)}}});
        sections.push_back({names[2],
                            {{"Name", t.helpString}, {"LCID", lcid}, {"Path", serverPath}, {"Flags", "0"}}});
        sections.push_back({names[3], {{"Name", t.interfaceName}, {"TypeLib", GuidText(t.libraryId)}}});
    });
}

bool UnregisterServerSections(const TLTypeTable& t) {
    const auto names = OwnSections(t);
    return Rewrite([&](std::vector<IniSection>& sections) { Remove(sections, names); });
}

} // namespace tam::com

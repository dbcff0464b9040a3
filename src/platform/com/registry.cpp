#include "platform/com/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/com/ini.h"
#include "platform/path_walk.h"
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
// when done, so nothing is left beside the registry. It is reached as every save reaches its file
// (path_walk.h), its folder made on the way, so that another user's link in a shared folder does
// not have it made elsewhere. A writer that was waiting on a file removed meanwhile holds a lock
// nobody else asks for: it locks again until the file it holds is the one at the name. A lock held
// longer than any registration takes (another program's) is waited for within the writers' one
// wait for a lock (`wait`, path_walk.h), however often the lock file is made anew meanwhile, then
// the registry is said to be in use. 0 with `fd` held, else the reason.
int Lock(const paths::Place& at, paths::LockWait& wait, int& fd) {
    struct stat held {};
    bool created = false;
    return paths::OpenHeld(at.dir, at.name, O_RDWR | O_CREAT, 0644, wait, fd, held, created);
}

// Runs `edit` on the file's sections under the lock, then replaces the file by a temporary one
// written beside it, so a reader never sees half a file. A registry written in place instead (one
// with other hard links, another user's: text_file.h) is locked itself too: the one wait, 5 s in
// all, covers both locks. "" when written, else why not.
template <typename Edit>
std::string Rewrite(Edit edit) {
    const std::string path = RegistryPath();
    std::string saved;
    paths::LockWait wait; // one for every walk to the lock and for the save
    const std::string refused = paths::AtFile(path + ".lock", true, [&](const paths::Place& at) {
        int fd = -1;
        if (const int err = Lock(at, wait, fd)) return err;
        auto sections = ParseIni(ReadWholeFile(path));
        edit(sections);
        saved = SaveTextFile(path, FormatIni(sections), wait).error;
        // Removed while still held, then let go: whoever waits on it finds it gone and makes a new one.
        ::unlinkat(at.dir, at.name.c_str(), 0);
        ::close(fd);
        return 0;
    });
    return refused.empty() ? saved : refused;
}

void Remove(std::vector<IniSection>& sections, const std::vector<std::string>& names) {
    std::erase_if(sections, [&](const IniSection& s) {
        return std::find(names.begin(), names.end(), s.name) != names.end();
    });
}

} // namespace

std::string RegisterServerSections(const TLTypeTable& t, const std::string& serverPath) {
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

std::string UnregisterServerSections(const TLTypeTable& t) {
    const auto names = OwnSections(t);
    return Rewrite([&](std::vector<IniSection>& sections) { Remove(sections, names); });
}

} // namespace tam::com

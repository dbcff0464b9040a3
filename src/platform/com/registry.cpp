#include "platform/com/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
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

// Runs `edit` on the file's sections under an exclusive lock, then replaces the file by a
// temporary one written beside it, so a reader never sees half a file.
template <typename Edit>
bool Rewrite(Edit edit) {
    namespace fs = std::filesystem;
    const fs::path path = RegistryPath();
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    const std::string lockPath = path.string() + ".lock";
    const int lock = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0) return false;
    ::flock(lock, LOCK_EX);
    bool ok = false;
    {
        auto sections = ParseIni(ReadWholeFile(path.string()));
        edit(sections);
        ok = SaveTextFile(path.string(), FormatIni(sections)).error.empty();
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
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

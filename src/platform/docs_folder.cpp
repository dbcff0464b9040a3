#include "platform/docs_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/path_walk.h"

namespace tam {

namespace {

namespace fs = std::filesystem;

std::string Variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string HomeFolder() {
    std::string home = Variable("HOME");
    if (!home.empty()) return home;
    // A process started without HOME still belongs to an account.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        home = found->pw_dir;
    return home.empty() ? "/" : home;
}

// The value of `XDG_DOCUMENTS_DIR="..."` on one line of user-dirs.dirs: "$HOME/" followed by a
// path inside the home folder, or an absolute path, with backslash escapes. Empty when the line
// names no documents folder.
std::string DocumentsValue(const std::string& line, const std::string& home) {
    size_t p = line.find_first_not_of(" \t");
    const std::string key = "XDG_DOCUMENTS_DIR";
    if (p == std::string::npos || line.compare(p, key.size(), key) != 0) return "";
    p = line.find_first_not_of(" \t", p + key.size());
    if (p == std::string::npos || line[p] != '=') return "";
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos || line[p] != '"') return "";
    ++p;
    std::string value;
    if (line.compare(p, 6, "$HOME/") == 0) {
        value = home + "/";
        p += 6;
    } else if (p >= line.size() || line[p] != '/') {
        return "";
    }
    for (; p < line.size() && line[p] != '"'; ++p) {
        if (line[p] == '\\' && p + 1 < line.size()) ++p;
        value += line[p];
    }
    return value;
}

// A folder's name without "." or ".." steps and trailing '/', so that two names of one folder compare
// equal.
std::string Bare(const std::string& folder) {
    std::string p = fs::path(folder).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The desktop's documents folder: XDG_DOCUMENTS_DIR of the user's user-dirs.dirs (its last
// setting), else ~/Documents. A setting that names the home folder itself turns the documents
// folder off in that file's convention, so the program's files do not land loose in the home.
std::string DesktopDocuments() {
    const std::string home = HomeFolder();
    std::string config = Variable("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') config = home + "/.config";
    std::string docs;
    std::ifstream dirs(config + "/user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);)
        if (std::string v = DocumentsValue(line, home); !v.empty()) docs = std::move(v);
    if (docs.empty() || Bare(docs) == Bare(home)) return Bare(home + "/Documents");
    return Bare(docs);
}

} // namespace

std::string DocsFolder() {
    std::string base = Variable("TAMBREL_DOCS_DIR");
    if (base.empty()) base = (fs::path(DesktopDocuments()) / "GT58-72-61").string();
    if (base.back() != '/') base += '/';
    return base;
}

std::string CalKitsFolder() { return DocsFolder() + "Cal kits/"; }
std::string SupportFolder() { return DocsFolder() + "Support/"; }

static bool SafeName(const std::string& n) {
    if (n.empty() || n == "." || n == "..") return false;
    return n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
           n.find("..") == std::string::npos && n.find('\0') == std::string::npos;
}

std::string DocsPath(const std::string& fileName, const std::string& subFolder) {
    if (!SafeName(fileName)) return "";
    if (subFolder.empty()) return DocsFolder() + fileName;
    if (subFolder != "Cal kits" && subFolder != "Support") return "";
    return DocsFolder() + subFolder + "/" + fileName;
}

bool EnsureDocsFolder(std::string* why) {
    // Made as a save makes a missing folder (path_walk.h): not behind another user's link in a
    // shared folder, nor behind a link to a drive not mounted.
    const std::string docs = paths::MakeFolders(DocsFolder());
    for (const std::string& folder : {CalKitsFolder(), SupportFolder()}) paths::MakeFolders(folder);
    if (why) *why = docs;
    return docs.empty();
}

} // namespace tam

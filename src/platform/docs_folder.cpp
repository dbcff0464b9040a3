#include "platform/docs_folder.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdlib>

namespace tam {

std::string DocsFolder() {
    std::string base;
    if (const char* env = std::getenv("TAMBREL_DOCS_DIR"); env && *env) {
        base = env;
    } else {
        QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (docs.isEmpty()) docs = QDir::homePath() + "/Documents";
        base = (docs + "/GT58-72-61").toStdString();
    }
    if (base.empty() || base.back() != '/') base += '/';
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

bool EnsureDocsFolder() {
    QDir d;
    bool ok = d.mkpath(QString::fromStdString(DocsFolder()));
    d.mkpath(QString::fromStdString(CalKitsFolder()));
    d.mkpath(QString::fromStdString(SupportFolder()));
    return ok;
}

} // namespace tam

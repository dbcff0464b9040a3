#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>

#include "calfile/cal_file.h"
#include "platform/docs_folder.h"

namespace tam {
namespace fs = std::filesystem;

namespace {




const char* Title(CalFileKind kind) { return kind == CalFileKind::Cal ? "Save Cal" : "Save Status"; }

// A name from the file dialog: a relative one lies in the documents folder.
std::string InDocs(const std::string& name) {
    return fs::path(name).is_relative() ? (fs::path(DocsFolder()) / name).string() : name;
}

void SaveWithDialog(Session& s, CalFileKind kind, const char* filter, std::string* dialogFileName) {
    Dialogs::FileRequest req;
    req.filter = filter;
    req.initialDir = DocsFolder();
    req.filterIndex = 2; // the file kind's own entry
    req.confirmOverwrite = true;
    if (dialogFileName) req.fileName = *dialogFileName;
    const std::string name = s.dialogs().ChooseFileToSave(req);
    if (name.empty()) return; // cancelled
    if (dialogFileName) *dialogFileName = name;
    SaveCalFile(s, InDocs(name), kind);
}

} // namespace


bool SaveCalFile(Session& s, const std::string& path, CalFileKind kind) {
    std::string error;
    try {
        const std::string text = kind == CalFileKind::Cal ? WriteCalFile(s) : WriteStatusFile(s);
        error = SaveTextFile(path, text).error;
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error.empty()) return true;
    s.dialogs().MsgBox(error, MsgButtons::OK, MsgIcon::Exclamation, Title(kind));
    return false;
}

void SaveCalAndStatus(Session& s, std::string* dialogFileName) {
    SaveWithDialog(s, CalFileKind::Cal, "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|", dialogFileName);
}

void SaveStatus(Session& s, std::string* dialogFileName) {
    SaveWithDialog(s, CalFileKind::Status, "All Files (*.*)|*.*|sta_files(*.sta)|*.sta|", dialogFileName);
}

void SaveDefaultCal(Session& s) {
    const std::string path = DocsPath("DefCal.cal");
    if (path.empty()) return;
    // A missing folder is made again without a word. A save that fails even so is shown: the next
    // start-up would otherwise take up an older calibration unnoticed. The shut-down goes on.
    const std::string error = SaveTextFile(path, WriteCalFile(s), true).error;
    if (!error.empty()) s.dialogs().MsgBox(error, MsgButtons::OK, MsgIcon::Exclamation, Title(CalFileKind::Cal));
}

} // namespace tam

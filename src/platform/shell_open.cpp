/*
 * Opens a document by running xdg-open without waiting for it, and tells a callback the failure
 * text, or an empty string when it opened. A hook set through SetShellOpenHook replaces the
 * process entirely. OpenDocument wraps ShellOpen and shows a message box only when the answer is
 * not empty.
 */
#include "platform/shell_open.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/dialogs.h"

namespace tam {

namespace {

std::function<std::string(const std::string&)>& Hook() {
    // A function-local static that exists from its first use; an empty function means no hook is
    // set.
    static std::function<std::string(const std::string&)> hook;
    return hook;
}

// What the desktop's opener (xdg-open) says by its exit code.
std::string OpenerFailure(int code, const std::string& path) {
    // Any other code, for example 1, falls to the general message.
    switch (code) {
    case 2: return "File not found: " + path;
    case 3: return "No program is installed that can open " + path;
    case 4: return "The program that opens " + path + " failed.";
    default: return "The document could not be opened: " + path;
    }
}

} // namespace

void ShellOpen(const std::string& path, std::function<void(const std::string& failure)> answered) {
    if (Hook()) {
        answered(Hook()(path));
        return;
    }
    // Checked first, so a missing file or a folder is answered at once instead of through the
    // opener's exit code.
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        answered("File not found: " + path);
        return;
    }
    // The opener may run the viewer itself until it is closed: it is watched, not waited for, and
    // nothing is read from it.
    auto* opener = new QProcess;
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Only FailedToStart is answered here: a process that never starts emits no finished, so
    // without this the callback would never hear anything.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, answered](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        answered("No program to open documents (xdg-open) could be started.");
        opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, answered, path](int code, QProcess::ExitStatus status) {
                         // Success is only a normal exit with code 0; a crash also goes to
                         // OpenerFailure with the code Qt reports.
                         answered(status == QProcess::NormalExit && code == 0 ? "" : OpenerFailure(code, path));
                         opener->deleteLater();
                     });
    opener->start("xdg-open", {QString::fromStdString(path)});
}

void OpenDocument(Dialogs& dialogs, const std::string& path, const std::string& title) {
    // The title is captured by value because the answer may come after this returns; dialogs is
    // held by reference and has to outlive the opener.
    ShellOpen(path, [&dialogs, title](const std::string& failure) {
        if (!failure.empty()) dialogs.MsgBox(failure, MsgButtons::OK, MsgIcon::Exclamation, title);
    });
}

void SetShellOpenHook(std::function<std::string(const std::string&)> hook) { Hook() = std::move(hook); }

} // namespace tam

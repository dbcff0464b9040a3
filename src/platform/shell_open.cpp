#include "platform/shell_open.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tam {

namespace {
std::function<bool(const std::string&)>& Hook() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}
} // namespace

bool ShellOpen(const std::string& path) {
    if (Hook())
        return Hook()(path);
    return QProcess::startDetached("xdg-open", {QString::fromStdString(path)});
}

void SetShellOpenHook(std::function<bool(const std::string&)> hook) {
    Hook() = std::move(hook);
}

} // namespace tam

#include "automation/ui/display_probe.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

#include <cstdlib>
#include <cstring>

#include "model/textfmt.h"

namespace tam::automation {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Whether a platform plug-in with this key is installed where Qt looks for one.
bool PluginInstalled(const std::string& name) {
    QStringList dirs;
    if (const std::string own = Env("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.empty())
        dirs << QString::fromLocal8Bit(own.c_str());
    for (const QString& p : QCoreApplication::libraryPaths()) dirs << p + "/platforms";
    const QString key = QString::fromStdString(name);
    for (const QString& dir : dirs) {
        const QDir d(dir);
        for (const QString& file : d.entryList(QDir::Files)) {
            // Reads the plug-in's metadata only; nothing of it is loaded.
            const QJsonObject meta = QPluginLoader(d.filePath(file)).metaData();
            if (!meta.value("IID").toString().startsWith("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface"))
                continue;
            for (const auto& k : meta.value("MetaData").toObject().value("Keys").toArray())
                if (k.toString().compare(key, Qt::CaseInsensitive) == 0) return true;
        }
    }
    return false;
}

// An X server accepts a connection on $DISPLAY, as Qt's xcb plug-in will ask it. libxcb is the
// plug-in's own library: without it the plug-in cannot load either.
bool XServerAnswers() {
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        void* c = connect(nullptr, nullptr);
        ok = c && hasError(c) == 0;
        if (c) disconnect(c); // an erroneous connection is freed the same way
    }
    dlclose(xcb);
    return ok;
}

// A Wayland compositor listens on its socket: $WAYLAND_DISPLAY ("wayland-0" when unset), an
// absolute path or a name in $XDG_RUNTIME_DIR.
bool CompositorAnswers() {
    std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) name = "wayland-0";
    std::string path = name;
    if (name[0] != '/') {
        const std::string dir = Env("XDG_RUNTIME_DIR");
        if (dir.empty()) return false;
        path = dir + "/" + name;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

enum class Start { Yes, No, Unknown };

Start CanStart(const std::string& name) {
    if (name == "xcb") return XServerAnswers() ? Start::Yes : Start::No;
    if (name.rfind("wayland", 0) == 0) return CompositorAnswers() ? Start::Yes : Start::No;
    if (name == "offscreen" || name == "minimal" || name == "vnc") return Start::Yes;
    return Start::Unknown;
}

} // namespace

std::vector<std::string> PlatformCandidates() {
    std::string platforms = Env("QT_QPA_PLATFORM");
    if (platforms.empty()) platforms = std::getenv("WAYLAND_DISPLAY") || Env("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos <= platforms.size()) {
        size_t end = platforms.find(';', pos);
        if (end == std::string::npos) end = platforms.size();
        const std::string item = platforms.substr(pos, end - pos);
        names.push_back(AsciiLower(item.substr(0, item.find(':'))));
        pos = end + 1;
    }
    return names;
}

bool DisplayReachable() {
    // Qt takes the first candidate that starts; one that is not installed, or that cannot reach
    // its display, it passes over.
    for (const std::string& name : PlatformCandidates()) {
        if (name.empty() || !PluginInstalled(name)) continue;
        switch (CanStart(name)) {
        case Start::Yes: return true;
        case Start::No: continue;
        case Start::Unknown: return false;
        }
    }
    return false;
}

} // namespace tam::automation

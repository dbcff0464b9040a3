#include "automation/ui/display_probe.h"

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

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

using Clock = std::chrono::steady_clock;

// How long an X server may take to accept the probe's connection and answer its set-up: a stale
// forwarded or tunnelled display accepts and then never answers, and libxcb would wait for it for
// good, with the window call and the process's exit behind it.
constexpr auto kXAnswerTime = std::chrono::seconds(3);

// Waits until fd has one of `events` (or an error) by the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// A socket connected to addr by the deadline; -1 with errno set when none is.
int ConnectBy(int family, const sockaddr* addr, socklen_t size, Clock::time_point deadline) {
    const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, addr, size) == 0) return fd;
    if (errno == EINPROGRESS || errno == EINTR) {
        int error = ETIMEDOUT;
        socklen_t length = sizeof error;
        if (WaitFor(fd, POLLOUT, deadline) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error == 0) return fd;
        errno = error;
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
}

// The local server's socket, as libxcb finds it: Linux's abstract name first (the path after a NUL
// byte), the file itself where no one listens under that name.
int OpenLocal(const std::string& file, Clock::time_point deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (file.size() + 1 >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path + 1, file.data(), file.size());
    const auto abstractSize = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + file.size());
    const int fd = ConnectBy(AF_UNIX, reinterpret_cast<const sockaddr*>(&addr), abstractSize, deadline);
    if (fd >= 0 || (errno != ENOENT && errno != ECONNREFUSED)) return fd;
    std::memcpy(addr.sun_path, file.c_str(), file.size() + 1);
    return ConnectBy(AF_UNIX, reinterpret_cast<const sockaddr*>(&addr), sizeof addr, deadline);
}

// The server's TCP port on host (a name, an address, or an IPv6 address in brackets), each address
// tried in turn within the one deadline.
int OpenTcp(std::string host, const std::string& protocol, int port, Clock::time_point deadline) {
    if (!protocol.empty() && protocol != "tcp" && protocol != "inet" && protocol != "inet6") return -1;
    if (host.empty()) host = "localhost";
    addrinfo hints{};
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        hints.ai_flags |= AI_NUMERICHOST;
        hints.ai_family = AF_INET6;
    }
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = ConnectBy(a->ai_family, a->ai_addr, a->ai_addrlen, deadline);
    freeaddrinfo(found);
    return fd;
}

// A connection to the X server that $DISPLAY names, found where libxcb looks for it:
// [protocol/][host]:number[.screen], or the path of the server's socket [.screen]. A display on
// no host (or "unix") is the local socket of its number, else TCP port 6000 plus the number on
// localhost; one on a host is that host's TCP port. -1 when none connects by the deadline.
// `number` is the display's number (0 for a socket's path, as libxcb takes it).
int OpenDisplay(std::string name, unsigned long& number, Clock::time_point deadline) {
    number = 0;
    if (name.empty()) return -1;
    if (name[0] == '/') {
        struct stat st{};
        if (stat(name.c_str(), &st) != 0) {
            const auto dot = name.rfind('.');
            if (dot == std::string::npos || dot + 1 == name.size() || name[dot + 1] < '1' || name[dot + 1] > '9')
                return -1;
            name.erase(dot);
            if (stat(name.c_str(), &st) != 0) return -1;
        }
        return S_ISSOCK(st.st_mode) ? OpenLocal(name, deadline) : -1;
    }
    std::string protocol;
    if (const auto slash = name.rfind('/'); slash != std::string::npos) {
        protocol = name.substr(0, slash);
        name.erase(0, slash + 1);
    }
    const auto colon = name.rfind(':');
    if (colon == std::string::npos) return -1;
    const std::string host = name.substr(0, colon);
    const char* digits = name.c_str() + colon + 1;
    char* end = nullptr;
    errno = 0;
    number = std::strtoul(digits, &end, 10);
    if (end == digits || errno != 0 || number > 65535 - 6000) return -1;
    if (*end == '.') { // the screen: digits only
        const char* screen = ++end;
        while (*end >= '0' && *end <= '9') ++end;
        if (end == screen) return -1;
    }
    if (*end != '\0') return -1;
    const int port = 6000 + static_cast<int>(number);
    if (protocol != "unix" && !host.empty() && host != "unix") return OpenTcp(host, protocol, port, deadline);
    if (!protocol.empty() && protocol != "unix") return -1;
    const int fd = OpenLocal("/tmp/.X11-unix/X" + std::to_string(number), deadline);
    if (fd >= 0 || !protocol.empty() || !host.empty()) return fd;
    return OpenTcp("", protocol, port, deadline);
}

// The MIT-MAGIC-COOKIE-1 entry of the user's authority file ($XAUTHORITY, else ~/.Xauthority)
// for the server on fd, chosen as libxcb chooses it: by the server's address, a local or loopback
// one under this machine's name. Its name and data for the set-up request; empty where none is.
std::pair<std::string, std::string> Cookie(int fd, unsigned long number) {
    struct Entry { // libXau's record
        unsigned short family;
        unsigned short addressLength;
        char* address;
        unsigned short numberLength;
        char* number;
        unsigned short nameLength;
        char* name;
        unsigned short dataLength;
        char* data;
    };
    constexpr unsigned kLocal = 256, kInternet = 0, kInternet6 = 6;
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) peer.ss_family = AF_UNIX;
    unsigned family = kLocal;
    std::string address;
    if (peer.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a)) {
            address.assign(reinterpret_cast<const char*>(a.s6_addr) + 12, 4);
            if (a.s6_addr[12] != 127) family = kInternet;
        } else if (!IN6_IS_ADDR_LOOPBACK(&a)) {
            address.assign(reinterpret_cast<const char*>(a.s6_addr), 16);
            family = kInternet6;
        }
    } else if (peer.ss_family == AF_INET) {
        const in_addr& a = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
        address.assign(reinterpret_cast<const char*>(&a), 4);
        if (static_cast<unsigned char>(address[0]) != 127) family = kInternet;
    }
    if (family == kLocal) {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0) return {};
        address = host;
    }
    void* xau = dlopen("libXau.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xau) return {};
    using Best = Entry* (*)(unsigned, unsigned, const char*, unsigned, const char*, int, char**, const int*);
    using Dispose = void (*)(Entry*);
    auto best = reinterpret_cast<Best>(dlsym(xau, "XauGetBestAuthByAddr"));
    auto dispose = reinterpret_cast<Dispose>(dlsym(xau, "XauDisposeAuth"));
    std::pair<std::string, std::string> cookie;
    if (best && dispose) {
        char kind[] = "MIT-MAGIC-COOKIE-1";
        char* kinds[] = {kind};
        const int lengths[] = {static_cast<int>(sizeof kind - 1)};
        const std::string n = std::to_string(number);
        if (Entry* e = best(family, static_cast<unsigned>(address.size()), address.data(), static_cast<unsigned>(n.size()),
                            n.data(), 1, kinds, lengths)) {
            cookie = {std::string(e->name, e->nameLength), std::string(e->data, e->dataLength)};
            dispose(e);
        }
    }
    dlclose(xau);
    return cookie;
}

enum class XAnswer { None, Accepted, Refused };

// What the X server on $DISPLAY answers a connection's set-up (with the user's cookie for it) by
// the deadline: acceptance, a refusal (or a request for further authentication), or nothing.
XAnswer AskXServer() {
    const Clock::time_point deadline = Clock::now() + kXAnswerTime;
    unsigned long number = 0;
    const int fd = OpenDisplay(Env("DISPLAY"), number, deadline);
    if (fd < 0) return XAnswer::None;
    const auto [name, data] = Cookie(fd, number);
    // Byte order (little-endian), protocol 11.0, the lengths of the authorisation's name and
    // data, then each padded to four bytes.
    std::string request = {'l', 0, 11, 0, 0, 0, static_cast<char>(name.size() & 0xFF), static_cast<char>(name.size() >> 8),
                           static_cast<char>(data.size() & 0xFF), static_cast<char>(data.size() >> 8), 0, 0};
    for (const std::string* part : {&name, &data}) {
        request += *part;
        request.append((4 - part->size() % 4) % 4, '\0');
    }
    size_t sent = 0;
    while (sent < request.size() && WaitFor(fd, POLLOUT, deadline)) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (n > 0) sent += static_cast<size_t>(n);
    }
    // The answer whole, as a client reads it before it leaves: its first byte (0 failed, 1 success,
    // 2 authenticate), and after eight bytes as many four-byte units as its bytes 6 and 7 say.
    std::string reply;
    size_t whole = 8;
    while (sent == request.size() && reply.size() < whole && WaitFor(fd, POLLIN, deadline)) {
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, whole - reply.size()), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
        if (n > 0) reply.append(buffer, static_cast<size_t>(n));
        if (reply.size() == 8 && whole == 8)
            whole += 4 * (static_cast<unsigned char>(reply[6]) | static_cast<unsigned char>(reply[7]) << 8);
    }
    close(fd);
    if (reply.empty()) return XAnswer::None;
    return reply[0] == 1 && reply.size() == whole ? XAnswer::Accepted : XAnswer::Refused;
}

// An X server accepts a connection on $DISPLAY, as Qt's xcb plug-in will ask it. libxcb is the
// plug-in's own library: without it the plug-in cannot load either. A server that refused the
// probe is asked once more through libxcb, which knows every kind of authorisation the plug-in
// will use; it has just answered, so that connection does not wait for good either.
bool XServerAnswers() {
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return false;
    const XAnswer answer = AskXServer();
    if (answer != XAnswer::Refused) {
        dlclose(xcb);
        return answer == XAnswer::Accepted;
    }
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

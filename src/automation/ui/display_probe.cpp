#include "automation/ui/display_probe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "model/textfmt.h"
#include "platform/process_forks.h"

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

// How long libxcb may take to connect: a stale forwarded or tunnelled display accepts and then
// never answers, and a listener that is no X server may answer with what libxcb then waits on the
// rest of; either way it waits for good.
constexpr auto kXAnswerTime = std::chrono::seconds(3);

// libxcb, Qt's X plug-in's own library: without it the plug-in cannot load either. Loaded once and
// kept, since a connection that never ends may still be in it.
struct Xcb {
    void* (*connect)(const char* display, int* screen);
    int (*hasError)(void* connection);
    const void* (*setup)(void* connection);
    int (*screens)(const void* setup);
    void (*disconnect)(void* connection);
};

// Made on first use (MadeOnFirstUse): two threads loading it at once both load it (the library once,
// counted twice).
const Xcb* LoadXcb() {
    static std::atomic<const Xcb*> loaded{nullptr};
    return MadeOnFirstUse(
        loaded,
        []() -> const Xcb* {
            void* so = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
            if (!so) return nullptr;
            const Xcb found{reinterpret_cast<decltype(Xcb::connect)>(dlsym(so, "xcb_connect")),
                            reinterpret_cast<decltype(Xcb::hasError)>(dlsym(so, "xcb_connection_has_error")),
                            reinterpret_cast<decltype(Xcb::setup)>(dlsym(so, "xcb_get_setup")),
                            reinterpret_cast<decltype(Xcb::screens)>(dlsym(so, "xcb_setup_roots_length")),
                            reinterpret_cast<decltype(Xcb::disconnect)>(dlsym(so, "xcb_disconnect"))};
            if (!found.connect || !found.hasError || !found.setup || !found.screens || !found.disconnect) return nullptr;
            return new Xcb(found);
        },
        [](const Xcb* extra) { delete extra; });
}

// One connection attempt of libxcb's, made on a thread of its own.
struct XAttempt {
    std::string display;
    Clock::time_point deadline;
    bool done = false;
    bool accepted = false;
    std::string said; // what libxcb wrote meanwhile: a refusing server's reason
};

// How long an accepted check's connection is kept for Qt's own, at most.
constexpr auto kHeldFor = std::chrono::seconds(20);

// The latest attempt, which a later check waits on while it has not ended, rather than starting
// another. Never destroyed: a thread that never returns may still end its attempt during exit. Its
// lock is held only to read or note an attempt, never while waiting for one.
struct XAttempts {
    ForkMutex m;
    ForkCondition ended, letGo;
    std::shared_ptr<XAttempt> latest;
    bool reasonSaid = false;
    unsigned long heldConnectionReleases = 0; // how many times the held connections were let go
};

// In a forked child, whose lock and condition variable are made anew (process_forks.h): the attempt
// of a thread of the parent's never ends there and is forgotten (unseen: the fork may have come as
// a thread of the parent's set it), so that a check of the child's starts its own.
void ForgetTheParentsAttempt();

// Made on first use (MadeOnFirstUse).
XAttempts& Attempts() {
    static std::atomic<XAttempts*> made{nullptr};
    return *MadeOnFirstUse(
        made,
        [] {
            InstallForkSteps(ForkStage::DisplayChecks, {nullptr, nullptr, ForgetTheParentsAttempt});
            return new XAttempts;
        },
        [](XAttempts* extra) { delete extra; });
}

void ForgetTheParentsAttempt() { ::new (&Attempts().latest) std::shared_ptr<XAttempt>(); }

// Gives the calling thread a file table of its own, emptied (a thread that never returns then
// holds none of the process's files open), with a file of its own at 2, where libxcb writes a
// refusing server's reason. That file's descriptor; -1 where the thread keeps the process's table.
int OwnStderr() {
    if (unshare(CLONE_FILES) != 0) return -1;
    close_range(0, ~0U, 0);
    const int fd = memfd_create("x-refusal", 0);
    if (fd < 0 || (fd != 2 && dup2(fd, 2) != 2)) return -1;
    return fd;
}

// All that fd holds from its start.
std::string ReadFromStart(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    for (off_t at = 0; (n = pread(fd, buffer, sizeof buffer, at)) > 0; at += n) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Whether descriptor 2 takes a write at once: room in its pipe or terminal, and a reader.
bool Stderr2TakesAWrite() {
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

// Writes `text` to `fd` on a thread of its own, with every signal blocked there (SIGPIPE raised by
// its write stays its own and goes with it), and waits a moment for it: the write takes no time
// where the descriptor has room, yet may wait for as long as the reader takes (for good, should none
// read again) where another writer filled it meanwhile; the thread is then left to it. The text and
// the descriptor (a copy of 2) are the thread's.
void WriteOnAThreadOfItsOwn(int fd, const std::string& text) {
    struct Line {
        int fd;
        std::string text;
        ForkMutex m;
        ForkCondition written;
        bool done = false;
    };
    auto line = std::make_shared<Line>();
    line->fd = fd;
    line->text = text;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before); // the new thread starts with this mask
    try {
        std::thread([line] {
            for (size_t done = 0; done < line->text.size();) {
                const ssize_t n = ::write(line->fd, line->text.data() + done, line->text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(line->fd);
            std::lock_guard<ForkMutex> lk(line->m);
            line->done = true;
            line->written.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::unique_lock<ForkMutex> lk(line->m);
    line->written.wait_for(lk, std::chrono::milliseconds(200), [&] { return line->done; });
}

// Writes the text to stderr only where that takes no waiting, and drops it otherwise: stderr may be
// a pipe or a terminal nobody reads, or a pipe whose reader has gone, which must neither hold nor
// end the client. A pipe or a terminal is opened anew, without blocking on that description alone
// (the client's own keeps its flags); a socket is sent to without blocking; a file never waits.
// Where the pipe or terminal may not be opened anew (another user's: a client run through su in
// its user's terminal), descriptor 2 itself is written to, when it has room, by a thread of its own
// (above), which this one waits for 0.2 seconds at most. SIGPIPE is blocked for the write, and one
// that the write raised is taken back.
void SayWithoutWaiting(const std::string& text) {
    struct stat st {};
    if (fstat(STDERR_FILENO, &st) != 0) return;
    int fd = STDERR_FILENO;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        // A pipe with no reader is not opened at all (ENXIO).
        fd = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENXIO && Stderr2TakesAWrite()) {
                const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
                if (copy >= 0) WriteOnAThreadOfItsOwn(copy, text);
            }
            return;
        }
    } else if (!S_ISREG(st.st_mode) && !S_ISSOCK(st.st_mode) && !S_ISBLK(st.st_mode)) {
        return;
    }
    sigset_t pipe, before, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = S_ISSOCK(st.st_mode) ? send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                           : write(fd, text.data(), text.size());
    if (n < 0 && errno == EPIPE && !pendingBefore) {
        const timespec none{};
        while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd != STDERR_FILENO) close(fd);
}

// libxcb's verdict, as Qt's X plug-in will connect: a connection without error to a server that
// has the screen the display's name asks for. An accepted connection is then held until the held
// ones are let go (LetTheCheckedConnectionsGo) or for kHeldFor: it lives in this thread's own file
// table, so the thread stays for it.
void Attempt(const Xcb& xcb, const std::shared_ptr<XAttempt>& attempt) {
    const int said = OwnStderr();
    int screen = 0;
    void* c = xcb.connect(attempt->display.c_str(), &screen);
    const bool accepted = c && xcb.hasError(c) == 0 && screen >= 0 && screen < xcb.screens(xcb.setup(c));
    if (c && !accepted) xcb.disconnect(c); // an erroneous connection is freed the same way
    std::string text = said >= 0 ? ReadFromStart(said) : "";
    XAttempts& all = Attempts();
    std::unique_lock<ForkMutex> lk(all.m);
    attempt->accepted = accepted;
    attempt->said = std::move(text);
    attempt->done = true;
    all.ended.notify_all();
    if (!accepted) return;
    const unsigned long releasesBefore = all.heldConnectionReleases;
    all.letGo.wait_for(lk, kHeldFor, [&] { return all.heldConnectionReleases != releasesBefore; });
    lk.unlock();
    xcb.disconnect(c);
}

// An X server accepts a connection on $DISPLAY, as Qt's xcb plug-in will ask it: libxcb's own
// verdict within the deadline. An attempt that has not ended by then is left to itself (to the
// process's end, if it never does), and the display counts as unreachable until it has ended.
bool XServerAnswers() {
    const std::string display = Env("DISPLAY");
    const Xcb* xcb = LoadXcb();
    if (display.empty() || !xcb) return false;
    XAttempts& all = Attempts();
    std::unique_lock<ForkMutex> lk(all.m);
    std::shared_ptr<XAttempt> attempt = all.latest;
    if (!attempt || attempt->done) {
        attempt = std::make_shared<XAttempt>();
        attempt->display = display;
        attempt->deadline = Clock::now() + kXAnswerTime;
        try {
            std::thread([xcb, attempt] { Attempt(*xcb, attempt); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        all.latest = attempt;
    }
    if (!all.ended.wait_until(lk, attempt->deadline, [&] { return attempt->done; })) return false;
    if (attempt->accepted || attempt->said.empty() || all.reasonSaid) return attempt->accepted;
    // A refusal's reason, as libxcb writes it, once in the process's life rather than at every call.
    all.reasonSaid = true;
    const std::string reason = attempt->said;
    lk.unlock();
    SayWithoutWaiting(reason);
    return false;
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

std::vector<PlatformEntry> PlatformCandidates() {
    std::string platforms = Env("QT_QPA_PLATFORM");
    if (platforms.empty()) platforms = std::getenv("WAYLAND_DISPLAY") || Env("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
    std::vector<PlatformEntry> entries;
    size_t pos = 0;
    while (pos <= platforms.size()) {
        size_t end = platforms.find(';', pos);
        if (end == std::string::npos) end = platforms.size();
        std::string entry = platforms.substr(pos, end - pos);
        entries.push_back({AsciiLower(entry.substr(0, entry.find(':'))), std::move(entry)});
        pos = end + 1;
    }
    return entries;
}

InstalledPlatformList InstalledPlatforms() {
    InstalledPlatformList list;
    for (PlatformEntry& candidate : PlatformCandidates())
        if (!candidate.key.empty() && PluginInstalled(candidate.key)) list.candidates.push_back(std::move(candidate));
    for (const char* fallback : {"offscreen", "minimal"})
        if (PluginInstalled(fallback)) {
            list.fallback = fallback;
            break;
        }
    return list;
}

std::optional<PlatformEntry> FirstThatCanStart(const std::vector<PlatformEntry>& installed) {
    // Qt takes the first candidate that starts; one that is not installed, or that cannot reach
    // its display, it passes over.
    for (const PlatformEntry& candidate : installed) {
        switch (CanStart(candidate.key)) {
        case Start::Yes: return candidate;
        case Start::No: continue;
        case Start::Unknown: return std::nullopt;
        }
    }
    return std::nullopt;
}

void LetTheCheckedConnectionsGo() {
    XAttempts& all = Attempts();
    std::lock_guard<ForkMutex> lk(all.m);
    ++all.heldConnectionReleases;
    all.letGo.notify_all();
}

} // namespace tam::automation

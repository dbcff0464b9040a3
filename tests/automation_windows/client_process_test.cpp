// Clients of the library as they run: each scenario of library_client in a process of its own,
// started from a fresh home without TAMBREL_DOCS_DIR, its windows on the offscreen platform. What
// Qt says about a thread that cannot serve it, a timer stopped from another thread or a mutex
// destroyed while locked goes to the process's stderr; a crash shows in its exit code.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <random>
#include <semaphore>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/hang_watch.h"
#include "testsupport/users.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code = -1; // the exit code; 128 plus the signal's number when a signal ended it
    std::string errors; // stderr, without the offscreen platform's notes; then what a watch saw, where it ended the client
    std::string output; // stdout
    std::string hung; // "" unless the client (or a process it left) hung: what the watch saw before it ended it
};

// How long a client with all it started may be still (testsupport/hang_watch.h) before it counts as
// hung: past the system's bounds, and past the watches of the clients' own children, which say
// which child hung.
constexpr std::chrono::seconds kClientStill{30};

// Runs the scenario to its end, its windows on the offscreen platform or on the display that
// `display` names ("DISPLAY=... [XAUTHORITY=...]", no platform named), in a process group of its own. A
// client that hangs is ended, with whatever it started, by a watch: once it has been still for
// `still`, or once it has run ten times `limit` seconds (the longest an idle machine takes, a few
// times over) or 240 s, whichever is less, whatever it does; the watch's word then follows its
// stderr, and goes to the test's own.
// `whileRunning` reads the client's stdout as it comes; the rest is the outcome's.
// `program` runs in place of library_client when given (a Python client, say).
Outcome RunClient(const std::string& scenario, const std::string& display = "QT_QPA_PLATFORM=offscreen", int limit = 20,
                  const std::function<void(FILE* out)>& whileRunning = nullptr,
                  const std::string& program = "'" LIBRARY_CLIENT "'", std::chrono::seconds still = kClientStill) {
    const tam::test::ScratchFolder scratch("client");
    const fs::path& home = scratch.path();
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::string h = home.string();
    const std::string command = "cd '" + h +
                                "' && exec env -u TAMBREL_DOCS_DIR -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                "-u XDG_SESSION_TYPE -u XAUTHORITY HOME='" +
                                h + "' XDG_RUNTIME_DIR='" + h + "/run' " + display + " " + program + " " + scenario + " 2>'" +
                                h + "/stderr'";
    Outcome o;
    int said[2];
    if (pipe2(said, O_CLOEXEC) != 0) return o;
    const pid_t test = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own, where the watch finds what it starts; the same session, so
        // that it has its share of the processor with the processes beside it, no more. It ends
        // with the test, however that ends.
        setpgid(0, 0);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test) _exit(127);
        dup2(said[1], 1);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(said[1]);
    if (pid < 0) {
        close(said[0]);
        return o;
    }
    tam::test::HangWatch watch(pid, "the client " + (scenario.empty() ? program : scenario) + " (" + display + ")",
                               {still, std::chrono::seconds(std::min(10 * limit, 240))});
    FILE* out = fdopen(said[0], "r");
    if (whileRunning) whileRunning(out);
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) o.output.append(buffer, n);
    std::fclose(out);
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
    watch.Stop();
    int status = 0;
    waitpid(pid, &status, 0);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    std::ifstream err(home / "stderr");
    for (std::string line; std::getline(err, line);)
        if (line.find("This plugin does not support") == std::string::npos) o.errors += line + "\n";
    o.hung = watch.Hung();
    if (!o.hung.empty()) {
        std::fprintf(stderr, "%s\n", o.hung.c_str());
        o.errors += o.hung + "\n";
    }
    return o;
}

// A listener on the TCP port of a free X display number on 127.0.0.1 (6050 to 6099): its display's
// name, with its socket in `fd`; "" where none was free.
std::string ListenAsADisplay(int& fd) {
    for (int n = 50; n < 100; ++n) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(6000 + n));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && listen(fd, 16) == 0)
            return "127.0.0.1:" + std::to_string(n);
        close(fd);
    }
    return "";
}

// A host that accepts connections on an X display's TCP port and never answers, as a stale
// forwarded or tunnelled display does: a listener on 127.0.0.1 that never reads or writes. Given a
// greeting, it sends that to each connection at once and then falls silent, as a listener that is
// no X server may.
class SilentDisplay {
public:
    explicit SilentDisplay(std::string greeting = "") {
        name_ = ListenAsADisplay(fd_);
        if (!name_.empty() && !greeting.empty() && pipe2(stop_, O_CLOEXEC) == 0)
            greeter_ = std::thread([this, greeting = std::move(greeting)] { Greet(greeting); });
    }
    ~SilentDisplay() {
        if (greeter_.joinable()) {
            close(stop_[1]);
            greeter_.join();
            close(stop_[0]);
        }
        for (const int c : accepted_) close(c);
        if (!name_.empty()) close(fd_);
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    const std::string& Name() const { return name_; }

private:
    // Until the stop pipe is closed; the connections stay open, so a client waits for the rest.
    void Greet(const std::string& greeting) {
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR) return;
            if (p[1].revents != 0) return;
            if ((p[0].revents & POLLIN) == 0) continue;
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            (void)!send(c, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            accepted_.push_back(c);
        }
    }
    int fd_ = -1;
    std::string name_;
    int stop_[2] = {-1, -1};
    std::thread greeter_;
    std::vector<int> accepted_;
};

// A display in front of an X server (a TCP port on 127.0.0.1 relaying bytes to the server's own
// TCP port, so that the server, like its client, sees a connection that carries no file
// descriptors: relayed from its local socket, its shared-memory replies' descriptors would be lost
// and Qt would wait for them for good) that turns connections away as a server may meet them:
//  - SecondConnection: the second connection is closed at once, the others pass: a display that
//    passes the library's check and refuses Qt's own connection, which comes next;
//  - WhileResetting: once no connection is left open, those that come within the next second are
//    closed at once, as an X server resetting after its last client has gone does.
class RelayedDisplay {
public:
    enum class Refuses { SecondConnection, WhileResetting };
    RelayedDisplay(const std::string& server, Refuses refuses) : server_(server), refuses_(refuses) {
        name_ = ListenAsADisplay(fd_);
        if (!name_.empty() && pipe2(stop_, O_CLOEXEC) == 0) relay_ = std::thread([this] { Relay(); });
    }
    ~RelayedDisplay() {
        if (relay_.joinable()) {
            close(stop_[1]);
            relay_.join();
            close(stop_[0]);
        }
        if (!name_.empty()) close(fd_);
    }
    RelayedDisplay(const RelayedDisplay&) = delete;
    RelayedDisplay& operator=(const RelayedDisplay&) = delete;
    // The display's name, "" where no port was free.
    const std::string& Name() const { return name_; }

private:
    int ToServer() const {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(6000 + std::atoi(server_.c_str() + 1)));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return s;
        close(s);
        return -1;
    }
    // Until the stop pipe is closed.
    void Relay() {
        std::vector<std::pair<int, int>> pairs; // client, server
        int accepted = 0;
        auto lastLeft = std::chrono::steady_clock::now() - std::chrono::hours(1);
        for (;;) {
            std::vector<pollfd> p = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            for (const auto& [c, srv] : pairs) {
                p.push_back({c, POLLIN, 0});
                p.push_back({srv, POLLIN, 0});
            }
            if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR) break;
            if (p[1].revents != 0) break;
            if (p[0].revents & POLLIN) {
                const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                const bool resetting = std::chrono::steady_clock::now() - lastLeft < std::chrono::seconds(1);
                const bool refused = refuses_ == Refuses::SecondConnection ? ++accepted == 2 : pairs.empty() && resetting;
                const int srv = c < 0 || refused ? -1 : ToServer();
                if (srv >= 0) pairs.emplace_back(c, srv);
                else if (c >= 0) close(c);
            }
            std::vector<std::pair<int, int>> open;
            for (size_t i = 0; i < pairs.size(); ++i) {
                const auto [c, srv] = pairs[i];
                bool ok = true;
                for (const auto& [from, to, revents] : {std::tuple{c, srv, p[2 + 2 * i].revents}, std::tuple{srv, c, p[3 + 2 * i].revents}}) {
                    if (!ok || revents == 0) continue;
                    char buffer[65536];
                    const ssize_t n = read(from, buffer, sizeof buffer);
                    ok = n > 0 && write(to, buffer, static_cast<size_t>(n)) == n;
                }
                if (ok) {
                    open.emplace_back(c, srv);
                } else {
                    close(c);
                    close(srv);
                }
            }
            if (!pairs.empty() && open.empty()) lastLeft = std::chrono::steady_clock::now();
            pairs.swap(open);
        }
        for (const auto& [c, srv] : pairs) {
            close(c);
            close(srv);
        }
    }
    std::string server_;
    Refuses refuses_;
    int fd_ = -1;
    std::string name_;
    int stop_[2] = {-1, -1};
    std::thread relay_;
};

// An X server of the test's own (Xvfb on a display number no other server has, local socket only
// unless asked to listen on TCP too), ended by its process id; given an authority file, it admits
// only clients with one of its cookies.
class OwnXServer {
public:
    // `resets`: as a server started with no client of its own is, it resets as its last client
    // goes, refusing connections meanwhile.
    explicit OwnXServer(const std::string& authority = "", bool tcp = false, bool resets = false) {
        int says[2];
        if (pipe(says) != 0) return;
        const std::string fd = std::to_string(says[1]);
        std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), tcp ? "-listen" : "-nolisten", "tcp"};
        // Otherwise no reset when its last client goes: a display in use keeps its clients.
        if (!resets) argv.push_back("-noreset");
        if (!authority.empty()) argv.insert(argv.end(), {"-auth", authority.c_str()});
        argv.push_back(nullptr);
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // It ends with the test, however that ends (ended by ctest at its limit, say).
            if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != test) _exit(127);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            close(says[0]);
            execvp("Xvfb", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(says[1]);
        // The number and its newline: the server ends when it cannot write them whole. It takes
        // its time on a loaded machine; one that hangs as it starts is ended, and that is said.
        std::string number, why;
        if (pid_ > 0) {
            tam::test::HangJudge judge(pid_, "Xvfb as it starts", {});
            for (pollfd ready{says[0], POLLIN, 0}; number.find('\n') == std::string::npos;) {
                const int got = poll(&ready, 1, 1000);
                if (got < 0 && errno != EINTR) break;
                if (got <= 0) {
                    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                        why = "Xvfb ended as it started";
                        pid_ = -1;
                        break;
                    }
                    if (!(why = judge.Look()).empty()) break;
                    continue;
                }
                char c[16];
                const ssize_t n = read(says[0], c, sizeof c);
                if (n <= 0) break;
                number.append(c, static_cast<size_t>(n));
            }
        }
        if (pid_ > 0 && number.find('\n') != std::string::npos) {
            display_ = ":" + std::to_string(std::atoi(number.c_str()));
            up_ = true;
        } else {
            std::fprintf(stderr, "Xvfb did not start: %s\n", why.empty() ? "it gave no display number" : why.c_str());
        }
        close(says[0]);
    }
    ~OwnXServer() { End(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    bool Up() const { return up_; }
    const std::string& Display() const { return display_; }
    void End() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool up_ = false;
    std::string display_;
};

// An X server of the test's own that admits only clients with its cookie.
class CookieXServer {
public:
    explicit CookieXServer(const fs::path& dir, bool tcp = false)
        : dir_(Prepared(dir)), server_(dir_.empty() ? "" : (dir_ / "server").string(), tcp) {}
    ~CookieXServer() {
        server_.End();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    // The display, or "" when the server did not start.
    std::string Display() const { return dir_.empty() || !server_.Up() ? "" : server_.Display(); }
    // An authority file for the display holding this cookie.
    std::string Authority(const char* name, const char* cookie) const {
        return Xauth(dir_ / name, server_.Display(), cookie) ? (dir_ / name).string() : "";
    }
    static constexpr const char* kCookie = "5f3a9c1e7d2b4a6f8e0c1d3b5a7f9e2c";

private:
    // The folder with the server's authority file, or "" when it cannot be made.
    static fs::path Prepared(const fs::path& dir) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        // The server takes every cookie of its file, whatever display the entry names.
        if (Xauth(dir / "server", ":0", kCookie)) return dir;
        fs::remove_all(dir, ec);
        return fs::path();
    }
    static bool Xauth(const fs::path& file, const std::string& display, const char* cookie) {
        const std::string command = "xauth -q -f '" + file.string() + "' add " + display + " . " + cookie + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    fs::path dir_;
    OwnXServer server_;
    std::string display_;
};

// A session D-Bus of the test's own (dbus-daemon on a socket in a folder of its own), ended by its
// process id. Its address is "" when dbus-daemon is missing or did not start.
class OwnSessionBus {
public:
    explicit OwnSessionBus(const fs::path& dir) : dir_(dir) {
        std::error_code ec;
        fs::create_directories(dir_, ec);
        const fs::path socket = dir_ / "bus";
        const std::string address = "--address=unix:path=" + socket.string();
        // Its runtime folder is its own too: a session bus makes a folder of services there.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.emplace_back(*e);
        env.push_back("XDG_RUNTIME_DIR=" + dir_.string());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* const argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                              const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"),
                              const_cast<char*>(address.c_str()), nullptr};
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // It ends with the test, however that ends.
            if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != test) _exit(127);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvpe("dbus-daemon", argv, envp.data());
            _exit(127);
        }
        // It takes its time on a loaded machine; one that hangs as it starts is ended, and that is said.
        tam::test::HangJudge judge(pid_, "dbus-daemon as it starts", {});
        auto look = std::chrono::steady_clock::now();
        while (pid_ > 0) {
            if (fs::exists(socket)) {
                address_ = "unix:path=" + socket.string();
                break;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1; // it ended: not there
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (pid_ > 0 && std::chrono::steady_clock::now() - look >= tam::test::kLookEvery) {
                look = std::chrono::steady_clock::now();
                if (const std::string hung = judge.Look(); !hung.empty()) {
                    std::fprintf(stderr, "%s\n", hung.c_str());
                    judge.KillAll();
                    waitpid(pid_, nullptr, 0);
                    pid_ = -1;
                }
            }
        }
    }
    ~OwnSessionBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    OwnSessionBus(const OwnSessionBus&) = delete;
    OwnSessionBus& operator=(const OwnSessionBus&) = delete;
    const std::string& Address() const { return address_; }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    std::string address_;
};

// Plug-in folders of the test's own, as many as slow Qt's start of the first window by a second or
// more: each with the folders Qt looks into as it starts, full of files named as plug-ins that are
// none. Their list, for QT_PLUGIN_PATH.
class SlowPluginPath {
public:
    SlowPluginPath() {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("tambrel-plugins-" + std::to_string(rd()) + std::to_string(rd()));
        for (int folder = 0; folder < 20; ++folder) {
            const fs::path top = dir_ / std::to_string(folder);
            for (const char* kind : {"platforms", "platformthemes", "styles", "iconengines", "imageformats",
                                     "platforminputcontexts", "xcbglintegrations", "accessiblebridge", "generic"}) {
                fs::create_directories(top / kind);
                for (int i = 0; i < 100; ++i) std::ofstream(top / kind / ("libnone" + std::to_string(i) + ".so")) << std::string(64, '\0');
            }
            list_ += (list_.empty() ? "" : ":") + top.string();
        }
    }
    ~SlowPluginPath() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    SlowPluginPath(const SlowPluginPath&) = delete;
    SlowPluginPath& operator=(const SlowPluginPath&) = delete;
    const std::string& List() const { return list_; }

private:
    fs::path dir_;
    std::string list_;
};

// Headless operations before the first window, on the thread that shows it or on another one: the
// window comes up on the library's own thread, which Qt takes as its main thread, and answers.
TEST(LibraryClients, TheFirstWindowAfterHeadlessOperationsAnswers) {
    for (const char* scenario : {"headless-main-window-main", "headless-worker-window-main", "headless-main-window-worker"}) {
        const Outcome o = RunClient(scenario);
        EXPECT_EQ(o.code, 0) << scenario;
        EXPECT_EQ(o.errors, "") << scenario;
    }
}

// A client forked after the library has shown a window (a worker pool's fork, say): the child has
// no window thread, so its window calls answer at once as without a display, it measures, and it
// ends, whether it called a window or not; the parent goes on showing windows. A child ends with
// its own status and its exit handlers run, however it ends (C: a return from main, exit(), exit()
// from a thread; Python: sys.exit or the end of the script, with the parent's window still open),
// whatever Qt started for the parent's window: on the offscreen platform, and on an X server, whose
// plug-in starts Qt's D-Bus thread (for accessibility), with a session bus and without one. Every
// child that hangs (testsupport/hang_watch.h) is ended, which fails its scenario. Children forked one after
// another while the first window comes up end too, also where that start is slowed by many plug-in
// folders (Qt's plug-in loader holding its lock meanwhile), from a C client and from a Python one.
TEST(LibraryClients, AChildForkedAfterAWindowAnswersAndEnds) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS"); // no bus but the test's own
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    std::random_device rd;
    const OwnSessionBus bus(fs::temp_directory_path() / ("tambrel-bus-" + std::to_string(rd()) + std::to_string(rd())));
    std::vector<std::pair<std::string, std::string>> places = {{"offscreen", "QT_QPA_PLATFORM=offscreen"},
                                                               {"X without a session bus", "DISPLAY=" + x.Display()}};
    if (!bus.Address().empty())
        places.push_back({"X with a session bus", "DISPLAY=" + x.Display() + " DBUS_SESSION_BUS_ADDRESS='" + bus.Address() + "'"});
    const std::string python = PYTHON3 " '" FORKED_CHILDREN_PY "'";
    const SlowPluginPath plugins;
    const std::string slowed = "QT_PLUGIN_PATH='" + plugins.List() + "' ";
    for (const auto& [place, display] : places) {
        Outcome o = RunClient("fork-after-a-window", display);
        EXPECT_EQ(o.code, 0) << place << ": " << o.output;
        EXPECT_EQ(o.errors, "") << place;
        for (const std::string& start : {std::string(), slowed}) {
            o = RunClient("forks-while-the-first-window-comes-up", start + display, 30);
            EXPECT_EQ(o.code, 0) << place << (start.empty() ? "" : ", its start slowed") << ": " << o.output;
            EXPECT_EQ(o.errors, "") << place << (start.empty() ? "" : ", its start slowed");
        }
        o = RunClient("forked-children-end-each-way", display, 30);
        EXPECT_EQ(o.code, 0) << place;
        EXPECT_EQ(o.output, "ended 31\nended 32\nended 33\nended 34\nended 0\n") << place;
        EXPECT_EQ(o.errors, "") << place;
        if (place == "offscreen") continue; // the Python client waits for the X plug-in's D-Bus thread
        o = RunClient("", display, 30, nullptr, python);
        EXPECT_EQ(o.code, 0) << place;
        EXPECT_EQ(o.output, "ended 41\nended 0\nended 43\nended 0\nchildren 41 0 43 0\n") << place;
        EXPECT_EQ(o.errors, "") << place;
        o = RunClient("during-start", slowed + display, 60, nullptr, python);
        EXPECT_EQ(o.code, 0) << place << ", forks from Python while the first window comes up";
        EXPECT_EQ(o.output, "children ended 7\n") << place << ", forks from Python while the first window comes up";
        EXPECT_EQ(o.errors, "") << place << ", forks from Python while the first window comes up";
    }
    if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon did not start: the case with a session bus was left out";
}

// A child forked after the parent's window calls answered headless, its display not answering (a
// screen the X server does not have), shows its window on a display that answers (the X server's
// screen 0, the offscreen platform); so does the parent after it. So too where the headless answer
// came as Qt fell back on another plug-in, the display refusing Qt's own connection after the check
// (the parent's window thread has then used Qt), the child's window on that same display.
TEST(LibraryClients, AChildForkedAfterAHeadlessAnswerShowsWindows) {
    OwnXServer x("", true);
    ASSERT_TRUE(x.Up());
    const std::string unanswered = "DISPLAY=" + x.Display() + ".5 ";
    for (const std::string& live : {"LIVE_DISPLAY=" + x.Display(), std::string("LIVE_PLATFORM=offscreen")}) {
        const Outcome o = RunClient("fork-after-a-headless-answer", unanswered + live);
        EXPECT_EQ(o.code, 0) << live;
        EXPECT_EQ(o.errors, "") << live;
    }
    const RelayedDisplay refusing(x.Display(), RelayedDisplay::Refuses::SecondConnection);
    ASSERT_FALSE(refusing.Name().empty()) << "no free port for a listener";
    const Outcome o = RunClient("fork-after-a-headless-answer", "DISPLAY=" + refusing.Name() + " LIVE_DISPLAY=" + refusing.Name(), 30);
    EXPECT_EQ(o.code, 0) << "after Qt fell back";
    // Qt's word on the parent's fallback, and nothing of the child's.
    EXPECT_EQ(o.errors, "qt.qpa.xcb: could not connect to display " + refusing.Name() + "\n");
}

// The user saves a calibration over an existing file through the library's Save / Load window, ten
// times, while another thread of the client forks without pause (C++: children that end at once;
// Python: multiprocessing workers started the fork way, Linux's default). Neither waits for the
// other: every window answers and every save is made, offscreen and on an X server. A client that
// hangs is ended by its watch, which fails the case.
TEST(LibraryClients, ASaveInAWindowAndForksOfAnotherThreadNeverWaitForEachOther) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    const std::string python = "env LD_PRELOAD='" SAVE_OPERATOR_PRELOAD "' " PYTHON3 " '" FORKED_CHILDREN_PY "'";
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()}) {
        Outcome o = RunClient("saves-in-a-window-while-forking", display, 60);
        EXPECT_EQ(o.code, 0) << display;
        EXPECT_EQ(o.output, "saved 10, forks without waiting\n") << display;
        EXPECT_EQ(o.errors, "") << display;
        o = RunClient("saves-while-forking", display, 90, nullptr, python);
        EXPECT_EQ(o.code, 0) << display << ", Python";
        EXPECT_EQ(o.output, "saved 10, failed 0, answered OK, replaced, forks without waiting\n") << display << ", Python";
    }
}

// The first window on an X server where Qt starts threads of its own as it makes its application:
// with an ibus input method (QT_IM_MODULE) and no session bus, Qt's D-Bus thread starts then and
// forks to launch a bus (stand-ins of the bus and input method launchers on PATH, as where they
// are installed), while the window thread waits for it. The window shows and answers; children
// forked after it end with their own codes, that thread counting as ended there.
TEST(LibraryClients, TheFirstWindowShowsWhateverThreadsQtStartsForIt) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    const tam::test::ScratchFolder scratch("bin");
    const fs::path& bin = scratch.path();
    for (const char* name : {"dbus-launch", "ibus-daemon", "ibus"}) {
        std::ofstream(bin / name) << "#!/bin/sh\nexit 1\n";
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    const std::string display = "DISPLAY=" + x.Display() + " QT_IM_MODULE=ibus PATH='" + bin.string() + "':\"$PATH\"";
    Outcome o = RunClient("two-windows", display, 30);
    EXPECT_EQ(o.code, 0);
    o = RunClient("forked-children-end-each-way", display, 30);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.output, "ended 31\nended 32\nended 33\nended 34\nended 0\n");
}

// A fork while the window thread waits for what the forking thread holds goes on after a while
// (here a lock of the client's that a window's timer takes). Its child shows no window (a window
// call answers at once) and ends with its code, also where an exit handler of its waits for good.
// Offscreen and on an X server.
TEST(LibraryClients, AForkWaitsForTheWindowThreadAWhileAtMost) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()}) {
        const Outcome o = RunClient("fork-while-the-window-thread-waits-for-the-forker", display, 30);
        EXPECT_EQ(o.code, 0) << display;
        EXPECT_EQ(o.output, "exit handler waits\nchild 12\n") << display;
    }
}

// Children forked while a thread started on the library's application as Qt starts its own (its
// D-Bus thread) registers exit handlers, each fork made amid those registrations: every child
// registers one of its own and ends with its own status, none finding the C library's lock of its
// exit handlers held by that thread.
TEST(LibraryClients, AChildForkedWhileAThreadOfTheApplicationRegistersEnds) {
    const Outcome o = RunClient("forks-while-a-thread-of-the-application-registers", "QT_QPA_PLATFORM=offscreen", 150);
    EXPECT_EQ(o.code, 0) << o.output;
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(o.errors, "");
}

// A child whose fork did not find the window thread idle, and found the C library's lock of the
// exit handlers held by another thread (registering handlers, as the window thread does while the
// first window comes up), which it then stays for good: the child's start does not wait for it, its
// window call answers at once as without a display, it saves over existing files, and it ends
// within its bound of its exit however it ends (the client counts from the time the child says its
// exit began): through exit(), with the status documented for it (70: the one it gave is not to be
// had); as the thread that forked it, its last, returns, with 0 as the C library ends it then; and
// so does a grandchild of such a child. Offscreen and on an X server. A child that hangs is ended
// by its watch ("hung").
TEST(LibraryClients, AChildThatFindsTheExitHandlersLockHeldEndsWithinItsBound) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()}) {
        const Outcome o = RunClient("children-forked-while-exit-handlers-are-registered", display, 180);
        EXPECT_EQ(o.code, 0) << display;
        EXPECT_EQ(o.output, "exit: lock held, headless, saved, ended 70\n"
                            "return: lock held, headless, saved, ended 0\n"
                            "exit after a grandchild: lock held, headless, saved, grandchild ended 70, ended 70\n")
            << display;
    }
}

// Children forked while the window thread was busy (their fork's wait ran out), each ending through
// exit(0) with its stdout buffer still to be written to a pipe: 8 MiB through a 4 MiB buffer to a
// reader taking 1 MiB a second, 1,000 bytes to a full pipe that nobody reads for 4 s, past the
// child's bound. Every byte arrives once, in order, and each child ends with 0 once its pipe has
// taken them, as a process without the library ends.
TEST(LibraryClients, AChildForkedWhileTheWindowThreadWasBusyWritesEveryByteOnceAsItEnds) {
    const Outcome o = RunClient("children-forked-while-busy-write-to-slow-pipes", "QT_QPA_PLATFORM=offscreen", 60);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.output, "8 MiB to a slow reader: whole, ended 0\n"
                        "1000 bytes to a full pipe read after 4 s: whole, ended 0\n");
    EXPECT_EQ(o.errors, "");
}

// A child forked while the window thread was busy (its fork's wait ran out), which has loaded a
// library after the automation library whose destructor waits for good, ends through exit(5) within
// its bound, with its code: the streams pass to the C library only once every destructor has run.
TEST(LibraryClients, AChildForkedWhileTheWindowThreadWasBusyEndsWithinItsBoundWhateverALaterLibraryDoes) {
    const Outcome o = RunClient("child-with-a-later-library-that-holds-its-end", "QT_QPA_PLATFORM=offscreen", 40);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.output, "child ended 5\n");
    EXPECT_EQ(o.errors, "");
}

// The process ends with the client's code when it ends while another thread's window call waits on
// a display that answers garbage: from a C client's thread that never called the library, and from
// a Python client's main thread (sys.exit), whose other thread made the call.
TEST(LibraryClients, AnEndDuringADisplayCheckKeepsTheClientsCode) {
    const SilentDisplay garbage(std::string(32, '\x44'));
    ASSERT_FALSE(garbage.Name().empty()) << "no free port for a listener";
    const std::string display = "DISPLAY=" + garbage.Name();
    Outcome o = RunClient("end-from-elsewhere-during-a-display-check", display, 15);
    EXPECT_EQ(o.code, 4);
    EXPECT_EQ(o.errors, "");
    o = RunClient("exit-during-a-window-call", display, 15, nullptr, PYTHON3 " '" FORKED_CHILDREN_PY "'");
    EXPECT_EQ(o.code, 4);
    EXPECT_EQ(o.errors, "");
}

// An X server's reason for refusing the client reaches its stderr where that is root's pipe or
// terminal (mode 0620) and the client runs as another user (65534): the line comes, once. The
// client's stdout and stderr are only those; the test reads the other end.
TEST(LibraryClients, ARefusalsReasonReachesStderrThatIsAnotherUsers) {
    if (geteuid() != 0) GTEST_SKIP() << tam::test::kNotRoot;
    const char* registry = std::getenv("TAMBRELINK_REGISTRY");
    ASSERT_NE(registry, nullptr);
    const tam::test::ScratchFolder scratch("nobody");
    const CookieXServer x(scratch.path() / "x");
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const std::string authority = x.Authority("stranger", "00112233445566778899aabbccddeeff");
    fs::permissions(authority, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The build may be out of the other user's reach (a checkout in root's home): the client, the
    // library and a registry naming that copy, in a folder of the test's own.
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    const fs::path client = bin / "library_client", library = bin / "libTambrelink.so";
    fs::copy_file(LIBRARY_CLIENT, client);
    std::string entries = tam::test::Slurp(registry), built;
    for (std::istringstream lines(entries); std::getline(lines, built);)
        if (built.rfind("InprocServer32=", 0) == 0) break;
    built = built.substr(std::strlen("InprocServer32="));
    ASSERT_FALSE(built.empty()) << "no library in " << registry;
    fs::copy_file(built, library);
    for (size_t at; (at = entries.find(built)) != std::string::npos;) entries.replace(at, built.size(), library.string());
    tam::test::Spit((bin / "registry.ini").string(), entries);
    const fs::path home = scratch.path() / "home";
    fs::create_directories(home / "run");
    ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((home / "run").c_str(), 65534, 65534), 0);
    fs::permissions(home / "run", fs::perms::owner_all);
    for (const bool terminal : {false, true}) {
        const char* what = terminal ? "root's terminal" : "root's pipe";
        int reader = -1, writer = -1;
        if (terminal) {
            reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            ASSERT_EQ(grantpt(reader), 0);
            ASSERT_EQ(unlockpt(reader), 0);
            writer = open(ptsname(reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
        } else {
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            reader = ends[0];
            writer = ends[1];
        }
        ASSERT_GE(writer, 0);
        const std::string h = home.string();
        std::vector<std::string> env = {"HOME=" + h, "XDG_RUNTIME_DIR=" + h + "/run", "DISPLAY=" + x.Display(),
                                        "XAUTHORITY=" + authority, "PATH=/usr/bin:/bin",
                                        "TAMBRELINK_REGISTRY=" + (bin / "registry.ini").string()};
        if (const char* v = std::getenv("TAMBRELINK_INSTRUMENT")) env.push_back(std::string("TAMBRELINK_INSTRUMENT=") + v);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(writer, 2);
            if (chdir(h.c_str()) != 0 || setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                setresuid(65534, 65534, 65534) != 0)
                _exit(126);
            char* const argv[] = {const_cast<char*>(client.c_str()), const_cast<char*>("two-windows"), nullptr};
            execve(client.c_str(), argv, envp.data());
            _exit(127);
        }
        close(writer);
        int status = 0;
        std::string said;
        char buffer[256];
        // Read until the client has ended and nothing more comes (its end of a pipe or terminal
        // closed: end of file, or EIO from a terminal); a client that hangs is ended by the watch.
        tam::test::HangWatch watch(pid, std::string("the client as another user, its stderr ") + what);
        for (bool ended = false;;) {
            siginfo_t info{};
            ended = ended || (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid == pid);
            pollfd p{reader, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) {
                if (ended) break;
                continue;
            }
            const ssize_t n = read(reader, buffer, sizeof buffer);
            if (n > 0) said.append(buffer, static_cast<size_t>(n));
            else if (ended) break;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        watch.Stop();
        waitpid(pid, &status, 0);
        close(reader);
        if (WIFEXITED(status) && (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 2))
            GTEST_SKIP() << "the temporary folder is out of other users' reach here";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10) << what << ": status " << status << " " << watch.Hung();
        EXPECT_NE(said.find("Invalid MIT-MAGIC-COOKIE-1 key"), std::string::npos) << what << ": " << said;
        EXPECT_EQ(said.find("Invalid MIT-MAGIC-COOKIE-1 key"), said.rfind("Invalid MIT-MAGIC-COOKIE-1 key")) << what;
    }
}

// A child forked while the parent's window thread checks the display (here one that fails the check,
// so that every window call checks again: an X server that refuses the client's cookie, as under su
// or sudo; a screen the server does not have; or a display that never answers, which keeps the first
// check waiting, the children then on a refusing one) makes window calls and forks as any process:
// one thread of the client makes window calls while another forks children one after another, each
// making three window calls and forking a grandchild that makes three. Every call answers as without
// a display, and every child and grandchild ends with its code; a hung one is ended by its watch,
// which fails the case. A C++ client, and a Python one with multiprocessing's fork workers.
TEST(LibraryClients, ChildrenForkedDuringDisplayChecksCallAndForkAsAnyProcess) {
    const tam::test::ScratchFolder dir("x");
    const CookieXServer refusing(dir.path() / "cookie");
    ASSERT_FALSE(refusing.Display().empty()) << "Xvfb did not start";
    const std::string stranger = refusing.Authority("stranger", "00112233445566778899aabbccddeeff");
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    const SilentDisplay silent;
    ASSERT_FALSE(silent.Name().empty()) << "no free port for a listener";
    const std::string refused = "DISPLAY=" + refusing.Display() + " XAUTHORITY='" + stranger + "'";
    const std::vector<std::pair<std::string, std::string>> places = {
        {"a server that refuses the client", refused},
        {"a screen the server does not have", "DISPLAY=" + x.Display() + ".5"},
        {"a display that never answers, the children on a refusing one",
         "DISPLAY=" + silent.Name() + " CHILD_DISPLAY=" + refusing.Display() + " XAUTHORITY='" + stranger + "'"},
    };
    for (const auto& [place, display] : places) {
        Outcome o = RunClient("children-forked-during-display-checks", display, 240);
        EXPECT_EQ(o.code, 0) << place;
        EXPECT_EQ(o.output, "children 8: ended\n") << place;
        o = RunClient("children-during-display-checks", display, 240, nullptr, PYTHON3 " '" FORKED_CHILDREN_PY "'");
        EXPECT_EQ(o.code, 0) << place << ", Python";
        EXPECT_EQ(o.output, "children 8: ended\n") << place << ", Python";
    }
}

// A child forked wherever the window thread waits (for its next event, in a window's modal loop, in
// a save for another program's lock, or while another client thread waits for its turn) makes
// window calls, answered as without a display, and forks a grandchild that makes its own: both end
// with their codes, offscreen and on an X server. (A child forked while it waits for a display's
// answer: above.)
TEST(LibraryClients, AChildForkedWhereverTheWindowThreadWaitsCallsAndForks) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (const char* wait : {"event-loop", "modal-dialog", "save", "turn"}) {
            const Outcome o = RunClient("child-forked-while-the-window-thread-waits", "WAIT=" + std::string(wait) + " " + display, 90);
            EXPECT_EQ(o.code, 0) << wait << ", " << display;
            EXPECT_EQ(o.output, "child 20\n") << wait << ", " << display;
        }
}

// A window call while a client thread that used Qt objects still runs cannot be shown; once that
// thread has ended, the next one shows its window: offscreen and on an X server.
TEST(LibraryClients, AWindowShowsOnceTheClientsQtThreadHasEnded) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()}) {
        const Outcome o = RunClient("window-after-a-qt-thread-has-ended", display);
        EXPECT_EQ(o.code, 0) << display;
        EXPECT_EQ(o.errors, "") << display;
    }
}

// The reason an X server gives for refusing the client never holds or ends it, whatever its stderr:
// a pipe or a socket that nobody reads and that is full, or whose reader has gone (SIGPIPE as it is
// by default). Each call answers headless and the client ends with its code, never held (a client
// still for good is ended by its watch).
TEST(LibraryClients, ARefusalsReasonNeverHoldsOrEndsTheClient) {
    std::random_device rd;
    const CookieXServer x(fs::temp_directory_path() / ("tambrel-x-" + std::to_string(rd()) + std::to_string(rd())));
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const std::string refused =
        "DISPLAY=" + x.Display() + " XAUTHORITY='" + x.Authority("stranger", "00112233445566778899aabbccddeeff") + "'";
    for (const char* scenario : {"refusal-to-a-full-pipe", "refusal-to-a-closed-pipe", "refusal-to-a-full-socket",
                                 "refusal-to-a-closed-socket"}) {
        const Outcome o = RunClient(scenario, refused, 10);
        EXPECT_EQ(o.code, 0) << scenario;
    }
}

// A client showing window after window: the exit handlers that the library registers (counted by
// the client as they are registered) stay a few dozen at most, however many windows it shows and
// whenever.
TEST(LibraryClients, ManyWindowsRegisterAFewExitHandlers) {
    const Outcome o = RunClient("many-windows");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.errors, "");
    const int registered = std::atoi(o.output.c_str());
    EXPECT_GE(registered, 1);
    EXPECT_LE(registered, 64);
}

// Clients with Qt of their own: windows on the client's application go with it (also one left open
// when the client ends its event loops); a window that cannot be shown (the client's application
// gone, Qt used on the client's thread first, a console application) answers at once as the
// operation answers when it fails, never as a window closed by the user; no crash, hang or word
// from Qt.
TEST(LibraryClients, QtClientsInEachState) {
    for (const char* scenario : {"own-application-exits-its-loops-with-a-window-open",
                                 "own-application-quits-with-a-window-open", "own-application-ends-after-a-window",
                                 "window-after-own-application-has-gone", "qt-used-before-the-first-window",
                                 "console-application"}) {
        const Outcome o = RunClient(scenario);
        EXPECT_EQ(o.code, 0) << scenario;
        EXPECT_EQ(o.errors, "") << scenario;
    }
}

// Qt used first on a client thread that has ended before the first window: the library's window is
// shown and answers. A client's own application made after the library's first window: Qt warns,
// and its exec() never returns (the client ends itself with 124 once it has waited 5 s for it), the
// process crashes (139), or now and then the loop runs and quits as asked (0).
TEST(LibraryClients, QtUsedBeforeOrAfterTheLibrarysApplication) {
    Outcome o = RunClient("qt-used-on-an-ended-thread-before-the-first-window");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.errors, "");
    o = RunClient("own-application-after-the-first-window");
    EXPECT_TRUE(o.code == 124 || o.code == 128 + SIGSEGV || o.code == 0) << o.code;
    EXPECT_EQ(o.output, "made\n");
    EXPECT_NE(o.errors.find("WARNING: QApplication was not created in the main() thread."), std::string::npos) << o.errors;
}

// Once the library has shown a window on an X server, the server going away ends the client as
// exit(1) does, exit handlers and all (Qt's X plug-in ends the process): with a window open, while
// it measures after one, and where the client's exit handler joins a thread of its own that has
// shown a window (registered before the library's latest exit handler or after it). The client's
// stdout tells when its window is up and that its exit handler ran.
TEST(LibraryClients, AnXServerGoingAwayEndsTheClientAsExitDoes) {
    const struct {
        const char* scenario;
        const char* env;
    } cases[] = {
        {"display-goes-with-a-window-open", ""},
        {"display-goes-while-measuring", ""},
        {"display-goes-as-an-exit-handler-joins-a-thread", ""},
        {"display-goes-as-an-exit-handler-joins-a-thread", "LATE=1 "},
    };
    for (const auto& c : cases) {
        OwnXServer x;
        ASSERT_TRUE(x.Up());
        const Outcome o = RunClient(c.scenario, c.env + ("DISPLAY=" + x.Display()), 20, [&x](FILE* out) {
            char line[16] = {};
            if (std::fgets(line, sizeof line, out) && std::string(line) == "up\n") x.End();
        });
        EXPECT_EQ(o.code, 1) << c.scenario << " " << c.env << (o.hung.empty() ? "" : ": waited for good");
        EXPECT_EQ(o.output, "ended\n") << c.scenario << " " << c.env;
        EXPECT_NE(o.errors.find("The X11 connection broke"), std::string::npos) << c.scenario << ": " << o.errors;
    }
}

// The process ends with the client's own code and without a word from Qt, whatever windows are open
// or waiting on whichever threads, within its bound where the window thread is held for good, also
// with stdout a full pipe that nobody reads. Each end a few times over: a fault of order shows in
// some runs.
TEST(LibraryClients, EndWithTheirOwnCodeWhateverWindowsAreOpen) {
    const struct {
        const char* scenario;
        int code;
    } cases[] = {
        {"end-with-the-first-window-open", 7},
        {"end-with-a-window-queued", 5},
        {"end-after-a-windows-thread-ended", 6},
        {"end-as-a-windows-thread-ends", 8},
        {"exit-from-a-thread", 9},
        {"end-from-a-thread-that-never-used-the-library", 4},
        {"end-with-the-window-thread-held-and-stdout-full", 6},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            const Outcome o = RunClient(c.scenario);
            EXPECT_EQ(o.code, c.code) << c.scenario << ", run " << round + 1;
            EXPECT_EQ(o.errors, "") << c.scenario << ", run " << round + 1;
        }
    }
}

// The end waits for the window thread once, 5 s at most from the moment it begins, however many of
// the library's ends run: a Python client whose window thread is held busy for good ends with its
// code before two such waits could have passed since its sys.exit (10 s), also where its main thread
// has called the library, so that the interpreter's end and the exit after it each come to the
// library. (The time is counted from the client's word that it exits, not from its start.)
TEST(LibraryClients, AnEndWaitsForAHeldWindowThreadOnceHoweverItBegins) {
    const std::string python = "env LD_PRELOAD='" SAVE_OPERATOR_PRELOAD "' " PYTHON3 " '" FORKED_CHILDREN_PY "'";
    for (const char* main : {"", "MAIN_CALLS=1 "}) {
        std::chrono::steady_clock::time_point exiting{};
        const auto atTheExit = [&exiting](FILE* out) {
            char line[64];
            if (std::fgets(line, sizeof line, out) && std::string(line) == "exiting\n") exiting = std::chrono::steady_clock::now();
        };
        const Outcome o = RunClient("exit-with-the-window-thread-held", main + std::string("QT_QPA_PLATFORM=offscreen"), 30,
                                    atTheExit, python);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - exiting).count();
        ASSERT_NE(exiting, std::chrono::steady_clock::time_point{}) << main << o.output;
        EXPECT_EQ(o.code, 5) << main;
        EXPECT_LT(took, 2 * 5.0) << main;
        EXPECT_EQ(o.errors, "") << main;
    }
}

// A window call and a plain X client (library_client's "x-connects": libxcb's connection and the
// screen in its set-up, as Qt's X plug-in connects) on the same display agree: the window is shown
// exactly where the plain client connects; elsewhere the call answers as without a display, within
// a few seconds where libxcb waits for good (the plain client still then, and ended as hung), never
// with a toolkit that cannot start and aborts the process (134). What libxcb prints of a refusal
// comes once, whatever the number of calls.
void ExpectAgreement(const std::string& what, const Outcome& plain, const Outcome& library) {
    const bool waits = !plain.hung.empty();
    const char* verdict = waits ? "waits" : plain.code == 0 ? "connects" : "fails";
    EXPECT_TRUE(waits || plain.code == 0 || plain.code == 1) << what << ": plain client " << plain.code;
    EXPECT_EQ(library.code, plain.code == 0 ? 0 : 10) << what << ", where libxcb " << verdict;
    EXPECT_EQ(library.errors, waits ? "" : plain.errors) << what << ", where libxcb " << verdict;
}

// How long a plain client may be still, waiting on the display, before it counts as waiting for
// good; the library's own limit for its check is less (3 s).
constexpr std::chrono::seconds kPlainStill{5};

// Whether a window is shown is libxcb's own verdict, each display and authority file compared with
// a plain X client: an X server's display in each form and screen, with the client's cookie, with
// the local cookie on the machine's name's address (127.0.1.1, not local to libxcb), with a cookie
// it refuses; a host that accepts the connection and never answers, or answers with garbage after
// which libxcb waits for good. An exit() made while another thread is in a call to such a host ends
// the process with its code, held no longer than the check's deadline. Both calls of a client
// answer, the second at once where the first one's check is still waiting on the display; the
// processes run side by side, so the waits overlap.
TEST(LibraryClients, AWindowCallAsksTheDisplayWithinAFewSeconds) {
    const SilentDisplay silent, garbage(std::string(32, '\x44')), unfinished(std::string("\0\0\x0b\0\0\0\xff\xff", 8));
    ASSERT_FALSE(silent.Name().empty() || garbage.Name().empty() || unfinished.Name().empty()) << "no free port for a listener";
    std::random_device rd;
    const CookieXServer x(fs::temp_directory_path() / ("tambrel-x-" + std::to_string(rd()) + std::to_string(rd())), true);
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const std::string number = x.Display().substr(1);
    const std::string cookie = " XAUTHORITY='" + x.Authority("client", CookieXServer::kCookie) + "'";
    const std::string stranger = " XAUTHORITY='" + x.Authority("stranger", "00112233445566778899aabbccddeeff") + "'";
    struct Display {
        const char* what;
        std::string display;
    };
    const Display cases[] = {
        {"silent host", "DISPLAY=" + silent.Name()},
        {"host answering 32 bytes of 0x44", "DISPLAY=" + garbage.Name()},
        {"host answering a refusal it never finishes", "DISPLAY=" + unfinished.Name()},
        {"server with the client's cookie", "DISPLAY=" + x.Display() + cookie},
        {"its screen 0", "DISPLAY=" + x.Display() + ".0" + cookie},
        {"a screen it does not have", "DISPLAY=" + x.Display() + ".1" + cookie},
        {"its socket's path", "DISPLAY=/tmp/.X11-unix/X" + number + cookie},
        {"127.0.0.1", "DISPLAY=127.0.0.1:" + number + cookie},
        {"127.0.1.1 with the local cookie", "DISPLAY=127.0.1.1:" + number + cookie},
        {"server refusing the client's cookie", "DISPLAY=" + x.Display() + stranger},
    };
    const Display exits[] = {
        {"exit beside a call to a silent host", "DISPLAY=" + silent.Name()},
        {"exit beside a call to a host answering garbage", "DISPLAY=" + garbage.Name()},
    };
    std::vector<std::future<Outcome>> plain, library, exited;
    for (const auto& c : cases) {
        plain.push_back(std::async(std::launch::async, [&c] {
            return RunClient("x-connects", c.display, 20, nullptr, "'" LIBRARY_CLIENT "'", kPlainStill);
        }));
        library.push_back(std::async(std::launch::async, [&c] { return RunClient("two-windows", c.display, 15); }));
    }
    for (const auto& e : exits)
        exited.push_back(std::async(std::launch::async, [&e] { return RunClient("exit-during-a-window-call", e.display, 15); }));
    for (size_t i = 0; i < std::size(cases); ++i) ExpectAgreement(cases[i].what, plain[i].get(), library[i].get());
    for (size_t i = 0; i < std::size(exits); ++i) {
        const Outcome o = exited[i].get();
        EXPECT_EQ(o.code, 4) << exits[i].what;
        EXPECT_EQ(o.errors, "") << exits[i].what;
    }
}

// A display that passes the library's check and refuses Qt's own connection, which comes next (as
// a display under load may): the window call answers as without a display, with Qt's word on it,
// and the client goes on; the next call checks again and shows its window. An X server that resets
// as its last client leaves, refusing connections meanwhile (as one started with no other client
// does): the check's connection holds it until Qt has made its own, and the window shows.
TEST(LibraryClients, ADisplayRefusingQtAfterTheCheckNeverEndsTheClient) {
    OwnXServer x("", true);
    ASSERT_TRUE(x.Up());
    {
        const RelayedDisplay refusing(x.Display(), RelayedDisplay::Refuses::SecondConnection);
        ASSERT_FALSE(refusing.Name().empty()) << "no free port for a listener";
        const Outcome o = RunClient("window-after-qt-was-refused", "DISPLAY=" + refusing.Name(), 30);
        EXPECT_EQ(o.code, 0);
        EXPECT_NE(o.errors.find("could not connect to display"), std::string::npos) << o.errors;
        EXPECT_EQ(o.errors.find("Could not load the Qt platform plugin"), std::string::npos) << o.errors;
    }
    const RelayedDisplay resetting(x.Display(), RelayedDisplay::Refuses::WhileResetting);
    ASSERT_FALSE(resetting.Name().empty()) << "no free port for a listener";
    const Outcome o = RunClient("two-windows", "DISPLAY=" + resetting.Name(), 30);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.errors, "");
}

// A first window call made once the process has begun to end (from an exit handler of the client's,
// on a thread of its own; the process ended by a thread that called the library, or by one that
// never did, the handler registered before the library loaded), or on its way as main returns after
// a random delay: the call answers as without a display, starting nothing of Qt's, and the process
// ends with its own code, without a crash or a word from Qt. Offscreen and on an X server; the
// delays a few times over.
TEST(LibraryClients, AWindowCallAsTheProcessEndsStartsNothing) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()}) {
        for (const char* scenario : {"first-window-call-in-an-exit-handler", "first-window-call-in-an-earlier-exit-handler"}) {
            Outcome o = RunClient(scenario, "WAIT_MS=10000 " + display);
            EXPECT_EQ(o.code, 5) << scenario << ", " << display;
            EXPECT_EQ(o.output, "answered\n") << scenario << ", " << display;
            EXPECT_EQ(o.errors, "") << scenario << ", " << display;
        }
        for (int run = 0; run < 3; ++run) {
            Outcome o = RunClient("first-window-call-in-an-exit-handler", display);
            EXPECT_EQ(o.code, 5) << display;
            EXPECT_EQ(o.errors, "") << display;
            o = RunClient("first-window-call-as-the-process-ends", "DELAY_MS=1500 " + display);
            EXPECT_EQ(o.code, 5) << display;
            EXPECT_EQ(o.errors, "") << display;
        }
    }
}

// An exit handler of the client's calling operations on the thread that made its object and ends the
// process (main, returning), registered once the object is made or before the library loads, a
// window shown and closed before the end or none: the window call answers as without a display, the
// others as at any other time, on the thread's state as the end found it (its instrument, its last
// error's details), and the client ends with its own code. The C library fills what is freed, so
// that state used after it has been freed shows. Offscreen and on an X server, side by side.
TEST(LibraryClients, AnExitHandlerOnTheEndingThreadFindsItsState) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    std::vector<std::pair<std::string, std::future<Outcome>>> runs;
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (const char* registered : {"", "EARLY=1 "})
            for (const char* window : {"", "SHOWN=1 "}) {
                const std::string env = std::string("MALLOC_PERTURB_=165 ") + registered + window + display;
                runs.emplace_back(env, std::async(std::launch::async, [env] {
                                      return RunClient("operations-in-an-exit-handler-on-the-ending-thread", env);
                                  }));
            }
    for (auto& [env, run] : runs) {
        const Outcome o = run.get();
        EXPECT_EQ(o.code, 5) << env;
        EXPECT_EQ(o.output, "SaveCal OK\nSetFreqPlan OK\nSaveCal OK\nLoadCal OK\nSaveKit 0x800A004B Path/File access error\n"
                            "CloseVNA OK\n")
            << env;
        EXPECT_EQ(o.errors, "") << env;
    }
}

// Runs the scenario once in each environment, `atOnce` clients at a time, each watched by RunClient
// with `limit`: each ends with one of `codes`, saying `output` and with no word from Qt.
void ExpectEachEndsWith(const char* scenario, const std::vector<std::string>& envs, const std::vector<int>& codes,
                        std::ptrdiff_t atOnce, int limit = 20, const std::string& output = "") {
    std::counting_semaphore<> turns(atOnce);
    std::vector<std::future<Outcome>> runs;
    for (const std::string& env : envs)
        runs.push_back(std::async(std::launch::async, [scenario, env, limit, &turns] {
            turns.acquire();
            Outcome o = RunClient(scenario, env, limit);
            turns.release();
            return o;
        }));
    for (size_t i = 0; i < runs.size(); ++i) {
        const Outcome o = runs[i].get();
        EXPECT_TRUE(std::find(codes.begin(), codes.end(), o.code) != codes.end()) << envs[i] << ": " << o.code;
        EXPECT_EQ(o.errors, "") << envs[i];
        EXPECT_EQ(o.output, output) << envs[i];
    }
}

// A worker thread loads the library, shows a window that the user closes once it is painted,
// releases its object and ends; main, which never loaded or called the library and registered no
// exit handler, ends the process soon after (0, 50 or 150 ms, 1 s or 2.5 s), with or without
// closing the class (dlclose) first: the client ends with its own code and no word from Qt, whatever
// Qt first used for that window. Offscreen and on an X server, four clients at a time (more would
// slow each one's end to where the fault hid).
TEST(LibraryClients, AnEndSoonAfterAnEndedThreadsWindowKeepsTheClientsCode) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    std::vector<std::string> envs;
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (const char* unload : {"", "UNLOAD=1 "})
            for (const int delay : {0, 50, 150, 1000, 2500})
                envs.push_back("DELAY_MS=" + std::to_string(delay) + " " + unload + display);
    ExpectEachEndsWith("end-soon-after-a-window-of-an-ended-thread", envs, {5}, 4);
}

// A worker's window is open and has been painted once; main, which never loaded or called the
// library, or a thread that never did, ends the process through exit() soon after (0 to 150 ms):
// the process ends with its own code, and Qt says nothing, within a few seconds whatever the
// window thread was doing. Offscreen and on an X server, three clients at a time.
TEST(LibraryClients, AnEndSoonAfterAFirstPaintKeepsTheClientsCode) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    std::vector<std::string> envs;
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (const char* ender : {"main", "thread"})
            for (const int delay : {0, 20, 50, 100, 150})
                envs.push_back("DELAY_MS=" + std::to_string(delay) + " ENDER=" + ender + " " + display);
    ExpectEachEndsWith("end-soon-after-a-first-paint", envs, {5}, 3, 15);
}

// A worker makes a window call, which is answered, and ends; main then ends by pthread_exit, the
// last thread of the client (or before a worker that ends a moment later): the process ends as any
// whose last thread has ended, with status 0, though the library's window thread lives on.
// Offscreen and on an X server.
TEST(LibraryClients, AClientWhoseMainEndsByPthreadExitEndsWithItsLastThread) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (const char* last : {"", "WORKER_LAST=1 "}) {
            const Outcome o = RunClient("pthread-exit-after-a-window", last + display, 15);
            EXPECT_EQ(o.code, 0) << last << display;
            EXPECT_EQ(o.errors, "") << last << display;
        }
}

// main returns after a random delay while one thread makes window calls, each closed as a user
// closes it, and another forks children one after another that make window calls of their own:
// wherever the end finds them (the display asked, Qt starting, a window up, a child running), the
// client ends with its own code and no word from Qt, and every child ends. Offscreen, on an X
// server, and on one that resets as its last client leaves; eight runs of each, side by side.
TEST(LibraryClients, AnEndFindingWindowsAndForksKeepsTheClientsCode) {
    OwnXServer x, resetting("", false, true);
    ASSERT_TRUE(x.Up() && resetting.Up());
    std::vector<std::string> envs;
    for (const std::string& display :
         {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display(), "DISPLAY=" + resetting.Display()})
        for (int run = 0; run < 8; ++run) envs.push_back("DELAY_MS=1600 " + display);
    ExpectEachEndsWith("end-while-windows-and-forks", envs, {6}, 24, 30);
}

// Two threads that have called the library call exit() at the same moment while a window is open on
// a third: the library's end runs once, the other thread waiting for the end it brings, so the
// process ends with the code of one of them and its buffered line written, never by an abort or a
// crash. Offscreen and on an X server, ten runs of each, four at a time.
TEST(LibraryClients, TwoThreadsExitingAtOnceEndWithTheCodeOfOne) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    std::vector<std::string> envs;
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (int run = 0; run < 10; ++run) envs.push_back(display);
    ExpectEachEndsWith("two-threads-exit-at-once", envs, {11, 12}, 4, 20, "buffered\n");
}

// Brings up the loopback of the process's network namespace: whether it could.
bool LoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
    lo.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
    const int err = errno;
    if (fd >= 0) close(fd);
    errno = err;
    return up;
}

// [::1] on a machine whose only IPv6 address is the loopback's: the window is shown there as a plain
// X client connects there. In a network namespace of the test's own, with loopback only.
TEST(LibraryClients, AWindowOnTheIPv6LoopbackAlone) {
    int said[2];
    ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(said[0]);
        // Why the case cannot be made here, said to the test.
        const auto cannot = [&](const std::string& why, int err) {
            const std::string text = why + ": " + strerror(err);
            if (write(said[1], text.data(), text.size()) < 0) {}
            _exit(77);
        };
        // The loopback brought up by the process itself, before it runs another program: in a user
        // namespace of an ordinary user's, that program would no longer have the right.
        if (const int err = tam::test::OwnNamespaces(CLONE_NEWNET))
            cannot("no network of the test's own: neither a network namespace nor a user namespace to make "
                   "one in can be made here",
                   err);
        if (!LoopbackUp()) cannot("no network of the test's own: its loopback cannot be brought up", errno);
        std::string report;
        {
            std::random_device rd;
            const CookieXServer x(fs::temp_directory_path() / ("tambrel-x-" + std::to_string(rd()) + std::to_string(rd())), true);
            if (x.Display().empty()) _exit(78);
            const std::string display = "DISPLAY=[::1]" + x.Display() + " XAUTHORITY='" + x.Authority("client", CookieXServer::kCookie) + "'";
            for (const Outcome& o : {RunClient("x-connects", display, 20, nullptr, "'" LIBRARY_CLIENT "'", kPlainStill),
                                     RunClient("two-windows", display, 15)})
                report += std::to_string(o.code) + "\n" + o.hung + "\n" + o.errors + '\0';
        }
        _exit(write(said[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 79);
    }
    close(said[1]);
    ASSERT_GT(pid, 0);
    std::string report;
    char buffer[256];
    {
        // The clients' own watches bound them; this one, the server's start and the rest, longer than
        // theirs, so that a client that hangs is named by its own.
        tam::test::HangWatch watch(pid, "the child in a network namespace of its own", {std::chrono::seconds(60), std::chrono::seconds(600)});
        for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) != 0;)
            if (n > 0) report.append(buffer, static_cast<size_t>(n));
            else if (errno != EINTR) break;
        siginfo_t ended{};
        while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
        watch.Stop();
        EXPECT_EQ(watch.Hung(), "");
    }
    close(said[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << report;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
    Outcome o[2];
    size_t at = 0;
    for (Outcome& each : o) {
        const size_t line = report.find('\n', at), second = report.find('\n', line + 1), end = report.find('\0', at);
        ASSERT_TRUE(end != std::string::npos && second < end) << report;
        each.code = std::atoi(report.c_str() + at);
        each.hung = report.substr(line + 1, second - line - 1);
        each.errors = report.substr(second + 1, end - second - 1);
        at = end + 1;
    }
    EXPECT_EQ(o[0].code, 0) << "a plain client on [::1]: " << o[0].errors;
    ExpectAgreement("[::1]", o[0], o[1]);
}

// A client's end that it announces with a line "exiting" on stdout as it begins: the outcome (its
// stdout after that line), and the seconds from that line to the process's end; -1 where the line
// never came.
struct TimedEnd {
    Outcome o;
    double took = -1;
};
TimedEnd RunToItsEnd(const std::string& scenario, const std::string& env, int limit) {
    std::chrono::steady_clock::time_point exiting{};
    const auto atTheExit = [&exiting](FILE* out) {
        char line[64];
        if (std::fgets(line, sizeof line, out) && std::string(line) == "exiting\n") exiting = std::chrono::steady_clock::now();
    };
    TimedEnd end;
    end.o = RunClient(scenario, env, limit, atTheExit);
    if (exiting != std::chrono::steady_clock::time_point{})
        end.took = std::chrono::duration<double>(std::chrono::steady_clock::now() - exiting).count();
    return end;
}

// The end's bound (5 s) and the half second in which the streams are written out after it, with a
// margin for a loaded machine; the limit given RunClient for the scenario, whose watch ends a
// client that waits for good.
constexpr double kEndWithinSeconds = 8.0;
constexpr int kEndWatchdog = 30;

// The scenario, run to its end in `env`, ends with one of `codes` within `within` seconds of its
// word that it exits (the end's bound by default), its buffered line written and nothing on stderr.
void ExpectAnEndWithinTheBound(const char* scenario, const std::string& env, std::initializer_list<int> codes,
                               double within = kEndWithinSeconds) {
    const TimedEnd end = RunToItsEnd(scenario, env, kEndWatchdog);
    EXPECT_NE(std::find(codes.begin(), codes.end(), end.o.code), codes.end())
        << env << ": " << end.o.code << (end.o.hung.empty() ? "" : ", waited for good");
    EXPECT_EQ(end.o.output, "buffered\n") << env;
    EXPECT_EQ(end.o.errors, "") << env;
    EXPECT_GE(end.took, 0) << env << ": it never said it was exiting";
    EXPECT_LT(end.took, within) << env;
}

// The first exit's handler joins a thread that calls exit() itself: the second exit waits no longer
// than the end's bound, and the process ends within it with one of the two codes, its buffered line
// written; with the library called once and no window, with a window up, the second exiting thread
// having called the library or not, and that thread's exit coming from a signal handler as the
// signal interrupts a fork of that thread's (where the library holds its lock of the exit-handler
// registrations).
TEST(LibraryClients, ASecondExitThatTheFirstWaitsForEndsWithinTheBound) {
    for (const char* window : {"", "WINDOW=1 "})
        for (const char* exiter : {"", "EXITER_USED=1 ", "IN_A_FORK=1 ", "EXITER_USED=1 IN_A_FORK=1 "})
            ExpectAnEndWithinTheBound("second-exit-joined-by-the-first", std::string(window) + exiter + "QT_QPA_PLATFORM=offscreen", {3, 5});
}

// exit() from a SIGINT handler that interrupts a thread waiting in a window call, a window up and
// nobody closing it (main's own call, or a worker's): the end closes the window and the process ends
// in order with the handler's code, its buffered line written. Offscreen and on an X server.
TEST(LibraryClients, ExitFromASignalHandlerDuringAWindowCallEndsInOrder) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (const char* who : {"", "WORKER=1 "})
            ExpectAnEndWithinTheBound("exit-from-a-signal-handler-during-a-window-call", who + display, {6});
}

// exit() from a SIGINT handler that interrupts a thread inside fork(), a window up on another thread:
// the signal comes as the C library makes the child, its allocator's lock held for that very thread
// (also where the thread's own cache of small blocks is empty, so that any allocation would wait for
// that lock), as soon as the library's step before the fork is done, or while the library's step
// waits for the window thread, held busy; the forking thread having called the library or not. The
// process ends at once with the handler's code, its buffered line written: within the 0.6 s its
// streams and the exit-handler lock are given (up to about 2 s from its word that it exits, the fork
// included, under heavy load), not after the end's 5 s bound, which it would wait for were the window
// thread waited for. Offscreen and on an X server.
TEST(LibraryClients, ExitFromASignalHandlerInterruptingAForkEndsAtOnce) {
    constexpr double kAtOnce = 4.0;
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (const char* where : {"AFTER_US=1 ", "AFTER_US=300 ", "AFTER_US=300 EMPTIES_ITS_CACHE=1 ",
                                  "AFTER_US=200000 IN_THE_LIBRARYS_STEP=1 "})
            for (const char* exiter : {"", "EXITER_USED=1 "})
                ExpectAnEndWithinTheBound("exit-from-a-signal-handler-interrupting-a-fork", where + std::string(exiter) + display,
                                          {6}, kAtOnce);
}

// The scenario's client, offscreen or on an X server, ends by itself with 0 and says nothing on its
// error output.
void ExpectAQuietEnd(const char* scenario, const std::string& env) {
    const Outcome o = RunClient(scenario, env, kEndWatchdog);
    EXPECT_EQ(o.code, 0) << env << (o.hung.empty() ? "" : ": waited for good");
    EXPECT_EQ(o.errors, "") << env;
}

// A client that set a variable of its own as it began reads the environment on a thread of its own
// while a worker's first window comes up: nothing writes the environment meanwhile (the C library
// would move and free the array that thread reads), the array stays where it was and QT_NO_GLIB never
// shows there. Offscreen and on an X server, a few times each.
TEST(LibraryClients, TheFirstWindowWritesNothingOfTheEnvironment) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (int run = 0; run < 3; ++run)
            ExpectAQuietEnd("the-environment-during-the-first-window", display);
}

// A client in the C locale, as every program starts, whose environment names a German one, sets the
// numbers' category on a thread of its own while a worker's first window comes up, and prints numbers
// on another: nothing else sets the process's locale meanwhile (Qt would set it from the environment
// as it starts), so the client's setting stays as it made it, its numbers keep their decimal point
// and every other category stays as it was. Offscreen and on an X server, twice each.
TEST(LibraryClients, NothingButTheClientSetsTheLocaleThroughTheFirstWindow) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (int run = 0; run < 2; ++run)
            ExpectAQuietEnd("the-locale-through-the-first-window", "LANG=de_DE.UTF-8 " + display);
}

// A client thread runs a GLib loop on the default context, before the first window or after it, with
// GLib's poll function or one of its own: the library's windows show and answer beside it, the
// client's loop keeps running, and the context's poll function stays the client's. Offscreen and on
// an X server.
TEST(LibraryClients, AClientsGlibLoopOnTheDefaultContextRunsBesideTheWindows) {
    OwnXServer x;
    ASSERT_TRUE(x.Up());
    for (const std::string& display : {std::string("QT_QPA_PLATFORM=offscreen"), "DISPLAY=" + x.Display()})
        for (const char* variant : {"", "WINDOW_FIRST=1 ", "OWN_POLL=1 "})
            ExpectAQuietEnd("glib-default-loop-beside-windows", variant + display);
}

} // namespace

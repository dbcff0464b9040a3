// Clients of the library as they run: each scenario of library_client in a process of its own,
// started from a fresh home without TAMBREL_DOCS_DIR, its windows on the offscreen platform. What
// Qt says about a thread that cannot serve it, a timer stopped from another thread or a mutex
// destroyed while locked goes to the process's stderr; a crash shows in its exit code.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code = -1; // the exit code; 128 plus the signal's number when a signal ended it
    std::string errors; // stderr, without the offscreen platform's notes
    std::string output; // stdout
};

// Runs the scenario to its end, ended after `limit` seconds, its windows on the offscreen platform or
// on the display that `display` names ("DISPLAY=... [XAUTHORITY=...]", no platform named).
// `whileRunning` reads the client's stdout as it comes; the rest is the outcome's.
// `program` runs in place of library_client when given (a Python client, say).
Outcome RunClient(const std::string& scenario, const std::string& display = "QT_QPA_PLATFORM=offscreen", int limit = 20,
                  const std::function<void(FILE* out)>& whileRunning = nullptr,
                  const std::string& program = "'" LIBRARY_CLIENT "'") {
    std::random_device rd;
    const fs::path home = fs::temp_directory_path() / ("tambrel-client-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::string h = home.string();
    const std::string command = "cd '" + h +
                                "' && env -u TAMBREL_DOCS_DIR -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                "-u XDG_SESSION_TYPE -u XAUTHORITY HOME='" +
                                h + "' XDG_RUNTIME_DIR='" + h + "/run' " + display + " timeout " + std::to_string(limit) +
                                " " + program + " " + scenario + " 2>'" + h + "/stderr'";
    Outcome o;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return o;
    if (whileRunning) whileRunning(out);
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) o.output.append(buffer, n);
    const int status = pclose(out);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    std::ifstream err(home / "stderr");
    for (std::string line; std::getline(err, line);)
        if (line.find("This plugin does not support") == std::string::npos) o.errors += line + "\n";
    fs::remove_all(home);
    return o;
}

// A host that accepts connections on an X display's TCP port and never answers, as a stale
// forwarded or tunnelled display does: a listener on 127.0.0.1 that never reads or writes.
class SilentDisplay {
public:
    SilentDisplay() {
        for (int n = 50; n < 100 && name_.empty(); ++n) {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(6000 + n));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0)
                name_ = "127.0.0.1:" + std::to_string(n);
            else
                close(fd_);
        }
    }
    ~SilentDisplay() {
        if (!name_.empty()) close(fd_);
    }
    const std::string& Name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};

// An X server of the test's own (Xvfb on a display number no other server has, local socket only),
// ended by its process id; given an authority file, it admits only clients with one of its cookies.
class OwnXServer {
public:
    explicit OwnXServer(const std::string& authority = "") {
        int says[2];
        if (pipe(says) != 0) return;
        const std::string fd = std::to_string(says[1]);
        std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
                                         // No reset when its last client goes: a display in use keeps
                                         // its clients, and a server that resets refuses connections
                                         // meanwhile.
                                         "-noreset"};
        if (!authority.empty()) argv.insert(argv.end(), {"-auth", authority.c_str()});
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            close(says[0]);
            execvp("Xvfb", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(says[1]);
        // The number and its newline: the server ends when it cannot write them whole.
        std::string number;
        for (pollfd ready{says[0], POLLIN, 0}; number.find('\n') == std::string::npos && poll(&ready, 1, 10000) == 1;) {
            char c[16];
            const ssize_t n = read(says[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, static_cast<size_t>(n));
        }
        if (pid_ > 0 && number.find('\n') != std::string::npos) {
            display_ = ":" + std::to_string(std::atoi(number.c_str()));
            up_ = true;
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
    explicit CookieXServer(const fs::path& dir) : dir_(Prepared(dir)), server_(dir_.empty() ? "" : (dir_ / "server").string()) {}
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
        return Xauth(dir / "server", ":0", kCookie) ? dir : fs::path();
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
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", address.c_str(), nullptr);
            _exit(127);
        }
        for (int waited = 0; pid_ > 0 && waited < 1000; ++waited) {
            if (fs::exists(socket)) {
                address_ = "unix:path=" + socket.string();
                break;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1; // it ended: not there
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
// child still running after 5 s is killed, which fails its scenario.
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
    const std::string python = "python3 '" FORKED_CHILDREN_PY "'";
    for (const auto& [place, display] : places) {
        Outcome o = RunClient("fork-after-a-window", display);
        EXPECT_EQ(o.code, 0) << place;
        EXPECT_EQ(o.errors, "") << place;
        o = RunClient("forked-children-end-each-way", display, 30);
        EXPECT_EQ(o.code, 0) << place;
        EXPECT_EQ(o.output, "ended 31\nended 32\nended 33\nended 34\nended 0\n") << place;
        EXPECT_EQ(o.errors, "") << place;
        if (place == "offscreen") continue; // the Python client waits for the X plug-in's D-Bus thread
        o = RunClient("", display, 30, nullptr, python);
        EXPECT_EQ(o.code, 0) << place;
        EXPECT_EQ(o.output, "ended 41\nended 0\nended 43\nended 0\nchildren 41 0 43 0\n") << place;
        EXPECT_EQ(o.errors, "") << place;
    }
    if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon did not start: the case with a session bus was left out";
}

// A client showing window after window: the exit handlers that the library registers (counted by
// the client as they are registered) stay a few, however many windows it shows and whenever.
TEST(LibraryClients, ManyWindowsRegisterAFewExitHandlers) {
    const Outcome o = RunClient("many-windows");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.errors, "");
    const int registered = std::atoi(o.output.c_str());
    EXPECT_GE(registered, 1);
    EXPECT_LE(registered, 16);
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
// and its exec() never returns (ended here after 5 s by timeout, status 124) or the process crashes
// (139), in about half the runs each.
TEST(LibraryClients, QtUsedBeforeOrAfterTheLibrarysApplication) {
    Outcome o = RunClient("qt-used-on-an-ended-thread-before-the-first-window");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.errors, "");
    o = RunClient("own-application-after-the-first-window", "QT_QPA_PLATFORM=offscreen", 5);
    EXPECT_TRUE(o.code == 124 || o.code == 128 + SIGSEGV) << o.code;
    EXPECT_EQ(o.output, "made\n");
    EXPECT_NE(o.errors.find("WARNING: QApplication was not created in the main() thread."), std::string::npos) << o.errors;
}

// Once the library has shown a window on an X server, the server going away ends the client as
// exit(1) does, exit handlers and all (Qt's X plug-in ends the process): with a window open, or
// while it measures after one. The client's stdout tells when its window is up and that its exit
// handler ran.
TEST(LibraryClients, AnXServerGoingAwayEndsTheClientAsExitDoes) {
    for (const char* scenario : {"display-goes-with-a-window-open", "display-goes-while-measuring"}) {
        OwnXServer x;
        ASSERT_TRUE(x.Up());
        const Outcome o = RunClient(scenario, "DISPLAY=" + x.Display(), 20, [&x](FILE* out) {
            char line[16] = {};
            if (std::fgets(line, sizeof line, out) && std::string(line) == "up\n") x.End();
        });
        EXPECT_EQ(o.code, 1) << scenario;
        EXPECT_EQ(o.output, "ended\n") << scenario;
        EXPECT_NE(o.errors.find("The X11 connection broke"), std::string::npos) << scenario << ": " << o.errors;
    }
}

// The process ends with the client's own code and without a word from Qt, whatever windows are open
// or waiting on whichever threads. Each end a few times over: a fault of order shows in some runs.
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
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            const Outcome o = RunClient(c.scenario);
            EXPECT_EQ(o.code, c.code) << c.scenario << ", run " << round + 1;
            EXPECT_EQ(o.errors, "") << c.scenario << ", run " << round + 1;
        }
    }
}

// Whether a display counts as reachable is asked of its server within a few seconds: a host that
// accepts the connection and never answers gets the answer of a call without a display (no hang;
// timeout's 124 otherwise), and holds no exit() made while another thread is in that call. A server
// that answers still shows the window to a client with its cookie, and one that refuses the client
// gets the headless answer rather than a toolkit that cannot start and ends the process.
TEST(LibraryClients, AWindowCallAsksTheDisplayWithinAFewSeconds) {
    const SilentDisplay silent;
    ASSERT_FALSE(silent.Name().empty()) << "no free port for a silent display";
    std::random_device rd;
    const CookieXServer x(fs::temp_directory_path() / ("tambrel-x-" + std::to_string(rd()) + std::to_string(rd())));
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    // libxcb writes the reason a server gives for a refusal to stderr, as the toolkit's would.
    const struct {
        const char* what;
        const char* scenario;
        std::string display;
        int code;
        const char* errors;
    } cases[] = {
        {"silent host", "one-window", "DISPLAY=" + silent.Name(), 10, ""},
        {"exit beside a call to a silent host", "exit-during-a-window-call", "DISPLAY=" + silent.Name(), 4, ""},
        {"server with the client's cookie", "one-window",
         "DISPLAY=" + x.Display() + " XAUTHORITY='" + x.Authority("client", CookieXServer::kCookie) + "'", 0, ""},
        {"server refusing the client's cookie", "one-window",
         "DISPLAY=" + x.Display() + " XAUTHORITY='" + x.Authority("stranger", "00112233445566778899aabbccddeeff") + "'", 10,
         "Invalid MIT-MAGIC-COOKIE-1 key\n"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome o = RunClient(c.scenario, c.display, 15);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(o.code, c.code) << c.what << " (" << took.count() << " s)";
        EXPECT_EQ(o.errors, c.errors) << c.what;
    }
}

} // namespace

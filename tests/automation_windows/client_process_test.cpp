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
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code = -1; // the exit code; 128 plus the signal's number when a signal ended it
    std::string errors; // stderr, without the offscreen platform's notes
};

// Runs the scenario with its windows on the offscreen platform, or on the display that `display`
// names ("DISPLAY=... [XAUTHORITY=...]", no platform named), ended after `limit` seconds.
Outcome RunClient(const std::string& scenario, const std::string& display = "QT_QPA_PLATFORM=offscreen", int limit = 60) {
    std::random_device rd;
    const fs::path home = fs::temp_directory_path() / ("tambrel-client-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::string h = home.string();
    const std::string command = "cd '" + h +
                                "' && env -u TAMBREL_DOCS_DIR -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                "-u XDG_SESSION_TYPE -u XAUTHORITY HOME='" +
                                h + "' XDG_RUNTIME_DIR='" + h + "/run' " + display + " timeout " + std::to_string(limit) +
                                " '" LIBRARY_CLIENT "' " + scenario + " 2>'" + h + "/stderr'";
    const int status = std::system(command.c_str());
    Outcome o;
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

// An X server of the test's own (Xvfb on a free display number, local socket only) that admits
// only clients with its cookie. Ended by its process id.
class CookieXServer {
public:
    explicit CookieXServer(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir_);
        // The server takes every cookie of its file, whatever display the entry names.
        if (!Xauth(dir_ / "server", ":0", kCookie)) return;
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string auth = (dir_ / "server").string();
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-auth", auth.c_str(), "-nolisten", "tcp", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~CookieXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The display, or "" when the server did not start.
    const std::string& Display() const { return display_; }
    // An authority file for the display holding this cookie.
    std::string Authority(const char* name, const char* cookie) const {
        return Xauth(dir_ / name, display_, cookie) ? (dir_ / name).string() : "";
    }
    static constexpr const char* kCookie = "5f3a9c1e7d2b4a6f8e0c1d3b5a7f9e2c";

private:
    static bool Xauth(const fs::path& file, const std::string& display, const char* cookie) {
        const std::string command = "xauth -q -f '" + file.string() + "' add " + display + " . " + cookie + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    fs::path dir_;
    pid_t pid_ = -1;
    std::string display_;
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

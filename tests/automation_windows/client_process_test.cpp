// Clients of the library as they run: each scenario of library_client in a process of its own,
// started from a fresh home without TAMBREL_DOCS_DIR, its windows on the offscreen platform. What
// Qt says about a thread that cannot serve it, a timer stopped from another thread or a mutex
// destroyed while locked goes to the process's stderr; a crash shows in its exit code.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code = -1; // the exit code; 128 plus the signal's number when a signal ended it
    std::string errors; // stderr, without the offscreen platform's notes
    std::string output; // stdout
};

// Runs the scenario to its end, its windows on the offscreen platform or, given a display, on that
// display alone. `whileRunning` reads the client's stdout as it comes; the rest is the outcome's.
Outcome RunClient(const std::string& scenario, const std::string& display = "",
                  const std::function<void(FILE* out)>& whileRunning = nullptr) {
    std::random_device rd;
    const fs::path home = fs::temp_directory_path() / ("tambrel-client-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::string h = home.string();
    const std::string platform = display.empty() ? "QT_QPA_PLATFORM=offscreen" : "DISPLAY=" + display;
    const std::string command = "cd '" + h + "' && env -u TAMBREL_DOCS_DIR -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY " +
                                "-u QT_QPA_PLATFORM HOME='" + h + "' XDG_RUNTIME_DIR='" + h + "/run' " + platform +
                                " timeout 20 '" LIBRARY_CLIENT "' " +
                                scenario + " 2>'" + h + "/stderr'";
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

// An X server of the test's own, ended by its process id. It takes a display number no other
// server has and says which once it listens.
class OwnXServer {
public:
    OwnXServer() {
        int says[2];
        if (pipe(says) != 0) return;
        const std::string fd = std::to_string(says[1]);
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            close(says[0]);
            // No reset when its last client goes: a display in use keeps its clients, and a server
            // that resets refuses connections meanwhile.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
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
// ends, whether it called a window or not; the parent goes on showing windows.
TEST(LibraryClients, AChildForkedAfterAWindowAnswersAndEnds) {
    const Outcome o = RunClient("fork-after-a-window");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.errors, "");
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

// Once the library has shown a window on an X server, the server going away ends the client as
// exit(1) does, exit handlers and all (Qt's X plug-in ends the process): with a window open, or
// while it measures after one. The client's stdout tells when its window is up and that its exit
// handler ran.
TEST(LibraryClients, AnXServerGoingAwayEndsTheClientAsExitDoes) {
    for (const char* scenario : {"display-goes-with-a-window-open", "display-goes-while-measuring"}) {
        OwnXServer x;
        ASSERT_TRUE(x.Up());
        const Outcome o = RunClient(scenario, x.Display(), [&x](FILE* out) {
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

} // namespace

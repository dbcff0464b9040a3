#pragma once
// Telling a hang from slowness. A process that waits for good uses no CPU time, and none of its
// threads is ready to run; one that is merely slow on a busy machine has a thread ready to run, or
// is given its turns and its CPU time moves. So a child counts as hung only once it and every
// process it started (those below it, and those of the process group it leads, where a parent of
// theirs has ended) have been still, none of their threads ready to run and next to no CPU time
// used (under 1% of a processor: a loop that looks every few milliseconds whether what it waits
// for has come uses less), for longer than any wait the system bounds (the longest, a fork's wait
// for the window thread and the end's wait for it, are 5 s); or once it has run far longer than a
// loaded machine takes, whatever it does. A watch that fires says what it waited for, how long,
// what CPU time the processes used and in which state each thread of theirs was, and ends them
// all.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tam::test {

// When a child counts as hung: still for `still`, or running for `most`.
struct HangLimits {
    std::chrono::milliseconds still{15000};
    std::chrono::milliseconds most{240000};
};

// A look at a child and the processes it started, as /proc shows them at one instant.
struct ProcessesLook {
    std::vector<pid_t> pids;
    // CPU time used, in clock ticks (each process's threads and reaped children).
    unsigned long long ticks = 0;
    unsigned long long ran = 0; // nanoseconds its threads have run, where the kernel counts them
    std::string states;         // "name pid states" of each process, its threads' states one letter each
    bool ready = false;         // a thread running or ready to run
};

namespace hangwatch {

// A /proc file whole (read with plain calls: a look reads a few hundred).
inline std::string Contents(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// The fields of a /proc stat line after the command's name (the state first), and that name.
inline std::vector<std::string> StatFields(const std::string& line, std::string* name = nullptr) {
    const size_t open = line.find('('), close = line.rfind(')');
    std::vector<std::string> fields;
    if (open == std::string::npos || close == std::string::npos || close < open)
        return fields;
    if (name)
        *name = line.substr(open + 1, close - open - 1);
    for (size_t at = close + 1; at < line.size();) {
        const size_t from = line.find_first_not_of(" \n", at);
        if (from == std::string::npos)
            break;
        at = line.find_first_of(" \n", from);
        fields.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
    }
    return fields;
}

inline std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
                names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Parent and process group of every process there is (a process whose parent has ended passes to
// another parent, but stays in its group). A scan reads a file of each, which takes the kernel
// milliseconds in all: the watches of a process share one made less than half a second before.
// (Where another thread of the process is at it, or held the lock as this process was forked, a
// scan of its own.)
inline std::map<pid_t, std::pair<pid_t, pid_t>> Everyone() {
    static std::mutex shared;
    static std::chrono::steady_clock::time_point madeAt;
    // Never destroyed: a destructor is registered with the C library's exit handlers at first use,
    // under their lock, which a child forked while another thread held it finds held for good.
    static auto& made = *new std::map<pid_t, std::pair<pid_t, pid_t>>;
    std::unique_lock lk(shared, std::try_to_lock);
    const auto now = std::chrono::steady_clock::now();
    if (lk.owns_lock() && !made.empty() && now - madeAt < std::chrono::milliseconds(500))
        return made;
    std::map<pid_t, std::pair<pid_t, pid_t>> all;
    for (const std::string& p : Entries("/proc")) {
        const std::vector<std::string> f = StatFields(Contents("/proc/" + p + "/stat"));
        if (f.size() > 3)
            all[std::atoi(p.c_str())] = {std::atoi(f[1].c_str()), std::atoi(f[2].c_str())};
    }
    if (lk.owns_lock()) {
        made = all;
        madeAt = now;
    }
    return all;
}

} // namespace hangwatch

// `root`, every process below it, and every process of the process group it leads.
inline ProcessesLook LookAt(pid_t root) {
    using namespace hangwatch;
    const std::map<pid_t, std::pair<pid_t, pid_t>> all = Everyone();
    ProcessesLook look;
    std::vector<pid_t> todo = {root};
    for (const auto& [pid, ps] : all)
        if (ps.second == root && pid != root)
            todo.push_back(pid);
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        if (!all.count(pid) || std::find(look.pids.begin(), look.pids.end(), pid) != look.pids.end())
            continue;
        look.pids.push_back(pid);
        for (const auto& [child, ps] : all)
            if (ps.first == pid)
                todo.push_back(child);
    }
    for (const pid_t pid : look.pids) {
        const std::string dir = "/proc/" + std::to_string(pid);
        std::string name;
        const std::vector<std::string> f = StatFields(Contents(dir + "/stat"), &name);
        if (f.size() < 15)
            continue;
        for (int i = 11; i <= 14; ++i)
            look.ticks += std::strtoull(f[i].c_str(), nullptr, 10);
        look.states += std::string(look.states.empty() ? "" : ", ") + name + " " + std::to_string(pid) + " ";
        for (const std::string& t : Entries(dir + "/task")) {
            const std::vector<std::string> tf = StatFields(Contents(dir + "/task/" + t + "/stat"));
            if (!tf.empty())
                look.states += tf[0];
            if (!tf.empty() && tf[0] == "R")
                look.ready = true;
            look.ran += std::strtoull(Contents(dir + "/task/" + t + "/schedstat").c_str(), nullptr, 10);
        }
    }
    return look;
}

// Watches a child as it runs: Look() now and then, and Hung() tells whether it has gone past its
// limits, then what was seen.
class HangJudge {
  public:
    HangJudge(pid_t pid, std::string what, HangLimits limits)
        : pid_(pid), what_(std::move(what)), limits_(limits), start_(Clock::now()), moved_(start_),
          looked_(start_) {}

    // Looks at the child; "" while it is not hung, else what was seen.
    std::string Look() {
        const ProcessesLook now = LookAt(pid_);
        const auto t = Clock::now();
        // The CPU time used since the last look, from the finer figure where there is one.
        const double tick = 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
        const double used = now.ran != 0
                                ? static_cast<double>(now.ran) - static_cast<double>(last_.ran)
                                : (static_cast<double>(now.ticks) - static_cast<double>(last_.ticks)) * tick;
        const double since = std::chrono::duration<double, std::nano>(t - looked_).count();
        if (now.ready || now.pids != last_.pids || used < 0 || used >= since / 100)
            moved_ = t;
        last_ = now;
        looked_ = t;
        const bool still = t - moved_ >= limits_.still, long_ = t - start_ >= limits_.most;
        if (!still && !long_)
            return "";
        char when[160];
        if (still)
            std::snprintf(when, sizeof when,
                          " hung: its processes still (none ready to run, under 1%% of a processor used) for "
                          "%.1f s, %.1f s after its start",
                          Seconds(t - moved_), Seconds(t - start_));
        else
            std::snprintf(when, sizeof when,
                          " still running %.0f s after its start (far longer than a loaded machine takes)",
                          Seconds(t - start_));
        char cpu[64];
        std::snprintf(cpu, sizeof cpu, "; %.2f s of CPU used; ",
                      static_cast<double>(now.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)));
        return what_ + when + cpu + "processes (name, id, each thread's state): " + now.states;
    }
    // Ends the child and the processes it started, as last seen and as they are now.
    void KillAll() {
        for (const pid_t p : last_.pids)
            kill(p, SIGKILL);
        for (const pid_t p : LookAt(pid_).pids)
            kill(p, SIGKILL);
    }

  private:
    using Clock = std::chrono::steady_clock;
    static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
    pid_t pid_;
    std::string what_;
    HangLimits limits_;
    Clock::time_point start_, moved_, looked_;
    ProcessesLook last_;
};

// How often a judge looks: a look reads every process's entry in /proc.
inline constexpr std::chrono::milliseconds kLookEvery{1000};

struct Waited {
    int status = -1;  // the child's wait status
    std::string hung; // "" where it ended by itself, else what the watch saw before it ended it
};

// Waits for the child `pid` to end, unless it hangs: then it is killed, with the processes it
// started. The wait itself takes no CPU time (where the kernel gives a descriptor for a process),
// so that a process waiting so for a hung child of its own is still too.
inline Waited WaitUnlessHung(pid_t pid, const std::string& what, HangLimits limits = {}) {
    HangJudge judge(pid, what, limits);
    Waited w;
    const int ends = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    auto next = std::chrono::steady_clock::now() + kLookEvery;
    for (;;) {
        const pid_t got = waitpid(pid, &w.status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR))
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= next) {
            next += kLookEvery;
            w.hung = judge.Look();
            if (!w.hung.empty()) {
                judge.KillAll();
                waitpid(pid, &w.status, 0);
                break;
            }
        } else if (ends >= 0) {
            pollfd p{ends, POLLIN, 0};
            poll(&p, 1,
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) +
                     1);
        } else {
            usleep(2000);
        }
    }
    if (ends >= 0)
        close(ends);
    return w;
}

// Watches the child `pid` from a thread of its own while the caller does what it does with it
// (reads its output, waits for it): a child that hangs is killed, with the processes it started.
// Stop (or the end of the watch) before the child is reaped.
class HangWatch {
  public:
    HangWatch(pid_t pid, std::string what, HangLimits limits = {}) : judge_(pid, std::move(what), limits) {
        thread_ = std::thread([this] {
            std::unique_lock lk(m_);
            while (!stop_) {
                if (stopped_.wait_for(lk, kLookEvery, [this] { return stop_; }))
                    break;
                lk.unlock();
                std::string hung = judge_.Look();
                lk.lock();
                if (!hung.empty()) {
                    hung_ = std::move(hung);
                    judge_.KillAll();
                    break;
                }
            }
        });
    }
    ~HangWatch() { Stop(); }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;
    void Stop() {
        {
            std::lock_guard lk(m_);
            stop_ = true;
        }
        stopped_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    // "" where the watch saw no hang, else what it saw before it ended the child.
    std::string Hung() {
        std::lock_guard lk(m_);
        return hung_;
    }

  private:
    HangJudge judge_;
    std::mutex m_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::string hung_;
    std::thread thread_;
};

} // namespace tam::test

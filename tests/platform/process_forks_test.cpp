// The steps around a fork run in the order of their stages, whichever stage was installed first:
// before the fork from the first stage to the last, after it the other way round, in the parent
// and in the child; each inside the fork, as the forking thread tells (a signal handler's exit there
// ends at once), which it is not once the fork has returned. Run in a child process of its own,
// whose stages are its own to install.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "in_a_child.h"
#include "testsupport/hang_watch.h"
#include "platform/process_forks.h"

using namespace tam;

namespace {

// What the steps did, in order (each step one letter: W, D, S for the stages, lower case after the
// fork; "!" after one that ran outside the fork), in the process where they ran.
std::string gForkSteps;
void Step(char letter) {
    gForkSteps += letter;
    if (!InsideAFork()) gForkSteps += '!';
}

} // namespace

TEST(ProcessForks, StepsRunInTheOrderOfTheirStagesInsideTheFork) {
    const test::ChildReport r = test::InAChild([](int report) {
        // The stages the saves do not install here, last first.
        InstallForkSteps(ForkStage::DisplayChecks, {[] { Step('D'); }, [] { Step('d'); }, [] { Step('d'); }});
        InstallForkSteps(ForkStage::WindowThread, {[] { Step('W'); }, [] { Step('w'); }, [] { Step('w'); }});
        // A second installation of a stage changes nothing.
        InstallForkSteps(ForkStage::WindowThread, {[] { Step('X'); }});
        const pid_t child = fork();
        if (InsideAFork()) gForkSteps += " still inside";
        if (child == 0) {
            const std::string said = "child " + gForkSteps + "\n";
            _exit(write(report, said.data(), said.size()) > 0 ? 0 : 1);
        }
        waitpid(child, nullptr, 0);
        const std::string said = "parent " + gForkSteps + "\n";
        _exit(write(report, said.data(), said.size()) > 0 ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << " " << r.hung;
    EXPECT_EQ(r.said, "child WDdw\nparent WDdw\n");
}

// A lock another thread holds and a condition variable another thread waits on at the fork: the
// child finds the lock free and the condition variable without that waiter, however often it then
// waits and notifies (a condition variable copied with the parent's waiter counted in it lets a
// first notify through and holds a later one for good). Also in a grandchild forked from there.
TEST(ProcessForks, AChildFindsEveryLockFreeAndEveryConditionWithoutTheParentsWaiters) {
    const pid_t tester = fork();
    if (tester == 0) {
        setpgid(0, 0); // its children with it: one left behind goes with the group below
        static ForkMutex held, waited;
        static ForkCondition changed;
        static bool go = false;
        std::thread holder([] {
            std::lock_guard lk(held);
            std::unique_lock w(waited);
            changed.wait(w, [] { return go; });
        });
        // The holder is waiting, its lock held.
        for (;;) {
            {
                std::lock_guard lk(waited);
                if (!held.try_lock()) break;
                held.unlock();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Waits and notifies as the child's own threads make them, several times over.
        const auto use = [] {
            for (int round = 0; round < 5; ++round) {
                bool done = false;
                std::thread waiter([&] {
                    std::unique_lock w(waited);
                    changed.wait_for(w, std::chrono::seconds(5), [&] { return done; });
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                {
                    std::lock_guard lk(waited);
                    done = true;
                }
                changed.notify_all();
                waiter.join();
                std::lock_guard lk(held);
            }
        };
        const auto child = [&use](int code) {
            const pid_t pid = fork();
            if (pid == 0) {
                use();
                _exit(code);
            }
            int status = -1;
            waitpid(pid, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        const pid_t pid = fork();
        if (pid == 0) {
            use();
            _exit(child(31) == 31 ? 30 : 1); // and a grandchild, forked with the child's own waits done
        }
        int status = -1;
        waitpid(pid, &status, 0);
        {
            std::lock_guard lk(waited);
            go = true;
        }
        changed.notify_all();
        holder.join();
        _exit(WIFEXITED(status) && WEXITSTATUS(status) == 30 ? 0 : 1);
    }
    // A hang (a lock or a notify that waits for good, in the child or the grandchild) fails the case.
    const test::Waited w = test::WaitUnlessHung(tester, "the tester");
    kill(-tester, SIGKILL);
    EXPECT_TRUE(WIFEXITED(w.status) && WEXITSTATUS(w.status) == 0) << w.status << " " << w.hung;
}

// Exit handlers registered through RegisterOnExit and RegisterAtExit by another thread without
// pause, each fork made while that thread is at it (a fork step waits for eight more registrations
// before the fork goes on, and the thread goes on registering, up to 1,000 for each fork): every
// child finds the C library's lock of its exit handlers free, and registers one of its own and
// ends through exit(). A child that finds it held waits there for good (still, using no CPU time:
// hung). The forks come in rounds, each a process of its own forked before it registers anything,
// so that no child inherits more than its round's handlers.
TEST(ProcessForks, NoForkComesWhileTheSystemRegistersAnExitHandler) {
    const test::ChildReport r = test::InAChild([](int report) {
        static std::atomic<bool> registers{false}, forking{false};
        static std::atomic<long> since{0};
        RegisterAtExit([] {}); // the system's fork steps first, so the step below runs before them
        pthread_atfork(
            [] {
                if (!registers) return; // the fork of a round, not of a child in it
                since = 0;
                forking = true;
                while (since < 8) std::this_thread::sleep_for(std::chrono::microseconds(20));
            },
            [] { forking = false; }, nullptr);
        constexpr int kRounds = 8, kForks = 5;
        for (int round = 1; round <= kRounds; ++round) {
            const pid_t rounder = fork();
            if (rounder == 0) {
                registers = true;
                std::thread([] {
                    for (long n = 0;; ++n) {
                        while (!forking || since >= 1000) std::this_thread::sleep_for(std::chrono::microseconds(100));
                        if (n % 2 ? RegisterOnExit([](int, void*) {}, nullptr) : RegisterAtExit([] {})) break;
                        ++since;
                    }
                }).detach();
                for (int f = 1; f <= kForks; ++f) {
                    const pid_t pid = fork();
                    if (pid == 0) {
                        // exit() takes the lock before it runs any handler; this one, the first to
                        // run, ends the child there, without those of its round (or the sanitizers'
                        // leak check, which is no part of the case and takes its time in each child).
                        on_exit([](int status, void*) { _exit(status); }, nullptr);
                        std::exit(0);
                    }
                    const test::Waited w = test::WaitUnlessHung(pid, "fork " + std::to_string(f) + " of round " + std::to_string(round));
                    if (!w.hung.empty()) _exit(write(report, w.hung.data(), w.hung.size()) > 0 ? 3 : 1);
                }
                _exit(0);
            }
            const test::Waited w = test::WaitUnlessHung(rounder, "round " + std::to_string(round));
            if (w.hung.empty() && WIFEXITED(w.status) && WEXITSTATUS(w.status) == 0) continue;
            const std::string said = w.hung.empty() ? "" : w.hung + "\n";
            _exit(write(report, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 1 : 2);
        }
        _exit(0);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << " " << r.hung;
    EXPECT_EQ(r.said, "");
}

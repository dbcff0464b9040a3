// The steps around a fork run in the order of their stages, whichever stage was installed first:
// before the fork from the first stage to the last, after it the other way round, in the parent
// and in the child. Run in a child process of its own, whose stages are its own to install.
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
#include "platform/process_forks.h"

using namespace tam;

namespace {

// What the steps did, in order (each step one letter: W, D, S for the stages, lower case after the
// fork), in the process where they ran.
std::string gForkSteps;

} // namespace

TEST(ProcessForks, StepsRunInTheOrderOfTheirStagesWhicheverWasInstalledFirst) {
    const test::ChildReport r = test::InAChild([](int report) {
        alarm(20);
        // The stages the saves do not install here, last first.
        InstallForkSteps(ForkStage::DisplayChecks,
                         {[] { gForkSteps += "D"; }, [] { gForkSteps += "d"; }, [] { gForkSteps += "d"; }});
        InstallForkSteps(ForkStage::WindowThread,
                         {[] { gForkSteps += "W"; }, [] { gForkSteps += "w"; }, [] { gForkSteps += "w"; }});
        // A second installation of a stage changes nothing.
        InstallForkSteps(ForkStage::WindowThread, {[] { gForkSteps += "X"; }});
        const pid_t child = fork();
        if (child == 0) {
            const std::string said = "child " + gForkSteps + "\n";
            _exit(write(report, said.data(), said.size()) > 0 ? 0 : 1);
        }
        waitpid(child, nullptr, 0);
        const std::string said = "parent " + gForkSteps + "\n";
        _exit(write(report, said.data(), said.size()) > 0 ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(r.said, "child WDdw\nparent WDdw\n");
}

// A lock another thread holds and a condition variable another thread waits on at the fork: the
// child finds the lock free and the condition variable without that waiter, however often it then
// waits and notifies (a condition variable copied with the parent's waiter counted in it lets a
// first notify through and holds a later one for good). Also in a grandchild forked from there.
TEST(ProcessForks, AChildFindsEveryLockFreeAndEveryConditionWithoutTheParentsWaiters) {
    const pid_t tester = fork();
    if (tester == 0) {
        setpgid(0, 0); // its children with it: a hung one goes with the group below
        alarm(20);     // a hang ends the tester, which fails the case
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
    int status = -1;
    waitpid(tester, &status, 0);
    kill(-tester, SIGKILL);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Exit handlers registered through RegisterOnExit and RegisterAtExit by another thread without
// pause, each fork made while that thread is at it (a fork step waits for eight more registrations
// before the fork goes on, and the thread goes on registering, up to 20,000 for each fork): every child finds the C library's lock of its exit handlers free, and
// registers one of its own and ends through exit(). A child that has not ended within 2 s found the
// lock held for good.
TEST(ProcessForks, NoForkComesWhileTheSystemRegistersAnExitHandler) {
    const test::ChildReport r = test::InAChild([](int report) {
        setpgid(0, 0); // its children with it: a hung one goes with the group below
        alarm(60);
        static std::atomic<bool> forking{false};
        static std::atomic<long> since{0};
        RegisterAtExit([] {}); // the system's fork steps first, so the step below runs before them
        pthread_atfork(
            [] {
                since = 0;
                forking = true;
                while (since < 8) std::this_thread::yield();
            },
            [] { forking = false; }, nullptr);
        std::thread([] {
            // Bounded for each fork: every handler stays until the process ends.
            for (long n = 0;; ++n) {
                while (!forking || since >= 20000) std::this_thread::sleep_for(std::chrono::microseconds(100));
                if (n % 2 ? RegisterOnExit([](int, void*) {}, nullptr) : RegisterAtExit([] {})) break;
                ++since;
            }
        }).detach();
        int hung = 0;
        for (int round = 0; round < 40; ++round) {
            const pid_t pid = fork();
            if (pid == 0) {
                on_exit([](int, void*) {}, nullptr);
                std::exit(0);
            }
            int status = -1;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (waitpid(pid, &status, WNOHANG) != pid) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    ++hung;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        const std::string said = "hung " + std::to_string(hung) + "\n";
        _exit(write(report, said.data(), said.size()) > 0 ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(r.said, "hung 0\n");
}

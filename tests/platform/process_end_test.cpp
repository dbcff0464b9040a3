// A thread's own object (PerThread) goes as its thread ends, but lasts through the exit handlers of
// the thread that ends the process through exit(), which destroys that thread's thread-local objects
// before it runs them. Run in a child process of its own, whose end is the subject; the C library
// fills what is freed, so that an object used after it has been freed shows.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "in_a_child.h"
#include "platform/process_end.h"

using namespace tam;

namespace {

std::atomic<int> gDestroyed{0};
int gReport = -1;

struct Kept {
    std::string text = std::string(40, 'k'); // on the heap
    ~Kept() { ++gDestroyed; }
};

Kept* gMainsKept = nullptr;

void Report() {
    const Kept* now = PerThread<Kept>::IfMade();
    const std::string said = std::string(now == gMainsKept ? "the same" : "another") + ", " +
                             (now && now->text == std::string(40, 'k') ? "whole" : "not whole") + ", " +
                             std::to_string(gDestroyed.load()) + " destroyed, " + (InsideExit() ? "inside exit" : "outside") + "\n";
    (void)!write(gReport, said.data(), said.size());
}

} // namespace

TEST(ProcessEnd, AThreadsObjectLastsThroughTheExitHandlersOfTheThreadThatEndsTheProcess) {
    const test::ChildReport r = test::InAChild([](int report) {
        alarm(20);
        gReport = report;
        mallopt(M_PERTURB, 165);
        gMainsKept = &PerThread<Kept>::Get();
        // Another thread's goes as that thread ends, outside exit().
        std::thread([] {
            PerThread<Kept>::Get();
            (void)!write(gReport, InsideExit() ? "inside exit\n" : "outside\n", InsideExit() ? 12 : 8);
        }).join();
        std::atexit(Report);
        std::exit(5);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 5) << r.status;
    EXPECT_EQ(r.said, "outside\nthe same, whole, 1 destroyed, inside exit\n");
}

// The process ended from a thread of its own once the time has passed, whatever its other threads
// wait for (here for good): with the status given, stdout's buffered text written, stderr's left
// as it is, another thread holding that stream's lock for good (flushing it would wait for it).
TEST(ProcessEnd, EndAfterEndsWithItsStatusFlushingTheStreamsNoThreadHolds) {
    const test::ChildReport r = test::InAChild([](int report) {
        alarm(20);
        dup2(report, 1);
        dup2(report, 2);
        setvbuf(stdout, nullptr, _IOFBF, 4096);
        setvbuf(stderr, nullptr, _IOFBF, 4096);
        std::fputs("out\n", stdout);
        std::fputs("err\n", stderr);
        std::atomic<bool> holding{false};
        std::thread([&holding] {
            flockfile(stderr);
            holding = true;
            pause();
        }).detach();
        while (!holding) std::this_thread::yield();
        if (!EndAfter(7, std::chrono::milliseconds(100))) _exit(2);
        pause();
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 7) << r.status;
    EXPECT_EQ(r.said, "out\n");
}

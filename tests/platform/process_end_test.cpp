// A thread's own object (PerThread) goes as its thread ends, but lasts through the exit handlers of
// the thread that ends the process through exit(), which destroys that thread's thread-local objects
// before it runs them. Run in a child process of its own, whose end is the subject; the C library
// fills what is freed, so that an object used after it has been freed shows.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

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
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);
        close(report[0]);
        gReport = report[1];
        mallopt(M_PERTURB, 165);
        gMainsKept = &PerThread<Kept>::Get();
        // Another thread's goes as that thread ends, outside exit().
        std::thread([] {
            PerThread<Kept>::Get();
            (void)!write(gReport, InsideExit() ? "inside exit\n" : "outside\n", InsideExit() ? 12 : 8);
        }).join();
        std::atexit(Report);
        std::exit(5);
    }
    close(report[1]);
    std::string said;
    char buffer[128];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
    EXPECT_EQ(said, "outside\nthe same, whole, 1 destroyed, inside exit\n");
}

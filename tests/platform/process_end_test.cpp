// A thread's own object (PerThread) goes as its thread ends, but lasts through the exit handlers of
// the thread that ends the process through exit(), which destroys that thread's thread-local objects
// before it runs them. Run in a child process of its own, whose end is the subject; the C library
// fills what is freed, so that an object used after it has been freed shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ios>
#include <string>
#include <thread>
#include <vector>

#include "in_a_child.h"
#include "testsupport/piped_output.h"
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
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 5) << r.status << " " << r.hung;
    EXPECT_EQ(r.said, "outside\nthe same, whole, 1 destroyed, inside exit\n");
}

// The process ended from a thread of its own once the time has passed, whatever its other threads
// wait for (here for good): with the status given, stdout's buffered text written, stderr's left
// as it is, another thread holding that stream's lock for good (flushing it would wait for it).
TEST(ProcessEnd, EndAfterEndsWithItsStatusFlushingTheStreamsNoThreadHolds) {
    const test::ChildReport r = test::InAChild([](int report) {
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
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 7) << r.status << " " << r.hung;
    EXPECT_EQ(r.said, "out\n");
}

namespace {

struct Piped {
    std::string said; // all that came through the pipe
    size_t filled = 0; // of it, the bytes the pipe was filled with before the child wrote
    int status = -1;
    std::string hung; // "" unless the child hung: what the watch saw before it ended it
};

// The bound the cases arm as exit() begins, as a forked child's is armed (2 s from the start of its
// exit): past the work exit() does before it comes to the C library's own flush of the streams,
// however slow that is (under the sanitizers, on a loaded machine).
constexpr std::chrono::seconds kBound{2};
int gArmed = -1; // in the child: told once the bound is armed

// When the reader starts: at once; once the bound has passed (the C library's flush, where it has
// begun, still waiting on the pipe then); or once the child has ended.
enum class Reading { AtOnce, PastTheBound, AfterTheEnd };

// Runs `child` in a child process of its own whose stdout is a pipe, filled to the brim first where
// `full`, that nobody reads until `reading` says, then read `perRead` bytes at a time, 16 reads a
// second, to its end. The child arms the bound (ArmTheBound) and ends itself.
Piped ThroughAPipe(const std::function<void()>& child, bool full, Reading reading, size_t perRead) {
    Piped r;
    int ends[2], armed[2];
    if (pipe(ends) != 0) return r;
    if (pipe2(armed, O_CLOEXEC) != 0) {
        close(ends[0]);
        close(ends[1]);
        return r;
    }
    if (full) r.filled = test::FillToTheBrim(ends[1]).size();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        close(armed[0]);
        gArmed = armed[1];
        dup2(ends[1], 1);
        close(ends[1]);
        // stdout as a program starts with it: the parent's use of it is not the child's.
        if (!std::freopen(nullptr, "w", stdout)) _exit(2);
        child();
        _exit(1);
    }
    close(ends[1]);
    close(armed[1]);
    if (pid > 0) {
        test::HangWatch watch(pid, "the writer");
        siginfo_t ended{};
        if (reading == Reading::PastTheBound) {
            char word;
            if (read(armed[0], &word, 1) == 1) std::this_thread::sleep_for(kBound + std::chrono::seconds(1));
        } else if (reading == Reading::AfterTheEnd) {
            waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
        }
        r.said = test::ReadSlowly(ends[0], perRead, std::chrono::microseconds(62500));
        waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
        watch.Stop();
        waitpid(pid, &r.status, 0);
        r.hung = watch.Hung();
    }
    close(ends[0]);
    close(armed[0]);
    return r;
}

// The exit handler that arms the bound, registered last so that it runs first in exit().
void ArmTheBound() {
    on_exit(
        [](int status, void*) {
            EndAfter(status, kBound);
            (void)!write(gArmed, "a", 1);
        },
        nullptr);
}

} // namespace

// An end armed in an exit handler, as a forked child's bound is, that comes while exit() is still
// at work: it writes no byte twice, and waits on no stream past its bound. Where exit() has come to
// the C library's own flush of the streams, the end leaves them to it, and the process waits on
// them as any process does: a slow reader gets every byte once, in order, and so does a pipe that
// nobody reads until the bound has passed, once it is read. Where an exit handler waits for good,
// the end writes the streams itself and ends within its bound, also where stdout is a full pipe
// that nobody reads (what it holds is dropped then). Where an exit handler is itself writing stdout
// to a slow reader (the C++ streams' end flushes it, under its lock) the end cuts that write short:
// what arrives comes once, in order. The status is exit()'s. Each flush that the end comes into
// takes longer than the bound, its reader being slower.
TEST(ProcessEnd, AnEndArmedAtExitWritesEveryByteOnceAndWaitsOnNoStreamPastItsBound) {
    enum class Arrives { All, None, AStart };
    const struct Case {
        const char* what;
        size_t written, buffer; // written to stdout through a buffer of that size
        bool full, handlerWaits, cppStreamsFlush;
        Reading reading;
        size_t perRead; // 16 reads a second
        Arrives arrives; // of what was written, after the pipe's filling
    } cases[] = {
        {"a slow reader", 1 << 20, 1 << 20, false, false, false, Reading::AtOnce, 16 << 10, Arrives::All},
        {"a full pipe read once the bound has passed", 1000, 4096, true, false, false, Reading::PastTheBound, 64 << 10,
         Arrives::All},
        {"a full pipe read once the child has ended, an exit handler waiting for good", 1000, 4096, true, true, false,
         Reading::AfterTheEnd, 64 << 10, Arrives::None},
        {"a slow reader, the C++ streams' end writing", 2 << 20, 2 << 20, false, false, true, Reading::AtOnce, 16 << 10,
         Arrives::AStart},
    };
    for (const Case& c : cases) {
        static const Case* current;
        current = &c;
        const Piped r = ThroughAPipe(
            [] {
                // A C program's streams, where the C++ streams' end does not flush stdout first.
                if (!current->cppStreamsFlush) std::ios_base::sync_with_stdio(false);
                // Left to the process's end: the C library writes from it as exit() ends.
                setvbuf(stdout, new char[current->buffer], _IOFBF, current->buffer);
                if (current->handlerWaits) std::atexit([] { pause(); });
                ArmTheBound();
                const std::string records = test::NumberedRecords(current->written);
                for (size_t at = 0; at < records.size(); at += 8) std::fwrite(records.data() + at, 1, 8, stdout);
                std::exit(5);
            },
            c.full, c.reading, c.perRead);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 5) << c.what << ": status " << r.status << " " << r.hung;
        EXPECT_EQ(r.said.substr(0, r.filled), std::string(r.filled, '=')) << c.what;
        const std::string came = r.said.substr(r.filled), sent = test::NumberedRecords(c.written);
        if (c.arrives == Arrives::AStart) {
            EXPECT_EQ(test::HowItArrived(came, sent.substr(0, came.size())), "whole") << c.what << ": " << came.size() << " bytes";
            EXPECT_LT(came.size(), sent.size()) << c.what << ": not cut short";
        } else {
            EXPECT_EQ(test::HowItArrived(came, c.arrives == Arrives::All ? sent : ""), "whole") << c.what;
        }
    }
}

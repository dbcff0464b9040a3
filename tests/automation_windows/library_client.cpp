// A client of the automation library as programs use it: the class found in the registry, the
// library loaded with dlopen through the client helper, its windows shown by the library's own
// window thread. A watcher that the library's application starts on that thread stands for the
// user: it counts the windows that come up and closes the next one when asked, as Escape does.
// Each scenario ends the process with a code of its own.
//
//   library_client <scenario>      (the scenarios are listed in main)

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/client/tl_client.h"
#include "save_operator.h"
#include "testsupport/hang_watch.h"
#include "testsupport/piped_output.h"

// Every exit handler the process registers passes here (atexit() too, which calls this); those
// that the library registers are counted, and each is passed on to the C library.
std::atomic<int> gLibraryExitHandlers{0};
extern "C" int __cxa_atexit(void (*handler)(void*), void* arg, void* dso) {
    using Register = int (*)(void (*)(void*), void*, void*);
    static const auto next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
    Dl_info caller{};
    if (dladdr(__builtin_return_address(0), &caller) && caller.dli_fname &&
        std::strstr(caller.dli_fname, "libTambrelink"))
        ++gLibraryExitHandlers;
    return next(handler, arg, dso);
}

// Every write of the process's environment, whoever makes it, counted while gWatchEnvironment is set
// and passed on to the C library.
std::atomic<bool> gWatchEnvironment{false};
std::atomic<int> gEnvironmentWrites{0};
template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
extern "C" int setenv(const char* name, const char* value, int overwrite) {
    static const auto next = Next<int (*)(const char*, const char*, int)>("setenv");
    if (gWatchEnvironment) ++gEnvironmentWrites;
    return next(name, value, overwrite);
}
extern "C" int unsetenv(const char* name) {
    static const auto next = Next<int (*)(const char*)>("unsetenv");
    if (gWatchEnvironment) ++gEnvironmentWrites;
    return next(name);
}
extern "C" int putenv(char* assignment) {
    static const auto next = Next<int (*)(char*)>("putenv");
    if (gWatchEnvironment) ++gEnvironmentWrites;
    return next(assignment);
}
extern "C" int clearenv() {
    static const auto next = Next<int (*)()>("clearenv");
    if (gWatchEnvironment) ++gEnvironmentWrites;
    return next();
}

// Every setlocale that sets a category, counted while gWatchLocale is set unless the client's own
// thread that sets it makes it, and passed on to the C library.
std::atomic<bool> gWatchLocale{false};
std::atomic<int> gLocaleSetByAnother{0};
thread_local bool tTheClientSetsTheLocale = false;
extern "C" char* setlocale(int category, const char* locale) {
    static const auto next = Next<char* (*)(int, const char*)>("setlocale");
    if (locale && gWatchLocale && !tTheClientSetsTheLocale) ++gLocaleSetByAnother;
    return next(category, locale);
}

namespace {

using namespace std::chrono_literals;

TLClient* gClient = nullptr;
std::atomic<int> gShown{0}, gToClose{0};
// How long the user looks at a window that has come up before closing it (ms; by 10 it has been
// painted).
std::atomic<int> gLooksFor{0};
// Set while the library destroys the first window, which then holds on a moment where gFirstHolds
// is set.
std::atomic<bool> gFirstGoing{false}, gFirstHolds{false};
// Works the Save / Load window once its file is named.
tam::test::SaveOperator gOperator;
// Taken by the window thread at its next look for windows while gTakeHeld is set: it waits there,
// busy, for whoever holds it.
std::mutex gHeld;
std::atomic<bool> gTakeHeld{false}, gTaking{false};
// Set once the first window has been painted whole: its first paint event has returned.
std::atomic<bool> gFirstPainted{false};

// Notes the end of the first window's first paint.
class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !gFirstPainted && qobject_cast<QDialog*>(o) && !noted_) {
            noted_ = true;
            QTimer::singleShot(0, [] { gFirstPainted = true; });
        }
        return false;
    }

private:
    bool noted_ = false;
};

// A thread such as those Qt starts for an application (its D-Bus thread): made on the application's
// thread, moved to itself, running an event loop. While gRegisterNow is set, it registers exit
// handlers at each tick of its timer, 200 at a time, 20,000 for each time it is set (each stays
// until the process ends); gRegisteredNow counts them.
std::atomic<bool> gStartRegistering{false}, gRegistersRunning{false}, gRegisterNow{false};
std::atomic<long> gRegisteredNow{0};
class RegisteringThread final : public QThread {
public:
    RegisteringThread() { moveToThread(this); }

protected:
    void run() override {
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [] {
            for (int n = 0; n < 200 && gRegisterNow && gRegisteredNow < 20000; ++n) {
                on_exit([](int, void*) {}, nullptr);
                ++gRegisteredNow;
            }
        });
        tick.start(1);
        gRegistersRunning = true;
        exec();
    }
};

// On the thread of the application that shows the windows (the library's or the client's own),
// from its start.
void Watch() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (gStartRegistering)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { (new RegisteringThread)->start(); }, Qt::QueuedConnection);
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [] {
        if (gTakeHeld.exchange(false)) {
            gTaking = true;
            std::lock_guard held(gHeld);
        }
        gOperator.Step();
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!w) return;
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
        if (!w->property("seen").toBool()) {
            w->setProperty("seen", true);
            w->setProperty("up since", static_cast<qint64>(now.count()));
            if (++gShown == 1) {
                QObject::connect(w, &QObject::destroyed, [] {
                    gFirstGoing = true;
                    if (gFirstHolds) std::this_thread::sleep_for(100ms);
                });
            }
        }
        if (gToClose > 0 && now.count() - w->property("up since").toLongLong() >= gLooksFor) {
            --gToClose;
            w->reject();
        }
    });
    poll->start(10);
}

void WaitShown(int n) {
    while (gShown < n) std::this_thread::sleep_for(5ms);
}

TLVARIANT Str(const char* text) {
    TLVARIANT v{};
    v.vt = TL_VT_BSTR;
    v.u.bstrVal = TLClientAllocString(gClient, text);
    return v;
}
TLVARIANT R8(double d) {
    TLVARIANT v{};
    v.vt = TL_VT_R8;
    v.u.dblVal = d;
    return v;
}
TLVARIANT I2(int16_t i) {
    TLVARIANT v{};
    v.vt = TL_VT_I2;
    v.u.iVal = i;
    return v;
}

std::string Call(TLTambrex* o, const char* name, std::vector<TLVARIANT> args = {}) {
    TLVARIANT r{};
    TLClientInvokeByName(o, name, args.data(), static_cast<uint32_t>(args.size()), nullptr, &r, nullptr);
    std::string answer = r.vt == TL_VT_BSTR && r.u.bstrVal ? r.u.bstrVal : "";
    TLClientVariantClear(gClient, &r);
    for (TLVARIANT& a : args) TLClientVariantClear(gClient, &a);
    return answer;
}

// An object of the calling thread, with the instrument found.
TLTambrex* Found() {
    TLTambrex* o = nullptr;
    if (TLClientCreate(gClient, &o) != TL_S_OK) std::exit(3);
    int16_t sn = 0;
    if (o->lpVtbl->FND(o, &sn) != TL_S_OK || sn <= 0) std::exit(3);
    return o;
}

// What a script does before it ever shows a window: a plan (recorded in the documents folder), a
// calibration applied, a measurement, calibration and kit files saved and loaded. True when each
// answered as it should.
bool Headless(TLTambrex* o) {
    const std::string home = std::getenv("HOME");
    const std::string cal = home + "/client.cal", kit = home + "/client.kit";
    bool ok = Call(o, "SetFreqPlan", {R8(100), R8(10), I2(101), I2(0), I2(10000)}) == "OK";
    ok = ok && TLClientVirtualBench(gClient, "dut thru") == 0;
    ok = ok && Call(o, "MeasCal", {Str("S21"), Str("THRU")}) == "OK" && Call(o, "AppCal", {Str("S21")}) == "OK";
    ok = ok && Call(o, "Measure", {Str("S21")}) == "OK";
    ok = ok && Call(o, "SaveCal", {Str(cal.c_str())}) == "OK" && Call(o, "LoadCal", {Str(cal.c_str())}) == "OK";
    return ok && Call(o, "SaveKit", {Str(kit.c_str()), I2(1)}) == "OK" &&
           Call(o, "SelectKit", {Str(kit.c_str()), I2(1)}) == "OK";
}

// A window of the library on the calling thread; true when it answered as closed by the user.
bool Window(TLTambrex* o) { return Call(o, "SaveCal", {Str("?")}) == "OK"; }

// Runs `f` on a thread of its own and waits for it.
template <typename F>
auto OnAWorker(F f) {
    decltype(f()) result{};
    std::thread([&] { result = f(); }).join();
    return result;
}

std::string gScenario; // the scenario this process runs

// The exit code of the child `pid` once it has ended, or -1 when a signal ended it or it hung:
// still for 15 s, or running ten times `limit` (what it takes on an idle machine, a few times
// over), whatever it does (testsupport/hang_watch.h); it is then ended, and what the watch saw goes
// to stderr.
int EndedWithin(pid_t pid, std::chrono::milliseconds limit, const std::string& what = "a forked child") {
    const tam::test::Waited w =
        tam::test::WaitUnlessHung(pid, what + " (" + std::to_string(pid) + ") of " + gScenario, {15s, 10 * limit});
    if (!w.hung.empty()) std::fprintf(stderr, "%s\n", w.hung.c_str());
    return w.hung.empty() && WIFEXITED(w.status) ? WEXITSTATUS(w.status) : -1;
}

// Forks a child that runs `child` and ends with what it returns; the child's exit code, or -1 when
// a signal ended it or it hung (EndedWithin).
int InAForkedChildWithin(const std::function<int()>& child, std::chrono::milliseconds limit) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return -2;
    if (pid == 0) std::exit(child());
    return EndedWithin(pid, limit);
}

// ... a child that takes a few seconds at most on an idle machine.
int InAForkedChild(const std::function<int()>& child) { return InAForkedChildWithin(child, 5s); }

// A child forked while the window thread was busy ends within 2 s of its exit (automation/ui/
// forked_child.h), its streams given 0.5 s more where the end writes them itself (platform/
// process_end.h), and on a loaded machine a little later still: one that has not ended this long
// after its exit is past its bound.
constexpr auto kPastItsBound = 6s;

// The monotonic clock, in nanoseconds: a child says when its exit began, its parent when it ended.
long long Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// "ended <code>" where the child `pid`, whose exit began at `exiting` (Now() in the child), has ended
// within its bound of it; past it, or hung, also how long after its exit.
std::string EndedWithinItsBound(pid_t pid, long long exiting, std::chrono::milliseconds limit, const std::string& what) {
    const int code = EndedWithin(pid, limit, what);
    const double after = static_cast<double>(Now() - exiting) / 1e9;
    char said[96];
    if (code >= 0 && after < std::chrono::duration<double>(kPastItsBound).count())
        std::snprintf(said, sizeof said, "ended %d", code);
    else if (code >= 0)
        std::snprintf(said, sizeof said, "ended %d %.1f s after its exit, past its bound", code, after);
    else
        std::snprintf(said, sizeof said, "hung");
    return said;
}

// Three window calls on $CHILD_DISPLAY (the display the process was given where unset), each
// answered at once as without a display: `code` when so, else `code` + 1.
int ThreeHeadlessCalls(int code) {
    if (const char* display = std::getenv("CHILD_DISPLAY")) setenv("DISPLAY", display, 1);
    TLTambrex* o = Found();
    const int shownBefore = gShown; // the parent's, copied
    for (int call = 0; call < 3; ++call)
        if (!Window(o) || gShown != shownBefore) return code + 1;
    return code;
}

// A child's part: three window calls, then a grandchild that makes three of its own. 20 when all
// answered and the grandchild ended so; 21 when a call of the child did not answer headless; the
// grandchild's code otherwise (31 for a call of its own, -1 → 255 for a grandchild that hung).
int ChildAndGrandchild() {
    const int calls = ThreeHeadlessCalls(20);
    if (calls != 20) return calls;
    const int grandchild = InAForkedChildWithin([] { return ThreeHeadlessCalls(30); }, 20s);
    return grandchild == 30 ? 20 : grandchild & 0xff;
}

// With a window up, the window thread held busy at its next look for windows until the lock
// returned is let go: a fork meanwhile does not find it idle, and goes on once its wait runs out.
std::unique_lock<std::mutex> HoldTheWindowThread() {
    WaitShown(1);
    std::unique_lock held(gHeld);
    gTakeHeld = true;
    while (!gTaking) std::this_thread::sleep_for(1ms);
    return held;
}

// A child forked while the window thread is held busy, whose stdout is the pipe `out` (`reader`
// its other end): it writes `bytes` of numbered records through a buffer of `buffer` bytes (the
// C library's own where 0) and calls exit(0).
pid_t ForkAWriter(int out, int reader, size_t bytes, size_t buffer) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    close(reader);
    dup2(out, 1);
    close(out);
    // stdout as a program starts with it: the parent's use of it is not the child's.
    if (!std::freopen(nullptr, "w", stdout)) _exit(2);
    // Left to the process's end: the C library writes from it as exit() ends.
    if (buffer) setvbuf(stdout, new char[buffer], _IOFBF, buffer);
    const std::string records = tam::test::NumberedRecords(bytes);
    for (size_t at = 0; at < records.size(); at += 8) std::fwrite(records.data() + at, 1, 8, stdout);
    std::exit(0);
}

// The answer of SaveCal("?") on the client's own application, whose event loops `end` ends while
// the window is open; "" when a window is still up after.
std::string EndLoopsWithAWindowOpen(int& argc, char** argv, void (*end)()) {
    TLTambrex* o = Found();
    QApplication app(argc, argv);
    std::string answer;
    QTimer::singleShot(0, [&] { answer = Call(o, "SaveCal", {Str("?")}); });
    QTimer ending;
    QObject::connect(&ending, &QTimer::timeout, [end] {
        if (QApplication::activeModalWidget()) end();
    });
    ending.start(10);
    app.exec();
    return QApplication::activeModalWidget() ? "" : answer;
}

void Measuring() {
    TLTambrex* o = Found();
    Call(o, "SetFreqPlan", {R8(100), R8(10), I2(101), I2(0), I2(10000)});
    for (;;) Call(o, "Measure", {Str("S21")});
}

// A plain X client, connecting as Qt's X plug-in does: libxcb's connection to $DISPLAY, and the
// screen the name asks for among the server's. 0 when both are there, 1 otherwise; it may wait for
// good where libxcb does.
int XConnects() {
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW);
    if (!xcb) return 1;
    const auto connect = reinterpret_cast<void* (*)(const char*, int*)>(dlsym(xcb, "xcb_connect"));
    const auto failed = reinterpret_cast<int (*)(void*)>(dlsym(xcb, "xcb_connection_has_error"));
    const auto setup = reinterpret_cast<const void* (*)(void*)>(dlsym(xcb, "xcb_get_setup"));
    const auto screens = reinterpret_cast<int (*)(const void*)>(dlsym(xcb, "xcb_setup_roots_length"));
    int screen = 0;
    void* c = connect(nullptr, &screen);
    return failed(c) == 0 && screen < screens(setup(c)) ? 0 : 1;
}

// An exit handler: a thread of its own makes a first window call and says "answered" where it
// answers as without a display; the handler returns once it has, or after $WAIT_MS (100 ms where
// unset).
void WindowCallOnAnotherThread() {
    const int most = std::getenv("WAIT_MS") ? std::atoi(std::getenv("WAIT_MS")) : 100;
    auto answered = std::make_shared<std::promise<void>>();
    auto answer = answered->get_future();
    std::thread([answered] {
        if (Window(Found()) && gShown == 0) {
            std::puts("answered");
            std::fflush(stdout);
        }
        answered->set_value();
    }).detach();
    answer.wait_for(std::chrono::milliseconds(most));
}

// A kit saved to "?" (no file): a run-time error, whose details the library keeps for the thread
// ("Path/File access error", longer than a string holds in place). Its code and description.
std::string FailedSave(TLTambrex* o) {
    TLVARIANT name = Str("?");
    TLBSTR answer = nullptr;
    const HRESULT hr = o->lpVtbl->SaveKit(o, &name, 1, &answer);
    TLClientVariantClear(gClient, &name);
    TLClientFreeString(gClient, answer);
    TLEXCEPINFO info{};
    const bool details = TLClientGetErrorInfo(gClient, &info) == TL_S_OK && info.bstrDescription;
    char said[160];
    std::snprintf(said, sizeof said, "0x%08X %s", static_cast<unsigned>(hr), details ? info.bstrDescription : "without details");
    TLClientFreeString(gClient, info.bstrSource);
    TLClientFreeString(gClient, info.bstrDescription);
    return said;
}

// An exit handler: operations on the object of the thread that ends the process (main), each
// answer on a line: a window call, a plan, a calibration saved and loaded, a kit saved nowhere, the
// instrument closed.
TLTambrex* gEndingThreadsObject = nullptr;
void OperationsOnTheEndingThread() {
    TLTambrex* o = gEndingThreadsObject;
    const int shownBefore = gShown;
    const std::string window = Call(o, "SaveCal", {Str("?")});
    std::printf("SaveCal %s%s\n", window.c_str(), gShown == shownBefore ? "" : ", shown");
    std::printf("SetFreqPlan %s\n", Call(o, "SetFreqPlan", {R8(100), R8(10), I2(101), I2(0), I2(10000)}).c_str());
    const std::string cal = std::string(std::getenv("HOME")) + "/at-the-end.cal";
    std::printf("SaveCal %s\n", Call(o, "SaveCal", {Str(cal.c_str())}).c_str());
    std::printf("LoadCal %s\n", Call(o, "LoadCal", {Str(cal.c_str())}).c_str());
    std::printf("SaveKit %s\n", FailedSave(o).c_str());
    std::printf("CloseVNA %s\n", Call(o, "CloseVNA").c_str());
    std::fflush(stdout);
}

// Makes `fd` a pipe or a socket that nobody reads, filled to the brim, or one whose reader has gone.
void NobodyReads(int fd, bool socket, bool full) {
    int ends[2];
    if ((socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends)) != 0) std::exit(3);
    const int reader = ends[0], writer = ends[1];
    if (full) {
        tam::test::FillToTheBrim(writer);
    } else {
        close(reader);
    }
    dup2(writer, fd);
}

// A thread of the process that registers exit handlers from the moment a fork is about to be made
// until it is made, as the window thread registers Qt's as the first window comes up: the C
// library's lock of their list is held at the fork (the registering thread, at most 32 handlers
// after its start, asks the allocator for room with that lock held, and the fork holds the
// allocator's locks). Its step before a fork is registered before the library loads, so that it
// runs last, once the library's own has waited for the window thread. on_exit() in place of
// atexit(), which would pass through this client's count of the library's handlers first.
pid_t gRegistersHere = 0; // the process that has that thread (not its children)
std::atomic<bool> gRegistering{false};
std::atomic<long> gRegisteredSince{0};
void RegisterDuringForks() {
    gRegistersHere = getpid();
    pthread_atfork(
        [] {
            if (getpid() != gRegistersHere) return;
            gRegisteredSince = 0;
            gRegistering = true;
            while (gRegisteredSince < 8) std::this_thread::yield();
        },
        [] { gRegistering = false; }, nullptr);
    std::thread([] {
        for (;;) {
            // A look every 10 ms: one a millisecond would keep a hung client's processes from ever
            // looking still to the watch (testsupport/hang_watch.h).
            while (!gRegistering) std::this_thread::sleep_for(10ms);
            // Bounded: a fork takes a moment, and every handler stays until the process ends.
            for (int n = 0; gRegistering && n < 100000; ++n) {
                on_exit([](int, void*) {}, nullptr);
                ++gRegisteredSince;
            }
        }
    }).detach();
}

// In a child: whether the lock of the exit handlers is held for good, as a child forked from here
// finds it: one that registers a handler waits for it, still (testsupport/hang_watch.h), for
// seconds (it is then killed); a probe that is merely slow on a busy machine is not still.
bool ExitHandlersLockHeld() {
    const pid_t probe = fork();
    if (probe == 0) {
        on_exit([](int, void*) {}, nullptr);
        _exit(0);
    }
    const tam::test::Waited w = tam::test::WaitUnlessHung(probe, "the probe of the exit handlers' lock", {2s, 60s});
    return !w.hung.empty() || !WIFEXITED(w.status) || WEXITSTATUS(w.status) != 0;
}


// A second exit() that the first one waits for: the first one's exit handler lets a thread of the
// client's go and joins it, and that thread calls exit(3) at once. Main has called the library
// once; with $WINDOW a window is up on another thread (nobody closes it); with $EXITER_USED the
// second exiting thread has called the library before; with $IN_A_FORK that thread forks, and
// its exit(3) comes from a SIGINT handler as the signal interrupts the fork, after the library's
// own step before it (a fork handler of the client's, installed before the library was loaded,
// raises the signal). Main says "exiting" as it calls exit(5), a line left in stdout's buffer.
std::atomic<bool> gSecondGo{false}, gSignalInTheFork{false};
std::thread gSecondExiter;
void LetTheSecondExitGo() {
    gSecondGo = true;
    gSecondExiter.join();
}
void SignalInTheFork() {
    if (gSignalInTheFork.exchange(false)) raise(SIGINT);
}
int SecondExitJoinedByTheFirst() {
    Found();
    if (std::getenv("WINDOW")) {
        std::thread([] { Window(Found()); }).detach();
        WaitShown(1);
    }
    std::atomic<bool> ready{false};
    gSecondExiter = std::thread([&ready] {
        if (std::getenv("EXITER_USED")) Found();
        ready = true;
        while (!gSecondGo) std::this_thread::sleep_for(1ms);
        if (std::getenv("IN_A_FORK")) {
            struct sigaction on{};
            on.sa_handler = [](int) { std::exit(3); };
            sigemptyset(&on.sa_mask);
            sigaction(SIGINT, &on, nullptr);
            gSignalInTheFork = true;
            if (fork() == 0) _exit(1); // not reached: the signal's exit ends the process first
            std::exit(4);
        }
        std::exit(3);
    });
    while (!ready) std::this_thread::sleep_for(1ms);
    std::atexit(LetTheSecondExitGo);
    std::puts("exiting");
    std::fflush(stdout);
    std::fputs("buffered\n", stdout);
    std::exit(5);
}

// exit(6) from a SIGINT handler that interrupts a thread waiting in a window call (a window up,
// nobody closing it): main's own call, or a worker's ($WORKER). Another thread, with SIGINT blocked,
// says "exiting", leaves a line in stdout's buffer and sends the signal to the calling thread.
int ExitFromASignalHandlerDuringAWindowCall() {
    struct sigaction on{};
    on.sa_handler = [](int) { std::exit(6); };
    sigemptyset(&on.sa_mask);
    on.sa_flags = SA_RESTART;
    sigaction(SIGINT, &on, nullptr);
    const auto signalWhenShown = [](pthread_t caller) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        WaitShown(1);
        std::this_thread::sleep_for(100ms); // the caller waiting for its answer
        std::puts("exiting");
        std::fflush(stdout);
        std::fputs("buffered\n", stdout);
        pthread_kill(caller, SIGINT);
    };
    if (std::getenv("WORKER")) {
        std::thread caller([] { Window(Found()); });
        std::thread(signalWhenShown, caller.native_handle()).detach();
        caller.join();
    } else {
        std::thread(signalWhenShown, pthread_self()).detach();
        Window(Found());
    }
    return 1; // the window call answered: nobody closed it
}

// GLib's functions that a client with a loop of its own on GLib's default context calls, from the
// GLib that Qt has loaded.
struct Glib {
    using Poll = int (*)(void*, unsigned, int);
    void* (*newLoop)(void*, int) = nullptr;
    void (*run)(void*) = nullptr;
    void (*quit)(void*) = nullptr;
    void* (*defaultContext)() = nullptr;
    unsigned (*timeoutAdd)(unsigned, int (*)(void*), void*) = nullptr;
    Poll (*pollOf)(void*) = nullptr;
    void (*setPoll)(void*, Poll) = nullptr;
    bool Loaded() {
        void* g = dlopen("libglib-2.0.so.0", RTLD_NOW);
        if (!g) return false;
        newLoop = reinterpret_cast<decltype(newLoop)>(dlsym(g, "g_main_loop_new"));
        run = reinterpret_cast<decltype(run)>(dlsym(g, "g_main_loop_run"));
        quit = reinterpret_cast<decltype(quit)>(dlsym(g, "g_main_loop_quit"));
        defaultContext = reinterpret_cast<decltype(defaultContext)>(dlsym(g, "g_main_context_default"));
        timeoutAdd = reinterpret_cast<decltype(timeoutAdd)>(dlsym(g, "g_timeout_add"));
        pollOf = reinterpret_cast<decltype(pollOf)>(dlsym(g, "g_main_context_get_poll_func"));
        setPoll = reinterpret_cast<decltype(setPoll)>(dlsym(g, "g_main_context_set_poll_func"));
        return newLoop && run && quit && defaultContext && timeoutAdd && pollOf && setPoll;
    }
};
Glib gGlib;
std::atomic<long> gTicks{0};
Glib::Poll gClientsPoll = nullptr;
int ClientsOwnPoll(void* fds, unsigned count, int timeout) { return gClientsPoll(fds, count, timeout); }

// Whether the client's loop ticks (its timeout every 10 ms) within `limit`.
bool Ticking(std::chrono::milliseconds limit) {
    const long before = gTicks;
    for (const auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
        if (gTicks >= before + 3) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// A thread of the client runs a GLib loop on the default context (with $OWN_POLL, a poll function of
// its own set before), its timeout ticking every 10 ms, while another thread makes window calls,
// each closed once it has been up a moment: before the loop starts ($WINDOW_FIRST) and while it
// runs. 0 where every window showed and answered, the loop ticked throughout and quit when asked,
// and the default context's poll function stayed the client's (GLib's own, or its own); 1 where a
// window did not answer, 2 where the loop stopped ticking, 3 where the poll function changed, 4
// where GLib is not there.
int GlibDefaultLoopBesideWindows() {
    if (!gGlib.Loaded()) return 4;
    void* context = gGlib.defaultContext();
    if (std::getenv("OWN_POLL")) {
        gClientsPoll = gGlib.pollOf(context);
        gGlib.setPoll(context, ClientsOwnPoll);
    }
    const Glib::Poll poll = gGlib.pollOf(context);
    TLTambrex* o = Found();
    gLooksFor = 300;
    if (std::getenv("WINDOW_FIRST")) {
        gToClose = 1;
        if (!Window(o)) return 1;
    }
    void* loop = gGlib.newLoop(nullptr, 0);
    gGlib.timeoutAdd(10, [](void*) -> int { return ++gTicks, 1; }, nullptr);
    std::thread running([loop] { gGlib.run(loop); });
    if (!Ticking(5s)) return 2;
    gToClose = 1;
    if (!Window(o)) return 1;
    if (!Ticking(5s)) return 2;
    // The library's next window on the same thread, shown again.
    gToClose = 1;
    if (!Window(o)) return 1;
    gGlib.quit(loop);
    running.join();
    return gGlib.pollOf(context) == poll ? 0 : 3;
}

// The client set a variable of its own as it began (the environment then an array of the C
// library's own, which a write moves, freeing the old one); a thread of its own reads the environment
// throughout, a name nobody sets and QT_NO_GLIB, while a worker's first window comes up and is
// closed. 0 where nothing wrote the environment meanwhile, its array stayed where it was and the
// reader never saw QT_NO_GLIB; 1 where no window came up and answered, 4 where something wrote the
// environment, 5 where the reader saw QT_NO_GLIB, 6 where the array moved.
int TheEnvironmentDuringTheFirstWindow() {
    setenv("TAMBREL_CLIENTS_OWN", "1", 1);
    char** const array = environ;
    gWatchEnvironment = true;
    std::atomic<bool> done{false}, sawIt{false};
    std::thread reader([&done, &sawIt] {
        while (!done) {
            if (std::getenv("TAMBREL_NOBODY_SETS_THIS")) std::abort();
            if (std::getenv("QT_NO_GLIB")) sawIt = true;
        }
    });
    gToClose = 1;
    const bool answered = OnAWorker([] { return Window(Found()) && gShown == 1; });
    done = true;
    reader.join();
    gWatchEnvironment = false;
    if (!answered) return 1;
    if (gEnvironmentWrites) return 4;
    if (sawIt) return 5;
    return environ == array ? 0 : 6;
}

// A client that never set a locale (the C one every program starts in), whose environment names
// another, while a worker's first window comes up and is closed: a thread of the client's sets the
// numbers' category to "C" and "C.UTF-8" in turn, reading each back, and another prints a number
// with a decimal point again and again. It says what it saw; 0 where nothing but that thread set the
// process's locale, every reading was what it had just set, every number had its point and after it
// the numbers' category is the thread's last and every other one the C locale; 1 where no window
// came up and answered, 7 otherwise.
int TheLocaleThroughTheFirstWindow() {
    std::atomic<bool> done{false};
    std::atomic<int> undone{0}, commas{0};
    const char* last = "C";
    std::thread setter([&] {
        tTheClientSetsTheLocale = true;
        for (int n = 0; !done; ++n) {
            last = n % 2 ? "C.UTF-8" : "C";
            std::setlocale(LC_NUMERIC, last);
            if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), last) != 0) ++undone;
        }
    });
    std::thread printer([&] {
        for (char printed[16]; !done;)
            if (std::snprintf(printed, sizeof printed, "%.1f", 1.5) && std::strcmp(printed, "1.5") != 0) ++commas;
    });
    gWatchLocale = true;
    gToClose = 1;
    const bool answered = OnAWorker([] { return Window(Found()) && gShown == 1; });
    gWatchLocale = false;
    done = true;
    setter.join();
    printer.join();
    int changed = std::strcmp(std::setlocale(LC_NUMERIC, nullptr), last) != 0 ? 1 : 0;
    for (const int category : {LC_CTYPE, LC_TIME, LC_COLLATE, LC_MONETARY, LC_MESSAGES, LC_PAPER, LC_NAME, LC_ADDRESS,
                               LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION})
        if (std::strcmp(std::setlocale(category, nullptr), "C") != 0) ++changed;
    std::printf("set by another %d, read back otherwise %d, commas %d, categories changed %d\n", gLocaleSetByAnother.load(),
                undone.load(), commas.load(), changed);
    if (!answered) return 1;
    return gLocaleSetByAnother == 0 && undone == 0 && commas == 0 && changed == 0 ? 0 : 7;
}

// exit(6) from a SIGINT handler that interrupts a worker inside fork(), a window up on another
// thread (nobody closes it). The signal comes from a timer of the forking thread's, $AFTER_US
// microseconds after the client's own step before the fork:
//  - by default that step is one installed before the library was loaded, so run after the
//    library's: the signal comes as the C library makes the child holding its allocator's lock for
//    that thread, the fork made slow by the 256 MiB the process has written, whose page tables the
//    child gets a copy of. With $EMPTIES_ITS_CACHE the step first takes every small free block, so
//    that the thread's allocator keeps none for quick reuse, as a step that allocates may leave it:
//    the thread's next allocation then waits for that lock.
//  - with $IN_THE_LIBRARYS_STEP it is one installed after the library was loaded, so run before the
//    library's, and the window thread is held busy: the signal comes while the library's step waits
//    for that thread.
// With $EXITER_USED the forking thread has called the library. It says "exiting" and leaves a line
// in stdout's buffer before it forks; 1 where the signal never came.
std::atomic<bool> gTimeTheFork{false};
timer_t gForkTimer{};
// The C library's allocator keeps a few free blocks of each size up to 1032 bytes for each thread,
// and refills them from the blocks of that size freed anywhere: every free one of each size is taken
// (never given back), until a block is cut from fresh memory, right after the one before, nine times
// in a row. The thread then keeps none.
void* volatile gTaken = nullptr; // so that no allocation here is left out
void TakeEveryFreeSmallBlock() {
    for (size_t size = 24; size <= 1032; size += 16) { // one of each size the allocator tells apart
        const size_t step = size + 8;                  // the block with the allocator's own word
        uintptr_t last = 0;
        for (int inARow = 0, taken = 0; inARow < 9 && taken < 20000; ++taken) {
            gTaken = std::malloc(size);
            const auto block = reinterpret_cast<uintptr_t>(gTaken);
            inARow = last && block == last + step ? inARow + 1 : 0;
            last = block;
        }
    }
}
void SignalDuringTheFork() {
    if (!gTimeTheFork.exchange(false)) return;
    if (std::getenv("EMPTIES_ITS_CACHE")) TakeEveryFreeSmallBlock();
    itimerspec at{};
    const long ns = std::max(1L, std::atol(std::getenv("AFTER_US")) * 1000L);
    at.it_value.tv_sec = ns / 1'000'000'000;
    at.it_value.tv_nsec = ns % 1'000'000'000;
    timer_settime(gForkTimer, 0, &at, nullptr);
}
int ExitFromASignalHandlerInterruptingAFork() {
    struct sigaction on{};
    on.sa_handler = [](int) { std::exit(6); };
    sigemptyset(&on.sa_mask);
    sigaction(SIGINT, &on, nullptr);
    constexpr size_t kWritten = size_t{256} << 20;
    auto* memory = static_cast<char*>(mmap(nullptr, kWritten, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (memory == MAP_FAILED) return 2;
    for (size_t at = 0; at < kWritten; at += 4096) memory[at] = 1;
    std::thread([] { Window(Found()); }).detach();
    WaitShown(1);
    std::unique_lock<std::mutex> held;
    if (std::getenv("IN_THE_LIBRARYS_STEP")) {
        pthread_atfork(SignalDuringTheFork, nullptr, nullptr);
        held = HoldTheWindowThread();
    }
    std::thread([] {
        if (std::getenv("EXITER_USED")) Found();
        sigevent to{};
        to.sigev_notify = SIGEV_THREAD_ID;
        to.sigev_signo = SIGINT;
        to._sigev_un._tid = static_cast<pid_t>(gettid());
        if (timer_create(CLOCK_MONOTONIC, &to, &gForkTimer) != 0) std::exit(2);
        std::puts("exiting");
        std::fflush(stdout);
        std::fputs("buffered\n", stdout);
        gTimeTheFork = true;
        const pid_t child = fork();
        if (child == 0) _exit(1);
        if (child > 0) waitpid(child, nullptr, 0);
        for (int waited = 0; waited < 1000; ++waited) std::this_thread::sleep_for(10ms); // for a late signal
        std::exit(1);
    }).join();
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    qAddPreRoutine(Watch);
    if (argc != 2) return 2;
    gScenario = argv[1];
    if (std::string(argv[1]) == "x-connects") return XConnects();
    // As a script host may do: the library loaded and used by other threads only, never by the
    // one that ends the process.
    const bool elsewhere = std::string(argv[1]) == "end-from-a-thread-that-never-used-the-library" ||
                           std::string(argv[1]) == "end-from-elsewhere-during-a-display-check" ||
                           std::string(argv[1]) == "first-window-call-in-an-earlier-exit-handler";
    if (std::string(argv[1]) == "first-window-call-in-an-earlier-exit-handler") std::atexit(WindowCallOnAnotherThread);
    if (std::string(argv[1]) == "children-forked-while-exit-handlers-are-registered") RegisterDuringForks();
    if (std::string(argv[1]) == "second-exit-joined-by-the-first" && std::getenv("IN_A_FORK"))
        pthread_atfork(SignalInTheFork, nullptr, nullptr);
    if (std::string(argv[1]) == "exit-from-a-signal-handler-interrupting-a-fork") pthread_atfork(SignalDuringTheFork, nullptr, nullptr);
    if (std::string(argv[1]) == "operations-in-an-exit-handler-on-the-ending-thread" && std::getenv("EARLY"))
        std::atexit(OperationsOnTheEndingThread);
    // ... or loaded by a thread of the scenario's own, which has ended before the process ends.
    const bool loadedByTheScenario = std::string(argv[1]) == "end-soon-after-a-window-of-an-ended-thread" ||
                                     std::string(argv[1]) == "end-soon-after-a-first-paint";
    HRESULT opened = TL_E_FAIL;
    if (elsewhere) std::thread([&opened] { opened = TLClientOpen("Tambrelink.Tambrex", &gClient); }).join();
    else if (!loadedByTheScenario) opened = TLClientOpen("Tambrelink.Tambrex", &gClient);
    if (opened != TL_S_OK && !loadedByTheScenario) return 2;
    const std::map<std::string, std::function<int()>> scenarios = {
        // The first window after headless operations, on the same thread or another one: it is
        // closed as a user closes it and answers.
        {"headless-main-window-main",
         [] {
             TLTambrex* o = Found();
             gToClose = 1;
             return Headless(o) && Window(o) ? 0 : 1;
         }},
        {"headless-worker-window-main",
         [] {
             // The worker is still running when the window comes up.
             std::promise<bool> headless;
             std::promise<void> answered;
             std::thread worker([&] {
                 headless.set_value(Headless(Found()));
                 answered.get_future().wait();
             });
             const bool ok = headless.get_future().get();
             gToClose = 1;
             const bool shown = Window(Found());
             answered.set_value();
             worker.join();
             return ok && shown ? 0 : 1;
         }},
        {"headless-main-window-worker",
         [] {
             const bool headless = Headless(Found());
             gToClose = 1;
             return headless && OnAWorker([] { return Window(Found()); }) ? 0 : 1;
         }},
        // The process ends while the library's first window is open on a thread left running.
        {"end-with-the-first-window-open",
         [] {
             Found();
             std::thread([] { Window(Found()); }).detach();
             WaitShown(1);
             return 7;
         }},
        // ... with the window thread held busy for good (main holds what it waits for), 1,000 bytes
        // left in stdout's buffer and stdout a full pipe that nobody reads.
        {"end-with-the-window-thread-held-and-stdout-full",
         [] {
             std::thread([] { Window(Found()); }).detach();
             HoldTheWindowThread().release();
             NobodyReads(1, false, true);
             std::fputs(tam::test::NumberedRecords(1000).c_str(), stdout);
             return 6;
         }},
        // ... with one window open and another thread waiting for its turn to show one.
        {"end-with-a-window-queued",
         [] {
             std::thread([] { Window(Found()); }).detach();
             WaitShown(1);
             std::atomic<bool> asking{false};
             std::thread([&asking] {
                 TLTambrex* o = Found();
                 asking = true;
                 Window(o);
             }).detach();
             while (!asking) std::this_thread::sleep_for(1ms);
             std::this_thread::sleep_for(20ms);
             return 5;
         }},
        // ... after the thread of an earlier window has ended, with a window open on another and a
        // third thread measuring.
        {"end-after-a-windows-thread-ended",
         [] {
             gToClose = 1;
             std::thread([] { Window(Found()); }).join();
             std::thread([] { Window(Found()); }).detach();
             std::thread(Measuring).detach();
             WaitShown(2);
             std::this_thread::sleep_for(20ms);
             return 6;
         }},
        // ... while the thread of an earlier window ends, as the library destroys that window.
        {"end-as-a-windows-thread-ends",
         [] {
             gFirstHolds = true;
             gToClose = 1;
             std::atomic<bool> answered{false};
             std::thread([&answered] {
                 Window(Found());
                 answered = true;
                 while (!gFirstGoing) std::this_thread::sleep_for(1ms);
             }).detach();
             while (!answered) std::this_thread::sleep_for(1ms);
             return 8;
         }},
        // ... by a thread that has never loaded or called the library, with a window open (after
        // its first paint) and a thread measuring (3 where the call answered without a window).
        {"end-from-a-thread-that-never-used-the-library",
         [] {
             static std::atomic<bool> answered{false};
             std::thread([] {
                 Window(Found());
                 answered = true;
             }).detach();
             std::thread(Measuring).detach();
             while (gShown < 1)
                 if (answered) return 3; // no window came up
                 else std::this_thread::sleep_for(5ms);
             std::this_thread::sleep_for(300ms);
             return 4;
         }},
        // A window asked for twice, on whatever display the environment names, closed each time as
        // the user closes it: 0 when it was shown (the thread's one window, shown again), 10 when
        // both calls answered as without a display, the library having made no application. 11
        // when the second of those waited as long as a display check may (3 s), where a check
        // still waiting on the display should have been left to itself and answered at once.
        {"two-windows",
         [] {
             TLTambrex* o = Found();
             gToClose = 2;
             if (!Window(o)) return 1;
             const auto second = std::chrono::steady_clock::now();
             if (!Window(o)) return 1;
             if (gShown > 0) return gToClose == 0 ? 0 : 1;
             if (std::chrono::steady_clock::now() - second > 2500ms) return 11;
             return QCoreApplication::instance() ? 1 : 10;
         }},
        // The first window call on a display that passes the library's check and then refuses Qt's
        // own connection: it answers as without a display, and the client goes on (1 where it did
        // not answer so); the next one checks again and shows its window (2 where it did not).
        {"window-after-qt-was-refused",
         [] {
             TLTambrex* o = Found();
             if (!Window(o) || gShown != 0) return 1;
             gToClose = 1;
             return Window(o) && gShown == 1 ? 0 : 2;
         }},
        // exit() while another thread is in a window call (on a display that never answers).
        {"exit-during-a-window-call",
         []() -> int {
             std::atomic<bool> calling{false};
             std::thread([&calling] {
                 TLTambrex* o = Found();
                 calling = true;
                 Window(o);
             }).detach();
             while (!calling) std::this_thread::sleep_for(1ms);
             std::this_thread::sleep_for(300ms);
             std::exit(4);
         }},
        // A child forked after a window of the parent: its window calls answer at once, as without
        // a display, on its thread or a new one, and it calibrates, measures and saves; a child that
        // calls nothing ends.
        // Then the parent still shows its windows.
        // What went otherwise is said on stdout.
        {"fork-after-a-window",
         [] {
             TLTambrex* o = Found();
             gToClose = 1;
             if (!Window(o)) {
                 std::puts("the first window did not answer");
                 return 1;
             }
             const int calling = InAForkedChild([o] {
                 const int shownBefore = gShown;
                 const bool window = Window(o);
                 const std::string diag = Call(o, "InsDiag");
                 const bool worker = OnAWorker([] { return Window(Found()); }), headless = Headless(o);
                 if (window && diag == "Tests not performed" && worker && headless && gShown == shownBefore) return 21;
                 std::printf("child: window %d, InsDiag \"%s\", window on a worker %d, measured and saved %d, shown %d\n",
                             window, diag.c_str(), worker, headless, gShown - shownBefore);
                 std::fflush(stdout);
                 return 22;
             });
             const int idle = InAForkedChild([] { return 23; });
             gToClose = 1;
             const bool last = Window(o);
             if (calling == 21 && idle == 23 && last) return 0;
             std::printf("child %d, idle child %d, the last window %s\n", calling, idle, last ? "answered" : "did not answer");
             return 1;
         }},
        // Children forked after a window of the parent end each way a C program ends, with their own
        // code and the client's exit handler (registered before the first window) run, whatever Qt
        // started for that window: a child that calls a window (headless) and returns from main,
        // calls exit() or calls exit() from a thread, and one that never calls the library. Each
        // child's handler says "ended <its code>"; the parent's says "ended 0".
        {"forked-children-end-each-way",
         []() -> int {
             static int ending = 0;
             std::atexit([] {
                 std::printf("ended %d\n", ending);
                 std::fflush(stdout);
             });
             TLTambrex* o = Found();
             gToClose = 1;
             if (!Window(o) || gShown != 1) return 1;
             std::fflush(stdout);
             enum class End { Return, Exit, ExitFromAThread };
             const struct {
                 int code;
                 bool calls;
                 End how;
             } ways[] = {{31, true, End::Return}, {32, true, End::Exit}, {33, true, End::ExitFromAThread}, {34, false, End::Return}};
             for (const auto& way : ways) {
                 const pid_t pid = fork();
                 if (pid == 0) {
                     ending = way.code;
                     if (way.calls && !Window(o)) ending = 35; // headless: answered as closed
                     if (way.how == End::Exit) std::exit(ending);
                     if (way.how == End::ExitFromAThread) std::thread([] { std::exit(ending); }).join();
                     return ending; // from main
                 }
                 if (EndedWithin(pid, 5s, "the child ending with " + std::to_string(way.code)) != way.code) return 1;
             }
             return 0;
         }},
        // Children forked one after another while the first window comes up and goes (Qt loading
        // its plug-ins, starting D-Bus), each ending at once through exit(): every one ends, with its
        // own status (one that hangs is ended, and what its watch saw is said).
        {"forks-while-the-first-window-comes-up",
         [] {
             gToClose = 1;
             std::atomic<bool> done{false};
             std::thread shower([&done] {
                 Window(Found());
                 done = true;
             });
             int forks = 0;
             bool ended = true;
             while (ended && (!done || forks < 20)) {
                 std::fflush(stdout);
                 const pid_t pid = fork();
                 if (pid == 0) std::exit(7);
                 ++forks;
                 const tam::test::Waited w = tam::test::WaitUnlessHung(pid, "fork " + std::to_string(forks) + " of " + gScenario, {15s, 50s});
                 const int status = w.status;
                 ended = w.hung.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 7;
                 if (!ended) { // said on stdout, which the test shows
                     const std::string how = !w.hung.empty()     ? w.hung
                                             : WIFEXITED(status) ? "ended " + std::to_string(WEXITSTATUS(status))
                                                                 : std::string("ended by a signal");
                     std::printf("fork %d: %s\n", forks, how.c_str());
                 }
             }
             shower.join();
             return ended && gShown == 1 ? 0 : 1;
         }},
        // Children forked while a thread that Qt's way started on the library's application
        // registers exit handlers (a fork step of the client's lets each fork go on only once the
        // thread has registered 8 more since it began): each registers one of its own and ends
        // through exit() with its code, none waiting for the C library's lock of its exit handlers.
        // Each one that does not says so on stdout.
        {"forks-while-a-thread-of-the-application-registers",
         []() -> int {
             gStartRegistering = true;
             TLTambrex* o = Found();
             gToClose = 1;
             if (!Window(o)) return 1;
             while (!gRegistersRunning) std::this_thread::sleep_for(1ms);
             pthread_atfork(
                 [] {
                     gRegisteredNow = 0;
                     gRegisterNow = true;
                     while (gRegisteredNow < 8) std::this_thread::yield();
                 },
                 [] { gRegisterNow = false; }, nullptr);
             int ended = 0;
             for (int round = 0; round < 20; ++round) {
                 const int code = InAForkedChild([] {
                     on_exit([](int, void*) {}, nullptr);
                     return 7;
                 });
                 if (code == 7) ++ended;
                 else std::printf("fork %d: %s\n", round, code < 0 ? "hung or ended by a signal" : ("ended " + std::to_string(code)).c_str());
             }
             return ended == 20 ? 0 : 1;
         }},
        // A thread forks children without pause (each ends at once) while the user saves a
        // calibration over an existing file through the Save / Load window, ten times: the file
        // was written before without the library, so the window's save is the process's first.
        {"saves-in-a-window-while-forking",
         []() -> int {
             const std::string file = std::string(std::getenv("HOME")) + "/over.cal";
             if (FILE* f = std::fopen(file.c_str(), "w")) {
                 std::fputs("old\n", f);
                 std::fclose(f);
             }
             gOperator.file = QString::fromStdString(file);
             std::atomic<bool> stop{false};
             std::atomic<int> forks{0};
             // A fork that waited for the window thread as long as it may (5 s) found it waiting
             // for the fork's own thread.
             std::chrono::steady_clock::duration longest{};
             std::thread forker([&] {
                 while (!stop) {
                     const auto before = std::chrono::steady_clock::now();
                     const pid_t pid = fork();
                     if (pid == 0) _exit(0);
                     longest = std::max(longest, std::chrono::steady_clock::now() - before);
                     if (pid > 0 && waitpid(pid, nullptr, 0) == pid) ++forks;
                 }
             });
             TLTambrex* o = Found();
             bool answered = true;
             for (int i = 0; i < 10 && answered; ++i) answered = Window(o);
             stop = true;
             forker.join();
             struct stat st {};
             const bool written = stat(file.c_str(), &st) == 0 && st.st_size > 100;
             std::printf("saved %d, %s\n", gOperator.saved.load(),
                         forks == 0 ? "no fork" : longest < 2500ms ? "forks without waiting" : "a fork waited");
             return answered && written && gOperator.saved == 10 && gOperator.failed == 0 ? 0 : 1;
         }},
        // A fork while the window thread waits for something the forking thread holds (here a lock
        // of the client's; as well Qt's D-Bus thread, which the window thread waits for as it
        // connects): the fork goes on after a while. Its child shows no window (the parent's window
        // thread may hold Qt's locks for good there), calls a window, which answers at once, and
        // ends with its code, also where an exit handler of its waits for good (here for that lock,
        // which no thread of the child will give back).
        {"fork-while-the-window-thread-waits-for-the-forker",
         []() -> int {
             std::atexit([] {
                 if (!gHeld.try_lock()) {
                     std::puts("exit handler waits");
                     std::fflush(stdout);
                     gHeld.lock();
                 }
             });
             std::thread shower([] { Window(Found()); });
             std::unique_lock held = HoldTheWindowThread();
             std::this_thread::sleep_for(50ms);
             std::fflush(stdout);
             const auto before = std::chrono::steady_clock::now();
             const pid_t pid = fork();
             if (pid == 0) {
                 const bool headless = Window(Found()) && gShown == 1;
                 std::exit(headless ? 12 : 13);
             }
             const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
             held.unlock();
             gToClose = 1;
             const int code = EndedWithin(pid, 10s, "the child");
             shower.join();
             std::printf("child %d\n", code);
             // The fork's wait is bounded (5 s, automation/ui/fork_gate.h): twice that is past it.
             return waited < 10 && code == 12 ? 0 : 1;
         }},
        // Children forked while the window thread is busy (the fork's wait runs out), whose stdout
        // is a pipe, each calling exit(0) with its buffer still to be written: one has written 8 MiB
        // of numbered records through a 4 MiB buffer to a pipe read 1 MiB a second (64 KiB each
        // 1/16 s), the other 1,000 bytes through the C library's buffer to a full pipe that nobody
        // reads for 4 s, past the child's bound. A line for each: "<what>: <how its bytes arrived>,
        // ended <code>" ("whole": each once, in order).
        {"children-forked-while-busy-write-to-slow-pipes",
         []() -> int {
             std::thread shower([] { Window(Found()); });
             std::unique_lock held = HoldTheWindowThread();
             const struct {
                 const char* what;
                 size_t bytes, buffer;
                 bool full;
             } children[] = {{"8 MiB to a slow reader", 8 << 20, 4 << 20, false},
                             {"1000 bytes to a full pipe read after 4 s", 1000, 0, true}};
             for (const auto& c : children) {
                 int ends[2];
                 if (pipe2(ends, O_CLOEXEC) != 0) return 1;
                 const std::string filling = c.full ? tam::test::FillToTheBrim(ends[1]) : "";
                 const pid_t pid = ForkAWriter(ends[1], ends[0], c.bytes, c.buffer);
                 close(ends[1]);
                 if (c.full) std::this_thread::sleep_for(4s);
                 const std::string got = tam::test::ReadSlowly(ends[0], 64 << 10, c.full ? 0us : 62500us);
                 close(ends[0]);
                 const int code = pid > 0 ? EndedWithin(pid, 5s) : -2;
                 const std::string sent = tam::test::NumberedRecords(c.bytes);
                 const std::string arrived = got.compare(0, filling.size(), filling) == 0
                                                 ? tam::test::HowItArrived(got.substr(filling.size()), sent)
                                                 : "the filling not whole";
                 std::printf("%s: %s, ended %d\n", c.what, arrived.c_str(), code);
             }
             held.unlock();
             gToClose = 1;
             shower.join();
             return 0;
         }},
        // Children forked while the window thread waits for what the forking process holds (the
        // fork's wait runs out) and while another thread registers exit handlers, so that the C
        // library's lock of their list stays held in the child (each child tells whether it was;
        // tried three times for one that was). Each makes a window call, answered as without a
        // display, measures and saves over existing files (as Headless), and ends: through exit(21) on the thread that forked it; as that thread (not
        // the parent's main one), the child's last, returns; or through exit(21) after a grandchild
        // of its own, forked by another thread of the child's, has made a window call and called
        // exit(22) on that thread. Each ends within its bound of its exit (kPastItsBound), which it
        // tells with the time its exit began. A line for each: "<how>: lock <held or free>,
        // <answer>, <saved or not>, [grandchild <its end>, ]<the child's end>".
        {"children-forked-while-exit-handlers-are-registered",
         []() -> int {
             // Saved over in the children, so that their saves name temporary files.
             for (const char* name : {"/client.cal", "/client.kit"})
                 if (FILE* f = std::fopen((std::getenv("HOME") + std::string(name)).c_str(), "w")) std::fclose(f);
             std::thread shower([] { Window(Found()); });
             std::unique_lock held = HoldTheWindowThread();
             enum class End { Exit, Return, ExitAfterAGrandchild };
             const struct {
                 const char* how;
                 End end;
             } ways[] = {{"exit", End::Exit}, {"return", End::Return}, {"exit after a grandchild", End::ExitAfterAGrandchild}};
             for (const auto& way : ways) {
                 std::string line;
                 for (int attempt = 0; attempt < 3 && line.find("lock held") == std::string::npos; ++attempt) {
                     int said[2];
                     if (pipe(said) != 0) return 1;
                     pid_t pid = -1;
                     std::thread([&] {
                         std::fflush(stdout);
                         pid = fork();
                         if (pid != 0) return;
                         close(said[0]);
                         std::string report = ExitHandlersLockHeld() ? "lock held, " : "lock free, ";
                         const int shownBefore = gShown;
                         report += Window(Found()) && gShown == shownBefore ? "headless" : "not headless";
                         report += Headless(Found()) ? ", saved" : ", not saved";
                         if (way.end == End::ExitAfterAGrandchild)
                             std::thread([&] {
                                 const pid_t grandchild = fork();
                                 if (grandchild == 0) {
                                     close(said[1]);
                                     Window(Found());
                                     std::exit(22);
                                 }
                                 const int code = EndedWithin(grandchild, 8s, "the grandchild");
                                 report += ", grandchild " + (code < 0 ? std::string("hung") : "ended " + std::to_string(code));
                             }).join();
                         // Then, when its end begins.
                         report += "@" + std::to_string(Now());
                         (void)!write(said[1], report.data(), report.size());
                         close(said[1]);
                         if (way.end != End::Return) std::exit(21);
                     }).join();
                     close(said[1]);
                     std::string report;
                     char buffer[256];
                     for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
                     close(said[0]);
                     const size_t at = report.rfind('@');
                     const long long exiting = at == std::string::npos ? Now() : std::atoll(report.c_str() + at + 1);
                     const std::string end = pid > 0 ? EndedWithinItsBound(pid, exiting, 8s, "the child") : "not forked";
                     line = std::string(way.how) + ": " + (at != std::string::npos ? report.substr(0, at) : "nothing said") + ", " + end;
                 }
                 std::printf("%s\n", line.c_str());
             }
             held.unlock();
             gToClose = 1;
             shower.join();
             return 0;
         }},
        // exit() from a thread that never loaded or called the library while another waits in a window
        // call on a display that answers garbage: the process ends with its code.
        {"end-from-elsewhere-during-a-display-check",
         []() -> int {
             std::thread([] { Window(Found()); }).detach();
             std::this_thread::sleep_for(1000ms);
             return 4;
         }},
        // One thread makes window calls, each answered at once as without a display (the display
        // fails its check: a server that refuses the client, a screen it does not have, or one that
        // never answers and keeps the check waiting), while another forks children one after
        // another, wherever the window thread is in its check. Each child makes three window calls
        // of its own and forks a grandchild that makes three: all answer headless, and every child
        // and grandchild ends with its code. "children <n>: ended" or the first that did not.
        {"children-forked-during-display-checks",
         []() -> int {
             std::atomic<bool> stop{false};
             std::atomic<int> calls{0};
             std::thread caller([&] {
                 TLTambrex* o = Found();
                 while (!stop)
                     if (Window(o) && gShown == 0) ++calls;
             });
             // The first call's check is under way (on a display that never answers, the only one
             // that waits: a later call finds it still waiting and answers at once).
             std::this_thread::sleep_for(300ms);
             int children = 0, code = 20;
             std::mt19937 jitter(std::random_device{}());
             for (; children < 8 && code == 20; ++children) {
                 std::this_thread::sleep_for(std::chrono::microseconds(jitter() % 20000));
                 code = InAForkedChildWithin(ChildAndGrandchild, 40s);
             }
             // The parent's calls answer too (on a display that never answers, the first after its
             // check's 3 s; a minute is far more than a loaded machine takes).
             for (int waited = 0; calls == 0 && waited < 6000; ++waited) std::this_thread::sleep_for(10ms);
             stop = true;
             caller.join();
             if (code == 20) std::printf("children %d: ended\n", children);
             else std::printf("child %d: %d\n", children, code);
             return code == 20 && calls > 0 ? 0 : 1;
         }},
        // A child forked while the window thread waits ($WAIT): for its next event, no window open
        // ("event-loop"); in a window's modal loop ("modal-dialog"); in a save from the Save / Load
        // window for the lock of a file another program holds ("save"); or while another client
        // thread waits for its turn to show a window ("turn"). The child makes three window calls,
        // answered at once as without a display, and forks a grandchild that makes three: "child
        // 20" when all answered so and both ended with their codes.
        {"child-forked-while-the-window-thread-waits",
         []() -> int {
             const std::string wait = std::getenv("WAIT") ? std::getenv("WAIT") : "";
             TLTambrex* o = Found();
             std::vector<std::thread> windows;
             int held = -1;
             if (wait == "event-loop") {
                 gToClose = 1;
                 if (!Window(o) || gShown != 1) return 1;
             } else if (wait == "modal-dialog" || wait == "turn") {
                 windows.emplace_back([] { Window(Found()); });
                 WaitShown(1);
                 if (wait == "turn") {
                     std::atomic<bool> asking{false};
                     windows.emplace_back([&asking] {
                         TLTambrex* mine = Found();
                         asking = true;
                         Window(mine);
                     });
                     while (!asking) std::this_thread::sleep_for(1ms);
                     std::this_thread::sleep_for(50ms);
                 }
             } else if (wait == "save") {
                 // A file with a second name is written in place, under its lock, which a reader
                 // holds here: the save waits for it a few seconds.
                 const std::string file = std::string(std::getenv("HOME")) + "/held.cal";
                 if (FILE* f = std::fopen(file.c_str(), "w")) {
                     std::fputs("old\n", f);
                     std::fclose(f);
                 }
                 if (link(file.c_str(), (file + ".other").c_str()) != 0) return 1;
                 held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                 if (held < 0 || flock(held, LOCK_SH) != 0) return 1;
                 gOperator.file = QString::fromStdString(file);
                 windows.emplace_back([] { Window(Found()); });
                 while (gOperator.stage != 2) std::this_thread::sleep_for(1ms);
                 std::this_thread::sleep_for(200ms);
             } else {
                 return 2;
             }
             const int child = InAForkedChildWithin(ChildAndGrandchild, 40s);
             gToClose = static_cast<int>(windows.size());
             for (std::thread& t : windows) t.join();
             if (held >= 0) close(held);
             std::printf("child %d\n", child);
             return child == 20 ? 0 : 1;
         }},
        // A child forked after the parent's window calls answered headless (its display does not
        // answer, or refused Qt's own connection after the check) is a process like any other: on a
        // display that answers ($LIVE_DISPLAY, or the offscreen platform where $LIVE_PLATFORM says
        // so) it shows its window, as the parent then does where the same display is named.
        {"fork-after-a-headless-answer",
         [] {
             TLTambrex* o = Found();
             if (!Window(o) || gShown != 0) return 1; // headless: answered as closed
             const auto live = [] {
                 if (const char* platform = std::getenv("LIVE_PLATFORM")) setenv("QT_QPA_PLATFORM", platform, 1);
                 else setenv("DISPLAY", std::getenv("LIVE_DISPLAY"), 1);
             };
             const int child = InAForkedChild([o, live] {
                 live();
                 gToClose = 1;
                 return Window(o) && gShown == 1 ? 21 : 22;
             });
             live();
             gToClose = 1;
             return child == 21 && Window(o) && gShown == 1 ? 0 : 1;
         }},
        // A window call while a client thread that used Qt objects (no application of its own) still
        // runs answers as one that cannot be shown; once that thread has ended, the window shows.
        {"window-after-a-qt-thread-has-ended",
         [] {
             TLTambrex* o = Found();
             std::promise<void> used, end;
             std::thread qt([&] {
                 { QObject object; }
                 used.set_value();
                 end.get_future().wait();
             });
             used.get_future().wait();
             const bool notShown = Call(o, "SaveCal", {Str("?")}) == "Error" && Call(o, "InsDiag") == "Tests not performed";
             end.set_value();
             qt.join();
             gToClose = 1;
             return notShown && Window(o) && gShown == 1 ? 0 : 1;
         }},
        // 200 windows of every kind back to back, then some a moment apart: the count of exit
        // handlers that the library registered goes to stdout.
        {"many-windows",
         [] {
             TLTambrex* o = Found();
             const std::vector<std::function<std::string()>> windows = {
                 [o] { return Call(o, "SaveCal", {Str("?")}); },
                 [o] { return Call(o, "SelectCal", {Str("?")}); },
                 [o] { return Call(o, "SelectKit", {Str("?"), I2(1)}); },
                 [o] { return Call(o, "SelectSigGen"); },
                 [o] { return Call(o, "SelectP1dB"); },
                 [o] { return Call(o, "SelectAMPM"); },
                 [o] { return Call(o, "InsDiag"); },
                 [o] { return Call(o, "SelectSaveMeas"); },
             };
             for (int i = 0; i < 216; ++i) {
                 if (i >= 200) std::this_thread::sleep_for(250ms);
                 ++gToClose;
                 windows[i % windows.size()]();
             }
             std::printf("%d\n", gLibraryExitHandlers.load());
             return gToClose == 0 ? 0 : 1; // each was shown and closed
         }},
        // Clients with a Qt application of their own, on the main thread. The library's window on
        // it is open when the client ends its event loops: exit() leaves it open, and the library
        // hides it (the user never closed it); quit() closes it as its close box does. The process
        // ends cleanly with its application.
        {"own-application-exits-its-loops-with-a-window-open",
         [&argc, argv] { return EndLoopsWithAWindowOpen(argc, argv, [] { QCoreApplication::exit(0); }) == "Error" ? 0 : 1; }},
        {"own-application-quits-with-a-window-open",
         [&argc, argv] { return EndLoopsWithAWindowOpen(argc, argv, [] { QCoreApplication::quit(); }) == "OK" ? 0 : 1; }},
        // ... closed by the user (the measurement-save window, whose timers Qt must stop on its own
        // thread, then the calibration one), then the client returns from main.
        {"own-application-ends-after-a-window",
         [&argc, argv] {
             TLTambrex* o = Found();
             QApplication app(argc, argv);
             gToClose = 1;
             Call(o, "SelectSaveMeas");
             gToClose = 1;
             return Window(o) ? 0 : 1;
         }},
        // ... gone before the next window call: that call cannot show a window, and answers at once.
        {"window-after-own-application-has-gone",
         [&argc, argv] {
             TLTambrex* o = Found();
             {
                 QApplication app(argc, argv);
                 gToClose = 1;
                 if (!Window(o)) return 1;
             }
             return Call(o, "SaveCal", {Str("?")}) == "Error" && Call(o, "InsDiag") == "Tests not performed" ? 0 : 1;
         }},
        // ... none made, but a Qt object used on the main thread before the first window: Qt serves
        // widgets on that thread only, so the library's own application cannot.
        {"qt-used-before-the-first-window",
         [] {
             TLTambrex* o = Found();
             { QObject used; }
             return Call(o, "SaveCal", {Str("?")}) == "Error" && Call(o, "InsDiag") == "Tests not performed" ? 0 : 1;
         }},
        // ... Qt used first on a client thread that has ended before the first window: the library's
        // application takes Qt's main thread over and shows the window.
        {"qt-used-on-an-ended-thread-before-the-first-window",
         [] {
             std::thread([] { QObject used; }).join();
             TLTambrex* o = Found();
             gToClose = 1;
             return Window(o) && gShown == 1 ? 0 : 1;
         }},
        // ... a QApplication of the client's made after the library's first window: its exec() never
        // returns. It is told to return at once: one that has not within 5 s never will, and the
        // process ends with 124 then.
        {"own-application-after-the-first-window",
         [&argc, argv] {
             TLTambrex* o = Found();
             gToClose = 1;
             if (!Window(o) || gShown != 1) return 1;
             std::puts("made");
             std::fflush(stdout);
             std::thread([] {
                 std::this_thread::sleep_for(5s);
                 std::_Exit(124);
             }).detach();
             QApplication app(argc, argv);
             QTimer::singleShot(0, [] { QCoreApplication::quit(); });
             app.exec();
             return 0;
         }},
        // A console application (no widgets) cannot show a window, wherever a display is.
        {"console-application",
         [&argc, argv] {
             TLTambrex* o = Found();
             QCoreApplication app(argc, argv);
             return Call(o, "SaveCal", {Str("?")}) == "Error" && Call(o, "InsDiag") == "Tests not performed" ? 0 : 1;
         }},
        // The display goes away (its server is ended by the test once "up" is printed) while a window
        // is open, or while the client measures after one: "ended" tells that the exit handlers ran.
        // The client ignores SIGPIPE, as one that wants them run does: a write to the server gone
        // would otherwise end it first.
        {"display-goes-with-a-window-open",
         [] {
             signal(SIGPIPE, SIG_IGN);
             std::atexit([] { std::puts("ended"); });
             TLTambrex* o = Found();
             std::thread([] {
                 WaitShown(1);
                 std::puts("up");
                 std::fflush(stdout);
             }).detach();
             Window(o);
             return 0;
         }},
        {"display-goes-while-measuring",
         [] {
             signal(SIGPIPE, SIG_IGN);
             std::atexit([] { std::puts("ended"); });
             gToClose = 1;
             if (!Window(Found()) || gShown == 0) return 1; // shown, not answered headless
             std::puts("up");
             std::fflush(stdout);
             Measuring();
             return 0;
         }},
        // A worker's window has been shown and closed; an exit handler of the client's, registered
        // before that window or ($LATE) after it, and so after the library's latest, stops the worker
        // and joins it, saying "ended" once it has: the display going away ends the process all the
        // same, the worker's windows left to that end.
        {"display-goes-as-an-exit-handler-joins-a-thread",
         []() -> int {
             signal(SIGPIPE, SIG_IGN);
             static std::atomic<bool> stop{false}, up{false};
             static std::thread worker;
             const auto joining = [] {
                 stop = true;
                 worker.join();
                 std::puts("ended");
             };
             if (!std::getenv("LATE")) std::atexit(joining);
             worker = std::thread([] {
                 gToClose = 1;
                 if (!Window(Found()) || gShown != 1) std::exit(2);
                 up = true;
                 while (!stop) std::this_thread::sleep_for(5ms);
             });
             while (!up) std::this_thread::sleep_for(5ms);
             if (std::getenv("LATE")) std::atexit(joining);
             std::puts("up");
             std::fflush(stdout);
             for (;;) pause();
         }},
        // A first window call made once the process has begun to end, from an exit handler of the
        // client's, by a thread that has called the library or by one that never did, the handler
        // registered before the library was loaded: the call answers as without a display
        // ("answered"), and the process ends with its own code.
        {"first-window-call-in-an-exit-handler",
         []() -> int {
             Found(); // the instrument found before the end, as a script has it
             std::atexit(WindowCallOnAnotherThread);
             std::exit(5);
         }},
        {"first-window-call-in-an-earlier-exit-handler", []() -> int { std::exit(5); }},
        // Operations from an exit handler of the client's on the thread that made the object and
        // ends the process (main, returning), the handler registered once the object is made, or
        // before the library loads where $EARLY is set. Before the end a failed call has left its
        // error's details, and where $SHOWN is set a window was shown and closed. The handler's
        // window call answers as without a display, the others as at any other time.
        {"operations-in-an-exit-handler-on-the-ending-thread",
         []() -> int {
             gEndingThreadsObject = Found();
             if (std::getenv("SHOWN")) {
                 gToClose = 1;
                 if (!Window(gEndingThreadsObject) || gShown != 1) return 1;
             }
             if (FailedSave(gEndingThreadsObject) != "0x800A004B Path/File access error") return 1;
             if (!std::getenv("EARLY")) std::atexit(OperationsOnTheEndingThread);
             return 5;
         }},
        // A worker thread loads the library, makes a window call (the window closed by the user
        // once it has been painted), releases its object and ends; main, which never loaded or
        // called the library and registered no exit handler, ends the process $DELAY_MS after,
        // through exit(), having closed the class (dlclose) first where $UNLOAD is set.
        {"end-soon-after-a-window-of-an-ended-thread",
         []() -> int {
             bool shown = false;
             std::thread([&shown] {
                 if (TLClientOpen("Tambrelink.Tambrex", &gClient) != TL_S_OK) return;
                 TLTambrex* o = Found();
                 gLooksFor = 10;
                 gToClose = 1;
                 shown = Window(o) && gShown == 1;
                 o->lpVtbl->Release(o);
             }).join();
             if (!shown) return 1;
             std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(std::getenv("DELAY_MS"))));
             if (std::getenv("UNLOAD") && TLClientClose(gClient) != TL_S_OK) return 1;
             std::exit(5);
         }},
        // main returns after a random delay ($DELAY_MS at most, 100 ms at least) while one thread
        // makes window calls, each closed as the user closes it, and another forks children one
        // after another, each making a window call of its own and ending through exit(). The
        // process ends with its own code wherever the end finds them; a child that hangs once the
        // process has ended is ended by the test's watch of the client's session, which says so.
        // (The forks stop as main returns: a child forked once the exit is under way may find the
        // C library's lock of the exit handlers held, and no fork handler left to run.)
        {"end-while-windows-and-forks",
         []() -> int {
             const int most = std::getenv("DELAY_MS") ? std::atoi(std::getenv("DELAY_MS")) : 1600;
             std::mt19937 random(std::random_device{}());
             std::thread([] {
                 TLTambrex* o = Found();
                 for (;;) {
                     ++gToClose;
                     Window(o);
                 }
             }).detach();
             static std::mutex forking;
             static bool ending = false;
             std::thread([] {
                 for (;;) {
                     pid_t pid = -1;
                     {
                         const std::lock_guard lk(forking);
                         if (ending) return;
                         std::fflush(stdout);
                         pid = fork();
                     }
                     if (pid == 0) {
                         gToClose = 1;
                         Window(Found());
                         std::exit(20);
                     }
                     if (pid < 0) return;
                     waitpid(pid, nullptr, 0);
                 }
             }).detach();
             std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % (std::max(most, 100) - 99)));
             const std::lock_guard lk(forking);
             ending = true;
             return 6;
         }},
        // A worker thread loads the library and makes a window call whose window stays open; main,
        // which never loaded or called the library, ends the process through exit() $DELAY_MS after
        // the window's first paint (or, where $ENDER is "thread", a thread that never used the
        // library does). The process ends with its own code; 3 where the call answered without a
        // window.
        {"end-soon-after-a-first-paint",
         []() -> int {
             static std::atomic<bool> answered{false};
             std::thread([] {
                 if (TLClientOpen("Tambrelink.Tambrex", &gClient) != TL_S_OK) std::exit(2);
                 Window(Found());
                 answered = true;
             }).detach();
             while (!gFirstPainted)
                 if (answered) return 3; // no window came up
                 else std::this_thread::sleep_for(1ms);
             std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(std::getenv("DELAY_MS"))));
             const char* ender = std::getenv("ENDER");
             if (ender && std::string(ender) == "thread") std::thread([] { std::exit(5); }).join();
             std::exit(5);
         }},
        // A worker thread makes a window call, closed by the user, and ends; main then ends through
        // pthread_exit, on a thread of the process's own or, where $WORKER_LAST is set, before a
        // worker that never used the library ends a moment later. The process ends as any whose last
        // thread ends: with status 0.
        {"pthread-exit-after-a-window",
         []() -> int {
             gToClose = 1;
             std::thread([] {
                 if (!Window(Found()) || gShown != 1) std::exit(1);
             }).join();
             if (std::getenv("WORKER_LAST"))
                 std::thread([] { std::this_thread::sleep_for(300ms); }).detach();
             pthread_exit(nullptr);
         }},
        // A first window call already on its way when main returns, after a random delay ($DELAY_MS
        // at most): wherever the call is (the plug-ins listed, the display asked, Qt starting, the
        // window up), the process ends with its own code.
        {"first-window-call-as-the-process-ends",
         []() -> int {
             const int most = std::getenv("DELAY_MS") ? std::atoi(std::getenv("DELAY_MS")) : 300;
             std::mt19937 random(std::random_device{}());
             std::thread([] { Window(Found()); }).detach();
             std::this_thread::sleep_for(std::chrono::milliseconds(random() % (most + 1)));
             return 5;
         }},
        // Two threads that have called the library call exit() at the same moment (11 and 12) while
        // a window is open on a third, a line left in stdout's buffer. The process ends with one of
        // the two codes, the line written.
        {"two-threads-exit-at-once",
         []() -> int {
             std::thread([] { Window(Found()); }).detach();
             WaitShown(1);
             std::fputs("buffered\n", stdout);
             static std::atomic<int> ready{0};
             for (const int code : {11, 12})
                 std::thread([code] {
                     Found();
                     ++ready;
                     while (ready < 2) {}
                     std::exit(code);
                 }).detach();
             for (;;) pause();
         }},
        // A child forked while the window thread is held busy (the fork's wait runs out) loads a
        // library whose destructor waits for good, then calls exit(5), saying so first: "child ended
        // <code>" once it has ended within its bound of that exit (kPastItsBound), else how it ended.
        {"child-with-a-later-library-that-holds-its-end",
         []() -> int {
             std::thread shower([] { Window(Found()); });
             std::unique_lock held = HoldTheWindowThread();
             int exiting[2];
             if (pipe(exiting) != 0) return 1;
             std::fflush(stdout);
             const pid_t pid = fork();
             if (pid == 0) {
                 if (!dlopen(HOLDING_DESTRUCTOR_MODULE, RTLD_NOW)) _exit(2);
                 const long long now = Now();
                 (void)!write(exiting[1], &now, sizeof now);
                 std::exit(5);
             }
             close(exiting[1]);
             long long at = 0;
             const bool said = pid > 0 && read(exiting[0], &at, sizeof at) == sizeof at;
             close(exiting[0]);
             if (!said) std::puts("child did not load the library");
             if (pid > 0) {
                 const std::string end = EndedWithinItsBound(pid, said ? at : Now(), 8s, "the child");
                 if (said) std::printf("child %s\n", end.c_str());
             }
             held.unlock();
             gToClose = 1;
             shower.join();
             return 0;
         }},
        // exit() from a thread while the main thread's window is open.
        {"exit-from-a-thread",
         [] {
             std::thread([] {
                 Found();
                 WaitShown(1);
                 std::exit(9);
             }).detach();
             Window(Found());
             return 1;
         }},
        {"second-exit-joined-by-the-first", SecondExitJoinedByTheFirst},
        {"exit-from-a-signal-handler-during-a-window-call", ExitFromASignalHandlerDuringAWindowCall},
        {"glib-default-loop-beside-windows", GlibDefaultLoopBesideWindows},
        {"the-environment-during-the-first-window", TheEnvironmentDuringTheFirstWindow},
        {"the-locale-through-the-first-window", TheLocaleThroughTheFirstWindow},
        {"exit-from-a-signal-handler-interrupting-a-fork", ExitFromASignalHandlerInterruptingAFork},
    };
    // A window call on a display whose server refuses the client, with stderr a pipe or a socket
    // that nobody reads (full) or whose reader has gone, SIGPIPE as it is by default: the call
    // answers headless, the process ends with its code.
    for (const bool socket : {false, true})
        for (const bool full : {true, false})
            if (std::string(argv[1]) == std::string("refusal-to-") + (full ? "a-full-" : "a-closed-") + (socket ? "socket" : "pipe")) {
                TLTambrex* o = Found();
                NobodyReads(2, socket, full);
                return Window(o) && gShown == 0 ? 0 : 1;
            }
    const auto scenario = scenarios.find(argv[1]);
    return scenario == scenarios.end() ? 2 : scenario->second();
}

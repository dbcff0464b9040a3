#pragma once
// Threads that Qt starts for the library's application and keeps until the process ends, their
// owners ending them from Qt's exit handlers and waiting for them: D-Bus's, which the X and Wayland
// plug-ins start as the first window shows (for accessibility), or as the application is made (an
// input method's, ibus), some platform themes'. A child forked meanwhile has their objects but not
// the threads, so such a wait would never return there: each is noted as it is moved to its own
// thread, and counts as ended in a forked child. Their forks never wait for the window thread,
// which may be waiting for them. A fork from another thread goes on only once each of them is idle
// too (fork_gate.h): such a thread takes the C library's lock of its exit handlers as it first uses
// one of Qt's statics, which a child forked meanwhile would find held for good.

class QCoreApplication;

namespace tam::automation::qtthreads {

// While the window thread makes the library's application: Qt starts some of those threads then
// (an input method's D-Bus thread), before the application could be watched in the ordinary way,
// so Qt's hook for every object made (which debuggers use too, and is passed on to) gives it its
// watch as soon as it exists, at the first object the making makes after it.
class WhileTheApplicationIsMade {
public:
    WhileTheApplicationIsMade();
    ~WhileTheApplicationIsMade();
    WhileTheApplicationIsMade(const WhileTheApplicationIsMade&) = delete;
    WhileTheApplicationIsMade& operator=(const WhileTheApplicationIsMade&) = delete;
};

// The application made: watched from now on, when the making did not give it its watch already.
void Watch(QCoreApplication& app);
// The application destroyed (Qt turned it down): its watch went with it.
void ApplicationGone();

// In a forked child: every noted thread of the parent's counts as ended (qt_private.h).
void TheParentsHaveEnded();

// Where the calling thread's event loop is GLib's on a context of its own (Qt's usual one on its
// threads): `idle` is called as the loop begins to wait for events and `busy` as that wait returns,
// GLib's own lock let go meanwhile: the only point of a round of that loop where the thread holds no
// lock of Qt's (GLib's checks of what is due, before and after the wait, take Qt's locks of the
// posted and window-system events). True where so; false elsewhere, where the dispatcher's own
// aboutToBlock and awake bound that point. GLib's default context is never touched: it is the
// client's.
bool IdleOnlyWhileWaiting(void (*idle)(), void (*busy)());

} // namespace tam::automation::qtthreads

#pragma once
// The library's window thread around a fork (the first stage of platform/process_forks.h). While
// it runs, that thread may hold one of Qt's own locks (its plug-in loader's as the first window
// comes up, its D-Bus library's, ...); a child forked then would find it held for good by a thread
// it does not have, and wait for it at its exit. So a fork waits until the thread is idle, at a
// point where it holds none: waiting for its next event or job, or at a queued call of the fork's
// own, which a busy window's loop delivers as it next lets events through; and the thread stays
// there until the fork is done. The threads Qt starts for the application (qt_threads.h) are waited
// for too, without being held meanwhile (the window thread may be waiting for one of them): the fork
// goes on at an instant where they are all idle with the window thread, and they stay so until it is
// done. Both waits have a bound (kForkWaitLimit): the thread the window
// thread waits for may be the forking one (Qt's D-Bus thread, a client thread holding what a window
// needs). A child whose fork did not find the thread idle throughout is told.
// Nothing of Qt's here: the window thread's side gives the gate the way to ask it.

#include <chrono>

namespace tam::automation::gate {

// The longest a fork waits for the window thread to be idle, and that thread for a fork under way.
inline constexpr std::chrono::milliseconds kForkWaitLimit{5000};

// On the window thread: it may hold Qt's locks from now on (after any fork under way, or once the
// wait for it has run out), or it holds none until it is marked busy again.
void MarkBusy();
void MarkIdle();
// On one of the threads Qt starts for the library's application (its D-Bus thread, say): it may
// hold Qt's locks or the C library's (registering an exit handler as it first uses something) from
// now on, or it holds none until marked busy again. A fork goes on once the window thread and all
// of those are idle at the same instant, and keeps them so until it is done.
void MarkQtThreadBusy();
void MarkQtThreadIdle();
// Delivered to a busy window thread for a fork: it lets the fork go, then goes on.
void IdleForAFork();
// How a fork asks a busy window thread to deliver IdleForAFork: `ask(target)`, a queued call of
// the thread's event loop; none while there is no target.
void SetAsker(void (*ask)(void* target), void* target);
// Marks the calling thread as one the window thread may wait for (a thread Qt started): its forks
// do not wait, nor does one from the window thread itself.
void ForksHereNeverWait();

// The fork steps of the stage, before the fork and after it in the parent.
void HoldTheWindowThread();
void LetTheWindowThreadGo();

// In the child: whether the window thread was idle, holding none of Qt's locks, at the instant of
// the fork. Not where the fork's wait ran out, nor where the thread went on meanwhile.
bool ForkFoundTheWindowThreadIdle();
// In the child: the gate as before any window thread (its locks were made anew by the fork unit).
void Afresh();
// In a child with no window thread to wait for (its toolkit is the parent's): forks never wait.
void Close();

} // namespace tam::automation::gate

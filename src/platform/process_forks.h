#pragma once
// The process's fork handling, in one place. A fork copies the memory of every thread but runs only
// the forking one, so a lock another thread held at that instant stays held in the child for ever.
// Each part that holds such a lock steps in around a fork: before it, it takes its lock (or waits
// until its thread holds none); after it, it gives it back, in the child as in the parent. Those
// parts register their steps here, never with pthread_atfork themselves, because the C library runs
// handlers in the order they were registered (the last first), and that order depends on which
// part happened to come first in a run: a fork that took the saves' lock first and then waited for
// the library's window thread, while that thread waited for the same lock in a save, never ended.
//
// The stages, in the order their steps run before a fork (after it, the other way round):
//  1. WindowThread: the library's window thread, when the library runs one, is brought to a point
//     where it holds none of Qt's locks (waiting for an event, or at an event delivered for the
//     purpose), and held there until the fork is done. The forking thread waits for that at most
//     kForkWaitLimit; forks from the window thread itself or from a thread Qt started (which the
//     window thread may be waiting for) do not wait. The window thread, held, waits for the fork
//     at most as long, then goes on, and the child knows it (as it knows a wait that ran out).
//  2. DisplayChecks: the lock of the library's display checks' bookkeeping, held only to read or
//     note an attempt (never while waiting for one).
//  3. Saves: the lock of the saves' list of named temporary files, held only while one is named or
//     forgotten (a single file-system call) and while the process's exit removes them.
// A thread holding a later stage's lock never waits for an earlier stage: the window thread takes
// the saves' lock only while it runs, never while held for a fork, and no step takes a lock of an
// earlier stage. So the steps take their locks in one order, whichever part registered first, and
// every wait of theirs has a bound.

#include <chrono>

namespace tam {

enum class ForkStage { WindowThread, DisplayChecks, Saves };

struct ForkSteps {
    void (*before)() = nullptr; // on the forking thread, before the fork
    void (*parent)() = nullptr; // on it, in the parent, after the fork
    void (*child)() = nullptr;  // on it, in the child: the only thread there
};

// The longest a fork waits in its first stage, and the window thread for a fork under way.
inline constexpr std::chrono::milliseconds kForkWaitLimit{5000};

// Installs the steps of a stage, once in the process's life (a later call for the same stage is
// ignored). A step after the fork runs only where that stage's step before it ran: a stage
// installed during a fork joins from the next one.
void InstallForkSteps(ForkStage stage, const ForkSteps& steps);

} // namespace tam

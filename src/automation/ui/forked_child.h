#pragma once
// A child forked from a process whose library runs a window toolkit. Where the library had made
// its application (or the fork did not find the window thread idle, or the parent was such a child
// itself), the child has the parent's Qt state but not the thread that owns it, nor the display
// connection, which stays the parent's: it shows no window, Qt's threads of the parent count as
// ended there, what Qt says at its end of the parent's timers and locks (which never run or unlock
// there) is not passed on, and nothing of the toolkit is touched (its locks were made anew, but what they guard
// is the parent's). Otherwise nothing of Qt's is the toolkit's yet, and the child starts afresh: a
// process like any other, with a toolkit of its own for its first window (where the parent's window
// thread stayed Qt's main one after an application of its own went, that thread counts as ended).
// A child whose fork did not find the window thread idle, and every child forked from it, ends
// within 2 s of an exit() on the thread that forked it (or of that thread's end as its last),
// whatever lock of Qt's or of the C library's stays held there and whatever a library's destructor
// does; within 2 s of an exit() on another thread too, unless the lock held is the C library's of
// its exit handlers. Its streams are then written out as EndNow writes them
// (platform/process_end.h): where the exit has come to the C library's own flush by then, the child
// waits on them as any process does.

namespace tam::automation::forkedchild {

// The window thread's steps around a fork (the first stage of platform/process_forks.h), installed
// once in the process's life.
void InstallForkSteps();

// Whether this process is such a child, with the parent's toolkit.
bool HasTheParentsToolkit();

// The library's application is made (true), or was turned down by Qt and is gone (false).
void ApplicationMade(bool made);

} // namespace tam::automation::forkedchild

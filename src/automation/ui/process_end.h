#pragma once
// The library's window toolkit ends before anything of Qt's that it uses, however the process
// ends: through exit() from a thread marked to end it (ToolkitThread::WatchThisThread), from a C
// exit handler registered again after those Qt adds as it first uses each of its parts, or from a
// Python interpreter's own end. The handler is registered again only once Qt has brought a part
// up: an end by a thread never marked, while the toolkit's thread is bringing up the process's
// first window (Qt's plug-ins listed, its application made, its first paint), may run Qt's exit
// handlers for parts that thread is still using, and the process may crash. The library's README
// gives the client the rule that keeps clear of it.

#include <string>
#include <vector>

class QApplication;
class QWidget;

namespace tam::automation::processend {

// Registers the exit handler that ends the toolkit (64 times at most in the process's life: exit
// handlers run last registered first, and Qt registers its own as it goes). On the toolkit's thread a
// fork under way is waited for a moment at most: false where it held the registrations longer, and
// the registration is left to later (RenewAfterAJob).
bool RegisterExitHandler();
// As the library loads: an exit handler that marks the toolkit as ending (or ends it), for a process
// ended by a thread that never loaded or called the library, whose exit runs it before the handlers
// registered before the library was loaded.
void RegisterAsTheLibraryLoads();
// In a Python interpreter: the toolkit also ends from its finalization (Py_AtExit), before every C
// exit handler, whichever thread ends the process.
void RegisterWithPython();
// On the toolkit's thread, as it is about to make the library's application, and once it is made
// and runs: from then on the exit handler is registered again after Qt's parts new to the process
// come up or go (a kind of window built, a kind of widget shown, painted, hidden or destroyed for
// the first time).
void MakingTheApplication();
void RenewWhileRunning(QApplication& app);
// On the toolkit's thread, before it gets a window of the kind (its name) that it may build.
void BuildingAWindow(const std::string& kind);
// On a client thread, once a job it waited for on the toolkit's thread has returned (a window call,
// the disposal of its windows), before it goes on: the exit handler is registered again where that
// job brought such a novelty.
void RenewAfterAJob();
// The same on a thread about to fork, once the window thread is held (the allocator free yet): a
// signal handler's exit() that interrupts the fork then comes to the library's handler before any of
// Qt's parts that the novelty brought up, which may wait for the allocator the fork holds.
void RenewBeforeAFork();
// On the toolkit's thread, as the library is about to destroy these windows of its own.
void WindowsGoing(const std::vector<QWidget*>& windows);

} // namespace tam::automation::processend

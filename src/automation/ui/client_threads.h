#pragma once
// Whether the client's own threads have all ended. A process lasts as long as any of its threads, and
// the library's window thread, like the threads Qt starts from it, never ends on its own: a client
// whose main thread ends by pthread_exit, leaving the others to finish, would never end once the
// last of them has. So the window thread watches for that end and then ends the process as the C
// library ends it after its last thread: exit(0).
//
// The library's threads are told apart by their signal mask: the window thread blocks every
// asynchronous signal but SIGURG (ignored unless handled), so a signal sent to the process reaches
// the client's threads, as it does without the library, and every thread started from it, Qt's
// among them, inherits that mask. A client thread with that very mask is taken for one of the
// library's, and the process ends under it once main has ended; one that ended by blocking every
// signal or none, or changed its mask, is the client's.

namespace tam::automation::clientthreads {

// On the window thread, as it starts: it and every thread started from it are the library's.
void MarkThisThreadAsTheLibrarys();

// Whether the main thread has ended by pthread_exit (the process going on) and every other thread
// left is the library's. Read from /proc; false where it cannot be told.
bool AllHaveEnded();

} // namespace tam::automation::clientthreads

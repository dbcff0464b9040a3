#pragma once

namespace tam {

// Processes pending window events once, as long operations do between steps to keep the window
// alive. Does nothing when no Qt application exists (engine tests).
void DoEvents();

// The pass a sweep makes after every point. Events posted within the program (queued calls, the
// requests a handler leaves) are delivered at once, as by DoEvents. Input and timers, which reach
// the program from outside at their own pace, are asked for only once a millisecond has gone by
// since the last full pass: asking costs a system call, several times a point's whole processing,
// while a millisecond's wait is nothing a user can tell. Does nothing without a Qt application.
void DoPointEvents();

// Processes pending window events; when none is pending, first sleeps until one comes (a key,
// a click, a timer tick). For loops that wait on the user without spinning. Does nothing when no
// Qt application exists.
void WaitForEvents();

} // namespace tam

#pragma once

namespace tam {

// Processes pending window events once, as long operations do between steps to keep the window
// alive. Does nothing when no Qt application exists (engine tests).
void DoEvents();

// Processes pending window events; when none is pending, first sleeps until one comes (a key,
// a click, a timer tick). For loops that wait on the user without spinning. Does nothing when no
// Qt application exists.
void WaitForEvents();

} // namespace tam

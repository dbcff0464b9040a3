#pragma once

namespace tam {

// Processes pending window events once, as long operations do between steps to keep the window
// alive. Does nothing when no Qt application exists (engine tests).
void DoEvents();

} // namespace tam

#pragma once
// The identity window's read-out: the instrument's identity block and firmware version as text.

#include <string>

namespace tam {

class Session;

struct HardwareInfoControls {
    std::string Text1 = "Text1"; // the read-out; stays as last set while the window is hidden
};

// Reads the block and sets Text1. Refused with "Stop Sweep First" while a sweep runs. Demo mode
// changes nothing (the start-up reader wrote the text). A silent instrument shows "No Response"
// and leaves Text1 and Timer1 (off) as they are. True when the text was read.
bool HardwareInfoReadOut(Session& s, HardwareInfoControls& c);

} // namespace tam

#pragma once
// The "Set Main Display Colours" window's logic: ten swatches showing the scheme's colours, the
// print flag, "Set defaults". Every change takes effect at once.

#include <array>
#include <cstdint>

#include "services/session.h"

namespace tam {

struct ColoursControls {
    std::array<int32_t, 11> Picture{}; // swatch backgrounds Picture1 to Picture10 (index 0 unused)
    bool Check1 = false;               // "Print using default colours"
};

class ColoursEngine {
public:
    explicit ColoursEngine(Session& s) : s_(s) {}

    ColoursControls c;

    // Swatches and the box from the scheme.
    void ColourFormUpdate();
    void Form_Load() { ColourFormUpdate(); }
    // A swatch (1 to 10) clicked: the colour dialog starts at its colour; only a chosen colour
    // changes anything.
    void Picture_Click(int n);
    void Check1_Click(bool checked);
    // "Set defaults": the ten colours, not the print flag.
    void Command1_Click();

    // The scheme field behind swatch n.
    static int32_t& Field(ColourScheme& col, int n);

private:
    Session& s_;
};

} // namespace tam

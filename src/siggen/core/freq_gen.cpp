/*
 * Drives the signal generator: Form_Load marks it active, Command1_Click turns the typed frequency
 * and level into one CW point written to the instrument, Command3_Click toggles the output and
 * Command2_Click ends the generator. OutputOn and c.Command3 hold the output state shown on the
 * toggle button.
 */
#include "siggen/core/freq_gen.h"

#include <cmath>

#include "instrument/plan_upload.h"
#include "model/textfmt.h"
#include "services/session.h"
#include "siggen/core/siggen_common.h"

namespace tam {

void FreqGenEngine::Form_Load() {
    s_.m().Inst.SigGenActive = true;
    OutputOn = 1;
}

bool FreqGenEngine::InDemo() {
    if (!s_.m().Inst.DemoActive)
        return false;
    PlainBox(s_, "This function is not available in demo mode.");
    return true;
}

void FreqGenEngine::Command1_Click() {
    if (InDemo())
        return;
    auto& m = s_.m();
    const bool library = s_.IsLibrary();
    if (!library)
        s_.shell().SetTimer1Enabled(false);

    // Text1 is in MHz; the result is Hz rounded to the nearest 100: 1234.56789 gives 12345678.9 +
    // 0.5, floored to 12345679, times 100 is 1234567900 Hz.
    double f = std::floor(BoxValue(c.Text1) * 1000000.0 / 100 + 0.5) * 100;
    // The negated test also sends a NaN frequency to 0.3 MHz.
    if (!(f >= 300000)) {
        SigGenWarning(s_, "Value < 0.3MHz not allowed");
        f = 300000;
    }
    if (f > m.Inst.MaxFreq) {
        if (library) {
            SigGenWarning(s_, "Freq exceeds maximum allowed.");
            f = m.Inst.MaxFreq;
        } else {
            SigGenWarning(s_, "Value > maximum allowed");
            f = 6000000000.0;
        }
    }
    c.Text1 = Format(f / 1000000.0, "###0.0000");

    float level = GenLevel(BoxValue(c.Text2));
    if (LimitLevelAbove4GHz(f, level))
        PlainBox(s_, kMaxLevel4GHzText);
    c.Text2 = NumText(level);

    // The LO sits at 10 MHz or at 6 GHz, away from the output.
    const double ifOffset = f >= 3000000000.0 ? -(f - 10000000.0) : 6000000000.0 - f;
    // On a failed write neither the ON label nor OutputOn is set.
    if (!WriteCWPoint(s_, f, ifOffset, level))
        return;
    c.Command3 = "ON";
    OutputOn = 1;
}

void FreqGenEngine::Command3_Click() {
    if (InDemo())
        return;
    if (OutputOn == 1) {
        OutputOn = 0;
        c.Command3 = "OFF";
        // A point with the source off, its LO at 100 MHz.
        WriteCWPoint(s_, 6000000000.0, -5900000000.0, kSourceOffLevel);
        return;
    }
    OutputOn = 1;
    c.Command3 = "ON";
    Command1_Click();
}

void FreqGenEngine::Command2_Click() {
    s_.m().Inst.SigGenActive = false;
    if (!s_.IsLibrary())
        s_.shell().SetTimer1Enabled(true);
    HideRequested = true;
}

} // namespace tam

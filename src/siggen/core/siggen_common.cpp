#include "siggen/core/siggen_common.h"

#include <algorithm>
#include <cmath>

#include "instrument/command_bytes.h"
#include "instrument/plan_upload.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/textfmt.h"
#include "services/session.h"

namespace tam {

float GenLevel(double typed) {
    const auto level = static_cast<float>(RoundHalfEven(typed, 1));
    return std::clamp(level, -20.0f, 6.0f);
}

bool LimitLevelAbove4GHz(double f, float& level) {
    if (level > 3 && f > 4e9) {
        level = 3;
        return true;
    }
    return false;
}

int32_t PhaseWord(double degrees) {
    return static_cast<int32_t>(RoundHalfEven(degrees * 16384.0 / 360.0));
}

int32_t BandPhaseWord(double degrees, double mhz) {
    int32_t w = PhaseWord(degrees);
    if (mhz <= 125)
        return w;
    const double a = std::fabs(mhz);
    double d = 6.25;
    if (a >= 4000)
        d = 200;
    else if (a >= 2000)
        d = 100;
    else if (a >= 1000)
        d = 50;
    else if (a >= 500)
        d = 25;
    else if (a >= 250)
        d = 12.5;
    return static_cast<int32_t>(std::floor(w / d + 0.5));
}

bool WriteCWPoint(Session& s, double f, double ifOffset, float level) {
    auto& m = s.m();
    // The level goes to the plan writer directly, never through TestLevel: lent to it, a silent
    // instrument would leave the generator's level there, and the next measurement sweep would
    // play at it (+5 dBm where its plan and status panel say 0 dBm).
    const int16_t rawFlag = m.Plan.RawPointFlag[0];
    const bool written = SendFreqPlan(s, kSigGenPointAddr, 1, f, 1000, ifOffset, level);
    m.Plan.RawPointFlag[0] = rawFlag;
    CheckInstrument(s);
    // A point not written (tables read short, a record not acknowledged) is not played either:
    // "YI" would play whatever the address held before, under the new caption.
    if (m.Inst.NoResponse || !written) {
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, kSigGenTitle);
        return false;
    }
    std::string yi = "YI";
    AppendBytes(yi, Split3Bytes(kSigGenPointAddr));
    SendCommand(s, yi);
    return true;
}

void WritePlanWords(Session& s, int32_t address, const std::string& data, bool waitAck) {
    s.m().Plan.PlanReloadPending = true;
    std::string cmd = "W";
    AppendByte(cmd, static_cast<int>(data.size()));
    AppendBytes(cmd, Split3Bytes(address));
    cmd += data;
    SendCommand(s, cmd);
    if (waitAck)
        WaitAck(s);
}

void PlainBox(Session& s, const std::string& text) {
    s.dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::None, "");
}

void SigGenWarning(Session& s, const std::string& text) {
    s.dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, kSigGenTitle);
}

} // namespace tam

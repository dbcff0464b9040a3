#include "siggen/core/freq_gen2.h"

#include <algorithm>
#include <cmath>

#include "instrument/command_bytes.h"
#include "instrument/instrument_settings.h"
#include "instrument/plan_upload.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/textfmt.h"
#include "services/session.h"
#include "siggen/core/siggen_common.h"

namespace tam {

namespace {

// The main window's Timer1; the library has none.
void Timer1(Session& s, bool on) {
    if (!s.IsLibrary()) s.shell().SetTimer1Enabled(on);
}

} // namespace

void FreqGen2Engine::AllStopsNormal() {
    c.Command12Bold = c.Command14Bold = c.Command16Bold = c.Command18Bold = c.Command20Bold = false;
}

void FreqGen2Engine::Form_Load() {
    plan.FreqListCount = 0;
    plan.FreqPlanLoaded = plan.LevelPlanLoaded = plan.ComplexPlanLoaded = false;
    s_.m().Inst.SigGenActive = true;
    ListWritten = false;
    ModulationOn = false;
    c.Panel1 = "Status: CW";
}

void FreqGen2Engine::CWPointHandler(CWKind kind) {
    const bool library = s_.IsLibrary();
    const bool set = kind == CWKind::SetFreq || kind == CWKind::SetLevel;
    const bool restore = kind == CWKind::Restore;
    const bool levelStep = kind == CWKind::LevelUp || kind == CWKind::LevelDown;
    if (set) AllStopsNormal();
    if (kind == CWKind::FreqUp || kind == CWKind::FreqDown) c.Command12Bold = false;
    if (!restore) Timer1(s_, false);

    // Frequency.
    const double typed = BoxValue(c.Text1.Text) * 1000000.0;
    double f = typed;
    if (!set && !restore) {
        f = std::floor(typed / 10 + 0.5) * 10;
        const double step = std::floor(std::fabs(BoxValue(c.Text2.Text)) * 1000000.0 / 10 + 0.5) * 10;
        if (kind == CWKind::FreqUp) f += step;
        if (kind == CWKind::FreqDown) f -= step;
    }
    if (restore) {
        f = std::clamp(f, kSigGenMinFreq, kSigGenMaxFreq);
    } else {
        if (!(f >= kSigGenMinFreq)) {
            SigGenWarning(s_, "Value < 0.3MHz not allowed");
            f = kSigGenMinFreq;
        }
        if (library && kind == CWKind::SetFreq) {
            if (f > s_.m().Inst.MaxFreq) {
                SigGenWarning(s_, "Max frequency exceeded");
                f = s_.m().Inst.MaxFreq;
            }
        } else if (library) {
            if (f > 6080000000.0) {
                SigGenWarning(s_, "Value > 6.08 GHz not allowed");
                f = 6080000000.0;
            }
        } else if (f > kSigGenMaxFreq) {
            SigGenWarning(s_, "Value > 8.192GHz not allowed");
            f = kSigGenMaxFreq;
        }
    }
    c.Text1.Text = Format(f / 1000000.0, "###0.00000");

    // Level.
    double typedLevel = RoundHalfEven(BoxValue(c.Text5.Text), 1);
    if (levelStep) {
        const float step = std::min(static_cast<float>(std::fabs(BoxValue(c.Text6.Text))), 10.0f);
        c.Text6.Text = Format(step, "#0.0");
        typedLevel += kind == CWKind::LevelUp ? step : -step;
    }
    float level = GenLevel(typedLevel);
    // RestoreCW keeps to the same limits as the CW buttons, silently: a level the source cannot
    // give above 4 GHz would otherwise go out unnoticed.
    if (LimitLevelAbove4GHz(f, level) && !restore) PlainBox(s_, kMaxLevel4GHzText);
    c.Text5.Text = Format(level, "#0.0");

    // The sweep's TestLevel is not lent to the write, so it is unchanged on every path.
    if (!WriteCWPoint(s_, f, kMeasIFOffset, level)) return;
    if (set) {
        SelectOption(1);
        SelectOption(10);
    }
    if (levelStep) c.Command12Bold = false;
}

void FreqGen2Engine::Command1_Click() { CWPointHandler(CWKind::SetFreq); }
void FreqGen2Engine::Command2_Click() { CWPointHandler(CWKind::FreqUp); }
void FreqGen2Engine::Command3_Click() { CWPointHandler(CWKind::FreqDown); }
void FreqGen2Engine::Command7_Click() { CWPointHandler(CWKind::SetLevel); }
void FreqGen2Engine::Command8_Click() { CWPointHandler(CWKind::LevelUp); }
void FreqGen2Engine::Command9_Click() { CWPointHandler(CWKind::LevelDown); }
void FreqGen2Engine::RestoreCW() { CWPointHandler(CWKind::Restore); }

void FreqGen2Engine::PhaseHandler(int direction) {
    float phase;
    if (direction == 0) {
        AllStopsNormal();
        Timer1(s_, false);
        phase = std::min(static_cast<float>(std::fabs(BoxValue(c.Text3.Text))), 360.0f);
    } else {
        phase = static_cast<float>(std::min(RoundHalfEven(std::fabs(BoxValue(c.Text3.Text))), 360.0));
        const auto step = static_cast<float>(std::min(RoundHalfEven(std::fabs(BoxValue(c.Text4.Text))), 180.0));
        c.Text4.Text = Format(step, "#0.00");
        if (direction > 0) {
            phase += step;
            if (phase > 360) phase -= 360;
        } else {
            phase -= step;
            if (phase < 0) phase += 360;
        }
    }
    c.Text3.Text = Format(phase, "##0.00");
    std::string yq = "YQ";
    AppendBytes(yq, Split2Bytes(BandPhaseWord(phase, BoxValue(c.Text1.Text))));
    SendCommand(s_, yq);
    if (direction == 0) {
        SelectOption(1);
        SelectOption(10);
    } else {
        c.Command12Bold = false;
    }
}

void FreqGen2Engine::Command4_Click() { PhaseHandler(0); }
void FreqGen2Engine::Command5_Click() { PhaseHandler(1); }
void FreqGen2Engine::Command6_Click() { PhaseHandler(-1); }

void FreqGen2Engine::CloseSteps(bool titleBar) {
    auto& m = s_.m();
    if (ModulationOn) {
        SendCommand(s_, "Q");
        ReadBytes(s_, 1);
        SelectOption(1);
    }
    m.Inst.SigGenActive = false;
    if (m.Plan.SweepSet && ListWritten) {
        LoadFreqSweep(s_);
        SendYNWord(s_);
    }
    m.Enh.TriggerModeReq = 0;
    SetTriggerMode(s_);
    SelectOption(4);
    if (!titleBar) SelectOption(7);
    c.Panel1 = "Status: CW";
    if (titleBar) {
        c.Command12Bold = c.Command14Bold = c.Command16Bold = false;
        plan.FreqPlanLoaded = plan.LevelPlanLoaded = false;
    } else {
        AllStopsNormal();
        SelectOption(1);
        SelectOption(10);
    }
    Timer1(s_, true);
    ListWritten = false;
    HideRequested = true;
}

void FreqGen2Engine::Command10_Click() { CloseSteps(false); }
void FreqGen2Engine::Form_QueryUnload() { CloseSteps(true); }

void FreqGen2Engine::SelectOption(int n) {
    if (n < 1 || n > 12 || c.Option[n]) return;
    const int first = 1 + 3 * ((n - 1) / 3);
    for (int k = first; k < first + 3; ++k) c.Option[k] = k == n;
    OptionClick(n);
}

void FreqGen2Engine::SetCheck(int n, int value) {
    if (n < 1 || n > 3 || c.Check[n] == value) return;
    c.Check[n] = value;
    CheckClick(n);
}

void FreqGen2Engine::OptionClick(int n) {
    switch (n) {
    case 1: { // FM Off
        std::string ya = "YA";
        AppendByte(ya, 0);
        SendCommand(s_, ya);
        ModulationOn = false;
        c.Command12Bold = c.Command14Bold = c.Command16Bold = c.Command18Bold = false;
        c.Panel1 = "Status: CW";
        break;
    }
    case 10: { // AM Off
        std::string ya = "YA";
        AppendByte(ya, 0);
        SendCommand(s_, ya);
        ModulationOn = false;
        AllStopsNormal();
        c.Panel1 = "Status: CW";
        break;
    }
    default: break;
    }
}

void FreqGen2Engine::CheckClick(int) {}

} // namespace tam

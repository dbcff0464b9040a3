#include "instrument/instrument_settings.h"

#include <algorithm>
#include <cmath>

#include "instrument/command_bytes.h"
#include "instrument/level_control.h"
#include "instrument/plan_upload.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/textfmt.h"
#include "services/session.h"

namespace tam {

namespace {

// Sends a command with one argument byte and waits for its acknowledgement.
bool SendAcked(Session& s, const char* letters, int arg) {
    std::string cmd = letters;
    AppendByte(cmd, arg);
    SendCommand(s, cmd);
    return WaitAck(s);
}

} // namespace

std::string BandwidthText(int index) {
    static const char* const kTexts[11] = {"BW: 140kHz", "BW: 70kHz", "BW: 35kHz", "BW: 15kHz",
                                           "BW: 10kHz",  "BW: 5kHz",  "BW: 1kHz",  "BW: 500Hz",
                                           "BW: 100Hz",  "BW: 50Hz",  "BW: 10Hz"};
    return index >= 0 && index <= 10 ? kTexts[index] : "";
}

std::string StepPanelText(const SweepPlan& plan) {
    if (plan.CWMode) return " CW";
    if (plan.StepFreq > 100000) return Format(plan.StepFreq / 1000000, "###0.0000") + " MHz";
    return Format(plan.StepFreq / 1000, "###0.0000") + " kHz";
}

void SetTriggerMode(Session& s) {
    auto& e = s.m().Enh;
    s.shell().SetTimer1Enabled(false);
    PurgeUSB(s);
    DelayMs(s, 20);
    CheckInstrument(s);
    if (s.m().Inst.NoResponse) {
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Trigger mode");
        return;
    }
    SendAcked(s, "YT", e.TriggerModeReq);
    e.TriggerMode = e.TriggerModeReq;
    s.shell().SelectTriggerOption(e.TriggerMode);
    s.shell().SetTimer1Enabled(true);
}

void SetBandwidth(Session& s) {
    auto& m = s.m();
    s.shell().SetTimer1Enabled(false);
    CheckInstrument(s);
    if (m.Inst.NoResponse) {
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Set bandwidth");
        return;
    }
    if (m.Enh.BWIndexReq >= 0 && m.Enh.BWIndexReq <= 10) {
        std::string cmd = "YW";
        AppendByte(cmd, m.Enh.BWIndexReq);
        SendCommand(s, cmd);
        m.Enh.BWIndex = m.Enh.BWIndexReq;
        WaitAck(s);
        s.shell().SetStatusPanel(8, BandwidthText(m.Enh.BWIndex));
    }
    if (m.Plan.SweepSet) {
        SetPlanSegment(m, 1, 1, m.Plan.NumPoints, 0, m.Enh.BWIndex);
        SendPlanSegments(s);
    }
    SendCommand(s, "V");
    // Firmware versions compare as text; "1.7" brought the extra settling time.
    if (ReadBytes(s, 3) >= "1.7") {
        SendAcked(s, "Yd", m.Plan.ExtraSettle);
        s.settings().SetEnhanceSettleText(NumText(m.Plan.ExtraSettle));
    }
    s.shell().SetTimer1Enabled(true);
}

void SetCWMode(Session& s, bool on, float ms) {
    auto& p = s.m().Plan;
    const bool timer1 = s.shell().Timer1Enabled();
    s.shell().SetTimer1Enabled(false);
    std::string cmd = "Y6";
    if (on) {
        ms = std::clamp(ms, 0.5f, 65.0f);
        const auto us = static_cast<int32_t>(std::nearbyint(ms * 1000.0f));
        AppendByte(cmd, 1);
        AppendBytes(cmd, Split2Bytes(us));
    } else {
        ms = 10;
        AppendByte(cmd, 0);
        AppendBytes(cmd, Split2Bytes(10000));
    }
    SendCommand(s, cmd);
    WaitAck(s);
    p.CWMode = on;
    p.CWTime = ms;
    s.shell().SetTimer1Enabled(timer1);
    const std::string text = NumText(p.CWTime);
    s.calWindow().SetText7(text);
    s.settings().SetEnhanceCWTimeText(text);
    p.CWTimeReq = p.CWTime;
}

void ForceCWTime(Session& s) {
    auto& p = s.m().Plan;
    if (!p.CWMode) return;
    p.SavedCWTime = p.CWTime;
    SetCWMode(s, true, 0.7f);
}

void RestoreCWTime(Session& s) {
    auto& p = s.m().Plan;
    if (!p.CWMode) return;
    p.CWTime = p.SavedCWTime;
    SetCWMode(s, true, p.CWTime);
}

void SetDirection(Session& s, const std::string& direction) {
    if (!s.m().Inst.InstrumentOpen) return;
    SendCommand(s, direction == "Reverse" ? "YM" : "YL");
}

void SendYNWord(Session& s) {
    const auto& m = s.m();
    if (!m.Plan.SweepSet || !m.Inst.InstrumentOpen) return;
    // The instrument rests two thirds into the plan between sweeps.
    double point = 1;
    if (!m.Plan.CWMode) point = std::max(1.0, std::nearbyint(m.Plan.NumPoints / 1.5));
    std::string cmd = "YN";
    AppendBytes(cmd, Split2Bytes(static_cast<int32_t>(point)));
    SendCommand(s, cmd);
}

void RestartAveraging(Session& s) {
    auto& e = s.m().Enh;
    s.shell().SetTimer1Enabled(false);
    e.AveragingOn = true;
    e.AveragesPending = false;
    s.shell().SetTimer1Enabled(true);
    s.shell().SetStatusPanel(9, "Averages: " + NumText(e.NumAverages));
}

void RequestTriggerMode(Session& s, int16_t mode) {
    s.m().Enh.TriggerModeReq = mode;
    if (s.m().Run.SweepStopped) SetTriggerMode(s);
}

void RequestBandwidth(Session& s, int16_t index) {
    auto& m = s.m();
    m.Enh.BWIndexReq = index;
    if (m.Run.SweepStopped)
        SetBandwidth(s);
    else
        m.Enh.BWPending = true;
}

void RequestCWTime(Session& s, float ms) {
    auto& m = s.m();
    m.Plan.CWTimeReq = ms;
    if (m.Run.SweepStopped) SetCWMode(s, m.Plan.CWMode, ms);
}

void RequestPort1Level(Session& s) {
    auto& m = s.m();
    if (m.Run.SweepStopped) {
        m.Enh.LevelPending = false;
        SetPort1Level(s, m.Plan.LevelMode);
    } else {
        m.Enh.LevelPending = true;
    }
}

void ApplyPendingTriggerAndCWTime(Session& s) {
    auto& m = s.m();
    if (m.Enh.TriggerModeReq != m.Enh.TriggerMode) SetTriggerMode(s);
    if (m.Plan.CWTimeReq != m.Plan.CWTime && m.Plan.CWMode) {
        SetCWMode(s, true, m.Plan.CWTimeReq);
        s.graph().RedrawGraphs(true);
    }
}

void ApplyPendingBandwidthAndLevel(Session& s) {
    auto& m = s.m();
    if (m.Enh.BWPending) {
        SetBandwidth(s);
        m.Enh.BWPending = false;
    }
    if (m.Enh.LevelPending) {
        SetPort1Level(s, m.Plan.LevelMode);
        m.Enh.LevelPending = false;
    }
}

std::string RemoteRestartAver(Session& s) {
    s.m().Enh.AveragingOn = true;
    s.m().Enh.AveragesPending = false;
    return "OK";
}

std::string RemoteSetSynthDwell(Session& s, int16_t ms) {
    SendCommand(s, "V");
    const std::string version = ReadBytes(s, 3);
    // No reply is a silent instrument, not an old firmware: "OK" would report a setting that
    // never reached it.
    if (version.size() < 3) return "No Response";
    if (version >= "1.7") {
        ms = std::clamp<int16_t>(ms, 0, 255);
        // Unacknowledged, the setting may not have been taken: "OK" would report it as made, and
        // the settling read back would be one the instrument may not play.
        if (!SendAcked(s, "Yd", ms)) return "No Response";
        s.m().Plan.ExtraSettle = ms;
    }
    return "OK";
}

std::string RemoteSetBandwidth(Session& s, int16_t index) {
    auto& m = s.m();
    CheckInstrument(s);
    if (m.Inst.NoResponse) {
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Bandwidth set");
        return "No Response";
    }
    const bool valid = index >= 0 && index <= 10;
    if (valid) {
        std::string cmd = "YW";
        AppendByte(cmd, index);
        SendCommand(s, cmd);
        // Unacknowledged, as after a silent check: the bandwidth in force stays recorded.
        if (!WaitAck(s)) return "No Response";
        m.Enh.BWIndex = index;
    }
    if (m.Plan.SweepSet) {
        SetPlanSegment(m, 1, 1, m.Plan.NumPoints, 0, m.Enh.BWIndex);
        // The instrument took "YW", so it measures at the new bandwidth, which stays recorded;
        // but its segment, which carries the bandwidth too, may hold the old one: "OK" would
        // report a setting not made. The plan goes again, segment first, before anything plays it.
        if (!SendPlanSegments(s)) {
            m.Plan.PlanReloadPending = true;
            return "No Response";
        }
    }
    return valid ? "OK" : "Error";
}

std::string RemoteSetTrigger(Session& s) {
    auto& e = s.m().Enh;
    CheckInstrument(s);
    if (s.m().Inst.NoResponse) {
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Trigger mode");
        return "No Response";
    }
    // Unacknowledged, as after a silent check: the mode in force stays recorded.
    if (!SendAcked(s, "YT", e.TriggerModeReq)) return "No Response";
    e.TriggerMode = e.TriggerModeReq;
    return "OK";
}

} // namespace tam

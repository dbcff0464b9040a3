#include "instrument/plan_upload.h"

#include <algorithm>
#include <cmath>

#include "instrument/command_bytes.h"
#include "instrument/instrument_tables.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/cal_state_text.h"
#include "services/session.h"

namespace tam {

std::string EncodePlanRecord(const SynthRegs& regs) {
    std::string out;
    out.reserve(60);
    for (int v = 0; v < 14; ++v) AppendBytes(out, Split4Bytes(regs[v]));
    AppendBytes(out, Split2BytesDbl(regs[14]));
    AppendBytes(out, Split2BytesDbl(regs[15]));
    return out;
}

void SetPlanSegment(DataModel& m, int16_t count, int16_t index, int32_t points, int16_t cwByte,
                    int16_t bandwidth) {
    m.Synth.PlanSegCount = count;
    if (index < 1 || index > 128) return;
    m.Synth.PlanSegTable[index] = {points, cwByte, bandwidth};
}

bool SendPlanSegments(Session& s) {
    auto& st = s.m().Synth;
    if (st.PlanSegCount <= 0) return true;
    if (st.PlanSegCount > 16) st.PlanSegCount = 16;
    const int n = st.PlanSegCount;
    std::string cmd = "W";
    AppendByte(cmd, 7 * n + 1);
    AppendBytes(cmd, Split3Bytes(0));
    AppendByte(cmd, n);
    int32_t start = kPlanBaseAddr;
    for (int k = 1; k <= n; ++k) {
        const PlanSegment& seg = st.PlanSegTable[k];
        AppendBytes(cmd, Split3Bytes(start));
        AppendBytes(cmd, Split2Bytes(seg.Points));
        AppendByte(cmd, seg.CWByte);
        AppendByte(cmd, seg.Bandwidth);
        start += kPlanRecordWords * seg.Points;
    }
    SendCommand(s, cmd);
    return WaitAck(s);
}

bool PlanInRange(int32_t points, double fStart, double fStep, double ifOffset) {
    if (points < 1 || points > kMaxPoints) return false;
    // The plan is a straight line of frequencies: its lowest point is one of its ends.
    const double lowest = std::min(fStart, (points - 1) * fStep + fStart);
    return lowest >= kMinSynthFreq && lowest + ifOffset >= kMinSynthFreq;
}

void StartPlanRecords(DataModel& m) {
    ResetSynthState(m);
    m.Synth.UploadTracker = 99;
}

bool ComputePlanRecord(Session& s, int32_t i, double f, double ifOffset, float level, SynthRegs& regs) {
    auto& m = s.m();
    if (i < 0 || i >= kMaxPoints) return false;
    m.Plan.RawPointFlag[i] = f <= 900000 ? 1 : 0;
    if (!CalcSynthRegs(m, f, f + ifOffset, i != 0, regs)) return false;
    if (level == kSourceOffLevel)
        regs[15] = static_cast<double>(static_cast<int32_t>(regs[15]) | 16016);
    else
        SetLevelRegs(s, f, PortLevelAt(f, level), regs);
    // Bit 3 of value 16 tells the instrument that the level range changed from the last point.
    const int lowByte = static_cast<int32_t>(regs[14]) & 0xFF;
    const auto v16 = static_cast<int32_t>(regs[15]);
    regs[15] = lowByte == m.Synth.UploadTracker ? (v16 & 65527) : (v16 | 8);
    m.Synth.UploadTracker = static_cast<int16_t>(lowByte);
    return true;
}

bool SendFreqPlan(Session& s, int32_t address, int32_t points, double fStart, double fStep, double ifOffset,
                  float level) {
    auto& m = s.m();
    if (!PlanInRange(points, fStart, fStep, ifOffset)) return false;
    // Tables the initialisation read short hold zeros where words belong: a plan made from them
    // would play at DAC 0 on the wrong sub-bands, and a sweep on it would divide unknown-thru
    // readings by 0 + j0.
    if (m.Tables.ReadShort) return false;
    // Whatever happens next, a write outside the measurement area has touched plan memory (and
    // RawPointFlag) that the measurement plan relies on.
    if (address != kPlanBaseAddr) m.Plan.PlanReloadPending = true;

    StartPlanRecords(m);
    s.calWindow().SetProgress(0);
    SynthRegs regs{};
    for (int32_t i = 0; i < points; ++i) {
        if (!ComputePlanRecord(s, i, i * fStep + fStart, ifOffset, level, regs)) return false;
        std::string cmd = "B";
        AppendByte(cmd, 60);
        AppendBytes(cmd, Split3Bytes(address + kPlanRecordWords * i));
        cmd += EncodePlanRecord(regs);
        SendCommand(s, cmd);
        // An unacknowledged record leaves a plan the instrument does not hold: stop here rather
        // than wait out a time-out for every remaining point.
        if (!WaitAck(s)) return false;
        s.calWindow().SetProgress(std::floor(static_cast<double>(i) / points * 100));
    }
    std::string ya = "YA";
    AppendByte(ya, m.Plan.YAModeByte != 0 ? 1 : 0);
    SendCommand(s, ya);
    std::string y9 = "Y9";
    AppendByte(y9, m.Plan.ReturnToStart == 1 ? 1 : 0);
    SendCommand(s, y9);
    return WaitAck(s);
}

void LoadFreqSweep(Session& s) {
    auto& m = s.m();
    CheckInstrument(s);
    if (m.Inst.NoResponse) {
        // The instrument still holds an earlier plan, if any: nothing may play it under this plan's
        // points, so the next sweep or step uploads this one first.
        if (m.Plan.SweepSet) m.Plan.PlanReloadPending = true;
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Load Freq Sweep.");
        return;
    }
    const auto& p = m.Plan;
    if (!PlanInRange(p.NumPoints, p.StartFreq, p.StepFreq, kMeasIFOffset)) {
        // Nothing is sent for a plan the synthesisers cannot play (a calibration file's plan
        // below 300 kHz, say), and nothing may measure until a valid plan is applied.
        m.Plan.SweepSet = false;
        s.dialogs().MsgBox("Sweep Not Set", MsgButtons::OK, MsgIcon::Exclamation, "Load Freq Sweep.");
        return;
    }
    SetPlanSegment(m, 1, 1, m.Plan.NumPoints, 0, m.Enh.BWIndex);
    const bool loaded = SendPlanSegments(s) && SendFreqPlan(s, kPlanBaseAddr, m.Plan.NumPoints, m.Plan.StartFreq,
                                                             m.Plan.StepFreq, kMeasIFOffset, m.Plan.TestLevel);
    m.Plan.SweepSet = loaded;
    if (!loaded) {
        // The instrument may hold part of a new plan over the old one: nothing may measure
        // against it until an upload succeeds.
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Load Freq Sweep.");
        return;
    }
    m.Plan.PlanReloadPending = false;
    ShowCalStatePanel(s);
}

bool EnsurePlanLoaded(Session& s) {
    auto& p = s.m().Plan;
    if (p.SweepSet && p.PlanReloadPending) LoadFreqSweep(s);
    // A reload that found no instrument leaves SweepSet but not the plan.
    return p.SweepSet && !p.PlanReloadPending;
}

bool EnsurePlanLoaded(Session& s, const std::string& title) {
    if (!s.m().Plan.SweepSet) {
        s.dialogs().MsgBox("Sweep Not Set", MsgButtons::OK, MsgIcon::Exclamation, title);
        return false;
    }
    return EnsurePlanLoaded(s);
}

void ShowCalStatePanel(Session& s) {
    const std::string text = CalStateText(s.m());
    if (!text.empty()) s.shell().SetStatusPanel(3, text);
}

} // namespace tam

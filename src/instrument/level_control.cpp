/*
 * Reprograms the port 1 level of a plan the instrument already holds. Each entry point first
 * checks that a plan is set and that the instrument answers: ReadyForLevel does this for the
 * program and RemoteReady for the library. It then sends either "N" followed by a level-byte
 * triple for every plan point, or "YK" with the triple of one point. PointLevelBytes builds each
 * triple through SetLevelRegs. The program versions then refresh status panel 3 and turn Timer1
 * back on, while the library versions only return a status string.
 */
#include "instrument/level_control.h"

#include "instrument/command_bytes.h"
#include "instrument/instrument_tables.h"
#include "instrument/plan_upload.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/textfmt.h"
#include "services/session.h"

namespace tam {

namespace {

// The common start of both operations: a loaded plan and an answering instrument. Leaves Timer1
// off when the instrument is silent.
bool ReadyForLevel(Session& s) {
    if (!s.m().Plan.SweepSet) {
        s.dialogs().MsgBox("Sweep Not Set", MsgButtons::OK, MsgIcon::Exclamation, "Port1 Level Set");
        return false;
    }
    s.shell().SetTimer1Enabled(false);
    CheckInstrument(s);
    if (s.m().Inst.NoResponse) {
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Port 1 Level Set");
        return false;
    }
    return true;
}

// The note on the +3 dBm limit, then "N" and the level bytes of every plan point.
void SendLevelTable(Session& s, int16_t mode) {
    const auto& p = s.m().Plan;
    // The note only warns; PortLevelAt caps each point's level whether or not it is shown.
    if (p.TestLevel > 3 && p.StopFreq > 4e9)
        s.dialogs().MsgBox("Note: Max test power above 4GHz is +3 dBm", MsgButtons::OK, MsgIcon::Information,
                           "Port 1 Test Level Set");
    std::string cmd = "N";
    AppendByte(cmd, mode);
    SendCommand(s, cmd);
    // Point i (1-based) lies at (i-1) × StepFreq + StartFreq. Each point's level bytes go out as
    // their own command after the "N" header.
    for (int32_t i = 1; i <= p.NumPoints; ++i)
        SendCommand(s, PointLevelBytes(s, (i - 1) * p.StepFreq + p.StartFreq, p.TestLevel));
}

// "YK", the byte 1 and the point number, then the point's three level bytes.
void SendPointLevel(Session& s, int16_t point) {
    const auto& p = s.m().Plan;
    std::string cmd = "YK";
    AppendByte(cmd, 1);
    // The instrument numbers points from 1, so the 0-based point 0 is sent as 1.
    AppendBytes(cmd, Split2Bytes(point + 1));
    SendCommand(s, cmd);
    SendCommand(s, PointLevelBytes(s, point * p.StepFreq + p.StartFreq, p.TestLevel));
}

} // namespace

std::string PointLevelBytes(Session& s, double f, float level) {
    // regs starts at zero, so value 15 holds exactly 2 × the range code and value 16 exactly 16 ×
    // the DAC. Range 30 and DAC 500 give the bytes 0x02, 0x1F, 0x40.
    SynthRegs regs{};
    SetLevelRegs(s, f, PortLevelAt(f, level), regs);
    std::string bytes;
    AppendByte(bytes, static_cast<int32_t>(regs[14]) & 0xFF);
    AppendBytes(bytes, Split2BytesDbl(regs[15]));
    return bytes;
}

void SetPort1Level(Session& s, int16_t mode) {
    if (!ReadyForLevel(s)) return;
    SendLevelTable(s, mode);
    ShowCalStatePanel(s);
    s.shell().SetTimer1Enabled(true);
}

void SetPointLevel(Session& s, int16_t point) {
    if (!ReadyForLevel(s)) return;
    SendPointLevel(s, point);
    ShowCalStatePanel(s);
    s.shell().SetTimer1Enabled(true);
}

namespace {

std::string RemoteReady(Session& s) {
    if (!s.m().Plan.SweepSet) {
        s.dialogs().MsgBox("Sweep Not Set", MsgButtons::OK, MsgIcon::Exclamation, "Port1 Level Set");
        return "Sweep Not Set";
    }
    CheckInstrument(s);
    if (s.m().Inst.NoResponse) {
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Port 1 Level Set");
        return "No Response";
    }
    return "OK";
}

} // namespace

std::string RemoteSetPort1Level(Session& s, int16_t mode) {
    if (std::string r = RemoteReady(s); r != "OK") return r;
    SendLevelTable(s, mode);
    const auto& p = s.m().Plan;
    // Shows the new test level with one decimal, e.g. -10.0.
    s.calWindow().SetText6(Format(p.TestLevel, "#0.0"));
    return "OK";
}

std::string RemoteSetPointLevel(Session& s, int16_t point) {
    if (std::string r = RemoteReady(s); r != "OK") return r;
    SendPointLevel(s, point);
    return "OK";
}

} // namespace tam

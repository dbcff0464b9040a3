// Blocking measurement and the receiver set-up.

#include "automation/core/tambrex.h"
#include "instrument/blocking_sweep.h"
#include "instrument/usb_link.h"
#include "model/textfmt.h"

namespace tam::automation {

std::string Tambrex::Measure(const Var& para) {
    DataModel& m = st_.m();
    if (m.Inst.SerialNo == 0) return "Error";
    const std::string p = AsciiUpper(com::VarText(para));
    const auto& c = m.Cal;
    bool refused = false;
    if (p == "S11") refused = c.S21CalOn;
    else if (p == "S21") refused = c.S11CalOn;
    else if (p == "S11+S21") refused = c.S11CalOn || c.S21CalOn;
    else if (p == "S22" || p == "S12" || p == "ALL") refused = !c.FullCalOn;
    if (refused) return "No valid cal";
    return RemoteMeasure();
}

std::string Tambrex::RemoteMeasure() {
    DataModel& m = st_.m();
    if (!m.Run.SweepStopped || m.Run.SweepRunning) return "";
    st_.MarkTablesStale();
    const auto& c = m.Cal;
    if (!c.S11CalOn && !c.S21CalOn && !c.FullCalOn && !c.S11S21CalOn) return "No cal";
    m.Run.SweepStopped = false;
    std::string r = "OK";
    Session& s = st_.s();
    if (c.FullCalOn) r = BlockingSweep(s, BlockingSweepKind::All);
    else if (c.S11CalOn) r = BlockingSweep(s, BlockingSweepKind::S11);
    else if (c.S21CalOn) r = BlockingSweep(s, BlockingSweepKind::S21);
    else if (c.S11S21CalOn) r = BlockingSweep(s, BlockingSweepKind::S11S21);
    m.Run.SweepStopped = true;
    return r;
}

std::string Tambrex::SetRXQ() { return RemoteCheckRX(); }

std::string Tambrex::RemoteCheckRX() {
    Session& s = st_.s();
    if (CheckInstrument(s) == "E") return "No Response";
    if (!s.m().Plan.SweepSet) return "No sweep set";
    SendCommand(s, s.m().Cal.FullCalOn ? "YE" : "Ye");
    return "OK";
}

} // namespace tam::automation

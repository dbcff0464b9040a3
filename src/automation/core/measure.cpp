// Blocking measurement and the receiver set-up.

#include <array>
#include <vector>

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
    // The sweep of the calibration in force, and the traces it measures (a renormalisation writes
    // placeholders into the others).
    BlockingSweepKind kind = BlockingSweepKind::S11S21;
    std::vector<int> measured = {kS11, kS21};
    if (c.FullCalOn) {
        kind = BlockingSweepKind::All;
        measured = {kS11, kS21, kS12, kS22};
    } else if (c.S11CalOn) {
        kind = BlockingSweepKind::S11;
        measured = {kS11};
    } else if (c.S21CalOn) {
        kind = BlockingSweepKind::S21;
        measured = {kS21};
    }
    const std::array<TraceOrigin, 4> before = m.Meas.Origin;
    const std::string r = BlockingSweep(st_.s(), kind);
    m.Run.SweepStopped = true;
    // The sweeps mark each trace they measure as they store its points. A measurement that ended
    // early (or never began) over a trace of another plan leaves it read on no plan until a whole
    // measurement, and makes the defaults this plan's.
    if (r != "OK")
        for (int p : measured) {
            if (before[p].holds == TraceOrigin::Holds::Defaults) m.Meas.Origin[p] = TraceOrigin::Of(m.Plan);
            else if (!before[p].ReadOn(m.Plan)) m.Meas.Origin[p].holds = TraceOrigin::Holds::TwoPlans;
        }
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

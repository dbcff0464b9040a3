// Operations whose work belongs to other parts of the library (kits, calibration files, the
// generator, trigger and enhancement settings, the amplifier tests, the diagnostics). Until those
// are wired in they keep their connection guards and answer "Error"; the window operations show
// their window through the thread's host.

#include <cmath>

#include "automation/core/tambrex.h"
#include "instrument/command_bytes.h"
#include "instrument/plan_upload.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/textfmt.h"

namespace tam::automation {

namespace {
bool Connected(LibraryState& st) { return st.m().Inst.SerialNo != 0; }
} // namespace

// The window, shown by the host, sets DiagTestsDone when a run of its tests reaches its end.
std::string Tambrex::InsDiag() {
    if (!Connected(st_)) return "Tests not performed";
    st_.DiagTestsDone = false;
    st_.host().ShowWindow("DiagnosticsTests");
    return st_.DiagTestsDone ? "Tests completed" : "Tests not performed";
}


void Tambrex::SelectSigGen() {
    if (Connected(st_)) st_.host().ShowWindow("FreqGen");
}

std::string Tambrex::SetSigGen(const Var& Mode, const Var& P1, const Var& P2) {
    if (AsciiUpper(com::VarText(Mode)) != "CW" || !Connected(st_)) return "Error";
    const double mhz = com::VarDouble(P1);
    return RemoteSigGenCW(mhz, com::VarSingle(P2));
}

// One generator point written at its own word address and played; no box. A level of exactly
// -100 dBm switches the output off, without range checks.
std::string Tambrex::RemoteSigGenCW(double mhz, float level) {
    Session& s = st_.s();
    DataModel& m = s.m();
    const int16_t rawFlag = m.Plan.RawPointFlag[0];
    const bool off = level == -100;
    // To 0.1 dB, halves away from zero (-7.25 dBm plays -7.3).
    const auto rounded = static_cast<float>(std::round(static_cast<double>(level) * 10) / 10);
    bool written = false;
    if (off) {
        written = SendFreqPlan(s, kSigGenPointAddr, 1, 6e9, 1000, -5.9e9, -100);
    } else {
        const double f = std::floor(mhz * 1000000 / 100 + 0.5) * 100;
        // Tested as "inside" the ranges, so that NaN is refused too.
        if (!(f >= 300000 && f <= m.Inst.MaxFreq && level >= -20 && level <= 6)) return "Error";
        written = SendFreqPlan(s, kSigGenPointAddr, 1, f, 1000, 1337500, rounded);
    }
    // The upload marked point 1's raw-sample flag for the generator's frequency: the plan's own
    // is put back, or a step reading point 1 before the plan is loaded again would take its
    // record in the wrong size (corrupted data).
    m.Plan.RawPointFlag[0] = rawFlag;
    // A point the instrument did not take (a record not acknowledged) is not played: "OK" would
    // report as playing whatever the address held before.
    if (CheckInstrument(s) == "E" || !written) return "Error";
    // The level becomes the test level only once the point plays: set before, an "Error" left it
    // there, and the next sweeps played, and a calibration recorded, a level the client was told
    // had failed.
    if (!off) m.Plan.TestLevel = rounded;
    std::string yi = "YI";
    AppendBytes(yi, Split3Bytes(kSigGenPointAddr));
    SendCommand(s, yi);
    return "OK";
}




// The save-measurements window, shown modally; no connection is needed.
void Tambrex::SelectSaveMeas() { st_.host().ShowWindow("SaveMeas"); }


} // namespace tam::automation

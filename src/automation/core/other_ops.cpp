// Operations whose work belongs to other parts of the library (kits, calibration files, the
// generator, trigger and enhancement settings, the amplifier tests, the diagnostics). Until those
// are wired in they keep their connection guards and answer "Error"; the window operations show
// their window through the thread's host.

#include "automation/core/tambrex.h"

namespace tam::automation {

namespace {
bool Connected(LibraryState& st) { return st.m().Inst.SerialNo != 0; }
} // namespace

std::string Tambrex::InsDiag() {
    if (!Connected(st_)) return "Tests not performed";
    st_.host().ShowWindow("DiagnosticsTests");
    return "Tests not performed";
}


void Tambrex::SelectSigGen() {
    if (Connected(st_)) st_.host().ShowWindow("FreqGen");
}

std::string Tambrex::SetSigGen(const Var&, const Var&, const Var&) { return "Error"; }



void Tambrex::SelectP1dB() {
    if (Connected(st_)) st_.host().ShowWindow("P1dBForm");
}

void Tambrex::SelectAMPM() {
    if (Connected(st_)) st_.host().ShowWindow("AMtoPM");
}

// The save-measurements window, shown modally; no connection is needed.
void Tambrex::SelectSaveMeas() { st_.host().ShowWindow("SaveMeas"); }

std::string Tambrex::DoP1dBCal(const Var&, const Var&, const Var&) { return "Error"; }
std::string Tambrex::DoP1dBMeas() { return "Error"; }
std::string Tambrex::DoAMPMCal(const Var&, const Var&, const Var&) { return "Error"; }
std::string Tambrex::DoAMPMMeas(const Var&) { return "Error"; }

} // namespace tam::automation

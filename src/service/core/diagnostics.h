#pragma once
// The hardware diagnostics: synthesiser lock scan, port 1 level steps, receiver levels and
// crosstalk at one stored test point, the two service switches, and the exports of the error
// terms and of the decoded receiver readings of one two-port sweep.

#include <cstdint>
#include <string>

#include "services/log_file.h"

namespace tam {

class Session;
class ServiceWindowServices;

// The window's control state.
struct DiagnosticsControls {
    std::string Text1 = " -"; // "Synthesiser Range"
    std::string Text3 = " -"; // "Test Signal Levels"
    std::string Text4 = " -"; // "Receiver Levels"
    std::string Text5 = " -"; // "Receiver Crosstalk"
    int ProgressBar1 = 0;
    bool Option1 = true;  // miscellaneous corrections "ON" (Option2 "OFF" otherwise)
    bool Option3 = false; // return to start "Yes" (Option4 "No" otherwise)
};

// Status code of a synthesiser whose "I" byte reads `status`: 0 passes, 1 to 4 failures.
int16_t SynthStatusCode(uint8_t status);
// The scan's text for a failure code 1..4 at f (Hz), e.g. "2: LO Lock Failure (1750MHz)".
std::string SynthFailureText(int16_t code, double fHz);

// Writes one point (f Hz, level dBm) at the diagnostics' plan address and plays it ("YI").
void SetTestPoint(Session& s, double fHz, float level);
// Status code of the synthesisers at f; -1 (after the box "No Response", title "Synth Test") when
// the instrument does not answer.
int16_t TestSynthPoint(Session& s, double fHz);
int16_t ReadSynthStatus(Session& s);

// "Start Tests". True when the run reached its end (the library's DiagTestsDone); the demo run of
// the program ends early and gives false. `now` dates the log entry (the current time when empty).
bool RunDiagnostics(Session& s, DiagnosticsControls& c, ServiceWindowServices& w, const LogClock& now = {});

// The option buttons ("ON"/"OFF", "Yes"/"No") becoming selected.
void SelectMiscCorrections(Session& s, DiagnosticsControls& c, bool on);
void SelectReturnToStart(Session& s, DiagnosticsControls& c, bool yes);
// "Close": Timer1 on (the program) and the window hidden.
void CloseDiagnostics(Session& s, ServiceWindowServices& w);

// The error-term file of the calibration flags in force.
std::string CalTermsFileText(const Session& s);
// "Cal Terms" and "Receiver data" buttons.
void SaveCalTerms(Session& s, ServiceWindowServices& w);
void SaveReceiverData(Session& s);

} // namespace tam

#pragma once
// The sweep plan as the calibration window's frame "Set Sweep Frequency" enters it: the point
// list, the checks and corrections of the entered plan (each reported in its own box), and the
// display formats of the frame. Pure functions: no model, no instrument.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/data_model.h"
#include "platform/dialogs.h"

namespace tam {

// The entries of the point list and the counts they stand for.
const std::vector<std::string>& PointsListTexts();
const std::vector<int32_t>& PointsListCounts();
// Index of the entry whose count is n; -1 when n is not in the list.
int PointsListIndexOf(int32_t n);
// Time-domain counts: 512, 1024, 2048, 4096.
bool IsTimeDomainCount(int32_t n);

enum class FreqUnitOption { kHz, MHz, GHz };
double UnitHz(FreqUnitOption u);

// What "Apply" reads of the frame and around it.
struct PlanEntries {
    std::string Text1, Text2; // start and stop, or centre and span while CentreSpan
    std::string Text6;        // port 1 level, dBm
    bool CentreSpan = false;  // Check1
    FreqUnitOption Unit = FreqUnitOption::MHz;
    int ListIndex = -1;       // selected point-list entry; -1 none
    int32_t NumPoints = 0;    // the count in force
    std::array<std::string, 5> Formats{}; // display channels 1 to 4 (index 0 unused)
    double MaxFreq = 6.02e9;
    double MinFreq = 300e3;   // the library's start after a refused start
    Profile profile = Profile::Program;
    // The boxes still show the plan in force as the window wrote them: its start and stop (Hz),
    // taken exactly in place of the boxes' digits.
    std::optional<std::pair<double, double>> PlanInForce;
};

struct PlanOutcome {
    bool refused = false;     // a time-domain display refused the count (PlanRefused)
    int32_t NumPoints = 0;
    double StartFreq = 0, StopFreq = 0, StepFreq = 0, FCentre = 0, FSpan = 0, FreqUnit = 1e6;
    float TestLevel = 0;
    int ListIndex = -1;       // the selection after the step check
    double CheckedStop = 0;   // the stop after the entry checks, before any widening
};

// Whether a display set to time domain refuses the count of the entries, showing why in `dlg`.
bool PlanRefused(const PlanEntries& in, Dialogs& dlg);

// Reads, checks and corrects the entries into a plan, showing every correction and the question
// on a step too small in `dlg`. A plan that PlanRefused refuses comes back refused, nothing else
// valid.
PlanOutcome ComputeSweepPlan(const PlanEntries& in, Dialogs& dlg);

// The centre and span (Hz) the frame shows of n points from start in steps of step: the span they
// cover, and the centre at point floor(n / 2 - 0.5) from the first (of an even count, the lower of
// the two middle points).
std::pair<double, double> CentreSpanOf(int32_t n, double start, double step);

// Port 1 level from its box: rounded to 0.1 dB, -20 to +6 dBm.
float LevelFromText(const std::string& text);
// CW time per point from its box: rounded to 0.1 ms, 0.5 to 65 ms.
float CWTimeFromText(const std::string& text);

// The frame's start/stop (or centre/span) and step texts.
struct PlanTexts {
    std::string first, second, step;
};
// Who shows the plan, each in its own formats: a unit or centre/span click, "Apply" after
// computing the plan, the refresh of the plan in force (start and stop whatever centreSpan says),
// and the window's creation (start and stop, always in MHz).
enum class PlanView { Click, Apply, Update, Create };
// Texts of the plan in `freqUnit` as `view` shows them; nothing for a unit other than kHz, MHz,
// GHz. centreSpan picks centre and span for the first two.
std::optional<PlanTexts> PlanDisplay(const SweepPlan& p, double freqUnit, bool centreSpan, PlanView view);

} // namespace tam

#pragma once
// What the two amplifier tests share: the single-point exchanges, the power table, the snapping
// of a test frequency to a plan point, the boxes of a window's inputs and the graph range rule.

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

#include "model/complex_math.h"

namespace tam {

class Session;

// "YN" with the 1-based point number, most significant byte first.
void SendPointYN(Session& s, int32_t point);
// The level of the point (0-based) for TestLevel: the program's setting or the library's.
void SetTestPointLevel(Session& s, int32_t pointIndex);
// Alive check: true when the instrument answered.
bool InstrumentAnswers(Session& s);
// The end of a test's level sweep over a point (1-based), however it ends: TestLevel back at the
// value the sweep borrowed it from, the point's stored level set back to it and "YN" with the
// point again. True when the instrument answered throughout; when it did not, the plan is marked
// for upload before the next sweep plays it.
bool EndLevelSweep(Session& s, int32_t point, float savedLevel);
// One untriggered forward read at the rest point, corrected with the forward isolation and
// transmission tracking of the point (0-based): the corrected S21 and the port 2 magnitude. False
// when the reply came cut short: its missing bytes read as zeros, so the values are no reading
// (a through of about 0, a gain at the floor) even while the instrument answers its checks.
bool ReadCorrectedS21(Session& s, int32_t pointIndex, cdouble& s21, double& port2Mag);
// Port 2 magnitude above 4.8 (in units of 1/10000: above 48000) in the program: status panel 3
// "Port 2 Overload!", a beep unless Timer2 runs, Timer2 started. The sweep goes on.
void WarnPort2Overload(Session& s, double port2Scaled);

// Record of the power table for frequency f: the level L (dBm) and the reference reading R.
struct PwrRecord {
    float L = 0, R = 0;
};
PwrRecord PwrRecordAt(const Session& s, double fHz);
// Output level in dBm of a port 2 magnitude scaled by 10000, by a power-table record.
double Port2ScaledToDbm(double scaled, const PwrRecord& rec);

// Values of the test's state that a command reads in before it knows whether it runs: given back
// when it does not, for a later measurement (the library's) reads them.
template <class... T>
class KeptValues {
  public:
    explicit KeptValues(T&... values) : at_(values...), was_(values...) {}
    void GiveBack() { at_ = was_; }

  private:
    std::tuple<T&...> at_;
    std::tuple<T...> was_;
};

// Nearest plan point (0-based, halves up) of a test frequency in MHz; may lie outside the plan.
int32_t NearestPlanPoint(const Session& s, double mhz);
bool PlanPointInRange(const Session& s, int32_t point);
// Frequency (Hz) of a plan point (0-based) on the plan in force.
double PlanPointHz(const Session& s, int32_t point);
// Whether a through taken at takenHz for a plan point (0-based) is one of that point on the plan
// in force: the point lies in the plan, at that frequency. After a change of plan the same point
// number stands for another frequency, or for none.
bool TakenAtPlanPoint(const Session& s, int32_t point, double takenHz);
// Frequency text of a plan point, "###0.0000" in MHz.
std::string PlanPointMHzText(const Session& s, int32_t point);
// An attenuation or loss box: its leading number rounded to 2 decimals, halves to even.
double BoxDb(const std::string& text);

// Axis bounds of the tests' graphs: floor(min - 1) and floor(max + 1), a bound of 0 replaced by
// -0.5 (minimum) or 0.5 (maximum).
double AxisMin(double v);
double AxisMax(double v);

// Where result files take their date and time from; tests fix it.
using ResultClock = std::function<QDateTime()>;
QDateTime NowOf(const ResultClock& clock);
// The first lines of a results file: the title, date and time in two print zones, a line of one CR.
std::string ResultsFileHead(const std::string& title, const QDateTime& when);

// In the program's demo mode the tests are not available: shows so and answers true.
bool RefusedInDemo(Session& s);
// Without S21 terms to correct with (no S21, S11+S21 or full calibration, or an unknown-thru one)
// every corrected reading is zero, and so would be the test's result: shows `text` (exclamation
// icon, `title`) and answers true.
bool RefusedUncorrected(Session& s, const std::string& text, const std::string& title);

class ServiceWindowServices;
// "Save": refused in demo mode, and without a valid measurement ("No valid measurement to save.",
// titled `testTitle`); otherwise the results file dialog (*.dat) and an atomic save of the text; a
// failure is shown titled `title`. A cancelled dialog ends silently.
void SaveResultsFile(Session& s, bool valid, const std::string& testTitle,
                     const std::function<std::string()>& text, const std::string& title);
// "Print": the window fitted on a page under the hourglass; a failure shows its description.
void PrintTestWindow(Session& s, ServiceWindowServices& w);

} // namespace tam

#pragma once
// The AM-to-PM test: the phase of an amplifier's corrected S21 over 21 port 1 levels (0 to -20
// dBm) against a through calibration, the change of phase per dB of output power over levels
// 2 dB apart, and its value at a chosen input level from a quadratic fit; graph, results file,
// printing.

#include <array>
#include <cstdint>
#include <string>

#include "model/regression.h"
#include "service/core/amp_common.h"

namespace tam {

class Session;
class ServiceWindowServices;

inline constexpr int kAmPmLevels = 21;

struct AmPmControls {
    std::string Text1;           // "Test Freq (MHz)"
    std::string Text2 = "0.0";   // "Input Attenuation (dB)"
    std::string Text3 = "0.0";   // "Output Attenuation (dB)"
    std::string Text4 = "0.00";  // "AM-PM deg/dB"
    std::string Text6 = "-6.00"; // "Pin (dBm) for Readout"
    std::string Text7 = "AM-PM Test";
    std::string Command5Caption = "Calibrate";
};

class AmPmTest {
  public:
    using Levels = std::array<double, kAmPmLevels>;

    AmPmTest(Session& s, ServiceWindowServices& w);

    // The window the test shows itself on; a window that shows a test it does not own puts itself
    // here while it exists and hands the test back to the one before when it goes.
    ServiceWindowServices& Window() const { return *w_; }
    void SetWindow(ServiceWindowServices& w) { w_ = &w; }

    void Load();
    // The empty graph with its axis captions.
    void ClearGraph();
    // The level sweep of one point (1-based): GainDb, Port2Dbm and the phases of the calibration
    // or the measurement, put in place only when every level was read. False (after "No
    // Response") when the instrument stopped answering or a reading came cut short: nothing
    // changed.
    bool MeasureAMPMLevels(int32_t point, bool isCalibration);
    // The through calibration of Calibrate, the window's and the library's, at the test point
    // (0-based) with these attenuations: put in force, with them, only when its sweep completes
    // (true). A run that does not complete changes nothing.
    bool CalibrateThrough(int32_t point, double inputAtten, double outputAtten);
    // Evaluation steps 1 to 4: Port2Dbm into dBm by the power table, AmPmPerLevel. False (after
    // "I/O File Error") when the table has no reading at the test frequency.
    bool ConvertLevels();
    // Steps 5 to 8: the fitted AM-to-PM at the read-out input level.
    double ReadOut(double readout);
    // All of it, as the library's measurement uses it; 100 when the table cannot be used.
    double EvaluateAMPM(double readout);
    // The calibration is one of the test point: taken at that point's frequency on the plan in
    // force (CalDone aside).
    bool CalAtTestPoint() const;
    // Before a sweep: no result held, AmPmResult the placeholder 100.
    void ResetResult() {
        AmPmResult = 100;
        ResultValid = false;
    }
    // Input level of level index k.
    double Pin(int k) const {
        return Port2Dbm[static_cast<size_t>(k)] - GainDb[static_cast<size_t>(k)] - InputAtten;
    }

    void CalibrateClick();
    void StartClick();
    void SaveClick();
    void PrintClick();
    void CloseClick();
    std::string ResultsFileText(const QDateTime& when) const;
    void DrawGraph();

    AmPmControls c;
    ResultClock now;

    int32_t TestPoint = 0;
    bool CalDone = false;
    int32_t CalPoint = -1;
    double CalFreq = 0; // Hz of CalPoint when it was calibrated; NaN from load
    double InputAtten = 0, OutputAtten = 0;
    float SavedLevel = 0;
    Levels GainDb{}, Port2Dbm{}, PhaseCal{}, PhaseMeas{}, AmPmPerLevel{};
    double AmPmResult = 100;
    bool ResultValid = false; // AmPmResult is the read-out of a complete measurement
    bool ResultDoubtful = false;
    int16_t FitLow = 0, FitHigh = 0;
    RegressionObject FitModel;

  private:
    void Timer1(bool on);
    bool SelectTestPoint(const std::string& maxTitle);
    void NoResponseBox();
    void ReadAttenBoxes();

    Session& s_;
    ServiceWindowServices* w_;
};

} // namespace tam

#pragma once
// The gain-compression test: a through calibration per point and level, the gain and output
// level of an amplifier at each port 1 level, its 1 dB compression point from a quadratic fit,
// over one point or the whole plan, with attenuation files, graph, results file and printing.

#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/measured_plan.h"
#include "model/regression.h"
#include "service/core/amp_common.h"

namespace tam {

class Session;
class ServiceWindowServices;

struct P1dBControls {
    std::string Text1;            // "Test Freq (MHz)"
    std::string Text2 = "0.0";    // "Input Attenuation (dB)"
    std::string Text3 = "0.0";    // "Output Attenuation (dB)"
    std::string Text4 = "-99.00"; // P1dB result
    std::string Text5 = "0.0";    // "Input Cable Loss (dB)"
    std::string Text6 = "-99.00"; // gain result
    std::string Text7 = "P1dB Test";
    bool Check1 = false, Check2 = false, Check3 = false; // sweep plan, input file, output file
    bool Text1Enabled = true, Text2Enabled = true, Text3Enabled = true;
    std::string Command5Caption = "Calibrate";
    int ProgressBar1 = 0;
};

class P1dBTest {
  public:
    P1dBTest(Session& s, ServiceWindowServices& w);

    // The window the test shows itself on; a window that shows a test it does not own puts itself
    // here while it exists and hands the test back to the one before when it goes.
    ServiceWindowServices& Window() const { return *w_; }
    void SetWindow(ServiceWindowServices& w) { w_ = &w; }

    // Number of port 1 levels: 24 (+3 to -20 dBm) in the program, 21 (0 to -20 dBm) in the library.
    int Levels() const { return levels_; }
    // Port 1 level of level index k.
    int LevelOf(int k) const { return top_ - k; }

    // Window load: defaults of the boxes, the unit through at point index 0, not calibrated.
    void Load();

    // The through of one point (1-based) at every level, into `thru`; false (after its box) when
    // the instrument stopped answering.
    bool CalibrateP1dBPoint(int32_t point, std::vector<std::complex<float>>& thru);
    // The through calibration of Calibrate, the window's and the library's: `count` points from
    // the 1-based `first` on, each after "YN"; afterPoint(i) runs after the i-th. The throughs are
    // put in force, with CalDone, only when every point was taken: true. A run that lost the
    // instrument at some point changes nothing (false).
    bool CalibrateThroughs(int32_t first, int32_t count, const std::function<void(int32_t)>& afterPoint);
    // True when every point (1-based) from `first` on, `count` of them, has a through to measure
    // against: one taken at the point's frequency on the plan in force.
    bool ThruStored(int32_t first, int32_t count) const;
    // The measurement of one point (1-based), against the through stored for that point (zero for
    // a point never calibrated: every gain then sits at the floor and the result is doubtful; a
    // start over the plan and the library leave such points out), or
    // against the through of thruPoint (1-based) when that is given. False when it has no result:
    // no answer (gain and p1dB as given), or a power table without a reading at the frequency
    // ("I/O File Error": the gain is set, p1dB as given).
    bool MeasureP1dBPoint(int32_t point, double inputAtten, double outputAtten, float cableLoss, float& gain,
                          double& p1dB, int32_t thruPoint = 0);
    // The evaluation of GainDb and Port2Dbm (raw) after a level sweep: compression search, doubt
    // flag, fit window and fitted magnitude (thousandths). Sets CompIndex, FitLow, FitHigh,
    // ResultDoubtful; returns the fitted magnitude.
    double Evaluate();

    // Before a point is calibrated or measured: the placeholders P1dB 100 and gain -99, no result.
    void ResetPointResult() {
        PointP1dB = 100;
        PointGain = -99;
        PointValid = false;
    }

    // Point i (1-based) of the lists: the result just measured (PointGain, PointP1dB) with the
    // attenuations in force for it, or none (leftOut).
    void RecordListPoint(int32_t i, bool leftOut);

    // Buttons and check boxes.
    void Check1Click();
    void AttenFileClick(int check); // 2: input, 3: output
    void CalibrateClick();
    void StartClick();
    void SaveClick();
    void PrintClick();
    void CloseClick();
    std::string ResultsFileText(const QDateTime& when) const;

    P1dBControls c;
    ResultClock now;

    // Test state.
    std::vector<std::vector<std::complex<float>>> ThruResponse; // [point index][level index]
    std::vector<bool> ThruValid;                                // every level of the point calibrated
    std::vector<double> ThruFreq; // Hz the point's through was taken at; NaN: the load's unit through
    std::vector<double> GainDb, Port2Dbm;
    int16_t CompIndex = 0, FitLow = 0, FitHigh = 0;
    bool ResultDoubtful = false;
    float SavedLevel = 0;
    double YMin = 0, YMax = 0, XMin = 0;
    float XMax = 0;
    int32_t TestPoint = 0;
    bool CalDone = false;
    int32_t CalPoint = 0;
    double InputAtten = 0, OutputAtten = 0;
    float CableLoss = 0;
    float PointGain = -99;
    double PointP1dB = 100;
    // What Save may write: PointP1dB, GainDb and Port2Dbm hold a single point's measurement;
    // GainList and P1dBList a test over the plan, with a result for some point.
    bool PointValid = false, PlanValid = false;
    std::vector<double> GainList, P1dBList;
    // The attenuations each point of the lists was measured with.
    std::vector<double> ListsInAtten, ListsOutAtten;
    // The plan the lists were measured on: their rows are written at its frequencies.
    PlanGrid ListsPlan{};
    // Points of the last "Start" without a result: no through of their own, or a measurement that
    // failed.
    std::vector<bool> LeftOutList;
    std::vector<float> AttInList, AttOutList;
    bool NoteShown = false;
    RegressionObject FitModel;

  private:
    // A calibration's sweep stores the through in `thru`; a measurement's (thru null) divides by
    // the through of point index thruIdx.
    bool LevelSweep(int32_t point, std::vector<std::complex<float>>* thru, int32_t thruIdx);
    // The through of point index idx: every level taken (at whatever frequency), and one that
    // serves the point on the plan in force.
    bool ThruTaken(int32_t idx) const;
    bool ThruServes(int32_t idx) const;
    void NoResponseBox();
    double PointGainOf(int32_t i) const; // G(i) of the sweep summary, i 1-based
    void SweepSummary();
    void DrawPointGraph(double inputAtten, double outputAtten, float cableLoss);
    bool SinglePointMode() const { return !c.Check1; }
    void Timer1(bool on);
    // The attenuation and cable-loss boxes, rounded to 0.01 dB and shown back.
    void ReadAttenBoxes();

    Session& s_;
    ServiceWindowServices* w_;
    int levels_, top_;
};

} // namespace tam

#include "service/core/p1db.h"

#include <algorithm>
#include <cmath>

#include "instrument/usb_link.h"
#include "model/textfmt.h"
#include "platform/text_file.h"
#include "service/core/dat_dialog.h"
#include "services/service_windows.h"
#include "services/session.h"

namespace tam {

P1dBTest::P1dBTest(Session& s, ServiceWindowServices& w)
    : s_(s), w_(&w), levels_(s.IsLibrary() ? 21 : 24), top_(s.IsLibrary() ? 0 : 3) {
    ThruResponse.assign(kMaxPoints, std::vector<std::complex<float>>(static_cast<size_t>(levels_)));
    ThruValid.assign(kMaxPoints, false);
    ThruFreq.assign(kMaxPoints, std::nan(""));
    GainDb.assign(static_cast<size_t>(levels_), 0);
    Port2Dbm.assign(static_cast<size_t>(levels_), 0);
    GainList.assign(kMaxPoints, 0);
    P1dBList.assign(kMaxPoints, 0);
    ListsInAtten.assign(kMaxPoints, 0);
    ListsOutAtten.assign(kMaxPoints, 0);
    LeftOutList.assign(kMaxPoints, false);
    AttInList.assign(kMaxPoints, 0);
    AttOutList.assign(kMaxPoints, 0);
    Load();
}

void P1dBTest::Timer1(bool on) {
    if (!s_.IsLibrary())
        s_.shell().SetTimer1Enabled(on);
}

void P1dBTest::Load() {
    const SweepPlan& p = s_.m().Plan;
    const double mid = p.StartFreq + std::floor(p.NumPoints / 2.0 + 0.5) * p.StepFreq;
    c.Text1 = Format(mid / 1e6, "###0.0000");
    c.Text2 = c.Text3 = c.Text5 = Format(0.0, "#0.0");
    c.Text4 = c.Text6 = Format(-99.0, "#0.00");
    c.Text7 = "P1dB Test";
    std::fill(ThruResponse[0].begin(), ThruResponse[0].end(), std::complex<float>(1, 0));
    ThruValid[0] = true;
    ThruFreq[0] = std::nan(""); // a unit through serves at every frequency
    CalDone = false;
    c.Command5Caption = "Calibrate";
    c.Text1Enabled = true;
    c.Check1 = c.Check2 = c.Check3 = false;
    c.Text2Enabled = c.Text3Enabled = true;
    NoteShown = false;
}

void P1dBTest::NoResponseBox() {
    s_.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "P1dB Test");
}

bool P1dBTest::LevelSweep(int32_t point, std::vector<std::complex<float>>* thru, int32_t thruIdx) {
    DataModel& m = s_.m();
    const int32_t idx = point - 1;
    const bool measure = thru == nullptr;
    // The previous point's level setting left Timer1 on.
    if (measure)
        Timer1(false);
    if (!InstrumentAnswers(s_)) {
        NoResponseBox();
        return false;
    }
    float& level = m.Plan.TestLevel;
    SavedLevel = level;
    if (!s_.IsLibrary())
        s_.shell().SetStatusPanel(5, m.Run.SweepStatusText);
    auto fail = [&] {
        EndLevelSweep(s_, point, SavedLevel);
        NoResponseBox();
        return false;
    };
    for (level = static_cast<float>(top_); level >= -20; level -= 1) {
        SetTestPointLevel(s_, idx);
        if (measure)
            Timer1(false);
        if (!InstrumentAnswers(s_))
            return fail();
        SendPointYN(s_, point);
        DelayMs(s_, 1);
        if (!InstrumentAnswers(s_))
            return fail();
        cdouble t;
        double mag;
        // A reading cut short is no reading: taken as one it put a through of about 0 in force
        // (every later gain some 200 dB too high) or a gain at the floor into the result.
        if (!ReadCorrectedS21(s_, idx, t, mag))
            return fail();
        const size_t k = static_cast<size_t>(top_ - static_cast<int>(level));
        if (!measure) {
            (*thru)[k] = std::complex<float>(t);
        } else {
            const std::complex<float> through = ThruResponse[static_cast<size_t>(thruIdx)][k];
            GainDb[k] = MagdB(CDiv(t, cdouble(through)), s_.profile());
            Port2Dbm[k] = mag * 10000;
            WarnPort2Overload(s_, Port2Dbm[k]);
        }
    }
    if (!EndLevelSweep(s_, point, SavedLevel)) {
        NoResponseBox();
        return false;
    }
    return true;
}

bool P1dBTest::CalibrateP1dBPoint(int32_t point, std::vector<std::complex<float>>& thru) {
    if (point < 1 || point > kMaxPoints)
        return false;
    thru.assign(static_cast<size_t>(levels_), {});
    return LevelSweep(point, &thru, point - 1);
}

// A run that lost the instrument part-way withdrew the calibration in force, whose throughs it had
// partly overwritten with its own (lost data: the calibration had to be made again). The new
// throughs are kept apart until every point has been taken; a through cut short, holding levels of
// two calibrations, is never put in force.
bool P1dBTest::CalibrateThroughs(int32_t first, int32_t count, const std::function<void(int32_t)>& afterPoint) {
    if (first < 1 || count < 0 || first - 1 + count > kMaxPoints)
        return false;
    std::vector<std::vector<std::complex<float>>> taken(static_cast<size_t>(count));
    bool complete = true;
    for (int32_t i = 1; i <= count; ++i) {
        SendPointYN(s_, first + i - 1);
        if (!CalibrateP1dBPoint(first + i - 1, taken[static_cast<size_t>(i - 1)]))
            complete = false;
        if (afterPoint)
            afterPoint(i);
    }
    if (!complete)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t idx = first - 1 + i;
        ThruResponse[static_cast<size_t>(idx)] = std::move(taken[static_cast<size_t>(i)]);
        ThruValid[static_cast<size_t>(idx)] = true;
        ThruFreq[static_cast<size_t>(idx)] = PlanPointHz(s_, idx);
    }
    ResetPointResult();
    CalDone = true;
    return true;
}

bool P1dBTest::ThruTaken(int32_t idx) const {
    return idx >= 0 && idx < kMaxPoints && ThruValid[static_cast<size_t>(idx)];
}

// Throughs are kept by point number, and a plan changed since they were taken puts other
// frequencies on those numbers: a gain against the through of another frequency is a wrong
// result (a cable's loss at the one against its loss at the other). A through serves only at the
// frequency it was taken at.
bool P1dBTest::ThruServes(int32_t idx) const {
    if (!ThruTaken(idx))
        return false;
    const double f = ThruFreq[static_cast<size_t>(idx)];
    return std::isnan(f) ? PlanPointInRange(s_, idx) : TakenAtPlanPoint(s_, idx, f);
}

bool P1dBTest::ThruStored(int32_t first, int32_t count) const {
    if (first < 1 || count < 0 || first - 1 + count > kMaxPoints)
        return false;
    for (int32_t idx = first - 1; idx < first - 1 + count; ++idx)
        if (!ThruServes(idx))
            return false;
    return true;
}

double P1dBTest::Evaluate() {
    const int last = levels_ - 1;
    const double g0 = GainDb[static_cast<size_t>(last)];
    int cIdx = last;
    for (int k = last - 1; k >= 0; --k)
        if (std::fabs(1 - (g0 - GainDb[static_cast<size_t>(k)])) <
            std::fabs(1 - (g0 - GainDb[static_cast<size_t>(cIdx)])))
            cIdx = k;
    CompIndex = static_cast<int16_t>(cIdx);
    ResultDoubtful = g0 - GainDb[static_cast<size_t>(cIdx)] < 0.5;
    FitHigh = static_cast<int16_t>(std::min(cIdx + 2, last));
    FitLow = static_cast<int16_t>(std::max(cIdx - 2, 0));
    FitModel.init();
    FitModel.Degree(2);
    for (int k = FitLow; k <= FitHigh; ++k)
        FitModel.XYAdd(GainDb[static_cast<size_t>(k)], Port2Dbm[static_cast<size_t>(k)]);
    const double x = g0 - 1;
    return (FitModel.Coeff(2) * x * x + FitModel.Coeff(1) * x + FitModel.Coeff(0)) / 10;
}

bool P1dBTest::MeasureP1dBPoint(int32_t point, double inputAtten, double outputAtten, float cableLoss,
                                float& gain, double& p1dB, int32_t thruPoint) {
    if (point < 1 || point > kMaxPoints || thruPoint < 0 || thruPoint > kMaxPoints)
        return false;
    if (!LevelSweep(point, nullptr, (thruPoint > 0 ? thruPoint : point) - 1))
        return false;
    gain = static_cast<float>(GainDb[static_cast<size_t>(levels_ - 1)]);
    const double fitted = Evaluate();
    const SweepPlan& p = s_.m().Plan;
    const double f =
        SinglePointMode() ? BoxValue(c.Text1) * 1e6 : p.StartFreq + (point - 1) * p.StepFreq;
    const PwrRecord rec = PwrRecordAt(s_, f);
    if (!(rec.R > 0)) {
        s_.dialogs().MsgBox("I/O File Error", MsgButtons::OK, MsgIcon::Critical, "P1dB Test");
        return false;
    }
    p1dB = 20 * Log10(fitted / rec.R) + rec.L + outputAtten;
    for (int k = levels_ - 1; k >= 0; --k)
        Port2Dbm[static_cast<size_t>(k)] = Port2ScaledToDbm(Port2Dbm[static_cast<size_t>(k)], rec);
    if (SinglePointMode())
        DrawPointGraph(inputAtten, outputAtten, cableLoss);
    return true;
}

void P1dBTest::DrawPointGraph(double inputAtten, double outputAtten, float cableLoss) {
    YMin = 100;
    YMax = -100;
    for (int k = 0; k < levels_; ++k) {
        const size_t i = static_cast<size_t>(k);
        for (double y : {outputAtten + inputAtten + GainDb[i], outputAtten + Port2Dbm[i]}) {
            YMin = std::min(YMin, y);
            YMax = std::max(YMax, y);
        }
    }
    YMin = AxisMin(YMin);
    YMax = AxisMax(YMax);
    XMin = std::floor(-22 - inputAtten - cableLoss);
    if (XMin == 0)
        XMin = -0.5;
    XMax = static_cast<float>(std::floor(4 - inputAtten - cableLoss));
    if (XMax == 0)
        XMax = 0.5f;
    w_->GraphClear();
    w_->GraphXLabel("Pin (dBm)");
    w_->GraphYLabel("(dB/dBm)");
    w_->GraphRange(XMin, XMax, YMin, YMax);
    w_->GraphLineColour(0xFF0000); // blue
    w_->GraphTraceName("Gain");
    w_->GraphAddTrace();
    w_->GraphLineColour(0x0000FF); // red
    w_->GraphTraceName("Pout");
    w_->GraphShowTraceNames(true);
    for (int k = levels_ - 1; k >= 0; --k) {
        const size_t i = static_cast<size_t>(k);
        const double x = Port2Dbm[i] - GainDb[i] - inputAtten;
        w_->GraphPlot(x, outputAtten + inputAtten + GainDb[i], 0);
        w_->GraphPlot(x, outputAtten + Port2Dbm[i], 1);
    }
}

void P1dBTest::ReadAttenBoxes() {
    InputAtten = BoxDb(c.Text2);
    c.Text2 = Format(InputAtten, "#0.00");
    OutputAtten = BoxDb(c.Text3);
    c.Text3 = Format(OutputAtten, "#0.00");
    CableLoss = static_cast<float>(BoxDb(c.Text5));
    c.Text5 = Format(CableLoss, "#0.00");
}

void P1dBTest::Check1Click() {
    c.Text1Enabled = !c.Check1;
}

void P1dBTest::AttenFileClick(int check) {
    bool& ticked = check == 2 ? c.Check2 : c.Check3;
    bool& boxEnabled = check == 2 ? c.Text2Enabled : c.Text3Enabled;
    std::vector<float>& list = check == 2 ? AttInList : AttOutList;
    if (!ticked) {
        boxEnabled = true;
        return;
    }
    Dialogs& d = s_.dialogs();
    if (!NoteShown) {
        d.MsgBox("Note: data file must match (number of points and frequency) sweep plan exactly.");
        NoteShown = true;
    }
    auto untick = [&] {
        ticked = false;
        boxEnabled = true;
    };
    const std::string path = d.ChooseFileToOpen(DatFileRequest());
    if (path.empty())
        return untick();
    std::string content, error;
    if (!ReadTextFile(path, content, error)) {
        untick();
        d.MsgBox(error, MsgButtons::OK, MsgIcon::Exclamation, "Read AttIn");
        return;
    }
    const int32_t n = std::clamp<int32_t>(s_.m().Plan.NumPoints, 0, kMaxPoints);
    // Read into a copy, taken only when the whole file has been read.
    std::vector<float> values(list.begin(), list.begin() + n);
    bool suspectShown = false;
    try {
        ItemReader r(content);
        for (int32_t i = 0; i < n; ++i) {
            r.ReadDouble();
            const double mag = std::fabs(r.ReadDouble());
            r.ReadDouble();
            // A suspect entry keeps its earlier value.
            if (mag > 60) {
                if (!suspectShown)
                    d.MsgBox("Suspect attenuation value (>60 dB). Check file data.");
                suspectShown = true;
                continue;
            }
            values[static_cast<size_t>(i)] = static_cast<float>(mag);
        }
    } catch (const TextReadError& e) {
        untick();
        d.MsgBox(e.what(), MsgButtons::OK, MsgIcon::Exclamation, "Read AttIn");
        return;
    }
    std::copy(values.begin(), values.end(), list.begin());
    boxEnabled = false;
}

void P1dBTest::CalibrateClick() {
    Dialogs& d = s_.dialogs();
    const DataModel& m = s_.m();
    if (RefusedInDemo(s_))
        return;
    Timer1(false);
    auto refuse = [&](const std::string& text, MsgIcon icon = MsgIcon::None, const std::string& title = "") {
        d.MsgBox(text, MsgButtons::OK, icon, title);
        Timer1(true);
    };
    // A Calibrate that does not complete changes nothing. The test point and losses it reads would
    // go with the calibration in force, whose next measurement (the library's) would refuse it
    // ("No valid cal") or take it with losses it was not made with (a wrong result).
    KeptValues kept(TestPoint, InputAtten, OutputAtten, CableLoss);
    if (m.Cal.UTCalOn)
        return refuse(
            "This utility cannot run with the current calibration (Unknown-Thru). Please carry out a valid "
            "S21 or full calibration (not Unknown Thru). Aborting.");
    if (!m.Cal.S21CalOn && !m.Cal.FullCalOn)
        return refuse("This utility requires valid S21 or full calibration (not Unknown-Thru). Aborting.");
    if (c.Check1 && m.Plan.NumPoints > 201)
        return refuse("This utility only supports up to 201 measurement points. Change your sweep plan.");
    if (c.Check1 && m.Enh.BWIndex > 6)
        return refuse(
            "This utility only supports bandwidths of 1kHz or higher. Adjust the measurement bandwidth.");
    if (SinglePointMode()) {
        const double f = BoxValue(c.Text1);
        if (f > m.Inst.MaxFreq / 1e6)
            return refuse("Max Freq exceeded", MsgIcon::Exclamation, "P1dB Test");
        TestPoint = NearestPlanPoint(s_, f);
        if (!PlanPointInRange(s_, TestPoint))
            return refuse("Test Frequency Outisde Cal Range", MsgIcon::Exclamation, "P1dB Calibrate");
        c.Text1 = PlanPointMHzText(s_, TestPoint);
    }
    ReadAttenBoxes();
    w_->Refresh();
    d.MsgBox("Connect through (exclude DUT and IN/OUT attenuators)", MsgButtons::OK, MsgIcon::Information,
             "P1dB Calibration");
    if (!InstrumentAnswers(s_)) {
        kept.GiveBack();
        return refuse("No Response", MsgIcon::Critical, "P1dB Calibrate.");
    }
    const int32_t first = c.Check1 ? 1 : TestPoint + 1;
    const int32_t count = c.Check1 ? m.Plan.NumPoints : 1;
    s_.shell().SetHourglass(true);
    c.ProgressBar1 = 0;
    w_->Refresh();
    const bool complete = CalibrateThroughs(first, count, [&](int32_t i) {
        c.ProgressBar1 = static_cast<int>(std::floor(static_cast<double>(i) / count * 100));
        w_->Refresh();
        w_->ProcessEvents();
    });
    s_.shell().SetHourglass(false);
    Timer1(true);
    if (!complete) {
        kept.GiveBack();
        w_->Refresh();
        return;
    }
    TestPoint = first - 1 + count;
    c.Command5Caption = "Calibrate*";
    if (SinglePointMode())
        CalPoint = TestPoint - 1;
    w_->Refresh();
}

// The gain with the attenuations the point was measured with. Those in force when the file is
// saved (a Calibrate with other boxes since, a file box ticked after the run) were never measured
// with: the file reported gains that were never measured.
double P1dBTest::PointGainOf(int32_t i) const {
    const size_t j = static_cast<size_t>(i - 1);
    return ListsOutAtten[j] + ListsInAtten[j] + GainList[j];
}

void P1dBTest::RecordListPoint(int32_t i, bool leftOut) {
    const size_t j = static_cast<size_t>(i - 1);
    GainList[j] = PointGain;
    P1dBList[j] = PointP1dB;
    ListsInAtten[j] = InputAtten;
    ListsOutAtten[j] = OutputAtten;
    LeftOutList[j] = leftOut;
}

void P1dBTest::StartClick() {
    Dialogs& d = s_.dialogs();
    const DataModel& m = s_.m();
    const bool program = !s_.IsLibrary();
    if (RefusedInDemo(s_))
        return;
    Timer1(false);
    auto refuse = [&](const std::string& text, MsgIcon icon = MsgIcon::None, const std::string& title = "") {
        d.MsgBox(text, MsgButtons::OK, icon, title);
        Timer1(true);
    };
    // A Start that finds the instrument silent changes nothing the library's next measurement
    // reads: with the test point and losses it read in, that measurement was refused ("No valid
    // cal") or taken with losses it was not asked for (a wrong result).
    KeptValues kept(TestPoint, InputAtten, OutputAtten, CableLoss);
    // The main window's menu refuses the test so, but the library's window opens without a
    // calibration, and the test's own calibration outlives the one its throughs were taken under.
    if (RefusedUncorrected(s_,
                           m.Cal.UTCalOn ? "No S21 Calibration (Unknown Thru' cal not supported)"
                                         : "No S21 Calibration",
                           "P1dB Test"))
        return Timer1(true);
    if (SinglePointMode()) {
        const double f = BoxValue(c.Text1);
        const double limit = program ? 6010 : 8192;
        if (f > limit)
            return refuse(std::string("Max Freq is ") + (program ? "6010" : "8192") + " MHz",
                          MsgIcon::Exclamation, "P1dB Test");
        TestPoint = NearestPlanPoint(s_, f);
        if (!PlanPointInRange(s_, TestPoint))
            return refuse("Test Frequency Outisde Cal Range", MsgIcon::Exclamation, "P1dB Test");
        c.Text1 = PlanPointMHzText(s_, TestPoint);
    }
    if (!CalDone && d.MsgBox("Cal Not Done. Continue?", MsgButtons::YesNo, MsgIcon::None, "P1dB Test") !=
                        MsgResult::Yes) {
        Timer1(true);
        return;
    }
    // The 1-based point whose through the single point is measured against; 0: its own.
    int32_t thruPoint = 0;
    bool noThru = false; // the single point has no through to measure against: left out
    if (SinglePointMode()) {
        // The calibrated point number on another plan is another frequency: its through is no
        // more the test point's than another point's is.
        const bool own = ThruStored(TestPoint + 1, 1);
        if (CalDone && (CalPoint != TestPoint || !own)) {
            if (program)
                return refuse("Cal Not at Correct Freq. Unable to continue");
            if (d.MsgBox("Cal Not at Correct Freq. Continue?", MsgButtons::YesNo, MsgIcon::None,
                         "P1dB Test") != MsgResult::Yes)
                return;
            // Yes goes on with the calibrated point's through; the point's own (zero when never
            // calibrated) would put every gain at the floor of -200 dB. It is not copied over the
            // point's own: every later start would measure against the copy. After a calibration
            // over the plan the calibrated point is one past the last, whose through was never
            // taken: a gain against it would be the same floor, so the point's own serves, and
            // without either the point is left out.
            if (ThruTaken(CalPoint))
                thruPoint = CalPoint + 1;
            else
                noThru = !own;
        } else {
            // "Cal Not Done" answered Yes measures against what the point holds, but a through of
            // its own taken on another plan is one of another frequency.
            noThru = ThruTaken(TestPoint) && !own;
        }
    }
    // Over the plan a point without a through of its own would be divided by a zero through and
    // reported, unmarked, with a gain of about -220 dB (a wrong result): it is left out, and the
    // user told so.
    if ((c.Check1 && !ThruStored(1, m.Plan.NumPoints)) || noThru)
        d.MsgBox("Points not calibrated are left out.", MsgButtons::OK, MsgIcon::None, "");
    ReadAttenBoxes();
    w_->Refresh();
    d.MsgBox("Connect DUT", MsgButtons::OK, MsgIcon::Information, "P1dB Test");
    if (!InstrumentAnswers(s_)) {
        kept.GiveBack();
        return refuse("No Response", MsgIcon::Critical, "P1dB Test");
    }
    int32_t count = 1;
    if (c.Check1) {
        TestPoint = 0;
        count = m.Plan.NumPoints;
    }
    s_.shell().SetHourglass(true);
    c.ProgressBar1 = 0;
    w_->Refresh();
    bool anyResult = false;
    for (int32_t i = 1; i <= count; ++i) {
        SendPointYN(s_, TestPoint + 1);
        ResetPointResult();
        if (c.Check1) {
            if (c.Check2)
                InputAtten = AttInList[static_cast<size_t>(i - 1)];
            if (c.Check3)
                OutputAtten = AttOutList[static_cast<size_t>(i - 1)];
        }
        // A point that fails keeps the P1dB 100 and gain -99 set above, which are no reading of
        // it: shown, plotted, taken as the plan's best and saved they would be a wrong result. It
        // is left out as a point without a through is.
        const bool hasThru = c.Check1 ? ThruStored(TestPoint + 1, 1) : !noThru;
        const bool measured = hasThru && MeasureP1dBPoint(TestPoint + 1, InputAtten, OutputAtten, CableLoss,
                                                          PointGain, PointP1dB, thruPoint);
        const bool leftOut = !measured;
        anyResult = anyResult || measured;
        if (leftOut) {
            c.Text4.clear();
            c.Text6.clear();
        } else {
            c.Text4 = Format(PointP1dB, "#0.00") + (ResultDoubtful ? " ?" : "");
            c.Text6 = Format(OutputAtten + InputAtten + PointGain, "#0.00");
        }
        ++TestPoint;
        c.ProgressBar1 = static_cast<int>(std::floor(static_cast<double>(i) / count * 100));
        w_->Refresh();
        w_->ProcessEvents();
        RecordListPoint(i, leftOut);
    }
    // A single point also writes the first entry of the plan's lists.
    PointValid = !c.Check1 && anyResult;
    PlanValid = c.Check1 && anyResult;
    ListsPlan = GridOf(m.Plan);
    if (c.Check1)
        SweepSummary();
    Timer1(true);
    s_.shell().SetHourglass(false);
    w_->Refresh();
}

void P1dBTest::SweepSummary() {
    const SweepPlan& p = s_.m().Plan;
    const int32_t n = std::clamp<int32_t>(p.NumPoints, 0, kMaxPoints);
    YMin = 100;
    YMax = -100;
    for (int32_t i = 1; i <= n; ++i) {
        if (LeftOutList[static_cast<size_t>(i - 1)])
            continue;
        for (double y : {PointGainOf(i), P1dBList[static_cast<size_t>(i - 1)]}) {
            YMin = std::min(YMin, y);
            YMax = std::max(YMax, y);
        }
    }
    YMin = AxisMin(YMin);
    YMax = AxisMax(YMax);
    XMin = p.StartFreq / 1e6;
    XMax = static_cast<float>(p.StopFreq / 1e6);
    w_->GraphClear();
    w_->GraphXLabel("Freq (MHz)");
    w_->GraphYLabel("(dB/dBm)");
    w_->GraphRange(XMin, XMax, YMin, YMax);
    w_->GraphLineColour(0xFF0000);
    w_->GraphTraceName("Gain");
    w_->GraphAddTrace();
    w_->GraphLineColour(0x0000FF);
    w_->GraphTraceName("P1dB");
    w_->GraphShowTraceNames(true);
    double best = 0, bestGain = 0; // only a P1dB above 0 dBm is taken
    bool anyResult = false;
    for (int32_t i = 1; i <= n; ++i) {
        if (LeftOutList[static_cast<size_t>(i - 1)])
            continue;
        anyResult = true;
        const double f = (p.StartFreq + (i - 1) * p.StepFreq) / 1e6;
        const double p1 = P1dBList[static_cast<size_t>(i - 1)];
        w_->GraphPlot(f, PointGainOf(i), 0);
        w_->GraphPlot(f, p1, 1);
        if (p1 > best) {
            best = p1;
            bestGain = PointGainOf(i);
            c.Text1 = Format(f, "###0.0000");
        }
    }
    // Without any point measured there is no best: 0.00 would be a number for no reading.
    c.Text4 = anyResult ? Format(best, "#0.00") : "";
    c.Text6 = anyResult ? Format(bestGain, "#0.00") : "";
}

std::string P1dBTest::ResultsFileText(const QDateTime& when) const {
    std::string out = ResultsFileHead(c.Text7, when);
    const SweepPlan& p = s_.m().Plan;
    if (c.Check1) {
        out += PrintRecord().Text("Frequency(MHz)  Gain(dB)   P1dB(dBm)").Line();
        const int32_t n = std::clamp<int32_t>(p.NumPoints, 0, kMaxPoints);
        for (int32_t i = 1; i <= n; ++i) {
            if (LeftOutList[static_cast<size_t>(i - 1)])
                continue;
            const double f = RoundHalfEven((p.StartFreq + (i - 1) * p.StepFreq) / 1e6, 3);
            out += PrintRecord()
                       .Num(f)
                       .Column(18)
                       .Text(Format(PointGainOf(i), "#0.0"))
                       .Column(29)
                       .Text(Format(P1dBList[static_cast<size_t>(i - 1)], "#0.0"))
                       .Line();
        }
        return out;
    }
    out +=
        PrintRecord().Text("Test Frequency (MHz)=").Text(Format(BoxValue(c.Text1), "###0.0000")).Line();
    out += PrintRecord()
               .Text("Measured P1dB (dBm)=")
               .Text(Format(PointP1dB, "#0.00"))
               .Text(ResultDoubtful ? " ?" : "")
               .Line();
    out += "\r\n";
    out += PrintRecord().Text("  Pin(dBm)   Gain(dB)    Pout(dBm)").Line();
    for (int k = levels_ - 1; k >= 0; --k) {
        const size_t i = static_cast<size_t>(k);
        out += PrintRecord()
                   .Text(Format(Port2Dbm[i] - GainDb[i] - InputAtten, "#0.00"))
                   .Zone()
                   .Text(Format(GainDb[i] + InputAtten + OutputAtten, "#0.00"))
                   .Zone()
                   .Text(Format(OutputAtten + Port2Dbm[i], "#0.00"))
                   .Line();
    }
    return out;
}

void P1dBTest::SaveClick() {
    // The file gives each row the frequency of its point on the plan in force: after a change of
    // plan the rows would stand at frequencies they were not measured at (and past the points
    // measured, rows of no measurement), a wrong result. Such results are not saved.
    const bool planValid = PlanValid && ListsPlan == GridOf(s_.m().Plan);
    SaveResultsFile(s_, c.Check1 ? planValid : PointValid, "P1dB Test",
                    [&] { return ResultsFileText(NowOf(now)); }, "Save P1dB");
}

void P1dBTest::PrintClick() { PrintTestWindow(s_, *w_); }

void P1dBTest::CloseClick() {
    w_->Hide();
}

} // namespace tam

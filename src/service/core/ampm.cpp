#include "service/core/ampm.h"

#include <cmath>

#include "model/textfmt.h"
#include "platform/text_file.h"
#include "service/core/dat_dialog.h"
#include "services/service_windows.h"
#include "services/session.h"

namespace tam {

namespace {

// A phase step that crosses the +-180 degree boundary comes out near +-360: unwrap it.
float UnwrappedStep(float step) {
    if (step > 300)
        return step - 360;
    if (step < -300)
        return step + 360;
    return step;
}

} // namespace

AmPmTest::AmPmTest(Session& s, ServiceWindowServices& w) : s_(s), w_(&w) {
    Load();
}

void AmPmTest::Timer1(bool on) {
    if (!s_.IsLibrary())
        s_.shell().SetTimer1Enabled(on);
}

void AmPmTest::NoResponseBox() {
    s_.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "AM-PM Test");
}

void AmPmTest::Load() {
    CalDone = false;
    CalPoint = -1;
    CalFreq = std::nan("");
    c.Command5Caption = "Calibrate";
    const SweepPlan& p = s_.m().Plan;
    c.Text1 = Format((p.StartFreq + std::floor(p.NumPoints / 2.0 + 0.5) * p.StepFreq) / 1e6, "###0.0000");
    c.Text2 = c.Text3 = Format(0.0, "#0.0");
    c.Text4 = Format(0.0, "#0.00");
    c.Text6 = Format(-6.0, "#0.00");
    c.Text7 = "AM-PM Test";
    ClearGraph();
}

void AmPmTest::ClearGraph() {
    w_->GraphClear();
    w_->GraphXLabel("Pin (dBm)");
    w_->GraphYLabel("(deg/dB)");
}

bool AmPmTest::MeasureAMPMLevels(int32_t point, bool isCalibration) {
    DataModel& m = s_.m();
    const int32_t idx = point - 1;
    if (idx < 0 || idx >= kMaxPoints)
        return false;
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
    // The sweep's readings are kept apart until it completes: a calibration lost part-way
    // overwrote the phases of the one in force with some of its own (lost data, and the next
    // measurement's value wrong).
    Levels gain{}, port2{}, phase{};
    for (level = 0; level >= -20; level -= 1) {
        SetTestPointLevel(s_, idx);
        Timer1(false);
        if (!InstrumentAnswers(s_))
            return fail();
        SendPointYN(s_, point);
        if (!InstrumentAnswers(s_))
            return fail();
        cdouble t;
        double mag;
        // A reading cut short is no reading: its zeros gave a phase of 0 and a level at the
        // floor, taken into the calibration or the value.
        if (!ReadCorrectedS21(s_, idx, t, mag))
            return fail();
        const size_t k = static_cast<size_t>(-static_cast<int>(level));
        gain[k] = MagdB(t, s_.profile());
        port2[k] = mag * 10000;
        phase[k] = PhaseDeg(t, s_.profile());
        WarnPort2Overload(s_, port2[k]);
    }
    if (!EndLevelSweep(s_, point, SavedLevel)) {
        NoResponseBox();
        return false;
    }
    GainDb = gain;
    Port2Dbm = port2;
    (isCalibration ? PhaseCal : PhaseMeas) = phase;
    return true;
}

bool AmPmTest::CalibrateThrough(int32_t point, double inputAtten, double outputAtten) {
    SendPointYN(s_, point + 1);
    if (!MeasureAMPMLevels(point + 1, true))
        return false;
    TestPoint = point;
    InputAtten = inputAtten;
    OutputAtten = outputAtten;
    ResetResult(); // the arrays hold the calibration's sweep now
    CalDone = true;
    CalPoint = point;
    CalFreq = PlanPointHz(s_, point);
    return true;
}

bool AmPmTest::ConvertLevels() {
    const SweepPlan& p = s_.m().Plan;
    const PwrRecord rec = PwrRecordAt(s_, p.StartFreq + TestPoint * p.StepFreq);
    if (!(rec.R > 0)) {
        s_.dialogs().MsgBox("I/O File Error", MsgButtons::OK, MsgIcon::Critical, "AM to PM Test");
        return false;
    }
    for (int k = kAmPmLevels - 1; k >= 0; --k)
        Port2Dbm[static_cast<size_t>(k)] = Port2ScaledToDbm(Port2Dbm[static_cast<size_t>(k)], rec);
    auto perLevel = [&](int k) {
        const size_t i = static_cast<size_t>(k);
        const float dMeas = UnwrappedStep(static_cast<float>(PhaseMeas[i] - PhaseMeas[i + 2]));
        const float dCal = UnwrappedStep(static_cast<float>(PhaseCal[i] - PhaseCal[i + 2]));
        const double a = static_cast<double>(dMeas) - static_cast<double>(dCal);
        const double dP = Port2Dbm[i] - Port2Dbm[i + 2];
        AmPmPerLevel[i] = std::fabs(dP) > 1e-6 ? a / dP : a * 1000000;
    };
    for (int k = 18; k >= 0; k -= 2)
        perLevel(k);
    for (int k = 17; k >= 1; k -= 2)
        perLevel(k);
    AmPmPerLevel[19] = AmPmPerLevel[18];
    AmPmPerLevel[20] = AmPmPerLevel[19];
    return true;
}

double AmPmTest::ReadOut(double readout) {
    float best = 1000;
    int kb = kAmPmLevels - 1;
    for (int k = kAmPmLevels - 1; k >= 0; --k) {
        const float d = static_cast<float>(std::fabs(Pin(k) - readout));
        if (d < best) {
            best = d;
            kb = k;
        }
    }
    FitHigh = static_cast<int16_t>(std::min(kb + 2, kAmPmLevels - 1));
    FitLow = static_cast<int16_t>(std::max(kb - 2, 0));
    FitModel.init();
    FitModel.Degree(2);
    for (int k = FitLow; k <= FitHigh; ++k)
        FitModel.XYAdd(Pin(k), AmPmPerLevel[static_cast<size_t>(k)]);
    return FitModel.Coeff(2) * readout * readout + FitModel.Coeff(1) * readout + FitModel.Coeff(0);
}

double AmPmTest::EvaluateAMPM(double readout) {
    return ConvertLevels() ? ReadOut(readout) : 100;
}

void AmPmTest::ReadAttenBoxes() {
    InputAtten = BoxDb(c.Text2);
    c.Text2 = Format(InputAtten, "#0.00");
    OutputAtten = BoxDb(c.Text3);
    c.Text3 = Format(OutputAtten, "#0.00");
}

// The calibration is kept by point number, and a plan changed since puts another frequency on
// that number, or none: measured against the phases of another frequency the value would be a
// wrong result, passed as calibrated.
bool AmPmTest::CalAtTestPoint() const {
    return TestPoint == CalPoint && TakenAtPlanPoint(s_, TestPoint, CalFreq);
}

bool AmPmTest::SelectTestPoint(const std::string& maxTitle) {
    Dialogs& d = s_.dialogs();
    const double f = BoxValue(c.Text1);
    if (f > s_.m().Inst.MaxFreq / 1e6) {
        d.MsgBox(s_.IsLibrary() ? "Max Freq exceeded" : "Max Freq exceeds maximum allowed", MsgButtons::OK,
                 MsgIcon::Exclamation, maxTitle);
        return false;
    }
    TestPoint = NearestPlanPoint(s_, f);
    if (!PlanPointInRange(s_, TestPoint)) {
        d.MsgBox("Test Frequency Outisde Cal Range", MsgButtons::OK, MsgIcon::Exclamation, "AM to PM Test");
        return false;
    }
    c.Text1 = PlanPointMHzText(s_, TestPoint);
    return true;
}

void AmPmTest::CalibrateClick() {
    Dialogs& d = s_.dialogs();
    if (RefusedInDemo(s_))
        return;
    Timer1(false);
    // A Calibrate that does not complete (the instrument silent at the start or lost part-way, a
    // reading cut short) changes nothing: the calibration in force stays so, and says so, with the
    // test point and attenuations it was made with; with these its next measurement (the
    // library's) would be refused ("No valid cal") or read at another input level.
    KeptValues kept(TestPoint, InputAtten, OutputAtten);
    if (RefusedUncorrected(s_, "No S21 Calibration", "AM to PM Test") ||
        !SelectTestPoint("AM to PM Calibration"))
        return Timer1(true);
    ReadAttenBoxes();
    w_->Refresh();
    d.MsgBox("Connect through (exclude DUT and IN/OUT attenuators)", MsgButtons::OK, MsgIcon::Information,
             "AM to PM Test");
    if (!InstrumentAnswers(s_)) {
        kept.GiveBack();
        NoResponseBox();
        return Timer1(true);
    }
    s_.shell().SetHourglass(true);
    const bool ok = CalibrateThrough(TestPoint, InputAtten, OutputAtten);
    Timer1(true);
    if (ok)
        c.Command5Caption = "Calibrate*";
    else
        kept.GiveBack();
    s_.shell().SetHourglass(false);
    w_->Refresh();
}

void AmPmTest::StartClick() {
    Dialogs& d = s_.dialogs();
    if (RefusedInDemo(s_))
        return;
    Timer1(false);
    // A Start that finds the instrument silent changes nothing the library's next measurement
    // reads: with the test point and attenuation it read in, that measurement was refused ("No
    // valid cal") or read at another input level.
    KeptValues kept(TestPoint, InputAtten, OutputAtten);
    if (RefusedUncorrected(s_, "No S21 Calibration", "AM to PM Test"))
        return Timer1(true);
    if (!CalDone && d.MsgBox("Cal Not Done. Continue?", MsgButtons::YesNo, MsgIcon::None, "AM to PM Test") !=
                        MsgResult::Yes)
        return Timer1(true);
    if (!SelectTestPoint("AM to PM Test"))
        return Timer1(true);
    if (CalDone && !CalAtTestPoint() &&
        d.MsgBox("Cal Not at Correct Freq. Continue?", MsgButtons::YesNo, MsgIcon::None, "AM to PM Test") !=
            MsgResult::Yes)
        return Timer1(true);
    ReadAttenBoxes();
    w_->Refresh();
    d.MsgBox("Connect DUT", MsgButtons::OK, MsgIcon::Information, "AM to PM Test");
    if (!InstrumentAnswers(s_)) {
        kept.GiveBack();
        NoResponseBox();
        return Timer1(true);
    }
    s_.shell().SetHourglass(true);
    auto end = [&] {
        Timer1(true);
        s_.shell().SetHourglass(false);
        w_->Refresh();
    };
    SendPointYN(s_, TestPoint + 1);
    ResetResult();
    // A sweep that did not complete (the instrument lost, a reading cut short) has no value of its
    // own: one evaluated from older levels would be wrong, so none is shown. Nor is one without
    // the power table ("I/O File Error"): the value of an earlier run left in the box would read
    // as this run's.
    if (!MeasureAMPMLevels(TestPoint + 1, false) || !ConvertLevels()) {
        c.Text4.clear();
        return end();
    }
    DrawGraph();
    ResultDoubtful = false;
    const double r = BoxValue(c.Text6);
    if (r < Pin(20) || r > Pin(0))
        ResultDoubtful = true;
    if (!CalAtTestPoint()) {
        ResultDoubtful = true;
        CalDone = false;
        c.Command5Caption = "Calibrate";
    }
    AmPmResult = ReadOut(r);
    ResultValid = true;
    c.Text4 = Format(AmPmResult, "#0.00") + (ResultDoubtful ? " ?" : "");
    end();
}

void AmPmTest::DrawGraph() {
    double yMin = 100, yMax = -100, xMin = 100, xMax = -100;
    for (int k = kAmPmLevels - 1; k >= 0; --k) {
        yMin = std::min(yMin, AmPmPerLevel[static_cast<size_t>(k)]);
        yMax = std::max(yMax, AmPmPerLevel[static_cast<size_t>(k)]);
        xMin = std::min(xMin, Pin(k));
        xMax = std::max(xMax, Pin(k));
    }
    ClearGraph();
    w_->GraphRange(AxisMin(xMin), AxisMax(xMax), AxisMin(yMin), AxisMax(yMax));
    w_->GraphLineColour(0xFF0000); // blue
    for (int k = kAmPmLevels - 1; k >= 0; --k)
        w_->GraphPlot(Pin(k), AmPmPerLevel[static_cast<size_t>(k)], 0);
}

std::string AmPmTest::ResultsFileText(const QDateTime& when) const {
    std::string out = ResultsFileHead(c.Text7, when);
    out +=
        PrintRecord().Text("Test Frequency (MHz)=").Text(Format(BoxValue(c.Text1), "###0.0000")).Line();
    out += PrintRecord()
               .Text("Measured AM to PM (deg/dB)=")
               .Text(Format(AmPmResult, "#0.00"))
               .Text(ResultDoubtful ? " ?" : "")
               .Text(" at Pin= ")
               .Text(Format(BoxValue(c.Text6), "#0.00"))
               .Text(" dBm")
               .Line();
    out += "\r\n";
    out += PrintRecord().Text("  Pin(dBm)   AM to PM (deg/dB)").Line();
    for (int k = kAmPmLevels - 1; k >= 0; --k)
        out += PrintRecord()
                   .Text(Format(Pin(k), "#0.00"))
                   .Zone()
                   .Text(Format(AmPmPerLevel[static_cast<size_t>(k)], "#0.00"))
                   .Line();
    return out;
}

void AmPmTest::SaveClick() {
    SaveResultsFile(s_, ResultValid, "AM to PM Test", [&] { return ResultsFileText(NowOf(now)); },
                    "Save AM to PM");
}

void AmPmTest::PrintClick() { PrintTestWindow(s_, *w_); }

void AmPmTest::CloseClick() {
    w_->Hide();
}

} // namespace tam

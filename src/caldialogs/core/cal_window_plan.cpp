// The calibration window's frame "Set Sweep Frequency": the units, centre/span and CW boxes, the
// plan display, and "Apply", which decides the calibration's fate and loads the new plan.

#include "caldialogs/core/cal_window_engine.h"

#include <cmath>
#include <tuple>

#include "instrument/instrument_settings.h"
#include "instrument/plan_upload.h"
#include "model/textfmt.h"

namespace tam {

void CalWindowEngine::SelectListEntry(int32_t n) {
    const int i = PointsListIndexOf(n);
    c.PntsComboIndex = i;
}

void CalWindowEngine::ShowPlan(const SweepPlan& p, double freqUnit, bool centreSpan, PlanView view) {
    if (auto t = PlanDisplay(p, freqUnit, centreSpan, view)) {
        c.Text1.Text = t->first;
        c.Text2.Text = t->second;
        c.Text3.Text = t->step;
    }
    NotePlanShown();
}

namespace {

// Whether a box's text is the value (Hz) in `unit` to the digits it shows.
bool ShowsValue(const std::string& text, double valueHz, double unit) {
    const auto x = ParseBoxNumber(text);
    if (!x) return false;
    const size_t point = text.find_first_of(".,");
    const int decimals = point == std::string::npos ? 0 : int(text.size() - point - 1);
    return std::abs(*x - valueHz / unit) <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
}

} // namespace

double CalWindowEngine::EntryUnit() const { return c.Option1 ? 1e6 : c.Option2 ? 1e3 : 1e9; }

void CalWindowEngine::NotePlanShown() {
    const SweepPlan& p = s_.m().Plan;
    planShown_.reset();
    const double unit = EntryUnit();
    if (!(p.StartFreq > 0) || !(p.StopFreq > p.StartFreq)) return;
    const bool cs = c.Check1.Value;
    if (ShowsValue(c.Text1.Text, cs ? p.FCentre : p.StartFreq, unit) &&
        ShowsValue(c.Text2.Text, cs ? p.FSpan : p.StopFreq, unit))
        planShown_ = PlanShown{c.Text1.Text, c.Text2.Text, unit, cs, p.StartFreq, p.StopFreq};
}

std::optional<std::pair<double, double>> CalWindowEngine::PlanInForceShown() const {
    const double unit = EntryUnit();
    // A plan put in force without the boxes rewritten (a client's plan, the defaults) leaves them
    // standing for what they show.
    const SweepPlan& p = s_.m().Plan;
    if (!planShown_ || planShown_->text1 != c.Text1.Text || planShown_->text2 != c.Text2.Text ||
        planShown_->unit != unit || planShown_->centreSpan != c.Check1.Value || planShown_->start != p.StartFreq ||
        planShown_->stop != p.StopFreq)
        return std::nullopt;
    return std::pair{planShown_->start, planShown_->stop};
}

// The unit options, "Centre/Span format" and the CW box stay live during a step: they only show
// the plan and steer the next "Apply", and reach no instrument.
void CalWindowEngine::UnitClick(FreqUnitOption u) {
    c.Option2 = u == FreqUnitOption::kHz;
    c.Option1 = u == FreqUnitOption::MHz;
    c.Option8 = u == FreqUnitOption::GHz;
    s_.m().Plan.FreqUnit = UnitHz(u);
    ShowPlan(s_.m().Plan, UnitHz(u), c.Check1.Value, PlanView::Click);
    Changed();
}

// Selects the option of a unit; its Click handler runs when the selection changes.
void CalWindowEngine::SelectUnit(double freqUnit) {
    FreqUnitOption u;
    bool selected;
    if (freqUnit == 1e9) u = FreqUnitOption::GHz, selected = c.Option8;
    else if (freqUnit == 1e6) u = FreqUnitOption::MHz, selected = c.Option1;
    else if (freqUnit == 1e3) u = FreqUnitOption::kHz, selected = c.Option2;
    else return;
    if (!selected) UnitClick(u);
}

void CalWindowEngine::Check1_Click(bool ticked) {
    c.Check1.Value = ticked;
    c.Label1 = ticked ? "Centre" : "Start";
    c.Label2 = ticked ? "Span" : "Stop";
    // In the unit the options show, which "Apply" reads the boxes in. The unit in force may differ
    // from it: a file in GHz leaves the boxes and options as they were, and the window is created
    // in MHz whatever the unit. Shown in that unit under another option, the centre and span would
    // make a plan 1000 times off at the next "Apply".
    ShowPlan(s_.m().Plan, EntryUnit(), ticked, PlanView::Click);
    Changed();
}

void CalWindowEngine::Check2_Click(bool ticked, bool) {
    c.Check2.Value = ticked;
    c.Text7.Enabled = ticked;
    const bool cw = s_.m().Plan.CWMode;
    // The first click after creation, the user's or the creation's own, warns of nothing.
    if (CWWarnArmed && AnyCalOn()) {
        if (ticked && !cw) s_.dialogs().MsgBox("Warning: Selecting CW mode will delete existing calibration");
        if (!ticked && cw) s_.dialogs().MsgBox("Warning: De-selecting CW mode will delete existing calibration");
    }
    CWWarnArmed = true;
    Changed();
}

void CalWindowEngine::UpdateCalFreqParameters() {
    const SweepPlan& p = s_.m().Plan;
    if (const int i = PointsListIndexOf(p.NumPoints); i >= 0) c.PntsComboIndex = i;
    const double unit = p.FreqUnit;
    if (unit == 1e9 || unit == 1e6 || unit == 1e3) {
        SelectUnit(unit);
        ShowPlan(p, unit, false, PlanView::Update);
    }
    if (c.Check1.Value) Check1_Click(false);
    Changed();
}

void CalWindowEngine::RestoreCalibratedPlanDisplay() {
    SweepPlan& p = s_.m().Plan;
    p.FreqUnit = 1e6;
    SelectUnit(1e6);
    // In the form the labels name: start and stop under "Centre" and "Span" would be taken for a
    // centre and span by the next Apply, which would make another plan and re-grid the calibration
    // onto it.
    ShowPlan(p, 1e6, c.Check1.Value, PlanView::Click);
    SelectListEntry(p.NumPoints);
}

void CalWindowEngine::Command1_Click() {
    // Refused during a step: the upload would change the plan under the step's own exchange with
    // the instrument, and the standard would be measured partly on one plan and partly on another.
    if (cal_.CalBusy) return;
    DataModel& m = s_.m();
    SweepPlan& p = m.Plan;
    Dialogs& dlg = s_.dialogs();
    const bool lib = Lib();
    if (m.Inst.DemoActive && !lib) {
        dlg.MsgBox("This function is not available in demo mode. Using default sweep plan.");
        UpdateCalFreqParameters();
        return;
    }

    PlanEntries in;
    in.Text1 = c.Text1.Text;
    in.Text2 = c.Text2.Text;
    in.Text6 = c.Text6.Text;
    in.CentreSpan = c.Check1.Value;
    in.Unit = c.Option1 ? FreqUnitOption::MHz : c.Option2 ? FreqUnitOption::kHz : FreqUnitOption::GHz;
    in.ListIndex = c.PntsComboIndex;
    in.NumPoints = p.NumPoints;
    for (int ch = 1; ch <= 4; ++ch) in.Formats[ch] = m.Disp.GraphSet[ch].Format;
    in.MaxFreq = m.Inst.MaxFreq > 0 ? m.Inst.MaxFreq : 6.02e9;
    in.MinFreq = m.Inst.MinFreq > 0 ? m.Inst.MinFreq : 300e3;
    in.profile = s_.profile();
    in.PlanInForce = PlanInForceShown();
    // A plan that a time-domain display refuses changes nothing, as a refused "Apply Cal" does:
    // checked before the calibration's fate is decided, or the refusal would leave the plan in
    // force without its calibration (deleted by a No or by the CW box) and a running sweep stopped.
    if (PlanRefused(in, dlg)) {
        Changed();
        return;
    }

    // The calibration in force: kept (asked), or deleted when the CW mode is to change.
    CalState& cs = m.Cal;
    cs.KeepCal = false;
    if (AnyCalOn()) {
        if (c.Check2.Value == p.CWMode) {
            if (dlg.MsgBox("Keep existing Cal (interpolate new points)?", MsgButtons::YesNo, MsgIcon::Question,
                           "Test Signals") == MsgResult::Yes) {
                cs.KeepCal = true;
            } else {
                m.Run.SweepRunning = false;
                DelCal();
            }
        } else {
            m.Run.SweepRunning = false;
            DelCal();
        }
    }

    const PlanOutcome out = ComputeSweepPlan(in, dlg);
    p.FreqUnit = out.FreqUnit;
    p.NumPoints = out.NumPoints;
    p.TestLevel = out.TestLevel;
    p.StartFreq = out.StartFreq;
    p.StopFreq = out.StopFreq;
    p.StepFreq = out.StepFreq;
    p.FCentre = out.FCentre;
    p.FSpan = out.FSpan;
    c.PntsComboIndex = out.ListIndex;
    ShowPlan(p, p.FreqUnit, c.Check1.Value, PlanView::Apply);

    ResetStepCaptions();
    ClearMarks();
    ResetCalSteps();
    m.Disp.MemLoaded = false;
    if (!lib) {
        s_.shell().SelectDisplayData();
        s_.settings().SelectHoldOff();
    }
    for (int ch = 1; ch <= 4; ++ch) m.Disp.GraphSet[ch].MemValid = false;
    m.Lim.LimitsOn = false;
    if (!lib) s_.settings().ClearShowLimits();

    // Keep, re-grid or restore the calibration against the plan it was made on.
    if (cs.KeepCal) {
        const ErrorTermSet& t = m.Terms;
        const double lo = lib ? t.SavedStartFreq : 0.999 * t.SavedStartFreq;
        const double hi = lib ? t.SavedStopFreq : 1.001 * t.SavedStopFreq;
        bool restored = false;
        if (lo > p.StartFreq) {
            dlg.MsgBox("Start frequency outside existing calibration span. Calibration values will be restored");
            cs.KeepCal = false;
            cal_.RestoreTerms();
            restored = true;
        }
        if (p.StopFreq > hi && out.CheckedStop != t.SavedStopFreq) {
            dlg.MsgBox("Stop frequency outside existing calibration span. Calibration values will be restored");
            cs.KeepCal = false;
            cal_.RestoreTerms();
            restored = true;
        }
        if (cs.KeepCal) {
            if (p.NumPoints != t.SavedNumPoints || p.StartFreq != t.SavedStartFreq || p.StopFreq != t.SavedStopFreq) {
                cal_.AllNewTerms();
            } else {
                cs.KeepCal = false;
                cal_.RestoreTerms();
            }
        }
        if (restored) {
            // The calibrated plan is back in force; its centre and span follow it, or the centre
            // and span view would show, and a later Apply take, the refused plan's.
            std::tie(p.FCentre, p.FSpan) = CentreSpanOf(p.NumPoints, p.StartFreq, p.StepFreq);
            RestoreCalibratedPlanDisplay();
        }
    }
    // With the limit lines off their alarm stops too: left running, every later sweep would beep
    // and show a failure of limits no longer in force. After the calibration decision, whose state
    // the status panel then shows again.
    StopLimitAlarm(s_);

    if (c.Check2.Value) {
        const float t = CWTimeFromText(c.Text7.Text);
        SetCWMode(s_, true, t);
        if (!lib) s_.settings().SetEnhanceCWTimeText(NumText(t));
        c.Text7.Text = NumText(t);
    } else {
        SetCWMode(s_, false, 10);
    }
    if (!lib) s_.shell().SetStatusPanel(6, StepPanelText(p));

    if (p.TestLevel > 3 && p.StartFreq > 4e9) p.TestLevel = 3;
    if (p.TestLevel > 3 && p.StopFreq > 4e9) dlg.MsgBox("Note! above 4GHz a test level of +3dBm will be used.");

    if (IsTimeDomainCount(p.NumPoints)) {
        TDSettings& td = m.TD;
        td.TDStart = -5;
        td.TDStop = 50;
        td.TDMaxSpan = static_cast<float>((p.NumPoints - 1) / (p.StopFreq - p.StartFreq) / 1e-9);
        td.TDStep = 1e9 / (2.0 * p.NumPoints * p.StartFreq);
        if (!lib) s_.graph().SetTDOptsTexts(Format(td.TDStart, "0.00"), Format(td.TDStop, "0.00"));
    }

    if (!lib) s_.shell().SetTimer1Enabled(false);
    // The upload leaves SweepSet telling whether the instrument holds the plan: set after a failed
    // upload it would report the failure as a plan in force.
    if (loadSweep)
        loadSweep();
    else
        LoadFreqSweep(s_);
    SendYNWord(s_);
    if (!lib) s_.shell().SetTimer1Enabled(true);
    if (lib)
        RemoteSetBandwidth(s_, m.Enh.BWIndex);
    else
        SetBandwidth(s_);
    const std::string level = Format(p.TestLevel, "#0.0");
    c.Text6.Text = level;
    if (!lib) {
        s_.graph().RedrawGraphs(true);
        s_.settings().SetEnhanceLevelText(level);
        s_.shell().SetStatusPanel(4, "P1 Level: " + level + "dBm");
        s_.shell().SetStatusPanel(7, "Pts: " + std::to_string(p.NumPoints));
    }
    Changed();
}

} // namespace tam

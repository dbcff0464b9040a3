// The calibration window's creation, closing, types and steps, step dialogs and "Apply Cal".

#include "caldialogs/core/cal_window_engine.h"

#include <optional>

#include <algorithm>
#include <cmath>

#include "instrument/instrument_settings.h"
#include "instrument/instrument_tables.h"
#include "instrument/usb_link.h"
#include "model/textfmt.h"

namespace tam {

const char* OptionName(CalKind k) {
    switch (k) {
    case CalKind::S11: return "Option3";
    case CalKind::S21: return "Option4";
    case CalKind::S11S21: return "Option6";
    case CalKind::Insertable: return "Option5";
    case CalKind::NonInsertable: return "Option7";
    case CalKind::UnknownThru: return "Option9";
    }
    return "";
}

namespace {

// The type of an option's control name ("Option3" to "Option9").
std::optional<CalKind> OptionKind(const std::string& option) {
    for (CalKind k : {CalKind::S11, CalKind::S21, CalKind::S11S21, CalKind::Insertable, CalKind::NonInsertable,
                      CalKind::UnknownThru})
        if (option == OptionName(k)) return k;
    return std::nullopt;
}

bool NonInsertableKind(CalKind k) { return k == CalKind::NonInsertable || k == CalKind::UnknownThru; }

} // namespace

CalWindowEngine::CalWindowEngine(Session& s) : s_(s), cal_(s) {
    MatchCal.Name = "MatchCal";
    ShortCal.Name = "ShortCal";
    OpenCal.Name = "OpenCal";
    ThruCalForm.Name = "ThruCalForm";
    if (Lib()) c.Cls_Cal.Caption = "Close Window";
    s_.SetCalWindow(this);
}

CalWindowEngine::~CalWindowEngine() {
    if (&s_.calWindow() == this) s_.SetCalWindow(nullptr);
}

void CalWindowEngine::Changed() {
    if (view_) view_->Sync();
}

bool CalWindowEngine::AnyCalOn() const {
    const CalState& k = s_.m().Cal;
    return k.FullCalOn || k.S21CalOn || k.S11CalOn || k.S11S21CalOn;
}

// ---- CalWindowServices.

void CalWindowEngine::SetProgress(double value) {
    c.ProgressBar1 = value;
    Changed();
}

void CalWindowEngine::SetText7(const std::string& text) {
    c.Text7.Text = text;
    Changed();
}

void CalWindowEngine::SelectCalType(const std::string& type) {
    if (type == "S11") c.Type = CalKind::S11;
    else if (type == "S21") c.Type = CalKind::S21;
    else if (type == "both") c.Type = CalKind::S11S21;
    else if (type == "All") c.Type = CalKind::Insertable;
    else if (type == "Alln") c.Type = CalKind::NonInsertable;
    // The loaders name the option itself.
    if (const auto k = OptionKind(type)) c.Type = *k;
    Changed();
}

void CalWindowEngine::ClickCalType(const std::string& option) {
    if (const auto k = OptionKind(option)) SelectType(*k);
}

void CalWindowEngine::SetText6(const std::string& text) {
    c.Text6.Text = text;
    Changed();
}

void CalWindowEngine::SetPlanFieldsMHz(const std::string& start, const std::string& stop, const std::string& step,
                                       int pntsIndex) {
    SetPlanFields(1e6, start, stop, step);
    SelectPntsComboIndex(pntsIndex);
}

void CalWindowEngine::SetPlanFields(double freqUnit, const std::string& start, const std::string& stop,
                                    const std::string& step) {
    if (freqUnit != 1e3 && freqUnit != 1e6 && freqUnit != 1e9) return;
    // The texts are start and stop: the boxes must not stand for centre and span, also when the
    // time-domain window writes them during a step (the next Apply would read them as such).
    if (c.Check1.Value) Check1_Click(false);
    c.Text1.Text = start;
    c.Text2.Text = stop;
    c.Text3.Text = step;
    // The texts are already in this unit: its option is set without the click that would
    // rewrite them, but with the unit in force that the click sets. Left in the unit before, the
    // centre and span ticked next would show GHz or kHz numbers under "MHz", and an "Apply" read
    // them as MHz: a plan 1000 times off.
    c.Option2 = freqUnit == 1e3;
    c.Option1 = freqUnit == 1e6;
    c.Option8 = freqUnit == 1e9;
    s_.m().Plan.FreqUnit = freqUnit;
    NotePlanShown();
    Changed();
}

void CalWindowEngine::SelectPntsComboIndex(int index) {
    if (index < 0 || index >= static_cast<int>(PointsListCounts().size())) return;
    c.PntsComboIndex = index;
    Changed();
}

void CalWindowEngine::SetEnhancedIsolationCheck(bool ticked) {
    if (c.Check3.Value != ticked) SetCheck3(ticked);
}

void CalWindowEngine::SetIsoCalEnabled(bool enabled) {
    c.Iso_Cal.Enabled = enabled;
    Changed();
}

void CalWindowEngine::SetCWBoxes(bool cwMode) {
    c.Text7.Enabled = cwMode;
    if (c.Check2.Value != cwMode) Check2_Click(cwMode, false);
    Changed();
}

void CalWindowEngine::SetPlanBoxes(const std::string& start, const std::string& stop, const std::string& step) {
    c.Text1.Text = start;
    c.Text2.Text = stop;
    c.Text3.Text = step;
    NotePlanShown();
    Changed();
}

void CalWindowEngine::SelectPntsCombo(const std::string& entry) {
    const auto& texts = PointsListTexts();
    const auto it = std::find(texts.begin(), texts.end(), entry);
    if (it == texts.end()) return;
    c.PntsComboIndex = static_cast<int>(it - texts.begin());
    Changed();
}

void CalWindowEngine::SetKitNames(const std::string& p1, const std::string& p2) {
    c.Text4.Text = p1;
    c.Text5.Text = p2;
    Changed();
}

void CalWindowEngine::SetCalKitCheck(int checkNo, int tick) {
    if (calKitCheckSink) calKitCheckSink(checkNo, tick);
}

void CalWindowEngine::ProcessEvents() {
    if (view_) view_->ProcessEvents();
    else DoEvents();
    if (onEvents) onEvents();
}

// ---- Window.

void CalWindowEngine::Form_Load() {
    if (Created) return;
    Created = true;
    DataModel& m = s_.m();
    cal_.CalAbortReq = false;
    cal_.CalBusy = false;
    SelectListEntry(m.Plan.NumPoints == 0 ? 101 : m.Plan.NumPoints);
    // In MHz, the unit selected at design; without a plan, the eight-gigahertz default.
    if (m.Plan.StartFreq != 0) {
        ShowPlan(m.Plan, 1e6, false, PlanView::Create);
    } else {
        SweepPlan d;
        d.StartFreq = 300e3, d.StopFreq = 8e9, d.StepFreq = 29.97e6;
        ShowPlan(d, 1e6, false, PlanView::Create);
    }
    // The applied type, then the correction flags in force (a 12-term one comes up insertable).
    CalKind k = c.Type;
    const CalState& cs = m.Cal;
    if (cs.CalType == "both") k = CalKind::S11S21;
    else if (cs.CalType == "S21") k = CalKind::S21;
    else if (cs.CalType == "S11") k = CalKind::S11;
    else if (cs.CalType == "All") k = CalKind::Insertable;
    if (cs.S21CalOn) k = CalKind::S21;
    if (cs.S11CalOn) k = CalKind::S11;
    if (cs.S11S21CalOn) k = CalKind::S11S21;
    if (cs.FullCalOn) k = CalKind::Insertable;
    SelectType(k);
    ResetStepCaptions();
    if (c.Type == CalKind::S11) c.Thru_Cal.Enabled = c.Iso_Cal.Enabled = false;
    if (c.Type == CalKind::Insertable) {
        c.Thru_Cal.Enabled = true;
        c.Iso_Cal.Enabled = false;
    }
    ClearMarks();
    if (m.Plan.CWMode) {
        c.Text7.Text = NumText(m.Plan.CWTime);
        if (!c.Check2.Value) Check2_Click(true, false);
    } else if (c.Check2.Value) {
        Check2_Click(false, false);
    }
    c.Text7.Enabled = m.Plan.CWMode;
    if (m.Enh.AveragesPending) {
        m.Enh.NumAverages = m.Enh.AverSetting;
        if (Lib()) RemoteRestartAver(s_);
        else RestartAveraging(s_);
    }
    c.Text4.Text = m.P1.KitName;
    c.Text5.Text = m.P2.KitName;
    ZoNotePending = true;
    Changed();
}

void CalWindowEngine::ShowAsCreated() {
    if (cal_.CalBusy) return;
    const bool created = Created, visible = c.Visible;
    c = CalibrationControls{};
    if (Lib()) c.Cls_Cal.Caption = "Close Window";
    c.Visible = visible;
    for (StepDialogState* d : {&MatchCal, &ShortCal, &OpenCal, &ThruCalForm}) {
        StepDialogState fresh;
        fresh.Name = d->Name;
        fresh.Visible = d->Visible;
        *d = fresh;
    }
    planShown_.reset();
    // A window not created yet loads when first shown.
    Created = false;
    CWWarnArmed = false;
    if (created) Form_Load();
    Changed();
}

void CalWindowEngine::Show() {
    Form_Load();
    c.Visible = true;
    Changed();
}

void CalWindowEngine::Cls_Cal_Click() {
    // Hidden during a step, the modal window would give the main window back while the step still
    // pumps events: a START pressed there would nest a sweep inside the step's exchange.
    if (cal_.CalBusy) return;
    if (!Lib()) s_.shell().SetCalButtonBackColour(s_.m().Col.ColButton);
    c.Visible = false;
    s_.shell().HideForm("Calibration");
    Changed();
}

void CalWindowEngine::DelCal() {
    CalState& k = s_.m().Cal;
    k.FullCalOn = k.S21CalOn = k.S11CalOn = k.S11S21CalOn = false;
    if (!Lib()) s_.shell().SetStatusPanel(3, "UnCal");
}

// The check box, "TDR Opts" and "Info" stay live during a step: none of them reaches the
// instrument or starts a step, and the step takes "Enhanced isolation" as it stood at its start.
void CalWindowEngine::Check3_Click(bool ticked) {
    if (!c.Check3.Enabled) return;
    SetCheck3(ticked);
}

void CalWindowEngine::SetCheck3(bool ticked) {
    c.Check3.Value = ticked;
    if (ticked) {
        if (NonInsertableKind(c.Type)) c.Iso_Cal.Enabled = false;
    } else {
        c.Iso_Cal.Enabled = c.Type != CalKind::S11;
    }
    Changed();
}

void CalWindowEngine::Command2_Click() {
    if (Lib()) return;
    s_.shell().ShowForm("TDR_Freq_settings", true);
}

void CalWindowEngine::Command3_Click() {
    s_.shell().ShowForm("Iso_Info", true);
}

// ---- Types and the step buttons.

void CalWindowEngine::SelectType(CalKind k) {
    if (cal_.CalBusy) return;
    ProcessEvents();
    if (k == CalKind::NonInsertable && !s_.m().ThruAvail) {
        s_.dialogs().MsgBox("Cal kit (Port 1/2) does not have calibrated Thru Standard.", MsgButtons::OK,
                            MsgIcon::Exclamation, "Calibration");
        k = CalKind::Insertable;
    }
    c.Type = k;
    ResetCalSteps();
}

int32_t CalWindowEngine::DoneColour() const { return Lib() ? kLibraryDoneColour : s_.m().Col.DoneColour; }
int32_t CalWindowEngine::ResetColour() const { return Lib() ? kButtonFaceColour : s_.m().Col.ColButton; }

void CalWindowEngine::ApplySchemeButtonColour(int32_t colour) {
    for (CtlButton* b : {&c.M_Cal, &c.S_Cal, &c.O_Cal, &c.Iso_Cal, &c.Thru_Cal, &c.App_Cal, &c.Cls_Cal})
        b->BackColor = colour;
    for (StepDialogState* d : {&MatchCal, &ShortCal, &OpenCal, &ThruCalForm})
        d->Command1.BackColor = d->Command2.BackColor = colour;
    Changed();
}

std::string CalWindowEngine::InitialCaption(const StepDialogState& d, bool first) const {
    if (&d == &MatchCal) {
        if (Lib()) return first ? "Port 1 Load" : "Port 2 Load";
        return first ? "Port 1 Load, Port 2 Short" : "Port 1 Short, Port 2 Load";
    }
    if (&d == &ShortCal) return first ? "Port 1 Short, Port 2 Open" : "Port 1 Open, Port 2 Short";
    if (&d == &OpenCal) return first ? "Port 1 Open" : "Port 2 Open";
    return first ? "Measure" : "";
}

void CalWindowEngine::DialogLoad(StepDialogState& d) {
    d.Loaded = true;
    const bool lib = Lib();
    if (&d == &MatchCal) d.Title = "Load Cal";
    if (&d == &ShortCal) d.Title = "Short/Open Cal";
    if (&d == &OpenCal) d.Title = "Open Calibration";
    if (&d == &ThruCalForm) {
        d.Title = "Through Cal (unknown thru calibration)";
        d.Close.Caption = "Close";
        d.Text1 = {"16.0", true};
        d.Text2 = {"1.0", true};
    } else {
        d.Close.Caption = lib ? "Exit" : "Close";
        d.Command2.Caption = InitialCaption(d, false);
    }
    d.Command1.Caption = InitialCaption(d, true);
}

void CalWindowEngine::EnsureDialog(StepDialogState& d) {
    if (!d.Loaded) DialogLoad(d);
}

// Back to its first caption, a button takes its first colour too, also where the buttons otherwise
// keep their colours (SetCalButtons): the done colour left under a first caption would show a
// standard as measured that no longer counts.
void CalWindowEngine::ResetDialogButton(CtlMeasureButton& b, const std::string& caption) {
    b.Caption = caption;
    b.Measured = false;
    b.BackColor = ResetColour();
}

ReadingsGrid CalWindowEngine::GridInForce() const {
    const SweepPlan& p = s_.m().Plan;
    return {p.StartFreq, p.StepFreq, p.NumPoints, p.CWMode};
}

// A load, or the library's new plan, may put another plan in force: standards measured before it
// must not be solved as this plan's. So the Load and Through dialogs, which the resets otherwise
// leave as they are, give up readings taken on other points; readings of the plan in force stay.
// (The Short/Open dialog is reset on every pass for the types that show it; the Open dialog is
// never shown.)
void CalWindowEngine::ForgetReadingsOfAnotherPlan() {
    const ReadingsGrid now = GridInForce();
    for (StepDialogState* d : {&MatchCal, &ThruCalForm}) {
        if (!(d->Command1.Measured || d->Command2.Measured) || d->MeasuredOn == now) continue;
        ResetDialogButton(d->Command1, InitialCaption(*d, true));
        if (d != &ThruCalForm) ResetDialogButton(d->Command2, InitialCaption(*d, false));
    }
}

void CalWindowEngine::ResetStepCaptions() {
    c.M_Cal.Caption = "Load";
    c.S_Cal.Caption = "Short";
    c.O_Cal.Caption = "Open";
    c.Iso_Cal.Caption = "Isolation";
    c.Thru_Cal.Caption = "Through";
}

void CalWindowEngine::ClearMarks() {
    cal_.LoadDone = cal_.ShortDone = cal_.OpenDone = cal_.IsoDone = cal_.ThruDone = false;
    cal_.IsoMeasured = false;
    if (onMarksCleared) onMarksCleared();
}

// The buttons of the selected type. Every type, the two non-insertable ones too, clears the step
// marks and the step captions; of the dialogs the Short/Open one is reset here for the
// non-insertable types, and the Load and Through dialogs only when measured on another plan.
void CalWindowEngine::SetTypeButtons(bool reset) {
    const CalKind k = c.Type;
    const bool nonIns = NonInsertableKind(k);
    auto enable = [&](bool load, bool sh, bool open, bool iso, bool thru) {
        c.M_Cal.Enabled = load;
        c.S_Cal.Enabled = sh;
        c.O_Cal.Enabled = open;
        c.Iso_Cal.Enabled = iso;
        c.Thru_Cal.Enabled = thru;
    };
    switch (k) {
    case CalKind::S11:
        enable(true, true, true, false, false);
        c.Check3 = {false, false};
        break;
    case CalKind::S21:
        enable(false, false, false, true, true);
        c.Check3 = {false, false};
        break;
    case CalKind::S11S21:
        enable(true, true, true, false, true);
        if (reset) c.Check3 = {true, false};
        else c.Check3.Enabled = true;
        break;
    case CalKind::Insertable:
        enable(true, true, true, true, true);
        c.Check3.Enabled = true;
        break;
    case CalKind::NonInsertable:
    case CalKind::UnknownThru:
        enable(true, true, false, !c.Check3.Value, true);
        c.Check3.Enabled = true;
        break;
    }
    c.Text5.Enabled = k == CalKind::Insertable;
    // With their plain captions and cleared marks the step buttons take their first colour, also
    // after a file load (SetCalButtons): the done colour left on them would show steps done that
    // no longer count.
    ResetStepCaptions();
    for (CtlButton* b : {&c.M_Cal, &c.S_Cal, &c.O_Cal, &c.Iso_Cal, &c.Thru_Cal}) b->BackColor = ResetColour();
    if (nonIns) {
        c.S_Cal.Caption = "Short/Open";
        ResetDialogButton(ShortCal.Command1, InitialCaption(ShortCal, true));
        ResetDialogButton(ShortCal.Command2, InitialCaption(ShortCal, false));
    }
    ForgetReadingsOfAnotherPlan();
    ClearMarks();
    ZoNotePending = true;
}

void CalWindowEngine::ResetCalSteps() {
    for (StepDialogState* d : {&MatchCal, &ShortCal, &ThruCalForm}) EnsureDialog(*d);
    const bool lib = Lib();
    const int32_t col = ResetColour();
    for (CtlMeasureButton* b : {&ShortCal.Command1, &ShortCal.Command2, &MatchCal.Command1, &MatchCal.Command2})
        b->BackColor = col;
    // The library's reset writes its own captions over the Load dialog's and leaves the Through
    // dialog alone.
    ResetDialogButton(MatchCal.Command1, lib ? "Port 1 Load / Port 2 Short" : InitialCaption(MatchCal, true));
    ResetDialogButton(MatchCal.Command2, lib ? "Port 2 Load / Port 1 Short" : InitialCaption(MatchCal, false));
    if (!lib) {
        ThruCalForm.Command1.BackColor = col;
        if (c.Type == CalKind::UnknownThru) ResetDialogButton(ThruCalForm.Command1, "Measure");
    }
    SetTypeButtons(true);
    Changed();
}

void CalWindowEngine::StartStepsAfresh() {
    if (Created) ResetCalSteps();
}

void CalWindowEngine::SetCalButtons() {
    EnsureDialog(ShortCal);
    SetTypeButtons(false);
    Changed();
}

CtlButton& CalWindowEngine::ButtonOf(StepButton b) {
    switch (b) {
    case StepButton::Load: return c.M_Cal;
    case StepButton::Short: return c.S_Cal;
    case StepButton::Open: return c.O_Cal;
    case StepButton::Isolation: return c.Iso_Cal;
    case StepButton::Through: return c.Thru_Cal;
    }
    return c.M_Cal;
}

std::string CalWindowEngine::StepTitle(StepButton b) const {
    switch (b) {
    case StepButton::Load: return "Load Cal";
    case StepButton::Short: return "Short Cal";
    case StepButton::Open: return "Open Cal";
    case StepButton::Isolation: return "Isolation Cal";
    case StepButton::Through: return "Through Cal";
    }
    return "";
}

std::string CalWindowEngine::PlainCaption(StepButton b) const {
    switch (b) {
    case StepButton::Load: return "Load";
    case StepButton::Short: return NonInsertableKind(c.Type) ? "Short/Open" : "Short";
    case StepButton::Open: return "Open";
    case StepButton::Isolation: return "Isolation";
    case StepButton::Through: return "Through";
    }
    return "";
}

std::string CalWindowEngine::DoneCaption(StepButton b) const { return PlainCaption(b) + " *"; }

bool CalWindowEngine::RunDialogStep(StepDialogState& d) {
    EnsureDialog(d);
    if (Lib() && &d == &ThruCalForm) d.Text1.Enabled = d.Text2.Enabled = true;
    d.Visible = true;
    Changed();
    s_.shell().ShowForm(d.Name, true); // returns when the dialog is hidden again
    d.Visible = false;
    // A standard not measured to its end, the unknown thru's too, leaves the step not done:
    // "Apply Cal" would otherwise solve from readings never taken.
    const bool complete = &d == &ThruCalForm ? d.Command1.Measured : d.Command1.Measured && d.Command2.Measured;
    if (!complete) cal_.CalAbortReq = true;
    return complete;
}

bool CalWindowEngine::RunStepProcedure(StepButton b) {
    CalibrationEngine& e = cal_;
    switch (c.Type) {
    case CalKind::S11:
        if (b == StepButton::Load) return e.Match_Cal();
        if (b == StepButton::Short) return e.Short_Cal();
        if (b == StepButton::Open) return e.Open_Cal();
        return false;
    case CalKind::S21:
        if (b == StepButton::Isolation) return e.IsoCal();
        if (b == StepButton::Through) return e.ThruCal();
        return false;
    case CalKind::S11S21:
        if (b == StepButton::Load) return e.Match_Cal3();
        if (b == StepButton::Short) return e.Short_Cal3();
        if (b == StepButton::Open) return e.Open_Cal3();
        if (b == StepButton::Isolation) return e.IsoCal3();
        return e.ThruCal3();
    case CalKind::Insertable:
        if (b == StepButton::Load) return e.Match_Cal2();
        if (b == StepButton::Short) return e.Short_Cal2();
        if (b == StepButton::Open) return e.Open_Cal2();
        if (b == StepButton::Isolation) return e.IsoCal2();
        return e.ThruCal2();
    case CalKind::NonInsertable:
    case CalKind::UnknownThru:
        if (b == StepButton::Load) return RunDialogStep(MatchCal);
        if (b == StepButton::Short) return RunDialogStep(ShortCal);
        if (b == StepButton::Open) return RunDialogStep(OpenCal);
        if (b == StepButton::Isolation) return e.IsoCal2();
        return c.Type == CalKind::NonInsertable ? e.ThruCal4() : RunDialogStep(ThruCalForm);
    }
    return false;
}

void CalWindowEngine::StepClick(StepButton b) {
    if (cal_.CalBusy || !ButtonOf(b).Enabled) return;
    DataModel& m = s_.m();
    CtlButton& btn = ButtonOf(b);
    if (m.Inst.DemoActive && !Lib()) {
        for (int i = 1; i <= 100; ++i) {
            SetProgress(i);
            DelayMs(s_, 5);
        }
        btn.Caption = DoneCaption(b);
        Changed();
        return;
    }
    if (!m.Plan.SweepSet) {
        s_.dialogs().MsgBox("Set Freq Sweep First", MsgButtons::OK, MsgIcon::Exclamation, StepTitle(b));
        return;
    }
    if (m.Enh.TriggerMode != 0) {
        s_.dialogs().MsgBox("Set Trigger to Free Run First", MsgButtons::OK, MsgIcon::Exclamation, StepTitle(b));
        return;
    }
    if (ZoNotePending && m.Emb.SysZo != 50) {
        s_.dialogs().MsgBox("System impedance not set to 50 ohms. Ensure your cal kit suits the value chosen.",
                            MsgButtons::OK, MsgIcon::Information, "Calibration");
        ZoNotePending = false;
    }
    if (b == StepButton::Through) cal_.CalAbortReq = false;
    c.App_Cal.Caption = "Abort Cal";
    cal_.CalBusy = true;
    if (!Lib()) s_.shell().SetTimer1Enabled(false);
    ForceCWTime(s_);
    Changed();

    // Done only when the procedure completed its readings and no abort came meanwhile: a refused
    // or silent step is not a measured standard.
    const bool done = RunStepProcedure(b) && !cal_.CalAbortReq;
    if (!done) {
        btn.Caption = PlainCaption(b);
        c.ProgressBar1 = 0;
        if (b == StepButton::Short) btn.BackColor = kButtonFaceColour;
    } else {
        btn.Caption = DoneCaption(b);
        btn.BackColor = DoneColour();
        switch (b) {
        case StepButton::Load:
            cal_.LoadDone = true;
            if (c.Type == CalKind::S11S21) cal_.IsoDone = true;
            break;
        case StepButton::Short:
            cal_.ShortDone = true;
            if (NonInsertableKind(c.Type)) cal_.OpenDone = true;
            break;
        case StepButton::Open: cal_.OpenDone = true; break;
        case StepButton::Isolation: cal_.IsoDone = true; break;
        case StepButton::Through: cal_.ThruDone = true; break;
        }
    }
    c.App_Cal.Caption = "Apply Cal";
    cal_.CalAbortReq = false;
    cal_.CalBusy = false;
    RestoreCWTime(s_);
    if (!Lib()) s_.shell().SetTimer1Enabled(true);
    Changed();
}

// ---- Step dialogs.

void CalWindowEngine::DialogMeasure(StepDialogState& d, bool first) {
    // One measurement at a time: a second one started from inside the first's event pump would
    // sweep within its exchange and corrupt both standards' readings.
    if (measuring_) return;
    EnsureDialog(d);
    CtlMeasureButton& b = first ? d.Command1 : d.Command2;
    if (&d == &ThruCalForm && !first) return;
    DataModel& m = s_.m();
    const bool lib = Lib();
    const bool oneKit = lib || c.Type == CalKind::NonInsertable;
    measuring_ = true;
    Changed();
    bool ok = false;
    if (&d == &MatchCal) {
        ok = oneKit ? cal_.Match_Cal4(first) : cal_.Match_Cal5(first);
    } else if (&d == &ShortCal) {
        ok = oneKit ? cal_.ShortOpen_Cal(first) : cal_.ShortOpen_Cal2(first);
    } else if (&d == &OpenCal) {
        ok = cal_.Open_Cal4(first);
    } else {
        if (lib) {
            m.Cal.ThruApproxLen = BoxValue(d.Text1.Text);
            m.Cal.ThruApproxEr = BoxValue(d.Text2.Text);
        } else {
            m.Cal.ThruApproxLen = 16;
            m.Cal.ThruApproxEr = 1.0;
        }
        ok = cal_.ThruCal5();
    }
    measuring_ = false;
    d.MeasuredOn = GridInForce();
    // The caption and colour show that the measurement ran, whatever its outcome; an abort
    // reaches the step through CalAbortReq. Measured, which the step's completeness follows,
    // is set only by a measurement that completed: a failed one is no measured standard.
    const bool complete = ok && !cal_.CalAbortReq;
    if (&d == &ThruCalForm) {
        if (m.Cal.ThruCalDone) {
            b.Measured = complete;
            b.Caption = "Measure *";
            if (!lib) b.BackColor = DoneColour();
        }
    } else {
        b.Measured = complete;
        b.Caption = InitialCaption(d, first) + " *";
        if (!lib && &d != &OpenCal) b.BackColor = DoneColour();
    }
    Changed();
}

// Live also while a measurement runs: the dialog hides, and the step, which waits for the
// measurement to end, then counts what was measured.
void CalWindowEngine::DialogClose(StepDialogState& d, bool closeBox) {
    if (!closeBox && &d != &ThruCalForm &&
        (d.Command1.Caption == InitialCaption(d, true) || d.Command2.Caption == InitialCaption(d, false))) {
        std::string q, t;
        if (&d == &MatchCal) q = "Match load cal not complete. Exit anyway?", t = "Match Cal";
        else if (&d == &ShortCal) q = "Open/Short cal not complete. Exit anyway?", t = "Open/Short Cal";
        else q = "Open cal not complete. Exit anyway?", t = "Open Cal";
        if (s_.dialogs().MsgBox(q, MsgButtons::YesNo, MsgIcon::Question, t) != MsgResult::Yes) return;
    }
    d.Visible = false;
    s_.shell().HideForm(d.Name);
    Changed();
}

// ---- Apply Cal.

void CalWindowEngine::App_Cal_Click() {
    DataModel& m = s_.m();
    Dialogs& dlg = s_.dialogs();
    const bool lib = Lib();
    if (m.Inst.DemoActive && !lib) {
        dlg.MsgBox("This function is not available in demo mode. Using default calibration.");
        return;
    }
    if (cal_.CalBusy) {
        cal_.CalAbortReq = true;
        return;
    }
    CalibrationEngine& e = cal_;
    const CalKind k = c.Type;
    auto warn = [&](const char* text) {
        dlg.MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "Apply Calibration");
    };
    auto isolationAsked = [&] {
        return e.IsoDone || dlg.MsgBox("Isolation Not Done. Continue?", MsgButtons::YesNo, MsgIcon::Question,
                                       "Apply Calibration") == MsgResult::Yes;
    };
    const bool reflections = e.LoadDone && e.ShortDone && e.OpenDone;
    if (k == CalKind::S11 && !reflections) return warn("S11 Calibration Not Complete");
    if (k != CalKind::S11 && k != CalKind::S21 && !(reflections && e.ThruDone))
        return warn("Calibration Not Complete");
    if (k == CalKind::S11S21 && !isolationAsked()) return;
    if (k == CalKind::S21) {
        if (!e.ThruDone) return warn("Through Cal Not Done");
        if (!isolationAsked()) return;
    }

    // Nothing was put in force (nobody could give the unknown thru's length): the window stays.
    if (!ApplyType(k)) return;
    if (!lib) s_.shell().SetCalButtonBackColour(m.Col.ColButton);
    c.Visible = false;
    s_.shell().HideForm("Calibration");
    Changed();
}

bool CalWindowEngine::ApplyType(CalKind k) {
    DataModel& m = s_.m();
    const bool lib = Lib();
    CalibrationEngine& e = cal_;
    CalState& cs = m.Cal;
    // The unknown-thru solver gives up where nobody can give the thru's length; the terms and
    // flags it and the readings below have half changed must not replace the calibration in force.
    std::optional<std::pair<ErrorTermSet, CalState>> before;
    if (k == CalKind::UnknownThru) before.emplace(m.Terms, cs);
    // The readings of this calibration's steps become terms only now.
    if (k != CalKind::S11)
        e.TakeStepReadings(k != CalKind::S21 && k != CalKind::S11S21,
                           k == CalKind::S11S21 || k == CalKind::Insertable);
    switch (k) {
    case CalKind::S11:
    case CalKind::S11S21:
        e.CalcS11Terms();
        cs.UTCalOn = false;
        if (k == CalKind::S11S21) {
            cs.EnhIso = 1;
            if (lib) SetCheck3(true);
        }
        break;
    case CalKind::S21: cs.UTCalOn = false; break;
    case CalKind::Insertable:
        e.Calc12Terms();
        cs.UTCalOn = false;
        break;
    case CalKind::NonInsertable:
        cs.EnhIso = c.Check3.Value ? 1 : 0;
        cs.UTCalOn = false;
        e.Calc12TermsN();
        break;
    case CalKind::UnknownThru:
        cs.EnhIso = c.Check3.Value ? 1 : 0;
        cs.UTCalOn = true;
        if (!e.Calc12TermsUT()) {
            m.Terms = std::move(before->first);
            cs = std::move(before->second);
            return false;
        }
        // Also with the corrections off: switched on later, they would divide the transmission by
        // another plan's factors, or by none (zero) at all.
        CalcHiBandCorrections(m, m.Plan.StartFreq, m.Plan.StepFreq, static_cast<int16_t>(m.Plan.NumPoints));
        break;
    }
    cs.S11CalOn = k == CalKind::S11;
    cs.S21CalOn = k == CalKind::S21;
    cs.S11S21CalOn = k == CalKind::S11S21;
    cs.FullCalOn = k == CalKind::Insertable || NonInsertableKind(k);
    cs.CalOn = true;
    static const char* const kTypes[] = {"S11", "S21", "both", "All", "All", "All"};
    static const char* const kPanels[] = {"S11 Cal",     "S21 Cal",     "S11+S21 Cal",
                                          "12 Term Cal", "12 Term Cal", "12 Term Cal (U/T)"};
    const int ki = static_cast<int>(k);
    cs.CalType = lib && NonInsertableKind(k) ? "Alln" : kTypes[ki];
    if (!lib) {
        s_.shell().SetStatusPanel(3, kPanels[ki]);
        s_.shell().SetStatusPanel(4, "P1 Level: " + Format(m.Plan.TestLevel, "#0") + "dBm");
    }
    if (k == CalKind::S21) e.CalcS21Terms();
    if (k == CalKind::S11S21) e.CalcS11S21Terms();

    ResetCalSteps();
    ResetStepCaptions();
    OpenCal.Command1.Caption = "Port 1 Open";
    OpenCal.Command2.Caption = "Port 2 Open";
    ShortCal.Command1.Caption = "Port 1 Short";
    ShortCal.Command2.Caption = "Port 2 Short";
    MatchCal.Command1.Caption = "Port 1 Load / Port 2 Short";
    MatchCal.Command2.Caption = "Port 2 Load / Port 1 Short";
    if (NonInsertableKind(k)) {
        ShortCal.Command1.Caption = "Port 1 Short, Port 2 Open";
        ShortCal.Command2.Caption = "Port 1 Open, Port 2 Short";
        ThruCalForm.Command1.Caption = "Measure";
        c.O_Cal.Enabled = false;
        c.Iso_Cal.Enabled = !c.Check3.Value;
        c.S_Cal.Caption = "Short/Open";
    }
    for (StepDialogState* d : {&MatchCal, &ShortCal, &OpenCal, &ThruCalForm})
        d->Command1.Measured = d->Command2.Measured = false;
    ClearMarks();
    ZoNotePending = true;

    ReferencePlane& r = m.Ref;
    r.RefPlaneLen = r.RefPlaneDelay = 0;
    r.RefLenS11 = r.RefLenS21 = r.RefLenS22 = r.RefLenS12 = 0;
    r.RefDelayS11 = r.RefDelayS21 = r.RefDelayS22 = r.RefDelayS12 = 0;
    if (!lib) s_.settings().SetEnhanceTimeInputText("0");
    m.Plan.CalLevel = static_cast<int16_t>(RoundHalfEven(static_cast<double>(m.Plan.TestLevel), 0));

    if (!lib) {
        s_.graph().RedrawGraphs(true);
        // The log is kept best effort: a log that cannot be written never holds up the backup.
        AppendLog(m.Inst.SerialNo,
                  "Cal complete: " + s_.shell().StatusPanel(3) + " - " + s_.shell().StatusPanel(5) + ". ",
                  logClock);
    }
    e.CopyTerms();
    cs.KeepCal = false;
    Changed();
    return true;
}

// ---- IsoMethod and SaveKit.

void CalWindowEngine::IsoMethod_Load() { s_.m().Cal.IsoMethodSel = 0; }

void CalWindowEngine::IsoMethod_Select(int16_t method) {
    s_.m().Cal.IsoMethodSel = method;
    s_.shell().HideForm("IsoMethod");
}

void CalWindowEngine::SaveKit_Load() {
    SaveKit.KitChoice = "None";
    SaveKit.Option1 = SaveKit.Option2 = false;
    SaveKit.Visible = true;
}

void CalWindowEngine::SaveKit_Continue() {
    if (!SaveKit.Option1 && !SaveKit.Option2) {
        s_.dialogs().MsgBox("Please select a kit", MsgButtons::OK, MsgIcon::Exclamation, "Save cal kit");
        return;
    }
    SaveKit.KitChoice = SaveKit.Option1 ? "Port1" : "Port2";
    SaveKit.Visible = false;
    s_.shell().HideForm("SaveKit");
}

void CalWindowEngine::SaveKit_Cancel() {
    SaveKit.KitChoice = "None";
    SaveKit.Visible = false;
    s_.shell().HideForm("SaveKit");
}

} // namespace tam

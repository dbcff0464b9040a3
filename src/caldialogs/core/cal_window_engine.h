#pragma once
// The engine half of the calibration window "Calibration" and of its step dialogs: the control
// state as plain data (captions, enabled states, faces, texts, selections) and every handler on
// it. The Qt windows mirror this state and forward their controls' events; tests drive the
// handlers directly. The measured standards, the step marks, CalBusy and CalAbortReq are the
// calibration engine's; this class adds what the window itself holds.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/log_file.h"
#include "calibration/cal_engine.h"
#include "caldialogs/core/sweep_plan_entry.h"
#include "services/calwindow_services.h"

namespace tam {

// Reference to the system's button-face colour (system colour 15, top bit set).
inline constexpr int32_t kButtonFaceColour = static_cast<int32_t>(0x8000000Fu);
// The library's done colour.
inline constexpr int32_t kLibraryDoneColour = 0x00FF00;

struct CtlButton {
    std::string Caption;
    bool Enabled = true;
    int32_t BackColor = kButtonFaceColour;
};
struct CtlCheck {
    bool Value = false;
    bool Enabled = true;
};
struct CtlText {
    std::string Text;
    bool Enabled = true;
};

// A measure button of a step dialog. Measured is set only by a measurement that completed, and
// cleared by the step resets and "Apply Cal"; a step's completeness follows it, not the caption.
struct CtlMeasureButton : CtlButton {
    bool Measured = false;
};

// The calibration types, by their option buttons.
enum class CalKind { S11, S21, S11S21, Insertable, NonInsertable, UnknownThru };
// Option3, Option4, Option6, Option5, Option7, Option9.
const char* OptionName(CalKind k);

enum class StepButton { Load, Short, Open, Isolation, Through };

// One modal step dialog: MatchCal, ShortCal, OpenCal or ThruCalForm.
// The points a dialog's readings were taken on.
struct ReadingsGrid {
    double StartFreq = 0, StepFreq = 0;
    int32_t NumPoints = 0;
    bool CWMode = false;
    bool operator==(const ReadingsGrid&) const = default;
};

struct StepDialogState {
    std::string Name, Title;
    CtlMeasureButton Command1, Command2; // ThruCalForm has Command1 only
    CtlButton Close;                     // "Close" (ThruCalForm's Command2, the others' Command3)
    CtlText Text1, Text2;                // ThruCalForm's length and dielectric boxes (library)
    bool Loaded = false;
    bool Visible = false;
    ReadingsGrid MeasuredOn;             // the plan in force at its last measurement
};

// SaveKit: which port's kit to save ("Port1", "Port2" or "None").
struct SaveKitState {
    bool Option1 = false, Option2 = false; // "Port 1 kit", "Port 2 kit"
    std::string KitChoice = "None";
    bool Visible = false;
};

struct CalibrationControls {
    // Frame "Set Sweep Frequency".
    CtlCheck Check1;                       // "Centre/Span format"
    std::string Label1 = "Start", Label2 = "Stop";
    bool Option8 = false, Option1 = true, Option2 = false; // GHz, MHz, kHz
    CtlText Text1, Text2, Text3{"", false}, Text6{"0.0"}, Text7{"10"};
    int PntsComboIndex = -1;
    CtlCheck Check2;                       // CW mode
    CtlButton Command1{"Apply"}, Command2{"TDR Opts"};
    // Frame "Cal Kit Loaded".
    CtlText Text4, Text5;
    // Frame "Measurement".
    CalKind Type = CalKind::S21;
    // Frames "Reflection" and "Transmission".
    CtlButton M_Cal{"Load"}, S_Cal{"Short"}, O_Cal{"Open"}, Iso_Cal{"Isolation"}, Thru_Cal{"Through"};
    CtlCheck Check3;                       // "Enhanced isolation"
    CtlButton Command3{"Info"};
    double ProgressBar1 = 0;
    CtlButton App_Cal{"Apply Cal"}, Cls_Cal{"Close"};
    bool Visible = false;
};

// What the window side does for the engine.
class CalWindowView {
public:
    virtual ~CalWindowView() = default;
    // The state changed: mirror it.
    virtual void Sync() {}
    // Pending window events (a press of "Abort Cal" during a step).
    virtual void ProcessEvents() { DoEvents(); }
};

class CalWindowEngine : public CalWindowServices {
public:
    // Installs itself as the session's calibration-window services.
    explicit CalWindowEngine(Session& s);
    ~CalWindowEngine() override;
    CalWindowEngine(const CalWindowEngine&) = delete;
    CalWindowEngine& operator=(const CalWindowEngine&) = delete;

    CalibrationEngine& cal() { return cal_; }
    Session& session() { return s_; }
    CalibrationControls c;
    StepDialogState MatchCal, ShortCal, OpenCal, ThruCalForm;
    bool ZoNotePending = false;
    bool Created = false;

    // Window side and tests.
    void SetView(CalWindowView* v) { view_ = v; }
    // Where "Apply Cal" takes the date and time of its log entry.
    LogClock logClock;
    // Forward of the kit window's check boxes (the kit window's owner connects it).
    std::function<void(int checkNo, int tick)> calKitCheckSink;
    // Told whenever the five step marks are cleared (the library clears its own marks with them).
    std::function<void()> onMarksCleared;
    // The plan upload of "Apply": the library's own upload; unset, LoadFreqSweep.
    std::function<void()> loadSweep;

    // ---- Window.
    // Creation (runs once; later calls do nothing).
    void Form_Load();
    // Creates the window on first use and marks it shown.
    void Show();
    // "Close" and the close box: hide (a step in progress keeps the window, see the handler).
    void Cls_Cal_Click();
    void DelCal();
    void Check3_Click(bool ticked);
    // "Enhanced isolation" set from code: its handler runs whatever the box's enabled state.
    void SetCheck3(bool ticked);
    void Command2_Click();        // "TDR Opts"
    void Command3_Click();        // "Info"

    // ---- Types and steps.
    void SelectType(CalKind k);   // a click of the type's option button
    void ResetCalSteps();
    void SetCalButtons() override;
    void StartStepsAfresh() override;
    void ShowAsCreated() override;
    void StepClick(StepButton b);
    // Step dialogs: measure buttons (first = Command1) and "Close"; closeBox: the window's own
    // close control (hides without a question).
    void DialogMeasure(StepDialogState& d, bool first);
    void DialogClose(StepDialogState& d, bool closeBox = false);
    // Runs a dialog's load handler the first time it is used (creating its window does).
    void EnsureDialog(StepDialogState& d);

    // ---- Apply Cal.
    void App_Cal_Click();
    // What "Apply Cal" does once the steps of type k are complete: solve, put the calibration in
    // force, start the steps afresh and back the terms up. The window stays as it is. False, with
    // the calibration in force, the steps and the window as they were, where the solver could not
    // finish (an unknown thru whose length nobody can give).
    bool ApplyType(CalKind k);

    // ---- Sweep plan.
    void Command1_Click();        // "Apply"
    void UnitClick(FreqUnitOption u);
    // A click of "Centre/Span format", the user's or one that code makes by setting it.
    void Check1_Click(bool ticked);
    // A click of the CW box, the user's (byUser) or one that code makes by setting the box: both
    // act alike.
    void Check2_Click(bool ticked, bool byUser = true);
    // Set by every click of the CW box: the first after creation warns of nothing.
    bool CWWarnArmed = false;
    void UpdateCalFreqParameters();
    // The list entry selected, or -1.
    int ListIndex() const { return c.PntsComboIndex; }

    // ---- The two choosers no command opens: IsoMethod and SaveKit.
    SaveKitState SaveKit;
    void IsoMethod_Load();
    void IsoMethod_Select(int16_t method); // 0, 1 (library also 2); closes the window
    void SaveKit_Load();
    void SaveKit_Continue();               // refuses without a choice
    void SaveKit_Cancel();

    // ---- CalWindowServices.
    void SetProgress(double value) override;
    int Check3Value() const override { return c.Check3.Value ? 1 : 0; }
    void SetText7(const std::string& text) override;
    void SelectCalType(const std::string& type) override;
    void ClickCalType(const std::string& option) override;
    void SetKitNames(const std::string& p1, const std::string& p2) override;
    void SetCalKitCheck(int checkNo, int tick) override;
    void ProcessEvents() override;
    std::string SelectedCalType() const override { return OptionName(c.Type); }
    void SetText6(const std::string& text) override;
    void SetPlanFieldsMHz(const std::string& start, const std::string& stop, const std::string& step,
                          int pntsIndex) override;
    void SetPlanBoxes(const std::string& start, const std::string& stop, const std::string& step) override;
    void SelectPntsCombo(const std::string& entry) override;
    void Repaint() override { Changed(); }
    void SetEnhancedIsolationCheck(bool ticked) override;
    void SetIsoCalEnabled(bool enabled) override;
    void SelectPntsComboIndex(int index) override;
    void SetPlanFields(double freqUnit, const std::string& start, const std::string& stop,
                       const std::string& step) override;
    void SetCWBoxes(bool cwMode) override;
    void ApplySchemeButtonColour(int32_t colour) override;

    // Tests: what the user does while a step pumps events.
    std::function<void()> onEvents;

private:
    void Changed();
    bool Lib() const { return s_.IsLibrary(); }
    bool AnyCalOn() const;
    void DialogLoad(StepDialogState& d);
    void SetTypeButtons(bool reset);
    void ResetStepCaptions();
    void ClearMarks();
    void ResetDialogButton(CtlMeasureButton& b, const std::string& caption);
    ReadingsGrid GridInForce() const;
    void ForgetReadingsOfAnotherPlan();
    std::string InitialCaption(const StepDialogState& d, bool first) const;
    bool RunStepProcedure(StepButton b);
    bool RunDialogStep(StepDialogState& d);
    CtlButton& ButtonOf(StepButton b);
    std::string StepTitle(StepButton b) const;
    std::string DoneCaption(StepButton b) const;
    std::string PlainCaption(StepButton b) const;
    int32_t DoneColour() const;
    int32_t ResetColour() const;
    void SelectListEntry(int32_t n);
    void SelectUnit(double freqUnit);
    // The frame's plan boxes: the plan in that unit, start and stop or centre and span, in the
    // formats of `view`.
    void ShowPlan(const SweepPlan& p, double freqUnit, bool centreSpan, PlanView view);
    void RestoreCalibratedPlanDisplay();
    // The unit "Apply" reads the plan boxes in: the selected option's.
    double EntryUnit() const;
    // After the program wrote the plan boxes: whether they show the plan in force, in the unit
    // and form they will be read in. An Apply that finds them so, with that plan still in force,
    // takes it exactly, however few digits they show.
    void NotePlanShown();
    std::optional<std::pair<double, double>> PlanInForceShown() const;
    struct PlanShown {
        std::string text1, text2;
        double unit = 0;
        bool centreSpan = false;
        double start = 0, stop = 0;
    };
    std::optional<PlanShown> planShown_;

    Session& s_;
    CalibrationEngine cal_;
    CalWindowView* view_ = nullptr;
    bool measuring_ = false; // a dialog's measure button is running its procedure
};

} // namespace tam

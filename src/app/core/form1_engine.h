#pragma once
// The main window's logic on plain data: START and STOP, the five timers, the graph picture's
// mouse and keys, the option, menu and button handlers and the close request. The control state
// lives here under the controls' names; the window mirrors it and forwards its events. The engine
// is also the session's shell services, so the sweep loops and every other engine reach the main
// window through it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <QImage>
#include <QPagedPaintDevice>
#include <memory>

#include "app/core/colour_scheme.h"
#include "app/core/label_graphics_engine.h"
#include "platform/dialogs.h"
#include "services/log_file.h"
#include "services/session.h"

namespace tam {

// The option buttons of the main window, by frame: Averaging, Smoothing, Display, Trigger.
enum class Form1Option : int {
    AverOff, AverOn,
    SmoothOff, SmoothOn,
    DisplayData, DisplayMem_Data, MemoryMath,
    FreeRun, PosTrigger, NegTrigger, ManTrigger,
    Count
};

struct Form1Timer {
    bool Enabled = false;
    int Interval = 0; // ms; a timer without an interval never fires
};

struct Form1Controls {
    std::array<std::string, 10> Panels{}; // StatusBar1 panels 1 to 9 (index 0 unused)
    std::array<bool, static_cast<int>(Form1Option::Count)> Ticked{};
    bool TriggerOptionsEnabled = true; // FreeRun, PosTrigger, NegTrigger, ManTrigger
    std::map<std::string, int32_t> Faces; // command button faces by control name
    std::array<Form1Timer, 6> Timers{};   // Timer1 to Timer5 (index 0 unused)
    bool UpdatingVisible = false;          // the notice "Enhancement Update"
    bool ApplyMemoryMath = false;          // the box of the Save Measurements window

    bool IsTicked(Form1Option o) const { return Ticked[static_cast<int>(o)]; }
};

// What the engine needs of the window side; every call has a harmless default.
class Form1View {
public:
    virtual ~Form1View() = default;
    // The control state changed: bring the widgets into line.
    virtual void ControlsChanged() {}
    virtual void RepaintStatusBar() {}
    virtual void RepaintUpdating() {}
    virtual void Beep() {}
    virtual void SetHourglass(bool on) {}
    // The window registry.
    virtual bool ShowForm(const std::string& name, bool modal) { return false; }
    virtual void HideForm(const std::string& name) {}
    virtual bool HasForm(const std::string& name) const { return false; }
    // The graph picture.
    virtual void SetupGraphPicture() {}
    virtual void PicGraphCls() {}
    virtual void PicGraphRefresh() {}
    // The graph routines that take the picture's mouse, and the markers' return to the data trace.
    virtual void GraphMouseDown(int16_t x, int16_t y) {}
    virtual void GraphMouseMove(int16_t x, int16_t y) {}
    virtual void GraphMouseUp() {}
    virtual bool MarkerPanelClick(float x, float y) { return false; }
    virtual void EditScaleAtClick(float x, float y) {}
    // Keys and the cursor blink of the graph's in-place editor.
    virtual void GraphKeyPress(int16_t keyAscii) {}
    virtual void GraphKeyDown(int16_t keyCode) {}
    virtual void GraphEditBlink() {}
    virtual void ResetMarkersToData() {}
    // Handlers of the smoothing options.
    virtual void SmoothOffClicked() {}
    virtual void SmoothOnClicked() {}
    // The program's shut-down once a sweep ended after Exit.
    virtual void ShutDown() {}
    // ---- Printing, graphics files, label and colours.
    // The wait window "Enhancement Updating" (Updating2), shown over pending window events.
    virtual void SetUpdating2Visible(bool on) {}
    virtual void ProcessEvents() {}
    // Draws the user label at the top of the graph picture.
    virtual void PrintUserLabel(const std::string& text) {}
    // The graph picture as drawn.
    virtual QImage GraphPicture() const { return {}; }
    // The chosen printer, set to the chosen orientation; null when it cannot be had.
    virtual std::unique_ptr<QPagedPaintDevice> MakePrinter(const Dialogs::PrinterChoice& choice) { return nullptr; }
    // Ends the job of a printer MakePrinter made, its page drawn: a print into a file saves the
    // file now. "" when done, else the failure's description.
    virtual std::string FinishPrinter(QPagedPaintDevice& printer) { return ""; }
    // The scheme's window colours onto every registered window, in the scheme's order.
    virtual void ApplySchemeToWindows() {}
    // The kit window shows both ports' kits, the losses in the given format.
    virtual void ShowKitWindowValues(const char* lossFormat = "#0.0") {}
    // The label window's state changed: bring its widgets into line.
    virtual void LabelChanged() {}
    // The identity window's text box (the start-up's identity read in demo mode).
    virtual void SetHardwareInfoText(const std::string& text) {}
    // ---- Start-up and the life cycle.
    // Enlarges the window and its controls to the screen (first start only).
    virtual void ScaleMainWindow() {}
    virtual void ShowMainWindow() {}
    // Holds the user's input to the main window (not its painting) while the start-up runs.
    virtual void SetInputHeld(bool held) {}
    // The start-up splash's progress bar (0 to 100).
    virtual void SetSplashProgress(int value) {}
    // Every setting returned to its default: each window created so far shows what it would
    // show if it were created now.
    virtual void ShowWindowsAsCreated() {}
};

class Form1Engine : public ShellServices {
public:
    using ExitFunction = std::function<void(int)>;
    // exit ends the process; by default at once, without unwinding a nested sweep loop or box.
    Form1Engine(Session& s, Form1View& view, ExitFunction exit = {});

    Session& s;
    DataModel& m;
    Form1Controls c;

    // Button faces by the colour scheme: every button ColButton, START and STOP by the sweep state.
    void ApplyButtonFaces();

    // ---- START and STOP.
    void StartMeasurement_Click();
    void StopMeasurement_Click();
    bool Idle() const { return m.Run.SweepStopped && !m.Run.SweepRunning; }

    // ---- Timer ticks.
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Timer5_Timer();
    void SetTimer(int n, bool enabled, int interval);

    // ---- The graph picture: button 1 left, 2 right; coordinates in pixels.
    void PicGraph_MouseDown(int button, int shift, float x, float y);
    void PicGraph_MouseMove(int button, int shift, float x, float y);
    void PicGraph_MouseUp(int button, int shift, float x, float y);
    void PicGraph_KeyPress(int16_t keyAscii);
    void PicGraph_KeyDown(int16_t keyCode, int shift);

    // ---- Options: ticks the option (clearing the others of its frame) and runs its handler;
    // an option already ticked runs nothing.
    void SelectOption(Form1Option o);

    // ---- Menu items and buttons.
    void About_Click();
    void CalKit_Click();
    void Cursors_Click();
    void LimiLines_Click();
    void LoadMeasFile_Click();
    void CompareData_Click();
    void Diagnostics_Click();
    void P1dB_Click();
    void AMtoPMConversion_Click();
    void RestoreEEPROM_Click();
    void ManTrigButton_Click();
    // The text of the About box.
    static std::string AboutText();

    // ---- Window, file and graphics commands.
    void SetCal_Click();
    void SetDisplay_Click();
    void SetDomain_Click();
    void SetEnhancement_Click();
    void SetMemory_Click();
    void SetColour_Click();
    void UserLabel_Click();
    void SaveMeasurements_Click();
    void SaveEEPROM_Click();
    void SigGen_Click();
    void SmoothOff_Click();
    void SmoothOn_Click();
    void SaveCal_Click();
    void SaveStatus_Click();
    void UsersGuide_Click();
    void ViewLog_Click();
    void Printgraphics_Click();
    void SaveGraphics_Click();
    // mode 1: the user's ten colours saved and the defaults put in; else the saved ones back.
    void SwapPrintColours(int16_t mode);

    bool SmoothLock = false;
    SchemeColours SavedSchemeColours{};
    // The file name of the window's file dialog, kept between uses.
    std::string CommonDialog1FileName;
    // The "Add Label" window's state; it lives as long as the main window.
    LabelGraphicsEngine label;

    // ---- The window's close request: true when the close is cancelled. Otherwise the program
    // has ended (link closed, exit function called).
    bool QueryUnload();

    // ---- Shell services.
    void SetStatusPanel(int panel, const std::string& text) override;
    std::string StatusPanel(int panel) const override;
    void RefreshStatusBar() override { view_.RepaintStatusBar(); }
    void SetTimer1Enabled(bool on) override { SetTimer(1, on, c.Timers[1].Interval); }
    bool Timer1Enabled() const override { return c.Timers[1].Enabled; }
    void StartTimer2() override { SetTimer(2, true, c.Timers[2].Interval); }
    bool Timer2Enabled() const override { return c.Timers[2].Enabled; }
    void SetTimer3Enabled(bool on) override { SetTimer(3, on, c.Timers[3].Interval); }
    bool Timer3Enabled() const override { return c.Timers[3].Enabled; }
    void SetTimer4Enabled(bool on) override { SetTimer(4, on, c.Timers[4].Interval); }
    void SetTimer5(bool on, int intervalMs) override { SetTimer(5, on, intervalMs); }
    void Beep() override { view_.Beep(); }
    void HideUpdatingNotice() override;
    void SetHourglass(bool on) override { view_.SetHourglass(on); }
    void SelectSmoothOff() override { SelectOption(Form1Option::SmoothOff); }
    void SelectDisplayData() override { SelectOption(Form1Option::DisplayData); }
    void SetupGraphPicture() override { view_.SetupGraphPicture(); }
    void PicGraphCls() override { view_.PicGraphCls(); }
    void PicGraphRefresh() override { view_.PicGraphRefresh(); }
    bool AverOnSelected() const override { return c.IsTicked(Form1Option::AverOn); }
    bool SmoothOnSelected() const override { return c.IsTicked(Form1Option::SmoothOn); }
    void StopMeasurementClick() override { StopMeasurement_Click(); }
    void SetTriggerOptionsEnabled(bool on) override;
    void SelectTriggerOption(int mode) override;
    void ShowCalibrationWindow() override { ShowForm("Calibration", true); }
    void EndProgram() override;
    void SetSmoothOnOption(bool selected) override;
    bool ShowForm(const std::string& name, bool modal) override { return view_.ShowForm(name, modal); }
    void HideForm(const std::string& name) override { view_.HideForm(name); }
    bool HasForm(const std::string& name) const override { return view_.HasForm(name); }
    void SetButtonFace(const std::string& button, int32_t colour) override;
    void SetApplyMemoryMathEnabled(bool on) override;
    bool ApplyMemoryMathEnabled() const override { return c.ApplyMemoryMath; }
    void SetDefaultScheme() override;
    void ShowDisplaySettings(int channel) override { s.settings().ShowDisplaySettings(channel); }
    void ShowCalKitValues() override;
    std::string LabelText() const override { return label.c.Text1; }
    int LabelCheck(int checkNo) const override;
    void SetLabelText(const std::string& text) override;
    void SetLabelCheck(int checkNo, int tick) override;
    void ClearLabelList() override;
    void AddLabelListEntry(const std::string& text) override;
    void SelectLabelListEntry(int index) override;
    void SetSplashProgress(int value) override { view_.SetSplashProgress(value); }
    std::string RefreshAfterCalLoad() override;
    void SetHardwareInfoText(const std::string& text) override { view_.SetHardwareInfoText(text); }

    // ---- Start-up, loads, exit and re-start.
    bool Restarting = false;     // set by Re-Start, never cleared: the window is not scaled again
    std::string LogFilePath;     // the instrument's log
    LogClock logClock;           // date and time of log entries; tests fix it
    bool SmoothRefused = false;  // the smoothing refusal flag, cleared at start-up
    // The start-up sequence: link, demo choice, model check, tables, identity, log, factory
    // calibration copy and the start-up calibration. Returns early after a fatal message (the
    // program has then been ended) or when the instrument failed to identify.
    void Form_Load();
    void LoadStartupCal();
    void LoadCal_Click();
    void LoadFacCal_Click();
    void Exit_Click();
    // Ends the program: link closed and "DefCal.cal" saved (not in demo mode), log entry.
    void ShutDown();
    // During a sweep it stops the sweep and leaves the re-start to START, once the loop has
    // returned (RestartAfterSweep).
    void ReStart_Click();
    bool RestartAfterSweep = false;
    void HardwareID_Click();
    void SelectMainOption(const std::string& control) override;

private:
    Form1View& view_;
    ExitFunction exit_;

    void Changed() { view_.ControlsChanged(); }
    void Tick(Form1Option o);
    void RunOptionHandler(Form1Option o);
    void Message(const std::string& text, MsgIcon icon, const std::string& title);
    // Shows the refusal when refuse holds; returns refuse.
    bool Refused(bool refuse, const std::string& text, const std::string& title,
                 MsgIcon icon = MsgIcon::Exclamation);
    void ShowUpdating();
    void SweepFaces(bool sweeping);
    void Highlight(const char* button, const char* form, bool modal);
    // Prints the picture on the chosen printer; "" when printed, else the failure.
    std::string PrintOnPrinter(const Dialogs::PrinterChoice& choice);

    enum class LoadKind { Startup, CalAndStatus, Factory };
    void AfterLoad(LoadKind kind);
    // Status panels 4 (port 1 level) and 3 (the calibration in force, its type selected in the
    // calibration window), as every load leaves them.
    void ShowLevelAndCalibration();
    // Status panels 3, 4 and 6 to 9 from the settings in force: their design texts name a plan,
    // bandwidth and calibration that are not in force, nor are a run's before a Re-Start.
    void ShowStatusInForce();
    void StartupLogEntry();
    // The re-start proper: the link closed and the start-up run again.
    void Restart();
    bool sweepLoopOnStack_ = false; // START's sweep loop has not returned yet
    // Appends to the log; the first entry that cannot be written is reported.
    void AppendToLog(const std::string& lines);
    bool logFailureShown_ = false;

    void DisplayData_Click();
    void DisplayMem_Data_Click();
    void MemoryMath_Click();
    void AverOff_Click();
    void AverOn_Click();
    void TriggerOption_Click(int16_t mode);
};

} // namespace tam

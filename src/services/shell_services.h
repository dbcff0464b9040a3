#pragma once
#include <cstdint>
#include <string>

namespace tam {

// What the engines use of the main window: status panels, timers, notices and a few controls.
// Every call has a harmless default so a session without windows (tests, the library) works.
class ShellServices {
public:
    virtual ~ShellServices() = default;
    // Panels 1 to 9 of the main window's status bar.
    virtual void SetStatusPanel(int panel, const std::string& text) {}
    virtual std::string StatusPanel(int panel) const { return ""; }
    virtual void RefreshStatusBar() {}
    // Timers of the main window.
    virtual void SetTimer1Enabled(bool on) {}
    virtual bool Timer1Enabled() const { return false; }
    virtual void StartTimer2() {}
    virtual bool Timer2Enabled() const { return false; }
    virtual void SetTimer3Enabled(bool on) {}
    virtual bool Timer3Enabled() const { return false; }
    virtual void SetTimer4Enabled(bool on) {}
    virtual void Beep() {}
    // Notices without code of their own.
    virtual void HideUpdatingNotice() {}
    virtual void HideSweepStoppingNotice() {}
    // Start-up splash progress (0 to 100).
    virtual void SetSplashProgress(int value) {}
    // Hourglass mouse pointer over the program's windows (on), or the previous pointer (off).
    virtual void SetHourglass(bool on) {}
    // Window actions of the defaults.
    virtual void SelectSmoothOff() {}
    virtual void SelectDisplayData() {}
    virtual void SetupGraphPicture() {}
    virtual void ShowCalKitValues() {}
    // The graph picture: clear to its persistent background, refresh.
    virtual void PicGraphCls() {}
    virtual void PicGraphRefresh() {}
    // Main-window controls the sweep loops read or drive.
    virtual bool AverOnSelected() const { return false; }
    virtual bool SmoothOnSelected() const { return false; } // smoothing option "On"
    virtual void StopMeasurementClick() {}
    virtual void SetTriggerOptionsEnabled(bool on) {}
    // Selects the trigger option of a mode (0 "Free run", 1 "+Trigger", 2 "- Trigger", 4 the
    // manual option); other values select none.
    virtual void SelectTriggerOption(int mode) {}
    virtual void ShowCalibrationWindow() {}
    // Ends the program at once (after a fatal message); sessions without windows ignore it.
    virtual void EndProgram() {}
    // The file reader selects the smoothing "On" option (running its handler) or deselects it.
    virtual void SetSmoothOnOption(bool selected) {}
    // The label window LabelGraphics: Text1 (label in use), ticks of Check1 "Date", Check2
    // "Status", Check3 "Show" (0 clear, 1 ticked), and the history list LabList.
    virtual std::string LabelText() const { return ""; }
    virtual int LabelCheck(int checkNo) const { return 0; }
    virtual void SetLabelText(const std::string& text) {}
    virtual void SetLabelCheck(int checkNo, int tick) {}
    virtual void ClearLabelList() {}
    virtual void AddLabelListEntry(const std::string& text) {}
    virtual void SelectLabelListEntry(int index) {}
    // Brings windows, status bar and instrument settings into line after a calibration or status
    // file has been read to its end. Returns "" when done, else the failing step's description.
    virtual std::string RefreshAfterCalLoad() { return ""; }
    // The window registry: shows the window of that name (created on first use), modal or
    // modeless. False when no such window is registered (a build or session without it).
    virtual bool ShowForm(const std::string& name, bool modal) { return false; }
    virtual void HideForm(const std::string& name) {}
    virtual bool HasForm(const std::string& name) const { return false; }
    // Face colour of a command button of the main window, by its control name ("SetCal", ...).
    virtual void SetButtonFace(const std::string& button, int32_t colour) {}
    // The "Apply memory math" box of the Save Measurements window: enabled only in the display
    // mode "Memory+". The main window keeps the state; the window reads it when shown.
    virtual void SetApplyMemoryMathEnabled(bool on) {}
    virtual bool ApplyMemoryMathEnabled() const { return false; }
    // Selects an option of the main window by its control name ("AverOn", "DisplayMem_Data",
    // "MemoryMath", ...): its handler runs unless the option is ticked already.
    virtual void SelectMainOption(const std::string& control) {}
    // Back colour of the main window's "Calibration" button.
    void SetCalButtonBackColour(int32_t colour) { SetButtonFace("SetCal", colour); }
    // Back colour of a main-window command button by name ("Cursors", "LimiLines", "SetDomain").
    void SetButtonBackColour(const std::string& button, int32_t colour) { SetButtonFace(button, colour); }
    // Form1's display option "Data and Memory" (DisplayMem_Data) is selected.
    virtual bool DisplayMemDataSelected() const { return false; }
    // Timer5 of the main window, the blink of the in-place label editor.
    virtual void SetTimer5(bool on, int intervalMs) {}
};

} // namespace tam

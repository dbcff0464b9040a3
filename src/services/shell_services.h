#pragma once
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
    virtual void ShowCalibrationWindow() {}
    // Ends the program at once (after a fatal message); sessions without windows ignore it.
    virtual void EndProgram() {}
};

} // namespace tam

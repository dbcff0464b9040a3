#pragma once
#include <cstdint>
#include <string>

#include "platform/events.h"

namespace tam {

// What the calibration engine uses of the calibration window's own controls.
class CalWindowServices {
public:
    virtual ~CalWindowServices() = default;
    virtual void SetProgress(double value) {}       // ProgressBar1, 0 to 100
    virtual int Check3Value() const { return 0; }   // "Enhanced isolation": 1 ticked, 0 not
    virtual void SetText7(const std::string& text) {} // CW time box of the sweep settings
    virtual void SelectCalType(const std::string& type) {}
    // A type option ("Option3" to "Option9") selected so that its own Click handler runs, as a
    // user's click does: the steps of the type start afresh.
    virtual void ClickCalType(const std::string& option) {}
    virtual void SetKitNames(const std::string& p1, const std::string& p2) {}
    // Check boxes of the kit window CalKitForm: Check3 "Thru data available", Check4 and Check5
    // "Short and Open data available" of port 1 and port 2.
    virtual void SetCalKitCheck(int checkNo, int tick) {}
    // Pending window events, processed once per point of a calibration step: where the
    // "Abort Cal" button gets pressed. Without a window this is the plain event pump.
    virtual void ProcessEvents() { DoEvents(); }
    // The calibration type option selected in the window, by its control name ("Option3" to
    // "Option9"); SelectCalType takes the same names. "" without a window.
    virtual std::string SelectedCalType() const { return ""; }
    // Port 1 level box of the sweep settings.
    virtual void SetText6(const std::string& text) {}
    // The sweep settings shown in MHz: start, stop and step boxes (Text1, Text2, Text3, with the
    // MHz option Option1 selected) and the point-count list PntsCombo (position, -1: unchanged).
    virtual void SetPlanFieldsMHz(const std::string& start, const std::string& stop, const std::string& step,
                                  int pntsIndex) {}
    // The sweep-plan boxes Text1 (start), Text2 (stop), Text3 (step), in MHz, and the entry of
    // the point list PntsCombo with that text ("1024 (TD)", ...).
    virtual void SetPlanBoxes(const std::string& start, const std::string& stop, const std::string& step) {}
    virtual void SelectPntsCombo(const std::string& entry) {}
    // The window's buttons from the calibration state, and a repaint.
    virtual void SetCalButtons() {}
    // The plan in force was replaced: standards measured on the plan before are no standards of
    // it, so the steps start afresh. A window not created yet has measured none.
    virtual void StartStepsAfresh() {}
    // Every setting returned to its default (Re-Start): the window shows what it shows when
    // created now, its steps and progress started afresh.
    virtual void ShowAsCreated() {}
    virtual void Repaint() {}
    // After a file load: "Enhanced isolation" Check3 set from code (its handler runs when the tick
    // changes) and whether the button Iso_Cal is enabled; the point list PntsCombo by position;
    // the start, stop and step boxes in the entry unit freqUnit (Hz: 1e3 kHz, 1e6 MHz, 1e9 GHz),
    // whose option is selected with them (and the centre/span format left) so that the next
    // "Apply" reads them as given; and the CW mode: time box Text7 enabled and Check2 ticked, or
    // both off.
    virtual void SetEnhancedIsolationCheck(bool ticked) {}
    virtual void SetIsoCalEnabled(bool enabled) {}
    virtual void SelectPntsComboIndex(int index) {}
    virtual void SetPlanFields(double freqUnit, const std::string& start, const std::string& stop,
                               const std::string& step) {}
    virtual void SetCWBoxes(bool cwMode) {}
    // The colour scheme applied: every command button of the window and of its step dialogs
    // takes this face, which also ends the highlight of a measured step.
    virtual void ApplySchemeButtonColour(int32_t colour) {}
};

} // namespace tam

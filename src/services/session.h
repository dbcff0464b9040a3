#pragma once
#include <memory>

#include "model/data_model.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/ftdi.h"
#include "services/calwindow_services.h"
#include "services/graph_services.h"
#include "services/settings_services.h"
#include "services/shell_services.h"

namespace tam {

// One data model with what engines need around it: the clock, the dialogs, the profile and the
// window-side services. Engines take a Session&; nothing reaches global state. Service pointers
// left null fall back to do-nothing implementations.
class Session {
public:
    explicit Session(Profile profile = Profile::Program, Clock* clock = nullptr, Dialogs* dialogs = nullptr);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DataModel& m() { return *model_; }
    const DataModel& m() const { return *model_; }
    Profile profile() const { return profile_; }
    bool IsLibrary() const { return profile_ == Profile::Library; }

    Clock& clock() { return *clock_; }
    Dialogs& dialogs() { return *dialogs_; }
    GraphServices& graph() { return graph_ ? *graph_ : nullGraph_; }
    ShellServices& shell() { return shell_ ? *shell_ : nullShell_; }
    CalWindowServices& calWindow() { return calWin_ ? *calWin_ : nullCalWin_; }
    SettingsServices& settings() { return settings_ ? *settings_ : nullSettings_; }
    // The USB driver of this session's link (libftdi unless a test installs another back end).
    FtdiDriver& ftdi() { return ftdi_; }

    void SetClock(Clock* c) { clock_ = c ? c : &steady_; }
    void SetDialogs(Dialogs* d) { dialogs_ = d ? d : &scripted_; }
    void SetGraph(GraphServices* g) { graph_ = g; }
    void SetShell(ShellServices* s) { shell_ = s; }
    void SetCalWindow(CalWindowServices* c) { calWin_ = c; }
    void SetSettings(SettingsServices* s) { settings_ = s; }

    // The defaults of the whole model, the calibration window's steps started afresh, the window
    // actions of the program's profile (smoothing "Off", display "Data", graph picture set-up, kit
    // display), then one event pass.
    void InitGlobals();

private:
    Profile profile_;
    std::unique_ptr<DataModel> model_;
    SteadyClock steady_;
    ScriptedDialogs scripted_; // answers every box with its first button when nothing else is set
    Clock* clock_;
    Dialogs* dialogs_;
    GraphServices* graph_ = nullptr;
    ShellServices* shell_ = nullptr;
    CalWindowServices* calWin_ = nullptr;
    SettingsServices* settings_ = nullptr;
    GraphServices nullGraph_;
    ShellServices nullShell_;
    CalWindowServices nullCalWin_;
    SettingsServices nullSettings_;
    FtdiDriver ftdi_;
};

// Limit lines switched off: the test after each sweep stops with them, and a failure it announced
// is cleared (fail flags, alarm beeper, and the failure text while panel 3 still shows it).
void StopLimitAlarm(Session& s);

} // namespace tam

/*
 * Recording fakes of the four window-side service interfaces: each override stores its arguments
 * in a public field, counts the call or appends it to a log, and each query answers from a field a
 * test can preset. A test arranges answers through these fields, acts through TestSession's
 * session, then reads what was recorded. Queries about entries never set answer zero, an empty
 * string or "every name is known" rather than failing. The guard classes below change process-wide
 * state for one scope, and none of them can be copied.
 */
#pragma once
// Recording fakes of the window-side services, a temporary documents folder, and acting as an
// ordinary user.
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/session.h"

namespace tam::test {

// The arguments of one PlotPoint call, in the order the call takes them.
struct PlotCall {
    double re, im;
    int point;
    std::string parameter;
    int trace;
    bool last;
};

class FakeGraph : public GraphServices {
public:
    void PlotPoint(double re, double im, int point, const std::string& parameter, int trace, bool last) override {
        plots.push_back({re, im, point, parameter, trace, last});
    }
    void RedrawOverlay() override { ++overlays; }
    void RedrawGraphs(bool keep) override { redraws.push_back(keep); }
    void LimitTest(const std::string& set) override { limitTests.push_back(set); }
    void SyncMarkerPoints() override { ++markerSyncs; }
    int MarkerPointIndex(int graph, int marker) const override {
        // A negative graph is looked up as graph 0, and a pair never set answers point 0. Example:
        // with markerPoints[{0, 2}] = 17, MarkerPointIndex(-1, 2) answers 17.
        auto it = markerPoints.find({graph < 0 ? 0 : graph, marker});
        return it == markerPoints.end() ? 0 : it->second;
    }
    void ClearLimitFail() override { ++limitFailClears; }
    std::map<std::pair<int, int>, int> markerPoints; // (graph, marker) -> point
    int limitFailClears = 0;
    int markerSyncs = 0;
    std::vector<PlotCall> plots;
    int overlays = 0;
    // The keep flag of each RedrawGraphs call, in call order.
    std::vector<bool> redraws;
    std::vector<std::string> limitTests;
    // Only the latest pair is kept; each call replaces it.
    void SetTDOptsTexts(const std::string& t1, const std::string& t2) override { tdOptsTexts = {t1, t2}; }
    std::pair<std::string, std::string> tdOptsTexts;
    void UpdateChannelCaptions() override { ++captionUpdates; }
    int captionUpdates = 0;
};

class FakeShell : public ShellServices {
public:
    // panels keeps only the latest text of each panel, while panelLog keeps every call in order,
    // so a text that was later overwritten can still be checked.
    void SetStatusPanel(int panel, const std::string& text) override {
        panels[panel] = text;
        panelLog.push_back({panel, text});
    }
    std::string StatusPanel(int panel) const override {
        auto it = panels.find(panel);
        return it == panels.end() ? "" : it->second;
    }
    void SetTimer1Enabled(bool on) override { timer1 = on; }
    bool Timer1Enabled() const override { return timer1; }
    // Nothing in the fake switches timer2 off again, so it stays true once started.
    void StartTimer2() override { timer2 = true; }
    bool Timer2Enabled() const override { return timer2; }
    void SetTimer3Enabled(bool on) override { timer3 = on; }
    bool Timer3Enabled() const override { return timer3; }
    void SetTimer4Enabled(bool on) override { timer4 = on; }
    // Every call is appended, so a test sees each switch and its interval rather than just the
    // final state.
    void SetTimer5(bool on, int intervalMs) override { timer5.push_back({on, intervalMs}); }
    void Beep() override { ++beeps; }
    void SetSplashProgress(int v) override { splash = v; }
    // These calls share the one events log, so a test can check their relative order.
    void SelectSmoothOff() override { events.push_back("SmoothOff"); }
    void SelectDisplayData() override { events.push_back("DisplayData"); }
    void SetupGraphPicture() override { events.push_back("PicGraph"); }
    void ShowCalKitValues() override { events.push_back("ShowCalKitValues"); }
    void PicGraphCls() override { events.push_back("Cls"); }
    void HideUpdatingNotice() override { events.push_back("HideUpdating"); }
    void HideSweepStoppingNotice() override { events.push_back("HideSweepStopping"); }
    bool AverOnSelected() const override { return averOn; }
    bool SmoothOnSelected() const override { return smoothOn; }
    void StopMeasurementClick() override { events.push_back("StopMeasurement"); }
    void SetTriggerOptionsEnabled(bool on) override { triggerOptions = on; }
    void SelectTriggerOption(int mode) override { triggerOption = mode; }
    void SetHourglass(bool on) override { events.push_back(on ? "Hourglass" : "Pointer"); }
    void ShowCalibrationWindow() override { events.push_back("ShowCalibration"); }
    void EndProgram() override { events.push_back("EndProgram"); }
    // This both changes what SmoothOnSelected answers and logs the change.
    void SetSmoothOnOption(bool on) override {
        smoothOn = on;
        events.push_back(on ? "SmoothOn" : "SmoothOnCleared");
    }
    std::string LabelText() const override { return labelText; }
    int LabelCheck(int n) const override {
        auto it = labelChecks.find(n);
        return it == labelChecks.end() ? 0 : it->second;
    }
    void SetLabelText(const std::string& t) override { labelText = t; }
    void SetLabelCheck(int n, int tick) override { labelChecks[n] = tick; }
    void ClearLabelList() override { labelList.clear(); }
    void AddLabelListEntry(const std::string& t) override { labelList.push_back(t); }
    void SelectLabelListEntry(int i) override { labelListIndex = i; }
    // Counts the call and answers refreshFailure, which is empty unless a test sets it.
    std::string RefreshAfterCalLoad() override {
        ++calLoadRefreshes;
        return refreshFailure;
    }
    // The call is recorded before onShowForm runs, so the callback already finds it in shownForms;
    // the answer is true for any name while knownForms is empty.
    bool ShowForm(const std::string& name, bool modal) override {
        shownForms.push_back({name, modal});
        if (onShowForm) onShowForm(name, modal);
        return knownForms.empty() || knownForms.count(name) != 0;
    }
    void HideForm(const std::string& name) override { hiddenForms.push_back(name); }
    bool HasForm(const std::string& name) const override { return knownForms.empty() || knownForms.count(name) != 0; }
    std::vector<std::pair<std::string, bool>> shownForms; // name, modal
    std::vector<std::string> hiddenForms;
    std::set<std::string> knownForms; // empty: every name counts as registered
    std::string labelText;
    std::map<int, int> labelChecks;
    std::vector<std::string> labelList;
    int labelListIndex = -1;
    int calLoadRefreshes = 0;
    std::string refreshFailure; // what RefreshAfterCalLoad answers

    std::map<int, std::string> panels;
    std::vector<std::pair<int, std::string>> panelLog;
    std::vector<std::string> events;
    // timer1 and triggerOptions start on; the other flags start off.
    bool timer1 = true, timer2 = false, timer3 = false, timer4 = false, averOn = false, triggerOptions = true;
    bool smoothOn = false;
    std::vector<std::pair<bool, int>> timer5; // each switch: on, interval (ms)
    // triggerOption stays -1 until SelectTriggerOption is called.
    int beeps = 0, splash = 0, triggerOption = -1;
    // Run as a form is shown (a modal form's user acts here, before ShowForm returns).
    std::function<void(const std::string& name, bool modal)> onShowForm;
    // The colour of the "SetCal" button is also copied into setCalColour, which is -1 until that
    // happens.
    void SetButtonFace(const std::string& button, int32_t colour) override {
        buttonFaces[button] = colour;
        if (button == "SetCal") setCalColour = colour;
    }
    int32_t setCalColour = -1;
    std::map<std::string, int32_t> buttonFaces;
};

class FakeCalWindow : public CalWindowServices {
public:
    void SetProgress(double v) override { progress.push_back(v); }
    int Check3Value() const override { return check3; }
    void SetText7(const std::string& t) override { text7 = t; }
    void SelectCalType(const std::string& t) override { selectedType = t; }
    // Unlike SelectCalType, a click is also logged in clickedTypes; both change what
    // SelectedCalType answers.
    void ClickCalType(const std::string& t) override {
        selectedType = t;
        clickedTypes.push_back(t);
    }
    std::vector<std::string> clickedTypes;
    void SetCalKitCheck(int n, int tick) override { calKitChecks[n] = tick; }
    std::map<int, int> calKitChecks;
    void SetKitNames(const std::string& p1, const std::string& p2) override { kitNames = {p1, p2}; }
    std::string SelectedCalType() const override { return selectedType; }
    std::pair<std::string, std::string> kitNames;
    // The pass number is counted first, so onEvents gets 1 on the first call, 2 on the second, and
    // so on.
    void ProcessEvents() override {
        ++eventPasses;
        if (onEvents) onEvents(eventPasses);
    }
    std::vector<double> progress;
    int eventPasses = 0;
    std::function<void(int pass)> onEvents; // what the user does meanwhile
    int check3 = 0;
    std::string text7, selectedType;
    void SetText6(const std::string& t) override { text6 = t; }
    std::string text6;
    void SetCalButtons() override { ++calButtons; }
    void Repaint() override { ++repaints; }
    int calButtons = 0, repaints = 0;
};

// Queries about a set or box never written answer an empty string or 0.
class FakeSettings : public SettingsServices {
public:
    void SetEnhanceCWTimeText(const std::string& t) override { text3 = t; }
    void SetEnhanceSettleText(const std::string& t) override { text5 = t; }
    bool TraceHoldOffSelected() const override { return holdOff; }
    bool TraceHoldMaxSelected() const override { return holdMax; }
    std::string LimitsSetText(int n) const override {
        auto it = limitsSetTexts.find(n);
        return it == limitsSetTexts.end() ? "" : it->second;
    }
    void SetLimitsSetText(int n, const std::string& t) override { limitsSetTexts[n] = t; }
    int LimitsSetCheck(int n) const override {
        auto it = limitsSetChecks.find(n);
        return it == limitsSetChecks.end() ? 0 : it->second;
    }
    void SetLimitsSetCheck(int n, int tick) override { limitsSetChecks[n] = tick; }
    int NewLimitsSetCheck(int n) const override {
        auto it = newLimitsChecks.find(n);
        return it == newLimitsChecks.end() ? 0 : it->second;
    }
    void SetNewLimitsSetCheck(int n, int tick) override { newLimitsChecks[n] = tick; }
    void SetDisplayValuesCheck(int tick) override { displayValuesCheck = tick; }
    void MarkersSetFormLoad() override { ++markerReloads; }
    void LimitsReLoad() override { ++limitReloads; }
    int markerReloads = 0, limitReloads = 0;
    std::map<int, std::string> limitsSetTexts;
    std::map<int, int> limitsSetChecks, newLimitsChecks;
    int displayValuesCheck = 0;
    std::string text3, text5;
    // Hold-off starts selected and hold-max does not.
    bool holdOff = true, holdMax = false;
    void SetEnhanceTimeInputText(const std::string& t) override { timeInput = t; }
    std::string TimeInputText() const override { return timeInput; }
    void SetEnhanceLevelText(const std::string& t) override { levelText = t; }
    void SelectHoldOff() override { ++holdOffSelects; }
    void ClearShowLimits() override { ++showLimitsCleared; }
    std::string timeInput = "0", levelText; // the reference-plane box starts as the window's does
    int holdOffSelects = 0, showLimitsCleared = 0;
    void SelectEnhanceRefPlaneUnits(int index) override { refPlaneUnits = index; }
    void EmbeddingStateChanged() override { ++embeddingChanges; }
    int refPlaneUnits = -1, embeddingChanges = 0;
};

// A fresh documents folder for one test; TAMBREL_DOCS_DIR points at it until destruction.
class TempDocs {
public:
    TempDocs();
    ~TempDocs();
    // The path ends in a slash, so a file name can be appended directly.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    // old_ is meaningful only when hadOld_ is true; otherwise the destructor unsets the variable.
    std::string old_;
    bool hadOld_ = false;
    std::string cwd_; // the current folder before: the start-up makes the documents folder current
};

// Until destruction the process meets the file system as an ordinary user: run as root (as CI
// runs), it takes the effective user and group 65534 with no further groups and no privilege;
// otherwise it is one already. Folders that user is to write in need their permissions opened.
class OrdinaryUser {
public:
    static constexpr unsigned kId = 65534;
    OrdinaryUser();
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    // False when the process was not root, and then the destructor changes nothing.
    bool wasRoot_ = false;
    // The effective group and the supplementary groups before the switch, put back by the
    // destructor.
    gid_t gid_ = 0;
    std::vector<gid_t> groups_;
};

// A newcomer's account until destruction: HOME a fresh empty folder, and neither XDG_CONFIG_HOME
// nor TAMBREL_DOCS_DIR set; the previous values come back afterwards.
class FreshHome {
public:
    FreshHome();
    ~FreshHome();
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    // Each variable's name with its earlier value, or nullopt if it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::string cwd_; // the current folder before: the start-up makes the documents folder current
};

// Until destruction no file of this process can grow beyond `bytes`, as on a full disk: a write
// past the limit fails instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // The soft and the hard file-size limits before the constructor changed the soft one.
    unsigned long oldCur_ = 0, oldMax_ = 0;
    // The SIGXFSZ handler before it was set to ignore.
    void (*oldHandler_)(int) = nullptr;
};

// A session wired to the fakes, a test clock and scripted dialogs.
struct TestSession {
    explicit TestSession(Profile p = Profile::Program);
    TestClock clock;
    ScriptedDialogs dialogs;
    FakeGraph graph;
    FakeShell shell;
    FakeCalWindow calWindow;
    FakeSettings settings;
    // Declared after the fakes and the clock it points to, so they are constructed before it and
    // destroyed after it.
    Session s;
    DataModel& m() { return s.m(); }
};

} // namespace tam::test

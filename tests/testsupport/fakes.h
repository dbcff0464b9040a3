#pragma once
// Recording fakes of the window-side services, and a temporary documents folder.
#include <map>
#include <string>
#include <vector>

#include "services/session.h"

namespace tam::test {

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
    std::vector<PlotCall> plots;
    int overlays = 0;
    std::vector<bool> redraws;
    std::vector<std::string> limitTests;
};

class FakeShell : public ShellServices {
public:
    void SetStatusPanel(int panel, const std::string& text) override {
        panels[panel] = text;
        panelLog.push_back({panel, text});
    }
    std::string StatusPanel(int panel) const override {
        auto it = panels.find(panel);
        return it == panels.end() ? "" : it->second;
    }
    void SetTimer1Enabled(bool on) override { timer1 = on; }
    void StartTimer2() override { timer2 = true; }
    bool Timer2Enabled() const override { return timer2; }
    void SetTimer3Enabled(bool on) override { timer3 = on; }
    bool Timer3Enabled() const override { return timer3; }
    void SetTimer4Enabled(bool on) override { timer4 = on; }
    void Beep() override { ++beeps; }
    void SetSplashProgress(int v) override { splash = v; }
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
    void ShowCalibrationWindow() override { events.push_back("ShowCalibration"); }
    void EndProgram() override { events.push_back("EndProgram"); }

    std::map<int, std::string> panels;
    std::vector<std::pair<int, std::string>> panelLog;
    std::vector<std::string> events;
    bool timer1 = true, timer2 = false, timer3 = false, timer4 = false, averOn = false, triggerOptions = true;
    bool smoothOn = false;
    int beeps = 0, splash = 0;
};

class FakeCalWindow : public CalWindowServices {
public:
    void SetProgress(double v) override { progress.push_back(v); }
    int Check3Value() const override { return check3; }
    void SetText7(const std::string& t) override { text7 = t; }
    void SelectCalType(const std::string& t) override { selectedType = t; }
    std::vector<double> progress;
    int check3 = 0;
    std::string text7, selectedType;
};

class FakeSettings : public SettingsServices {
public:
    void SetEnhanceCWTimeText(const std::string& t) override { text3 = t; }
    void SetEnhanceSettleText(const std::string& t) override { text5 = t; }
    bool TraceHoldOffSelected() const override { return holdOff; }
    bool TraceHoldMaxSelected() const override { return holdMax; }
    std::string text3, text5;
    bool holdOff = true, holdMax = false;
};

// A fresh documents folder for one test; TAMBREL_DOCS_DIR points at it until destruction.
class TempDocs {
public:
    TempDocs();
    ~TempDocs();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_;
    bool hadOld_ = false;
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
    Session s;
    DataModel& m() { return s.m(); }
};

} // namespace tam::test

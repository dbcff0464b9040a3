#pragma once
// The service engines on the virtual instrument: tables read as at start-up, a plan loaded, an
// ideal error box whose terms the PC holds as its S21 calibration, and a recording window.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "instrument/plan_upload.h"
#include "instrument/upload_rig.h"
#include "platform/text_file.h"
#include "services/service_windows.h"
#include "sim/service_player.h"

namespace tam::test {

struct FakeServiceWindow : ServiceWindowServices {
    void Refresh() override { ++refreshes; }
    void ProcessEvents() override { ++eventPasses; }
    void Hide() override { ++hides; }
    void GraphClear() override {
        calls.push_back("clear");
        points.assign(4, {});
    }
    void GraphXLabel(const std::string& t) override { calls.push_back("x:" + t); }
    void GraphYLabel(const std::string& t) override { calls.push_back("y:" + t); }
    void GraphRange(double x0, double x1, double y0, double y1) override {
        range = {x0, x1, y0, y1};
        calls.push_back("range");
    }
    void GraphLineColour(int32_t rgb) override { calls.push_back("colour:" + std::to_string(rgb)); }
    void GraphTraceName(const std::string& n) override { calls.push_back("name:" + n); }
    void GraphAddTrace() override { calls.push_back("add"); }
    void GraphShowTraceNames(bool on) override { calls.push_back(on ? "names:on" : "names:off"); }
    void GraphPlot(double x, double y, int trace) override {
        points.at(static_cast<size_t>(trace)).push_back({x, y});
    }
    std::string PrintWindow() override {
        ++prints;
        return printError;
    }
    int refreshes = 0, eventPasses = 0, hides = 0, prints = 0;
    std::string printError;
    std::vector<std::string> calls;
    std::vector<double> range;
    std::vector<std::vector<std::pair<double, double>>> points =
        std::vector<std::vector<std::pair<double, double>>>(4);
};

struct ServiceRig : UploadRig {
    explicit ServiceRig(Profile p = Profile::Program) : UploadRig(p) {
        player = sim::InstallServicePlayer(vi);
        vi.Errors = sim::IdealErrorModel();
        m().Inst.MaxFreq = p == Profile::Library ? 6.01e9 : 6.02e9;
        m().Inst.SerialNo = 42;
        m().Inst.FirmwareVersion = "3.0";
        m().Run.SweepStopped = true; // no sweep running, as after start-up
        ts.shell.timer1 = true;
    }
    // A plan loaded into the instrument and, for the amplifier tests, a unit S21 calibration.
    void LoadPlan(double start, double stop, int points) {
        Plan(start, stop, points);
        LoadFreqSweep(s());
        ErrorTermSet& t = m().Terms;
        for (int i = 0; i < points; ++i)
            t.ETT[i] = 1, t.EX[i] = 0;
        m().Cal.S21CalOn = true;
        m().Cal.CalOn = true;
        vi.ClearTranscript();
        ts.dialogs.Clear();
    }
    // The power table on the receivers' own scale, read by the PC as at start-up.
    void ReceiverScaleTable() {
        sim::WriteReceiverScalePowerTable(vi.Store);
        ReadLevelTables(s());
    }
    // Plugs the device in when a box asks for it.
    void OnBox(const std::string& text, std::function<void()> act) {
        auto prev = ts.dialogs.onShow;
        ts.dialogs.onShow = [prev, text, act](const ShownDialog& d) {
            if (prev)
                prev(d);
            if (d.text == text)
                act();
        };
    }
    // A test window's Save with no result to write: its box alone ("No valid measurement to
    // save.", titled `title`), no file dialog, and nothing written at `path`, which the dialog
    // would have answered.
    void ExpectNothingToSave(const std::function<void()>& save, const std::string& path, const std::string& title,
                             const std::string& what) {
        ts.dialogs.Clear();
        ts.dialogs.fileAnswers = {path};
        save();
        ASSERT_EQ(ts.dialogs.shown.size(), 1u) << what;
        EXPECT_EQ(ts.dialogs.shown[0].text, "No valid measurement to save.") << what;
        EXPECT_EQ(ts.dialogs.shown[0].title, title) << what;
        EXPECT_EQ(ts.dialogs.shown[0].icon, MsgIcon::Exclamation) << what;
        std::string text, err;
        EXPECT_FALSE(ReadTextFile(path, text, err)) << what;
    }
    std::shared_ptr<sim::ServicePlayer> player;
    FakeServiceWindow w;
};

} // namespace tam::test

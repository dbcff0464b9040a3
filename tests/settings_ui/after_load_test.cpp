// The display and marker panels after "Load Cal and Status": they show the settings loaded, and
// their Apply without an edit changes none of them.
#include <QRadioButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>

#include "calfile/cal_file.h"
#include "app/core/form1_engine.h"
#include "instrument/sim_rig.h"
#include "platform/docs_folder.h"
#include "platform/qt/window_registry.h"
#include "settings/core/marker_limit_settings.h"
#include "settings/markers_set.h"
#include "settings/register_marker_limit_windows.h"
#include "settings/register_windows.h"
#include "settings/settings_windows.h"
#include "testsupport/grab_as_shown.h"

namespace tam::test {
namespace {

// The four channels as a saved file holds them: every field differs between channels.
void SetChannels(DataModel& m) {
    const char* params[] = {"S11", "S21", "S12", "S22"};
    const char* formats[] = {"Smith", "LogMag", "Phase", "LinMag"};
    const char* units[] = {"U", "dB", "deg", "mU"};
    for (int c = 1; c <= 4; ++c) {
        auto& ch = m.Disp.GraphSet[c];
        ch.Parameter = params[c - 1], ch.Format = formats[c - 1], ch.Units = units[c - 1];
        ch.RefValue = -10.0 * c, ch.ScalePerDiv = 2.0 * c, ch.RefPos = static_cast<int16_t>(c);
        ch.Active = c == 3;
    }
    m.Disp.ActiveChannel = 3;
    m.Disp.DisplayLayout = "all";
}

// The program's session with the settings, marker and limit windows, and "Load Cal and Status".
struct LoadRig {
    TempDocs docs;
    SimRig r;
    Session& s = r.s();
    DataModel& m = r.m();
    Form1View view;
    Form1Engine e{s, view, [](int) {}};
    WindowRegistry reg;
    std::unique_ptr<MarkerLimitSettings> panels;

    LoadRig() {
        s.InitGlobals();
        m.Inst.InstrumentOpen = true;
        m.Inst.FirmwareVersion = "3.0";
        m.Inst.MaxFreq = 6.02e9;
        m.Run.SweepStopped = true;
        s.SetShell(&e);
        RegisterSettingsWindows(reg, s);
        panels = std::make_unique<MarkerLimitSettings>(s, &s.settings());
        s.SetSettings(panels.get());
        RegisterMarkerLimitWindows(reg, s);
    }
    ~LoadRig() { reg.DestroyAll(); }

    // A calibration file written from another session, which `set` prepares.
    static std::string File(const std::string& name, const std::function<void(TestSession&)>& set) {
        TestSession other;
        other.s.InitGlobals();
        set(other);
        const std::string path = DocsPath(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << WriteCalFile(other.s);
        return path;
    }
};

TEST(PanelsAfterALoad, ShowWhatIsInForceAndApplyChangesNothing) {
    LoadRig rig;
    SimRig& r = rig.r;
    DataModel& m = rig.m;
    WindowRegistry& reg = rig.reg;
    Form1Engine& e = rig.e;

    // The file: channel settings, no axis values, the marker panel on with marker 2 shown.
    const std::string path = LoadRig::File("mine.cal", [](TestSession& other) {
        SetChannels(other.m());
        auto& p = other.m().Plan;
        p.NumPoints = 401, p.StartFreq = 1e9, p.StepFreq = 5e6, p.StopFreq = 3e9;
        other.m().Disp.ShowAxisValues = false;
        other.m().Mark.MarkerPanelOn = true;
        other.m().Mark.MarkerSettings[2] = {true, false, true, 40};
    });

    // The panels as the user left them: channel 2's option, axis values on, marker 5 shown.
    auto* d = qobject_cast<DisplayPara*>(reg.Get("DisplayPara"));
    d->show();
    d->CH2Select->click();
    d->Check1->click();
    ASSERT_TRUE(m.Disp.ShowAxisValues);
    auto& mk = *static_cast<MarkersSet*>(reg.Get("MarkersSet"));
    mk.Form_Load();
    mk.Option[1]->click(); // On
    mk.Check[DisplayBox(5)]->click();
    mk.Command2->click();
    ASSERT_TRUE(m.Mark.MarkerSettings[5].Shown);

    r.ts.dialogs.fileAnswers = {path};
    r.ts.graph.markerPoints[{2, 1}] = 40; // marker 2 on the active channel's graph
    e.LoadCal_Click();
    ASSERT_EQ(m.Disp.GraphSet[2].Parameter, "S21") << ::testing::PrintToString(r.ts.dialogs.MessageTexts());
    const auto before = m.Disp.GraphSet;
    const auto markersBefore = m.Mark.MarkerSettings;

    // The option selected names the channel whose entries are shown.
    EXPECT_TRUE(d->CH2Select->isChecked());
    EXPECT_EQ(d->ListParameters->currentText(), "S21");
    EXPECT_EQ(d->ListGraphType->currentText(), "LogMag");
    EXPECT_EQ(d->ListUnits->currentText(), "dB");
    EXPECT_EQ(d->SensInput->text(), " 4");
    EXPECT_EQ(d->ActChSel->currentText(), "3");
    // A clear axis-values flag leaves the box as the user left it; the setting is the file's.
    EXPECT_TRUE(d->Check1->isChecked());
    EXPECT_FALSE(m.Disp.ShowAxisValues);
    EXPECT_TRUE(mk.Option[1]->isChecked());
    EXPECT_TRUE(mk.Check[DisplayBox(2)]->isChecked());
    EXPECT_FALSE(m.Mark.MarkerSettings[5].Shown) << "marker 5 is not shown after the load";
    EXPECT_TRUE(mk.Check[DisplayBox(5)]->isChecked()) << "a re-read unticks no display box";
    EXPECT_TRUE(mk.Check[DisplayBox(1)]->isChecked());

    r.ts.dialogs.Clear();
    d->ApplyDisplay->click();
    mk.Command2->click();
    EXPECT_TRUE(r.ts.dialogs.shown.empty());
    for (int c = 1; c <= 4; ++c) {
        SCOPED_TRACE(c);
        const auto &now = m.Disp.GraphSet[c], &was = before[c];
        EXPECT_EQ(now.Parameter, was.Parameter);
        EXPECT_EQ(now.Format, was.Format);
        EXPECT_EQ(now.Units, was.Units);
        EXPECT_EQ(now.RefValue, was.RefValue);
        EXPECT_EQ(now.ScalePerDiv, was.ScalePerDiv);
        EXPECT_EQ(now.RefPos, was.RefPos);
    }
    EXPECT_EQ(m.Disp.ActiveChannel, 3);
    EXPECT_FALSE(m.Disp.ShowAxisValues);
    // Apply shows what the boxes tick: markers 1 (active before the load) and 5 again, whose
    // boxes the load left ticked.
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(m.Mark.MarkerSettings[k].Shown, markersBefore[k].Shown || k == 1 || k == 5) << k;
        EXPECT_EQ(m.Mark.MarkerSettings[k].IsActive, markersBefore[k].IsActive) << k;
    }
}

// The memory window after a load shows the file's math operation, the one memory math then uses:
// no option for a file without one (every demo calibration), so that none stays ticked from before.
TEST(PanelsAfterALoad, MemoryWindowShowsTheMathInForce) {
    LoadRig rig;
    auto& w = *qobject_cast<MemoryPara*>(rig.reg.Get("MemoryPara"));
    w.show();
    const struct {
        const char* op;
        QRadioButton* shown;
    } rows[] = {{"", nullptr}, {"Subtract", w.SubtractSelect}, {"Plus", w.PlusSelect}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.op);
        w.DivideSelect->click();
        ASSERT_EQ(rig.m.Disp.MemMathOp, "Divide");
        rig.r.ts.dialogs.fileAnswers = {LoadRig::File("math.cal", [&](TestSession& o) { o.m().Disp.MemMathOp = row.op; })};
        rig.e.LoadCal_Click();
        ASSERT_EQ(rig.m.Disp.MemMathOp, row.op) << ::testing::PrintToString(rig.r.ts.dialogs.MessageTexts());
        for (QRadioButton* b : {w.PlusSelect, w.SubtractSelect, w.DivideSelect})
            EXPECT_EQ(b->isChecked(), b == row.shown) << b->objectName().toStdString();
        if (!row.shown) SaveGrab(w, "MemoryParaAfterLoad");
    }
    // Chosen again, "Data / Memory" is in force.
    w.DivideSelect->click();
    EXPECT_EQ(rig.m.Disp.MemMathOp, "Divide");
}

} // namespace
} // namespace tam::test

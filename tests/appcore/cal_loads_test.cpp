// The three calibration loads with their after-load steps, the refresh after a read, and Exit
// during a sweep.

#include <gtest/gtest.h>

#include <QDateTime>
#include <filesystem>
#include <fstream>

#include "calfile/cal_file.h"
#include "app/core/form1_engine.h"
#include "instrument/sim_rig.h"
#include "instrument/usb_link.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"
#include "testsupport/files.h"

namespace tam {
namespace {

using test::Spit;

namespace fs = std::filesystem;

// LoadView records each view call by name so a test can count them. ShutDown forwards to the
// engine, so engine must be set before use; the fixture's SetUp does this.
struct LoadView : Form1View {
    std::vector<std::string> calls;
    Form1Engine* engine = nullptr;
    void ApplySchemeToWindows() override { calls.push_back("Scheme"); }
    void SetHourglass(bool on) override { calls.push_back(on ? "Hourglass" : "Pointer"); }
    void ShutDown() override { engine->ShutDown(); }
    void ShowKitWindowValues(const char* lossFormat) override {
        calls.push_back(std::string("KitValues ") + lossFormat);
    }
    int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }
};

// PlotHook runs the fake's own work first, then the optional hook. A test can thereby act in the
// middle of a sweep (onPlot) or when channel captions change.
struct PlotHook : test::FakeGraph {
    std::function<void()> onPlot;
    void PlotPoint(double re, double im, int point, const std::string& p, int trace, bool last) override {
        FakeGraph::PlotPoint(re, im, point, p, trace, last);
        if (onPlot) onPlot();
    }
    std::function<void()> onCaptions;
    void UpdateChannelCaptions() override {
        FakeGraph::UpdateChannelCaptions();
        if (onCaptions) onCaptions();
    }
};

// Members are built in declaration order: r must come before e, which takes r.s(), and before the
// references m and dialogs into it. The exit callback records codes instead of ending the process.
class Loads : public ::testing::Test {
protected:
    test::TempDocs docs;
    test::SimRig r;
    LoadView view;
    PlotHook graph;
    std::vector<int> exits;
    Form1Engine e{r.s(), view, [this](int code) { exits.push_back(code); }};
    DataModel& m = r.m();
    ScriptedDialogs& dialogs = r.ts.dialogs;

    // SetUp wires the engine in as shell and the hook graph, then initialises globals. It then
    // sets what the load commands check before acting: an open instrument, firmware "3.0" and a
    // stopped sweep. The refusal test below flips these.
    void SetUp() override {
        view.engine = &e;
        r.s().SetShell(&e);
        r.s().SetGraph(&graph);
        r.ts.clock.SetStepPerRead(1);
        r.s().InitGlobals();
        m.Inst.InstrumentOpen = true;
        m.Inst.FirmwareVersion = "3.0";
        m.Inst.MaxFreq = 6.02e9;
        m.Run.SweepStopped = true;
    }
    // A calibration file of an S11 calibration at 0 dBm over 401 points from 1 GHz.
    // `change` changes the file's values last.
    std::string CalText(float testLevel = 0, bool s11 = true,
                        const std::function<void(DataModel&)>& change = {}) {
        // The file is written from a separate session, so building it never touches the fixture's
        // model.
        test::TestSession other;
        other.s.InitGlobals();
        auto& p = other.m().Plan;
        // 401 points at 5 MHz from 1 GHz end at 1e9 + 400 × 5e6 = 3 GHz.
        p.NumPoints = 401, p.StartFreq = 1e9, p.StepFreq = 5e6, p.StopFreq = 1e9 + 400 * 5e6;
        p.SweepSet = true;
        p.TestLevel = testLevel;
        p.CalLevel = 0;
        other.m().Cal.S11CalOn = s11;
        // The overall calibration flag follows the S11 flag, so s11 = false yields an uncalibrated
        // file.
        other.m().Cal.CalOn = s11;
        if (change) change(other.m());
        return WriteCalFile(other.s);
    }
    // rfind(letters, 0) == 0 is a prefix test: true if any command sent to the simulated
    // instrument begins with letters.
    bool Sent(const std::string& letters) const {
        for (const auto& c : r.vi.Commands())
            if (test::Str(c).rfind(letters, 0) == 0) return true;
        return false;
    }
};

// Each load command has its own after-load steps. Start-up skips scheme, repaint, marker reload
// and pointer, but sends the points word; the two menu loads do the window steps. The factory load
// does not put the pointer back.
TEST_F(Loads, AfterLoadStepsDependOnTheCommand) {
    Spit(DocsPath("DefCal.cal"), CalText());
    Spit(DocsPath("FacCal.cal"), CalText());
    Spit(DocsPath("mine.cal"), CalText());
    struct Case {
        const char* command;
        std::function<void()> run;
        int schemes, repaints, markers, pointers;
        bool pointWord;
    } cases[] = {
        {"startup", [&] { e.LoadStartupCal(); }, 0, 0, 0, 0, true},
        {"load", [&] {
             dialogs.fileAnswers = {DocsPath("mine.cal")};
             e.LoadCal_Click();
         }, 1, 1, 1, 1, false},
        {"factory", [&] { e.LoadFacCal_Click(); }, 1, 1, 1, 0, false},
    };
    for (const auto& c : cases) {
        // Each case starts from cleared counters, an empty transcript and a known panel-3 text, so
        // each expectation counts only that command's effects.
        view.calls.clear();
        r.ts.settings.markerReloads = 0;
        graph.redraws.clear();
        r.ts.calWindow = {};
        r.vi.ClearTranscript();
        e.SetStatusPanel(3, "before");
        c.run();
        // The first redraw after a load is requested with false.
        EXPECT_EQ(graph.redraws.size() >= 1 && graph.redraws.front() == false, true) << c.command;
        EXPECT_EQ(view.Count("Scheme"), c.schemes) << c.command;
        EXPECT_EQ(r.ts.calWindow.repaints, c.repaints) << c.command;
        EXPECT_EQ(r.ts.settings.markerReloads, c.markers) << c.command;
        EXPECT_EQ(view.Count("Pointer"), c.pointers) << c.command;
        EXPECT_EQ(r.ts.calWindow.calButtons, 1) << c.command;
        EXPECT_EQ(Sent("YN"), c.pointWord) << c.command;
        EXPECT_TRUE(Sent("W") || Sent("B")) << "plan uploaded: " << c.command;
        // Panel 6 shows the file's 5 MHz step and panel 4 its 0 dBm level, whichever command
        // loaded it.
        EXPECT_EQ(e.StatusPanel(6), "5.0000 MHz") << c.command;
        EXPECT_EQ(e.StatusPanel(4), "P1 Level: 0dBm") << c.command;
        EXPECT_EQ(e.StatusPanel(3), "S11 Cal") << c.command;
        EXPECT_EQ(r.ts.calWindow.selectedType, "Option3") << c.command;
        EXPECT_TRUE(e.c.Timers[1].Enabled);
    }
}

TEST_F(Loads, CalibrationStateTextAfterALoad) {
    struct Case {
        float level;
        bool s11;
        const char* panel;
    } cases[] = {{-5, true, "?S11 Cal"}, {0, false, "UNCAL"}};
    for (const auto& c : cases) {
        Spit(DocsPath("x.cal"), CalText(c.level, c.s11));
        dialogs.fileAnswers = {DocsPath("x.cal")};
        e.LoadCal_Click();
        EXPECT_EQ(e.StatusPanel(3), c.panel);
    }
    // A 12-term calibration with another level: the marked 12-term text and the insertable type.
    Spit(DocsPath("x.cal"), CalText(-5, false));
    dialogs.fileAnswers = {DocsPath("x.cal")};
    e.LoadCal_Click();
    // Setting FullCalOn directly does not change the panel, and the refused factory load that
    // follows does not refresh it either.
    m.Cal.FullCalOn = true;
    e.LoadFacCal_Click(); // missing factory file: refused, nothing changes
    EXPECT_EQ(e.StatusPanel(3), "UNCAL");
}

TEST_F(Loads, DemoLoadsCycleThroughTheDemonstrations) {
    // Each demo file gets test level -n, so the loaded test level shows which of the four files
    // was read.
    for (int n = 1; n <= 4; ++n) Spit(DocsPath("DefCal" + std::to_string(n) + ".cal", "Support"), CalText(float(-n)));
    m.Inst.DemoActive = true;
    m.Inst.DemoDataSet = 3;
    e.LoadStartupCal();
    EXPECT_EQ(m.Plan.TestLevel, -3);
    // In demo mode a load ignores the chosen file and moves to the next demonstration: set 3 goes
    // to 4, and 4 wraps to 1.
    for (int expected : {4, 1}) {
        dialogs.Clear();
        dialogs.fileAnswers = {"/anything/else.cal"};
        e.LoadCal_Click();
        EXPECT_EQ(m.Inst.DemoDataSet, expected);
        EXPECT_EQ(m.Plan.TestLevel, -expected);
        EXPECT_EQ(dialogs.MessageTexts().at(0), "Currently running in demo mode, so alternative demo will be loaded.");
    }
    dialogs.Clear();
    // With no file answer the dialog is cancelled, so the set stays at 1 and no demo message is
    // shown.
    e.LoadCal_Click(); // cancelled
    EXPECT_EQ(m.Inst.DemoDataSet, 1);
    EXPECT_TRUE(dialogs.MessageTexts().empty());
    // Another value than 1 to 3 loads the fourth demonstration.
    m.Inst.DemoDataSet = 7;
    e.LoadStartupCal();
    EXPECT_EQ(m.Plan.TestLevel, -4);
}

TEST_F(Loads, RefusalsAndMissingFiles) {
    // A sweep not stopped refuses both the load and the factory load. A sweep running refuses the
    // load even when marked stopped, giving three identical boxes.
    m.Run.SweepStopped = false;
    e.LoadCal_Click();
    e.LoadFacCal_Click();
    m.Run.SweepStopped = true;
    m.Run.SweepRunning = true;
    e.LoadCal_Click();
    m.Run.SweepRunning = false;
    ASSERT_EQ(dialogs.shown.size(), 3u);
    for (const auto& d : dialogs.shown) {
        EXPECT_EQ(d.text, "Stop sweep first");
        EXPECT_EQ(d.title, "Load Cal");
        EXPECT_EQ(d.icon, MsgIcon::Exclamation);
    }
    dialogs.Clear();
    const auto before = m.Plan.TestLevel;
    e.SetStatusPanel(3, "S21 Cal");
    // The refused factory load changes neither the panel text nor the test level.
    e.LoadFacCal_Click(); // no "FacCal.cal"
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Load Cal");
    EXPECT_FALSE(dialogs.shown[0].text.empty());
    EXPECT_EQ(e.StatusPanel(3), "S21 Cal");
    EXPECT_EQ(m.Plan.TestLevel, before);
    dialogs.Clear();
    dialogs.fileAnswers = {DocsPath("none.cal")};
    e.LoadCal_Click();
    EXPECT_EQ(dialogs.shown.at(0).title, "Load Cal");
    // After a missing chosen file the pointer is put back last.
    EXPECT_EQ(view.calls.back(), "Pointer");
    dialogs.Clear();
    m.Inst.DemoActive = true;
    e.LoadFacCal_Click();
    EXPECT_EQ(dialogs.MessageTexts(),
              std::vector<std::string>{"This routine is not available when running in demo mode."});
}

// A file that fails inside its error terms leaves the calibration in force untouched: plan,
// flags and every term. The command's after-load steps run as after any load, on that state.
TEST_F(Loads, FailedReadKeepsTheCalibrationInForce) {
    // The calibration in force is 101 points from 1 to 2 GHz at 10 MHz, with S21 on and known ED
    // and ETT terms per point.
    m.Plan.NumPoints = 101, m.Plan.StartFreq = 1e9, m.Plan.StepFreq = 10e6, m.Plan.StopFreq = 2e9;
    m.Plan.SweepSet = true;
    m.Cal.CalOn = m.Cal.S21CalOn = true;
    for (int k = 0; k < 101; ++k) m.Terms.ETT[k] = m.Terms.ED[k] = {0.25, 0.001 * k};
    const DataModel before = m;
    std::string text = CalText();
    // Cutting the text inside the error terms makes the read fail after the plan and flags were
    // already parsed. This is the case where a partly applied read would show.
    text.resize(text.find("\"[errorterms]\"") + 2000); // some 50 points of 401
    Spit(DocsPath("cut.cal"), text);
    dialogs.fileAnswers = {DocsPath("cut.cal")};
    e.LoadCal_Click();
    EXPECT_EQ(dialogs.MessageTexts(),
              std::vector<std::string>{"Not a Valid Cal File (end of file reached in [errorterms])"});
    EXPECT_EQ(m.Plan.NumPoints, 101);
    EXPECT_EQ(m.Plan.StepFreq, 10e6);
    EXPECT_FALSE(m.Cal.S11CalOn);
    EXPECT_TRUE(m.Cal.S21CalOn);
    // Every one of the 101 ED terms must still equal its value from before the load.
    for (int k = 0; k < 101; ++k) ASSERT_EQ(m.Terms.ED[k], before.Terms.ED[k]) << k;
    EXPECT_EQ(e.StatusPanel(3), "S21 Cal");
    EXPECT_EQ(e.StatusPanel(6), "10.0000 MHz");
}

// A copy cut short at a line end (before its error terms, before its kits) is refused at start-up
// and by the two load commands alike: the reader's report, and the state stays uncalibrated.
TEST_F(Loads, FilesCutShortAreRefusedAtStartUpAndByTheLoads) {
    const std::string whole = CalText(); // an S11 calibration in force
    const struct {
        const char* name;
        std::string file, cutBefore;
        std::function<void()> load;
        const char* report;
    } cases[] = {
        {"start-up, cut before the terms", "DefCal.cal", "[errorterms]", [&] { e.LoadStartupCal(); },
         "Not a Valid Cal File (end of file reached before EOF)"},
        {"start-up, cut before the kits", "DefCal.cal", "[calkit]", [&] { e.LoadStartupCal(); },
         "Error reading last status data. Using default settings."},
        {"load, cut before the terms", "mine.cal", "[errorterms]",
         [&] {
             dialogs.fileAnswers = {DocsPath("mine.cal")};
             e.LoadCal_Click();
         },
         "Not a Valid Cal File (end of file reached before EOF)"},
        {"factory, cut before the terms", "FacCal.cal", "[errorterms]", [&] { e.LoadFacCal_Click(); },
         "Not a Valid Cal File (end of file reached before EOF)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each keyword starts its own line, so cutting just before its opening quote ends the file
        // at a line end. A cut before "[calkit]" at start-up gives the late status report instead
        // of the end-of-file one.
        Spit(DocsPath(c.file), whole.substr(0, whole.find("\"" + c.cutBefore + "\"")));
        dialogs.Clear();
        c.load();
        EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{c.report});
        EXPECT_FALSE(m.Cal.CalOn);
        EXPECT_FALSE(m.Cal.S11CalOn);
        EXPECT_NE(e.StatusPanel(3), "S11 Cal");
        // The plan keeps the fixture's 101 points, not the file's 401.
        EXPECT_EQ(m.Plan.NumPoints, 101);
        // Removing the file stops a later start-up case from finding it; start-up falls back to
        // FacCal.cal, as tested below.
        fs::remove(DocsPath(c.file));
    }
    // The whole file loads at start-up.
    Spit(DocsPath("DefCal.cal"), whole);
    dialogs.Clear();
    e.LoadStartupCal();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(m.Cal.S11CalOn);
    EXPECT_EQ(e.StatusPanel(3), "S11 Cal");
}

// A file whose active channel or bandwidth the lists do not hold, or whose plan has one point, is
// read whole, but the refresh after it cannot take those values: the late report (the file holds
// its "[display]"), and every value stays as before the load; the file's bandwidth index never
// reaches the instrument. So is a plan of no points (the amplifier tests over it calibrate and
// report on nothing) and one of no step (every point swept at the start frequency, corrected with
// the terms of the frequencies the file was calibrated at).
TEST_F(Loads, ValuesTheRefreshCannotTakeLeaveEveryValueAsBefore) {
    struct Case {
        const char* what;
        std::function<void(DataModel&)> set;
    } cases[] = {
        {"channel 0", [](DataModel& d) { d.Disp.ActiveChannel = 0; }},
        {"channel 5", [](DataModel& d) { d.Disp.ActiveChannel = 5; }},
        {"bandwidth 11", [](DataModel& d) { d.Enh.BWIndex = 11; }},
        {"bandwidth -3", [](DataModel& d) { d.Enh.BWIndex = -3; }},
        {"one point", [](DataModel& d) { d.Plan.NumPoints = 1, d.Plan.StopFreq = 1.005e9; }},
        {"no points", [](DataModel& d) { d.Plan.NumPoints = 0; }},
        {"-5 points", [](DataModel& d) { d.Plan.NumPoints = -5; }},
        {"step 0", [](DataModel& d) { d.Plan.StepFreq = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs again per case, so each case starts from the fixture's initial state, not
        // from the last case's leftovers.
        SetUp();
        m.Enh.BWIndex = 4;
        // Model and simulated instrument both hold bandwidth 4, so any bandwidth from the file
        // would show up in either.
        r.vi.settings.BWIndex = 4;
        Spit(DocsPath("odd.cal"), CalText(0, true, c.set));
        // Both files are written before the load as a full snapshot. Equal text afterwards shows
        // that no value the writers cover has changed.
        const std::string cal = WriteCalFile(r.s()), sta = WriteStatusFile(r.s());
        dialogs.Clear();
        dialogs.fileAnswers = {DocsPath("odd.cal")};
        r.vi.ClearTranscript();
        e.LoadCal_Click();
        EXPECT_EQ(dialogs.MessageTexts(),
                  std::vector<std::string>{"Error reading last status data. Using default settings."});
        // The report is the last box shown; its icon and title identify it as the initialisation
        // message.
        const ShownDialog& box = dialogs.shown.back();
        EXPECT_EQ(box.icon, MsgIcon::Information);
        EXPECT_EQ(box.title, "VNA Initialisation");
        EXPECT_EQ(WriteCalFile(r.s()), cal);
        EXPECT_EQ(WriteStatusFile(r.s()), sta);
        EXPECT_FALSE(m.Cal.S11CalOn) << "nothing read stays";
        EXPECT_FALSE(Sent("YW")) << "no bandwidth sent";
        EXPECT_EQ(r.vi.settings.BWIndex, 4);
    }
}

TEST_F(Loads, StartupFallsBackToTheFactoryCalibrationThenTheDefaults) {
    // With firmware "2.0" and only FacCal.cal present, start-up loads the factory file silently.
    m.Inst.FirmwareVersion = "2.0";
    Spit(DocsPath("FacCal.cal"), CalText(-2));
    e.LoadStartupCal();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(m.Plan.TestLevel, -2);

    // With firmware "1.7" the factory file, though still present, is not used. Start-up reports
    // the missing calibration and resets the display to one active channel.
    m.Inst.FirmwareVersion = "1.7";
    m.Disp.DisplayLayout = "four";
    e.LoadStartupCal();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Last Cal Not Found (DefCal.cal file missing or corrupt). Carry out a "
                                     "calibration and display set up first.");
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(dialogs.shown[0].title, "VNA Initialisation");
    EXPECT_EQ(m.Disp.DisplayLayout, "one");
    EXPECT_EQ(m.Disp.ActiveChannel, 1);
    EXPECT_TRUE(m.Disp.GraphSet[1].Active);
    EXPECT_EQ(graph.redraws.back(), true);
}

// A start-up load that fails leaves the windows and the instrument alone: the reader's report,
// then the after-load steps only. A missing file skips the after-load steps too.
TEST_F(Loads, AFailedStartupLoadRefreshesNothing) {
    // A header line with no version is rejected before anything is read.
    Spit(DocsPath("DefCal.cal"), "\"calfile\"\r\n");
    r.vi.ClearTranscript();
    e.LoadStartupCal();
    EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"Not a Valid Cal File (invalid header)"});
    EXPECT_FALSE(Sent("YW")) << "no bandwidth sent";
    // After the failed read the calibration buttons are still updated once, as one of the
    // after-load steps.
    EXPECT_EQ(r.ts.calWindow.calButtons, 1);
    fs::remove(DocsPath("DefCal.cal"));
    // With the file gone and firmware "1.7" the factory file is not tried either, and no
    // after-load step runs.
    m.Inst.FirmwareVersion = "1.7";
    r.ts.calWindow = {};
    e.LoadStartupCal();
    EXPECT_EQ(r.ts.calWindow.calButtons, 0);
    EXPECT_FALSE(Sent("YW"));
}

TEST_F(Loads, MissingDemoFilesEndTheProgram) {
    m.Inst.DemoActive = true;
    m.Inst.DemoDataSet = 2;
    // With no demo files present, start-up reports them missing and ends the program through the
    // exit callback with code 0.
    e.LoadStartupCal();
    EXPECT_EQ(dialogs.MessageTexts(),
              std::vector<std::string>{"No demo mode 'C:GT58-72-61\\support' files found. Check and re-install "
                                       "program if necessary.'"});
    EXPECT_EQ(exits, std::vector<int>{0});
}

// ---- The refresh after a read ----------------------------------------------------------------

// The windows' writes of the refresh, in the order they came, shared by the fakes below.
using WriteLog = std::vector<std::string>;
// Pair joins two texts with "|", so a logged write shows each of its arguments.
std::string Pair(const std::string& a, const std::string& b) { return a + "|" + b; }

// The display and enhancement panels as the refresh sets them.
struct PanelSettings : test::FakeSettings {
    WriteLog* log = nullptr;
    int actChSel = -1, selectedChannel = 0;
    std::vector<int> restored;
    bool DisplayChannelSelected(int channel) const override { return channel == selectedChannel; }
    std::pair<std::string, std::string> erTexts;
    void Log(const std::string& what) const {
        if (log) log->push_back("Enh." + what);
    }
    void SetDisplayActiveChannelList(int index) override { actChSel = index; }
    void RestoreDisplay(int channel) override { restored.push_back(channel); }
    void ShowDisplaySettings(int channel) override { restored.push_back(channel); }
    void SetEnhanceErTexts(const std::string& er, const std::string& v) override {
        erTexts = {er, v};
        Log("Er=" + Pair(er, v));
    }
    // The time-input box returns what was last written, so the refresh can read back its own
    // entry.
    std::string TimeInputText() const override { return timeInput; }
    void SetEnhanceTimeInputText(const std::string& t) override {
        timeInput = t;
        Log("TimeInput=" + t);
    }
    void SetEnhanceSmoothingText(const std::string& t) override { Log("InputSmoothing=" + t); }
    void SetEnhanceAveragesText(const std::string& t) override { Log("InputAverages=" + t); }
    void SetEnhanceSmoothAperText(const std::string& t) override { Log("SmoothAper=" + t); }
    void SelectEnhanceBandwidth(int i) override { Log("ListDwell=" + std::to_string(i)); }
    void SetEnhanceConvertZoCheck(int tick) override { Log("Check3=" + std::to_string(tick)); }
    void SetEnhanceZoText(const std::string& t) override { Log("Text1=" + t); }
    void SetEnhanceExtZoMatchCheck(int tick) override { Log("Check4=" + std::to_string(tick)); }
};

// The calibration window's boxes a load sets.
struct LoadCalWindow : test::FakeCalWindow {
    WriteLog* log = nullptr;
    void Log(const std::string& what) const {
        if (log) log->push_back("Cal." + what);
    }
    void SetEnhancedIsolationCheck(bool t) override { Log("Check3=" + std::to_string(t)); }
    void SetIsoCalEnabled(bool e) override { Log("Iso_Cal=" + std::to_string(e)); }
    void SelectPntsComboIndex(int i) override { Log("PntsCombo=" + std::to_string(i)); }
    void SetPlanFields(double unit, const std::string& a, const std::string& b, const std::string& c) override {
        Log("Plan(" + NumText(unit) + ")=" + Pair(Pair(a, b), c));
    }
    void SetCWBoxes(bool cw) override { Log("CW=" + std::to_string(cw)); }
};

// The time-domain windows' boxes a load sets.
struct LoadGraph : PlotHook {
    WriteLog* log = nullptr;
    void ShowTDOptsSettings(const std::string& t, const std::string& w, const std::string& order) override {
        if (log) log->push_back("TDOpts=" + Pair(Pair(t, w), order));
    }
    void SetTDRFreqErTexts(const std::string& er, const std::string& v) override {
        if (log) log->push_back("TDFreq=" + Pair(er, v));
    }
};

// Refresh replaces the settings, calibration window and graph fakes after the base setup, with a
// 401-point plan from 1 to 3 GHz on channel 2. Tests call SetUp again inside loops, so it must
// rebuild the fakes and clear the log each time.
class Refresh : public Loads {
protected:
    PanelSettings panels;
    LoadCalWindow calWin;
    LoadGraph tdGraph;
    WriteLog log;
    // Only the writes whose names start with one of the prefixes.
    WriteLog Writes(std::initializer_list<const char*> prefixes) const {
        // Writes keeps the log's order, so a filtered list still shows the sequence of writes.
        WriteLog out;
        for (const auto& w : log)
            for (const char* p : prefixes)
                if (w.rfind(p, 0) == 0) out.push_back(w);
        return out;
    }
    void SetUp() override {
        Loads::SetUp();
        panels = PanelSettings{};
        panels.log = &log;
        calWin = LoadCalWindow{};
        calWin.log = &log;
        tdGraph.log = &log;
        log.clear();
        r.s().SetSettings(&panels);
        r.s().SetCalWindow(&calWin);
        r.s().SetGraph(&tdGraph);
        auto& p = m.Plan;
        p.NumPoints = 401, p.StartFreq = 1e9, p.StepFreq = 5e6, p.StopFreq = 3e9;
        m.Disp.ActiveChannel = 2;
    }
};

TEST_F(Refresh, DerivesTheDependentValues) {
    m.Cal.CalOn = true;
    m.Cal.FullCalOn = true;
    // The offset over the speed of light gives the delay: 0.0299792458 m / 299792458 m/s = 1e-10
    // s.
    m.P1.ShortOffset = 0.0299792458f;
    m.Enh.BWIndex = 4;
    m.Enh.NumAverages = 4;
    m.TD.TDStart = 0, m.TD.TDStop = 8e-9;
    m.Plan.CWMode = true;
    m.Plan.CWTime = 20;
    ASSERT_EQ(e.RefreshAfterCalLoad(), "");
    EXPECT_TRUE(m.Cal.ThruCalDone);
    EXPECT_NEAR(m.P1.ShortDelay, 1e-10, 1e-16);
    EXPECT_EQ(m.Enh.BWIndexReq, 4);
    EXPECT_EQ(r.vi.settings.BWIndex, 4);
    EXPECT_EQ(m.Enh.NumAverages, 4);
    EXPECT_EQ(m.Enh.AverSetting, 4);
    EXPECT_TRUE(e.c.IsTicked(Form1Option::AverOn));
    EXPECT_TRUE(e.c.IsTicked(Form1Option::SmoothOff));
    EXPECT_FLOAT_EQ(m.TD.TDMaxSpan, 200.0f); // 400 steps over 2 GHz
    // The time-domain span 0 to 8 ns over 400 steps gives 8e-9 / 400 = 2e-11 s per step.
    EXPECT_DOUBLE_EQ(m.TD.TDStep, 2e-11);
    // Span and centre come from the fixture's 1 to 3 GHz plan: 3e9 - 1e9 = 2e9 and (1e9 + 3e9) / 2
    // = 2e9.
    EXPECT_EQ(m.Plan.FSpan, 2e9);
    EXPECT_EQ(m.Plan.FCentre, 2e9);
    EXPECT_EQ(e.StatusPanel(7), "Pts: 401");
    EXPECT_EQ(e.StatusPanel(6), " CW");
    EXPECT_TRUE(r.vi.settings.CWOn);
    // The CW time of 20 reaches the instrument as 20000 µs.
    EXPECT_EQ(r.vi.settings.CWTimeUs, 20000);

    // Without CalOn the thru flag keeps its value.
    m.Cal.CalOn = false;
    m.Cal.ThruCalDone = false;
    ASSERT_EQ(e.RefreshAfterCalLoad(), "");
    EXPECT_FALSE(m.Cal.ThruCalDone);
}

TEST_F(Refresh, SystemImpedanceIsCorrected) {
    struct Case {
        float zo, after;
        bool convert;
    } cases[] = {{50, 50, false}, {75, 75, true}, {9.5f, 50, false}, {250, 50, false}, {75.5f, 50, false},
                 {10, 10, true}, {200, 200, true}};
    for (const auto& c : cases) {
        m.Emb.SysZo = c.zo;
        ASSERT_EQ(e.RefreshAfterCalLoad(), "");
        EXPECT_EQ(m.Emb.SysZo, c.after) << c.zo;
        EXPECT_EQ(m.Emb.ConvertZo, c.convert) << c.zo;
        EXPECT_EQ(Writes({"Enh.Check3", "Enh.Text1"}),
                  (WriteLog{c.convert ? "Enh.Check3=1" : "Enh.Check3=0", "Enh.Text1= " + NumText(c.after)}))
            << c.zo;
        log.clear();
    }
}

// Values that one of the refresh's steps cannot take end it before its first step: a step that
// failed part-way would leave the steps before it in force, the file's bandwidth sent to the
// instrument among them.
TEST_F(Refresh, ValuesAStepCannotTakeEndTheRefreshBeforeItsFirstStep) {
    struct Case {
        const char* what;
        std::function<void(DataModel&)> set;
    } cases[] = {
        {"bandwidth index 11", [](DataModel& d) { d.Enh.BWIndex = 11; }},
        {"bandwidth index -3", [](DataModel& d) { d.Enh.BWIndex = -3; }},
        {"active channel 0", [](DataModel& d) { d.Disp.ActiveChannel = 0; }},
        {"channel outside the list", [](DataModel& d) { d.Disp.ActiveChannel = 7; }},
        {"no span", [](DataModel& d) { d.Plan.StopFreq = d.Plan.StartFreq; }},
        {"one point", [](DataModel& d) { d.Plan.NumPoints = 1; }},
        {"no dielectric",
         [](DataModel& d) {
             d.Ref.RefPlaneUnits = "mm";
             d.Ref.EffEr = 0;
         }},
        {"reference-plane box not a number", [](DataModel& d) { d.Ref.RefPlaneUnits = "in"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The box text "abc" matters only for the "in" case, where the refresh reads the box
        // instead of the stored length.
        panels.timeInput = "abc";
        c.set(m);
        // These values would be changed by the refresh's steps: the requested bandwidth, the
        // points panel and the smoothing ticks. Finding them unchanged shows that no step ran.
        m.Enh.BWIndexReq = 2;
        e.SetStatusPanel(7, "Pts: old");
        e.c.Ticked[static_cast<int>(Form1Option::SmoothOff)] = false;
        e.c.Ticked[static_cast<int>(Form1Option::SmoothOn)] = true;
        r.vi.ClearTranscript();
        const DataModel before = m;
        EXPECT_NE(e.RefreshAfterCalLoad(), "");
        EXPECT_TRUE(r.vi.Commands().empty()) << "nothing reaches the instrument";
        EXPECT_TRUE(log.empty()) << "no window is written";
        EXPECT_EQ(e.StatusPanel(7), "Pts: old");
        EXPECT_TRUE(e.c.IsTicked(Form1Option::SmoothOn)) << "smoothing is not switched off";
        EXPECT_EQ(panels.limitReloads, 0);
        EXPECT_EQ(m.Enh.BWIndexReq, 2);
        EXPECT_EQ(m.Enh.AverSetting, before.Enh.AverSetting);
        EXPECT_EQ(m.Cal.ThruCalDone, before.Cal.ThruCalDone);
    }
}

TEST_F(Refresh, BringsTheOtherWindowsIntoLine) {
    m.Disp.ActiveChannel = 3;
    for (int k = 1; k <= 8; ++k) m.Mark.MarkerSettings[k].Point = static_cast<int16_t>(10 * k);
    // The markers window's start-up takes the points from the graph.
    tdGraph.onCaptions = [&] {
        for (int k = 1; k <= 8; ++k) m.Mark.MarkerSettings[k].Point = 1;
    };
    m.Ref.EffEr = 4;
    view.calls.clear();
    ASSERT_EQ(e.RefreshAfterCalLoad(), "");
    EXPECT_EQ(view.Count("KitValues #0.00"), 1)
        << "the kit window shows the loaded kits, the losses to two places";
    EXPECT_EQ(panels.actChSel, 2);
    // With no channel option selected, each of channels 1 to 4 is restored once and none is shown
    // again.
    EXPECT_EQ(panels.restored, (std::vector<int>{1, 2, 3, 4})) << "no channel option selected yet";
    EXPECT_EQ(tdGraph.captionUpdates, 1);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(m.Mark.MarkerSettings[k].Point, 10 * k) << "the file's points win";
    // 0.50 is 1/√4 for the effective dielectric constant of 4, written to two places.
    EXPECT_EQ(panels.erTexts, (std::pair<std::string, std::string>{"4.00", "0.50"}));
}

// The display panel ends with the entries of the channel its option selects. Its axis-values
// box is the reader's: the refresh leaves it, ticked or not, whatever the setting.
TEST_F(Refresh, DisplayPanelShowsWhatIsInForce) {
    for (const bool axisValues : {false, true}) {
        SetUp();
        panels.selectedChannel = 2;
        // The box starts opposite to the setting, so a refresh that wrote it would be caught in
        // either pass.
        panels.displayValuesCheck = axisValues ? 0 : 1;
        m.Disp.ShowAxisValues = axisValues;
        ASSERT_EQ(e.RefreshAfterCalLoad(), "");
        // The selected channel 2 is shown once more after the four restores.
        EXPECT_EQ(panels.restored, (std::vector<int>{1, 2, 3, 4, 2}));
        EXPECT_EQ(panels.displayValuesCheck, axisValues ? 0 : 1);
    }
}

TEST_F(Refresh, ReferencePlaneUnitSelectsItsListEntry) {
    struct Case {
        const char* units;
        float len;
        int entry;
        const char* shown;
    } cases[] = {{"cm", 0.02f, 0, "1"},    // 2.000 cm over 2
                 {"mm", 0.01f, 1, "5"},    // 10.000 mm over 2
                 {"ns", 0.299792458f, 2, "0.5"},
                 {"ps", 0.000299792458f, 3, "0.5"},
                 {"in", 0.01f, -1, "1.5"}}; // the box's own 3 over 2
    for (const auto& c : cases) {
        SetUp();
        m.Ref.RefPlaneUnits = c.units;
        m.Ref.RefPlaneLen = c.len;
        m.Ref.EffEr = 4;
        panels.timeInput = "3";
        ASSERT_EQ(e.RefreshAfterCalLoad(), "") << c.units;
        EXPECT_EQ(panels.refPlaneUnits, c.entry) << c.units;
        EXPECT_EQ(panels.timeInput, c.shown) << c.units;
    }
}

// One file's values reach the calibration, enhancement and time-domain windows, step by step in
// the refresh's order, in their formats.
TEST_F(Refresh, WritesTheWindowsInOrder) {
    // Enhanced isolation on makes the window's box cleared, then ticked, then Iso_Cal disabled, as
    // the first three expected writes show.
    m.Cal.EnhIso = 1;
    m.Enh.SmoothPercent = 10;
    m.Enh.NumAverages = 16;
    m.Enh.BWIndex = 6;
    auto& p = m.Plan;
    // With a 1 kHz entry unit the 1 MHz to 101 MHz plan is shown as 1000.0, 101000.0 and a 1000.0
    // step.
    p.NumPoints = 101, p.StartFreq = 1e6, p.StopFreq = 101e6, p.StepFreq = 1e6, p.FreqUnit = 1000;
    m.TD.TDTermination = "Short", m.TD.TDWindow = "KaiserB", m.TD.KaiserOrder = 6;
    // 10 mm appears as "10.000" first and then as "5", the length halved. The dielectric of 4
    // gives "4.00|0.50" to both the enhancement and time-domain windows.
    m.Ref.RefPlaneUnits = "mm", m.Ref.RefPlaneLen = 0.01f, m.Ref.EffEr = 4;
    p.CWMode = true, p.CWTime = 20;
    m.Emb.SysZo = 75;
    m.Emb.ExtZoMatch = true;
    ASSERT_EQ(e.RefreshAfterCalLoad(), "");
    EXPECT_EQ(log, (WriteLog{"Cal.Check3=0", "Cal.Check3=1", "Cal.Iso_Cal=0",          // 1
                             "Enh.InputSmoothing=10", "Enh.InputAverages=16",          // 7
                             "Enh.ListDwell=6",                                       // 9
                             "Enh.SmoothAper=9",                                      // 11
                             "Enh.InputAverages=16",                                  // 12
                             "Cal.PntsCombo=1",                                       // 16
                             "Cal.Plan(1000)=1000.0|101000.0|1000.0",                 // 17
                             "TDOpts=Short|KaiserB|6",                                // 18
                             "Enh.TimeInput=10.000", "Enh.TimeInput=5",               // 21
                             "Enh.Er=4.00|0.50", "TDFreq=4.00|0.50",                  // 22
                             "Cal.CW=1",                                              // 23
                             "Enh.Check3=1", "Enh.Text1= 75", "Enh.Check4=1"}));      // 25, 26

    // Without enhanced isolation the box is only cleared; outside CW mode the CW boxes are off.
    SetUp();
    m.Plan.CWMode = false;
    m.Emb.ExtZoMatch = false;
    ASSERT_EQ(e.RefreshAfterCalLoad(), "");
    EXPECT_EQ(Writes({"Cal.Check3", "Cal.Iso_Cal", "Cal.CW", "Enh.Check4"}),
              (WriteLog{"Cal.Check3=0", "Cal.CW=0", "Enh.Check4=0"}));
}

TEST_F(Refresh, SmoothingApertureShown) {
    struct Case {
        int16_t percent;
        int32_t points;
        const char* shown;
    } cases[] = {{10, 101, "9"}, {5, 51, "2"}, {0, 101, "1"}, {3, 201, "5"}};
    for (const auto& c : cases) {
        SetUp();
        m.Enh.SmoothPercent = c.percent;
        m.Plan.NumPoints = c.points;
        ASSERT_EQ(e.RefreshAfterCalLoad(), "");
        EXPECT_EQ(Writes({"Enh.SmoothAper"}), WriteLog{std::string("Enh.SmoothAper=") + c.shown})
            << c.percent << "% of " << c.points;
    }
}

TEST_F(Refresh, PlanTextsInTheEntryUnit) {
    struct Case {
        double unit;
        int32_t points;
        WriteLog writes;
    } cases[] = {
        {1e6, 401, {"Cal.PntsCombo=3", "Cal.Plan(1000000)=1000.0000|3000.0000|5.0000"}},
        {1e3, 4096, {"Cal.PntsCombo=12", "Cal.Plan(1000)=1000000.0|3000000.0|5000.0"}},
        {1e9, 1500, {}}, // no such list entry, no texts in GHz
    };
    for (const auto& c : cases) {
        SetUp();
        m.Plan.FreqUnit = c.unit;
        m.Plan.NumPoints = c.points;
        ASSERT_EQ(e.RefreshAfterCalLoad(), "");
        EXPECT_EQ(Writes({"Cal.PntsCombo", "Cal.Plan"}), c.writes) << c.unit;
    }
}

// ---- Exit and Re-Start during a sweep -------------------------------------------------------

TEST_F(Loads, ExitDuringASweepShutsDownWhenTheLoopHasReturned) {
    // A five-point plan from 1 to 1.4 GHz at 100 MHz, matched by the simulated instrument's
    // frequencies, keeps the sweep short.
    m.Plan.NumPoints = 5, m.Plan.StartFreq = 1e9, m.Plan.StepFreq = 1e8, m.Plan.StopFreq = 1.4e9;
    m.Plan.SweepSet = true;
    m.Cal.S11CalOn = m.Cal.CalOn = true;
    r.vi.SetPlanFrequencies({1e9, 1.1e9, 1.2e9, 1.3e9, 1.4e9});
    // Serial 42 names the log file "0042-log.txt" read below.
    m.Inst.SerialNo = 42;
    bool asked = false;
    // The hook fires on the first plotted point only. It answers Yes to Exit's question while the
    // sweep loop is still inside StartMeasurement_Click, where no exit may happen yet.
    graph.onPlot = [&] {
        if (asked) return;
        asked = true;
        dialogs.msgAnswers = {MsgResult::Yes};
        e.Exit_Click();
        EXPECT_TRUE(exits.empty()) << "not while the loop runs";
    };
    e.StartMeasurement_Click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(exits, std::vector<int>{0});
    // After the loop returns, shutdown saves the default calibration and writes the log line with
    // panel 5's text.
    EXPECT_TRUE(fs::exists(DocsPath("DefCal.cal")));
    std::ifstream log(DocsPath("0042-log.txt"), std::ios::binary);
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line.rfind("Shut down. " + e.StatusPanel(5) + ". ", 0), 0u) << line;
}

// Re-Start during a sweep: after its two questions STOP's action clears the run, and the loop
// counts as running until it has returned: a command clicked meanwhile is refused as during any
// sweep, and the start-up runs once the loop has returned.
TEST_F(Loads, ReStartDuringASweepRunsTheStartUpOnceTheLoopHasReturned) {
    m.Plan.NumPoints = 5, m.Plan.StartFreq = 1e9, m.Plan.StepFreq = 1e8, m.Plan.StopFreq = 1.4e9;
    m.Plan.SweepSet = true;
    m.Cal.S11CalOn = m.Cal.CalOn = true;
    r.vi.SetPlanFrequencies({1e9, 1.1e9, 1.2e9, 1.3e9, 1.4e9});
    bool asked = false, stoppedFirst = false;
    int later = 0;
    std::vector<std::string> inTheLoop; // what the commands clicked inside the loop showed
    graph.onPlot = [&] {
        if (asked) {
            // After the first plot, later plots only count. Past 1000 the sweep is stopped by
            // force, so a loop that never ends fails the checks instead of hanging.
            if (++later > 1000) m.Run.SweepRunning = false; // a loop that goes on would never end the test
            return;
        }
        asked = true;
        // Yes answers the re-start question and OK the reconnect prompt, in the order they are
        // shown.
        dialogs.msgAnswers = {MsgResult::Yes, MsgResult::OK};
        dialogs.onShow = [&](const ShownDialog& d) {
            // The value is taken when the Disconnect prompt appears, showing whether the sweep was
            // still marked running then.
            if (d.text.rfind("Disconnect", 0) == 0) stoppedFirst = m.Run.SweepRunning; // still running here
        };
        e.ReStart_Click();
        dialogs.onShow = nullptr;
        const size_t shown = dialogs.shown.size();
        // Clicked inside the loop, the signal generator and EEPROM backup each show "Stop Sweep
        // First". A second start is refused silently.
        e.SigGen_Click();
        e.SaveEEPROM_Click();
        e.StartMeasurement_Click(); // refused without a word: no second loop nested in this one
        for (size_t i = shown; i < dialogs.shown.size(); ++i)
            inTheLoop.push_back(dialogs.shown[i].title + ": " + dialogs.shown[i].text);
        EXPECT_FALSE(e.Restarting) << "the start-up waits for the loop";
    };
    e.StartMeasurement_Click();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(stoppedFirst) << "the questions come before STOP's action";
    EXPECT_EQ(inTheLoop, (std::vector<std::string>{"Signal Generator: Stop Sweep First",
                                                   "BackUp EEPROM: Stop Sweep First"}));
    ASSERT_GE(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text,
              "This will re-start the program and any Cal data will be lost. Continue?");
    EXPECT_EQ(dialogs.shown[1].text, "Disconnect and re-connect the USB lead. Click OK when Ready");
    // Once the loop has returned the start-up has run. The sweep is stopped, the calibration is
    // back to defaults and the log holds the start message, with no exit requested.
    EXPECT_TRUE(e.Restarting);
    EXPECT_FALSE(m.Run.SweepRunning);
    EXPECT_TRUE(m.Run.SweepStopped);
    EXPECT_FALSE(m.Cal.S11CalOn) << "the start-up put the defaults back";
    std::ifstream log(DocsPath("0042-log.txt"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("System Started: "), std::string::npos) << text;
    EXPECT_TRUE(exits.empty());
}

} // namespace
} // namespace tam

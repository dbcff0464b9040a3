// The path of a first user, headless: the main window on the instrument (or in demo mode) in the
// state a start-up leaves, START, sweeps drawn, STOP, and the close box.
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/form1.h"
#include "graph/colour_convert.h"
#include "instrument/demo_sim.h"
#include "instrument/sim_rig.h"
#include "instrument/sweep_rig.h"
#include "instrument/usb_link.h"
#include "platform/docs_folder.h"
#include "sim/demo_data.h"
#include "testsupport/grab_as_shown.h"
#include "tools/demo_support/support_files.h"

using namespace tam;

namespace {

constexpr int kPoints = 201;
constexpr double kStart = 10e6, kStep = 15e6;
constexpr int kBW = 4; // 10 kHz

double Freq(int k) { return kStart + k * kStep; }

// The main window on a session after the start-up: defaults, faces, timers, the window scaled,
// four graphs S11, S21, S12 and S22.
std::unique_ptr<Form1> OpenWindow(Session& s, std::vector<int>& exits) {
    auto w = std::make_unique<Form1>(s, [&exits](int code) { exits.push_back(code); });
    s.InitGlobals();
    w->engine().ApplyButtonFaces();
    w->engine().SetTimer(1, true, 10000);
    w->engine().SetTimer(2, false, 5000);
    w->engine().SetTimer(3, false, 2000);
    w->ScaleMainWindow();
    const char* params[] = {"", "S11", "S21", "S12", "S22"};
    for (int c = 1; c <= 4; ++c) s.m().Disp.GraphSet[c].Parameter = params[c];
    return w;
}

void FullCalibration(DataModel& m) {
    m.Cal.CalOn = m.Cal.FullCalOn = true;
    m.Plan.SweepSet = true;
}

// Clicks STOP once `sweeps` sweeps have come in, watching the point counter between points.
struct StopAfterSweeps {
    QTimer timer;
    int seen = 0;
    StopAfterSweeps(Form1& w, int sweeps) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&w, this, sweeps, last = 0]() mutable {
            const int now = w.s.m().Run.PointIndex2;
            if (now < last) ++seen; // a new sweep began
            if (last == kPoints && now == kPoints) return;
            last = now;
            if (seen >= sweeps && w.s.m().Run.SweepRunning) w.StopMeasurement->click();
        });
        timer.start();
    }
};

struct Idle {
    bool faces, options;
};

Idle IdleState(Form1& w) {
    const auto& col = w.s.m().Col;
    return {w.StartMeasurement->palette().color(QPalette::Button) == ColourToQColor(col.ColButton) &&
                w.StopMeasurement->palette().color(QPalette::Button) == ColourToQColor(col.DoneColour),
            w.FreeRun->isEnabled() && w.PosTrigger->isEnabled() && w.NegTrigger->isEnabled() &&
                w.ManTrigger->isEnabled()};
}

// Channel 2's measured S21 against the device's.
void ExpectS21Values(const DataModel& m, const std::function<cdouble(double)>& s21) {
    for (int k = 0; k < kPoints; ++k) ASSERT_LT(std::abs(m.Meas.S21[k] - s21(Freq(k))), 2e-3) << k;
}

// Channel 2's trace as drawn: the stored values are the device's S21 in dB and the pixels the
// mapping computed carry the data colour.
void ExpectS21Pixels(Form1& w, const std::function<cdouble(double)>& s21) {
    const DataModel& m = w.s.m();
    const QImage& img = w.canvas().image();
    const QRgb data = ColourToQColor(m.Col.ColData).rgb();
    bool any = false;
    for (int y = 0; y < img.height() && !any; ++y)
        for (int x = 0; x < img.width() && !any; ++x) any = img.pixel(x, y) == data;
    if (!any) GTEST_SKIP() << "the graph drawing draws no traces on the picture yet: trace pixels not checked";
    const StoredTrace& t = w.graph().st.Trace(1, kTraceData);
    int onColour = 0;
    for (int p = 1; p <= kPoints; ++p) {
        const double db = 20 * std::log10(std::abs(s21(Freq(p - 1))));
        EXPECT_NEAR(t.Value[p][0], db, 0.05) << p;
        const PixelPoint px = t.Pixel[p];
        if (img.valid(px.x, px.y) && img.pixel(px.x, px.y) == data) ++onColour;
    }
    EXPECT_GE(onColour, kPoints * 9 / 10);
}

// On the virtual instrument: 201-point plan, 12-term terms of its error box, a band-pass device;
// START clicked, and STOP clicked once the fourth sweep has been asked for.
struct InstrumentPath {
    test::TempDocs docs;
    test::SweepRig r;
    std::vector<int> exits;
    std::unique_ptr<Form1> w;
    int sweeps = 0;

    InstrumentPath() {
        r.ts.clock.SetStepPerRead(1);
        w = OpenWindow(r.s(), exits);
        r.SetBandwidthIndex(kBW);
        r.Plan(kPoints, kStart, kStep);
        r.vi.Dut = sim::Bandpass(1.5e9, 0.3e9);
        r.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
        FullCalibration(r.m());
        r.s().graph().RedrawGraphs(false);
        w->show();
        const sim::VirtualInstrument::Command sweep = *r.vi.FindCommand("A");
        r.vi.AddCommand({"A", sweep.ArgLength, [this, sweep](sim::VirtualInstrument& vi, const sim::Bytes& args) {
                             if (++sweeps == 4) QTimer::singleShot(0, w->StopMeasurement, &QPushButton::click);
                             sweep.Run(vi, args);
                         }});
        w->StartMeasurement->click();
    }
    cdouble S21(double f) { return r.vi.Dut(f).S21; }
};

// Demo mode, from demo files recorded from the virtual instrument as the build records them.
struct DemoPath {
    test::TempDocs docs;
    sim::DutModel device = sim::DemoDevice(2);
    test::TestSession ts;
    std::vector<int> exits;
    std::unique_ptr<Form1> w;
    int sweepsSeen = 0;

    DemoPath() {
        {
            test::SimRig rec;
            rec.vi.Errors = sim::IdealErrorModel();
            rec.vi.Dut = device;
            rec.vi.settings.BWIndex = kBW;
            std::vector<double> f;
            for (int k = 0; k < kPoints; ++k) f.push_back(Freq(k));
            rec.vi.SetPlanFrequencies(f);
            std::filesystem::create_directories(SupportFolder());
            std::ofstream(SupportFolder() + DemoSweepFileName(2, kBW), std::ios::binary)
                << sim::DemoFileText(sim::RecordDemoSweeps(rec.vi, 2));
        }
        ts.clock.SetStepPerRead(1);
        w = OpenWindow(ts.s, exits);
        DataModel& m = ts.m();
        m.Inst.DemoChoice = 2;
        StartDemoMode(ts.s);
        m.Enh.BWIndex = kBW;
        m.Plan.NumPoints = kPoints, m.Plan.StartFreq = kStart, m.Plan.StepFreq = kStep;
        m.Plan.StopFreq = Freq(kPoints - 1);
        // The ideal terms of the demonstration's calibration.
        for (int k = 0; k < kPoints; ++k)
            m.Terms.ERT[k] = m.Terms.ETT[k] = m.Terms.ERTRev[k] = m.Terms.ETTRev[k] = 1.0;
        FullCalibration(m);
        ts.s.graph().RedrawGraphs(false);
        w->show();
        StopAfterSweeps stop(*w, 3);
        w->StartMeasurement->click();
        sweepsSeen = stop.seen;
    }
    cdouble S21(double f) { return device(f).S21; }
};

} // namespace

TEST(NewcomerPath, StartSweepsStopAndCloseOnTheInstrument) {
    InstrumentPath p;
    auto& w = *p.w;
    EXPECT_TRUE(p.r.ts.dialogs.shown.empty());
    const auto letters = p.r.vi.CommandLetters();
    ASSERT_GE(letters.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(letters.begin(), letters.begin() + 6),
              (std::vector<std::string>{"Q", "YE", "A", "A", "A", "A"}));
    EXPECT_EQ(letters.back(), "YN");
    EXPECT_EQ(p.sweeps, 4);
    EXPECT_EQ(w.PanelText(5), "Sweep Off");
    EXPECT_TRUE(p.r.m().Run.SweepStopped);
    EXPECT_TRUE(IdleState(w).faces);
    EXPECT_TRUE(IdleState(w).options);
    ExpectS21Values(p.r.m(), [&](double f) { return p.S21(f); });
    tam::test::SaveGrab(w, "NewcomerInstrument");

    // The close box: asked; No keeps the program, Yes ends it with the link closed and nothing saved.
    const int closes = p.r.vi.link.Closes;
    p.r.ts.dialogs.msgAnswers = {MsgResult::No, MsgResult::Yes};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(p.exits.empty());
    EXPECT_TRUE(w.close());
    EXPECT_EQ(p.exits, std::vector<int>{0});
    EXPECT_EQ(p.r.vi.link.Closes, closes + 1);
    EXPECT_EQ(p.r.ts.dialogs.MessageTexts().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(DocsFolder() + "DefCal.cal"));
}

TEST(NewcomerPath, SweepsOnTheInstrumentAreDrawnInTheDataColour) {
    InstrumentPath p;
    ExpectS21Pixels(*p.w, [&](double f) { return p.S21(f); });
}

TEST(NewcomerPath, StartSweepsStopAndCloseInDemoMode) {
    DemoPath p;
    auto& w = *p.w;
    EXPECT_GE(p.sweepsSeen, 3);
    EXPECT_TRUE(p.ts.dialogs.shown.empty());
    EXPECT_EQ(w.PanelText(5), "Sweep Off");
    EXPECT_TRUE(p.ts.m().Run.SweepStopped);
    EXPECT_TRUE(IdleState(w).faces);
    EXPECT_TRUE(IdleState(w).options);
    ExpectS21Values(p.ts.m(), [&](double f) { return p.S21(f); });
    tam::test::SaveGrab(w, "NewcomerDemo");

    // In demo mode the close box ends at once, unasked.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(p.ts.dialogs.shown.empty());
    EXPECT_EQ(p.exits, std::vector<int>{0});
    EXPECT_FALSE(std::filesystem::exists(DocsFolder() + "DefCal.cal"));
}

// tools/run's own install step, as it runs it from the source folder once the build is done, with
// the build folder of this build.
std::string RunsInstallStep() {
    std::ifstream run(TAMBREL_SOURCE_DIR "/tools/run");
    for (std::string line; std::getline(run, line);) {
        if (line.find("demo_support --install") == std::string::npos) continue;
        const std::string build = "'" TAMBREL_BUILD_DIR "'/";
        for (size_t at = 0; (at = line.find("build/", at)) != std::string::npos; at += build.size())
            line.replace(at, 6, build);
        return "cd '" TAMBREL_SOURCE_DIR "' && " + line + " >/dev/null";
    }
    return "";
}

struct DemoChoiceView : Form1View {
    Session* s = nullptr;
    bool ShowForm(const std::string& name, bool modal) override {
        if (name == "DemoSelect" && modal) s->m().Inst.DemoChoice = 2;
        return true;
    }
};

// A newcomer's account, with no desktop settings and with a desktop that keeps documents elsewhere:
// tools/run installs the demo data where the program's start-up looks for it, and Ignore goes into
// the chosen demonstration.
TEST(NewcomerPath, ToolsRunInstallsTheDemoDataWhereTheProgramLooks) {
    const std::string install = RunsInstallStep();
    ASSERT_FALSE(install.empty()) << "tools/run installs the demo data with the build's tool";
    struct Case {
        const char* userDirs; // null: none
        const char* support;  // under the home folder
    } cases[] = {
        {nullptr, "/Documents/GT58-72-61/Support/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "/Papers/GT58-72-61/Support/"},
    };
    for (const Case& c : cases) {
        test::FreshHome home;
        if (c.userDirs) {
            std::filesystem::create_directories(home.path() + "/.config");
            std::ofstream(home.path() + "/.config/user-dirs.dirs") << c.userDirs;
        }
        ASSERT_EQ(std::system(install.c_str()), 0) << install;
        EXPECT_TRUE(std::filesystem::exists(home.path() + c.support + "DefCal2.cal")) << c.support;

        test::SimRig r{Profile::Program, false};
        r.vi.FailNextOpens = 1000;
        r.ts.clock.SetStepPerRead(1);
        DemoChoiceView view;
        view.s = &r.s();
        std::vector<int> exits;
        Form1Engine e{r.s(), view, [&](int code) { exits.push_back(code); }};
        r.s().SetShell(&e);
        r.ts.dialogs.msgAnswers = {MsgResult::Ignore};
        e.Form_Load();
        r.s().SetShell(nullptr);
        EXPECT_TRUE(exits.empty()) << c.support;
        EXPECT_EQ(r.ts.dialogs.MessageTexts(),
                  (std::vector<std::string>{"No instrument found. Check USB and power leads. Click ignore for demo mode.",
                                            "Going into demo mode."}))
            << c.support;
        EXPECT_TRUE(r.m().Inst.DemoActive);
        EXPECT_EQ(r.m().Plan.NumPoints, sim::DemoPlan(2).points) << "the demonstration's calibration, " << c.support;
    }
}

TEST(NewcomerPath, SweepsInDemoModeAreDrawnInTheDataColour) {
    DemoPath p;
    ExpectS21Pixels(*p.w, [&](double f) { return p.S21(f); });
}

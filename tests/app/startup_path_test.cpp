// The program's start without an instrument, headless: the search fails, Ignore, "Going into demo
// mode.", the demonstration chosen in "Select Demo", the splash, the demonstration's calibration
// and graphs; START sweeps from the demo data, STOP, and File > Exit shuts down.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/form1.h"
#include "app/startup_windows.h"
#include "instrument/sim_rig.h"
#include "platform/docs_folder.h"
#include "settings/markers_set.h"
#include "tools/demo_support/support_files.h"
#include "testsupport/files.h"
#include "testsupport/grab_as_shown.h"
#include "typed_keys.h"

using namespace tam;

namespace {

namespace fs = std::filesystem;

class StartupPath : public ::testing::Test {
protected:
    static inline std::unique_ptr<test::ScratchFolder> scratch_;
    static inline std::string support_;
    static void SetUpTestSuite() {
        scratch_ = std::make_unique<test::ScratchFolder>("support-ui");
        support_ = scratch_->str();
        ASSERT_EQ(sim::WriteSupportFiles(support_), "");
    }
    static void TearDownTestSuite() { scratch_.reset(); }
};

TEST_F(StartupPath, DemoStartSweepStopAndExit) {
    for (int n = 1; n <= 4; ++n) {
        test::TempDocs docs;
        fs::create_directories(SupportFolder());
        for (const auto& f : fs::directory_iterator(support_))
            fs::copy_file(f.path(), fs::path(DocsPath(f.path().filename().string(), "Support")));
        test::SimRig r{Profile::Program, false};
        r.vi.FailNextOpens = 1000;
        r.ts.clock.SetStepPerRead(1);
        std::vector<int> exits;
        Form1 w(r.s(), [&](int code) { exits.push_back(code); });
        r.ts.dialogs.msgAnswers = {MsgResult::Ignore};

        // The user picks demonstration n in the modal chooser.
        bool chose = false;
        QTimer picker;
        picker.setInterval(0);
        QObject::connect(&picker, &QTimer::timeout, [&] {
            auto* d = qobject_cast<DemoSelectWindow*>(w.registry().Existing("DemoSelect"));
            if (!d || !d->isVisible() || chose) return;
            chose = true;
            EXPECT_EQ(d->windowTitle(), "Select Demo");
            EXPECT_TRUE(d->Options[1]->isChecked()) << "the second choice is ticked on opening";
            d->Options[n - 1]->setChecked(true);
            if (n == 1) tam::test::SaveGrab(*d, "DemoSelect");
            if (n == 3) {
                // Enter presses "Select value and click", the window's default button.
                EXPECT_TRUE(d->Command1->isDefault());
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(d, &enter);
                EXPECT_FALSE(d->isVisible()) << "Enter did not choose";
                if (!d->isVisible()) return;
            }
            d->Command1->click();
        });
        picker.start();
        w.engine().Form_Load();
        picker.stop();
        ASSERT_TRUE(chose);
        ASSERT_TRUE(exits.empty()) << n;
        EXPECT_EQ(r.ts.dialogs.MessageTexts(),
                  (std::vector<std::string>{"No instrument found. Check USB and power leads. Click ignore for demo mode.",
                                            "Going into demo mode."}));
        EXPECT_EQ(r.m().Inst.DemoDataSet, n);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.PanelText(1), "GT-58/00042");
        EXPECT_EQ(w.PanelText(3), "12 Term Cal");
        auto* splash = qobject_cast<EEPROMdata*>(w.registry().Existing("EEPROMdata"));
        ASSERT_TRUE(splash);
        EXPECT_FALSE(splash->isVisible());
        EXPECT_EQ(splash->windowTitle(), "Initialising");
        if (n == 1) tam::test::SaveGrab(*splash, "EEPROMdata");

        // START, and STOP once a whole sweep has come in.
        const int points = r.m().Plan.NumPoints;
        QTimer stopper;
        stopper.setInterval(0);
        int last = 0;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            const int now = r.m().Run.PointIndex2;
            if (now >= points || now < last) w.StopMeasurement->click();
            last = now;
        });
        stopper.start();
        w.StartMeasurement->click();
        stopper.stop();
        EXPECT_TRUE(r.m().Run.SweepStopped);
        EXPECT_NE(r.m().Meas.S21[points / 2], std::complex<double>{});
        tam::test::SaveGrab(w, "demo" + std::to_string(n));
        // One channel is active, so the MARKERS panel reads out one graph's markers; the stepped
        // line opens in the time domain.
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(r.m().Disp.GraphSet[c].Active, c == 1) << n << ", channel " << c;
        EXPECT_EQ(r.m().Disp.GraphSet[1].Format, n == 4 ? "TD" : "LogMag") << n;

        // Marker 1 on, through the Markers panel: mid-band, or inside the line's low section.
        auto* markers = dynamic_cast<MarkersSet*>(w.registry().Get("MarkersSet"));
        ASSERT_TRUE(markers);
        markers->Option[1]->click();     // On
        markers->Option[2 + 1]->click(); // marker 1
        const auto& plan = r.m().Plan;
        const QString at = n == 4 ? "1.3" : QString::number((plan.StartFreq + plan.StopFreq) / 2e6);
        markers->Text1->setText(at);
        emit markers->Text1->textEdited(at);
        markers->Command2->click(); // Apply
        EXPECT_TRUE(r.m().Mark.MarkerSettings[1].Shown && r.m().Mark.MarkerSettings[1].IsActive) << n;
        tam::test::SaveGrab(w, "demo" + std::to_string(n) + "-marker");

        // File > Exit: asked, then the notice and the shut-down (no calibration saved in demo mode).
        r.ts.dialogs.msgAnswers = {MsgResult::Yes};
        w.MenuItem("Exit")->trigger();
        EXPECT_EQ(exits, std::vector<int>{0});
        auto* closing = qobject_cast<ShuttingDown*>(w.registry().Existing("ShuttingDown"));
        ASSERT_TRUE(closing);
        EXPECT_EQ(closing->windowTitle(), "Closing");
        if (n == 1) tam::test::SaveGrab(*closing, "ShuttingDown");
        EXPECT_FALSE(fs::exists(DocsPath("DefCal.cal")));
        EXPECT_TRUE(fs::exists(DocsPath("0042-log.txt")));
    }
}

// Shortcuts are held with the rest of the user's input while the start-up talks to the
// instrument, and again while Re-Start runs it: Esc (STOP) typed on the main window then does
// nothing, and works after. A menu of the main window that opens meanwhile (from code: nothing the
// user can do opens one) closes again, and a click on its item runs nothing.
TEST(StartupHeldInput, EscOnTheMainWindowWaitsForTheStartUpAndReStart) {
    test::TempDocs docs;
    test::SimRig r{Profile::Program, false};
    r.ts.clock.SetStepPerRead(1);
    Form1 w(r.s(), [](int) {});
    int stops = 0, abouts = 0;
    QObject::connect(w.StopMeasurement, &QPushButton::clicked, [&] { ++stops; });
    QAction* about = w.MenuItem("About");
    QObject::connect(about, &QAction::triggered, [&] { ++abouts; });
    int typed = 0;
    bool menuShown = false;
    QTimer typist;
    typist.setInterval(0);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (typed || !w.isVisible() || QApplication::activeModalWidget()) return;
        ++typed;
        test::TypeEsc(w);
        w.UserHelp->popup(w.mapToGlobal(QPoint(20, 20)));
        menuShown = w.UserHelp->isVisible();
        QTest::mouseClick(w.UserHelp->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          w.UserHelp->actionGeometry(about).center());
    });
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "Re-Start" : "start-up");
        typed = stops = abouts = 0;
        menuShown = false;
        typist.start();
        if (restart)
            w.MenuItem("ReStart")->trigger(); // both boxes answered Yes / OK
        else
            w.engine().Form_Load();
        typist.stop();
        EXPECT_EQ(typed, 1);
        EXPECT_EQ(stops, 0);
        EXPECT_TRUE(menuShown);
        EXPECT_EQ(abouts, 0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.UserHelp->isVisible());
        w.UserHelp->hide();
        test::TypeEsc(w);
        EXPECT_EQ(stops, 1);
    }
    EXPECT_TRUE(r.m().Inst.InstrumentOpen);
}

} // namespace

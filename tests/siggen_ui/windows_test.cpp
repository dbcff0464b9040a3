#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdlib>
#include <fstream>

#include "platform/qt/window_registry.h"
#include "siggen/freq_gen2_window.h"
#include "siggen/freq_gen_window.h"
#include "siggen/register_windows.h"
#include "siggen/siggen_rig.h"
#include "testsupport/during_the_run.h"
#include "testsupport/grab_as_shown.h"

using namespace tam;
using test::GenRig;

// With the link slow or gone, Apply recovers it and pumps events meanwhile: the user presses Apply
// and ON/OFF again and clicks the close box. The second presses do nothing; the window stays up
// until Apply has returned and unloads then, as its close box asks (the library shows the same
// window). The engine must outlive the handler that uses it.
TEST(FreqGenWindow, PressesAndTheCloseBoxDuringApplyWaitForIt) {
    struct Case {
        const char* name;
        Profile profile;
        bool silent; // the instrument never answers again (else one write fails and the link comes back)
    };
    for (const Case& k : {Case{"program, link back", Profile::Program, false},
                          Case{"program, silent", Profile::Program, true},
                          Case{"library, link back", Profile::Library, false}}) {
        SCOPED_TRACE(k.name);
        GenRig r(k.profile);
        FreqGen w(r.s());
        w.show();
        w.Text1->setText("1500");
        w.Text2->setText("-3");
        if (k.silent)
            r.vi.Silent = true;
        else
            r.vi.FailNextWrites = 1;
        const test::DuringTheRun during(w, [&] {
            w.Command1->click();
            w.Command3->click();
            w.close();
        });
        w.Command1->click();
        EXPECT_EQ(during.fired, 1); // the link recovery let the clicks in
        EXPECT_TRUE(during.shownAfter);
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(r.m().Inst.SigGenActive); // the close box skips the Close button's steps
        if (k.silent) {
            EXPECT_EQ(r.Boxes(), std::vector<std::string>{"No Response"});
            EXPECT_EQ(r.CommandsOf("YI").size(), 0u);
        } else {
            EXPECT_TRUE(r.Boxes().empty());
            EXPECT_EQ(r.CommandsOf("YI").size(), 1u);
            EXPECT_EQ(r.out().Starts, 1);
            EXPECT_NEAR(r.cw().Freq, 1500e6, 1e-3);
            EXPECT_NEAR(r.cw().LevelDbm, -3, 0.3);
        }
        // Unloaded: the next showing loads afresh.
        w.show();
        EXPECT_EQ(w.Text1->text(), "1000.0000");
        EXPECT_EQ(w.Command3->text(), "ON");
        w.hide();
    }
}

// With the link sound Apply pumps no events: Apply and ON/OFF pressed while it writes wait in the
// queue. They are refused as during a recovery, not run after it: one write, the output on.
TEST(FreqGenWindow, PressesQueuedDuringApplyAreRefused) {
    GenRig r;
    FreqGen w(r.s());
    w.show();
    w.Text1->setText("1500");
    const sim::VirtualInstrument::Command play = *r.vi.FindCommand("YI");
    bool queued = false, pressed = false;
    r.vi.AddCommand({"YI", play.ArgLength, [&](sim::VirtualInstrument& vi, const sim::Bytes& args) {
                         if (!queued)
                             QTimer::singleShot(0, &w, [&] {
                                 pressed = true;
                                 QTest::mouseClick(w.Command1, Qt::LeftButton);
                                 QTest::mouseClick(w.Command3, Qt::LeftButton);
                             });
                         queued = true;
                         play.Run(vi, args);
                     }});
    w.Command1->click();
    QCoreApplication::processEvents(); // the window's event loop, after Apply
    EXPECT_TRUE(pressed);
    EXPECT_EQ(r.CommandsOf("YI").size(), 1u);
    EXPECT_EQ(w.Command3->text(), "ON");
    EXPECT_FALSE(r.cw().SourceOff);
    EXPECT_NEAR(r.cw().Freq, 1500e6, 1e-3);
}

// The Close button and Esc while Apply runs: Close's steps run once Apply has returned.
TEST(FreqGenWindow, CloseDuringApplyRunsAfterIt) {
    GenRig r;
    FreqGen w(r.s());
    w.show();
    w.Text1->setText("1234");
    r.vi.FailNextWrites = 1;
    bool closeStepsWaited = false;
    const test::DuringTheRun during(w, [&] {
        w.Command2->click();
        test::PressEsc(w);
        closeStepsWaited = r.m().Inst.SigGenActive && !r.ts.shell.timer1;
    });
    w.Command1->click();
    EXPECT_TRUE(during.shownAfter);
    EXPECT_TRUE(closeStepsWaited);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(r.m().Inst.SigGenActive);
    EXPECT_TRUE(r.ts.shell.timer1);
    EXPECT_EQ(r.CommandsOf("YI").size(), 1u);
    // Hidden, not unloaded: the boxes keep their text.
    w.show();
    EXPECT_EQ(w.Text1->text(), "1234.0000");
}

TEST(FreqGenWindow, ApplyOffOnAndTheTwoCloses) {
    GenRig r;
    FreqGen w(r.s());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Signal Generator");
    EXPECT_EQ(w.Text1->text(), "1000.0000");
    EXPECT_EQ(w.Text2->text(), "0.0");
    EXPECT_TRUE(w.Command1->isDefault());
    w.Text1->setText("1234.56789");
    w.Text2->setText("7");
    w.Command1->click();
    EXPECT_EQ(w.Text1->text(), "1234.5679");
    EXPECT_EQ(w.Text2->text(), "6");
    EXPECT_NEAR(r.cw().Freq, 1234.5679e6, 1e-3);
    EXPECT_NEAR(r.cw().LevelDbm, 6, 0.3);
    w.Command3->click();
    EXPECT_EQ(w.Command3->text(), "OFF");
    EXPECT_TRUE(r.cw().SourceOff);
    tam::test::SaveGrab(w, "FreqGen");

    w.Command2->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(r.m().Inst.SigGenActive);
    EXPECT_TRUE(r.ts.shell.timer1);

    // The title-bar close unloads: the next showing starts afresh.
    w.show();
    EXPECT_EQ(w.Text1->text(), "1234.5679");
    w.close();
    EXPECT_FALSE(w.isVisible());
    w.show();
    EXPECT_EQ(w.Text1->text(), "1000.0000");
    EXPECT_EQ(w.Command3->text(), "ON");
    EXPECT_TRUE(r.m().Inst.SigGenActive);
}

TEST(FreqGen2Window, ControlsFollowTheEngine) {
    GenRig r;
    test::TempDocs docs;
    FreqGen2 w(r.s());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Signal generator utility");
    EXPECT_EQ(w.Panel1->text(), "Status: CW");
    EXPECT_EQ(w.Panel2->text(), "Trg: Free run");
    EXPECT_EQ(w.Text8->text(), "1000.000");
    EXPECT_EQ(w.Command10->text(), "Close window");
    EXPECT_TRUE(w.Option1->isChecked() && w.Option4->isChecked() && w.Option7->isChecked() &&
                w.Option10->isChecked());

    w.Option11->click();
    EXPECT_EQ(w.Panel1->text(), "Status: AM 400Hz");
    EXPECT_TRUE(w.Option11->isChecked());
    EXPECT_FALSE(w.Option10->isChecked() || w.Option1->isChecked());
    EXPECT_EQ(r.out().Entries.size(), 72u);
    // Clicking the selected option again changes nothing.
    r.vi.ClearTranscript();
    w.Option11->click();
    EXPECT_TRUE(w.Option11->isChecked());
    EXPECT_TRUE(r.vi.Commands().empty());

    w.Text9->setText("1500");
    w.Command11->click();
    EXPECT_TRUE(w.Command12->font().bold());
    EXPECT_FALSE(w.Option11->isChecked());
    EXPECT_EQ(w.Panel1->text(), "Status: Freq sweep");

    const std::string plan = docs.path() + "plan.dat";
    std::ofstream(plan) << "[FREQUENCYSWEEP]\n[PLAN]\n1 100\n2 200\n";
    r.ts.dialogs.fileAnswers.push_back(plan);
    w.Check1->click();
    EXPECT_TRUE(w.Check1->isChecked());
    EXPECT_FALSE(w.Text8->isEnabled());
    EXPECT_EQ(w.Text10->text(), "-");
    w.Option9->click();
    EXPECT_TRUE(w.Option6->isChecked());
    EXPECT_EQ(w.Panel2->text(), "Trig: Ext -edge");
    tam::test::SaveGrab(w, "FreqGen2");

    // The title-bar close hides it and drops the file sweeps.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.engine().plan.FreqPlanLoaded);
    EXPECT_FALSE(r.m().Inst.SigGenActive);
    w.show();
    w.Command10->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.Option4->isChecked() && w.Option7->isChecked());
}

TEST(SigGenWindows, RegisteredByName) {
    GenRig r;
    WindowRegistry reg;
    RegisterSigGenWindows(reg, r.s());
    EXPECT_NE(qobject_cast<FreqGen*>(reg.Get("FreqGen")), nullptr);
    EXPECT_NE(qobject_cast<FreqGen2*>(reg.Get("FreqGen2")), nullptr);
    EXPECT_TRUE(r.m().Inst.SigGenActive); // both windows loaded
}

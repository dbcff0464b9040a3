#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabletEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "model/textfmt.h"
#include "services/log_file.h"
#include "sim/stored_memory.h"
#include "platform/qt/window_registry.h"
#include "platform/qt/xy_graph.h"
#include "platform/text_file.h"
#include "service/amp_windows.h"
#include "service/eeprom_windows.h"
#include "service/info_windows.h"
#include "service/register_windows.h"
#include "service/service_rig.h"
#include "testsupport/during_the_run.h"
#include "testsupport/grab_as_shown.h"

using namespace tam;
using test::DuringTheRun;
using test::ServiceRig;

namespace {

double Val(const QLineEdit* e) {
    return LeadingNumber(e->text().toStdString());
}

} // namespace

TEST(ServiceWindows, RegisteredByName) {
    ServiceRig r;
    WindowRegistry reg;
    RegisterServiceWindows(reg, r.s());
    for (const char* name :
         {"HardwareInfo", "DiagnosticsTests", "EepromBk", "EepromRest", "P1dBForm", "AMtoPM"})
        EXPECT_TRUE(reg.Has(name)) << name;
}

TEST(HardwareInfoWindow, LoadsOnFirstShowingAndRefreshes) {
    ServiceRig r;
    HardwareInfo w(r.s());
    EXPECT_EQ(w.Text1->toPlainText(), "Text1");
    w.show();
    EXPECT_EQ(w.windowTitle(), "Hardware Information");
    EXPECT_TRUE(w.Text1->toPlainText().startsWith(" Model: \t\tGT58-72-61"));
    EXPECT_TRUE(w.Command2->isDefault());
    tam::test::SaveGrab(w, "HardwareInfo");
    w.Command1->click();
    EXPECT_FALSE(w.isVisible());
    r.vi.ClearTranscript();
    w.show(); // shown again: no read
    EXPECT_TRUE(r.vi.Commands().empty());
    w.Command2->click();
    EXPECT_EQ(r.CommandsOf("V").size(), 1u);
}

TEST(DiagnosticsWindow, StartTestsShowsTheResults) {
    ServiceRig r;
    r.LoadPlan(1e9, 2e9, 11);
    r.vi.SourceAmplitude = 0.70794578438413791;
    r.OnBox("Remove Connection from Port1 to Port2", [&r] { r.vi.Dut = sim::Reflects(0.0, 0.0); });
    test::TempDocs docs;
    DiagnosticsTests w(r.s());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Hardware Diagnostics");
    EXPECT_FALSE(r.ts.shell.timer1); // loading switched it off
    EXPECT_EQ(w.Text1->text(), " -");
    EXPECT_TRUE(w.Option1->isChecked());
    EXPECT_TRUE(w.Option4->isChecked());
    w.Command1->click();
    EXPECT_EQ(w.Text1->text(), "OK");
    EXPECT_EQ(w.Text5->text(), " OK");
    EXPECT_EQ(w.ProgressBar1->value(), 100);
    EXPECT_TRUE(w.TestsDone);
    w.Option3->click();
    EXPECT_EQ(r.m().Plan.ReturnToStart, 1);
    w.Option2->click();
    EXPECT_TRUE(r.m().Enh.MiscCorrOff);
    tam::test::SaveGrab(w, "DiagnosticsTests");
    w.Command2->click();
    EXPECT_TRUE(r.ts.shell.timer1);
    EXPECT_FALSE(w.isVisible());
}

TEST(EepromWindows, BackUpAndTheRefusedClose) {
    ServiceRig r;
    test::TempDocs docs;
    EepromBk bk(r.s());
    bk.show();
    EXPECT_EQ(bk.windowTitle(), "EEPROM Back Up");
    tam::test::SaveGrab(bk, "EepromBk");
    r.ts.dialogs.fileAnswers = {docs.path() + "/a.bak"};
    bk.Command1->click();
    std::string text, err;
    ASSERT_TRUE(ReadTextFile(docs.path() + "/a.bak", text, err));
    EXPECT_FALSE(bk.isVisible());

    EepromRest rest(r.s());
    rest.show();
    EXPECT_EQ(rest.windowTitle(), "Restore EEPROM");
    tam::test::SaveGrab(rest, "EepromRest");
    rest.c.Writing = true;
    rest.close();
    EXPECT_TRUE(rest.isVisible());
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "Writing to EEPROM. Cannot Interrupt");
    rest.c.Writing = false;
    rest.Command2->click();
    EXPECT_FALSE(rest.isVisible());
}

TEST(AmplifierWindows, P1dBCalibrateStartPrint) {
    ServiceRig r;
    r.ReceiverScaleTable();
    r.LoadPlan(1e9, 2e9, 11);
    int printed = 0;
    P1dBForm w(r.s(), [&printed](QWidget&) {
        ++printed;
        return std::string();
    });
    w.show();
    EXPECT_EQ(w.windowTitle(), "P1dB Utility");
    EXPECT_EQ(w.Frame1->title(), "Enter Values (port1 sweeps -20 to +3 dBm)");
    w.Text1->setText("1500");
    w.Command5->click();
    EXPECT_EQ(w.Command5->text(), "Calibrate*");
    r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 10, 0); });
    w.Command1->click();
    EXPECT_NEAR(Val(w.Text4), 10, 0.25);
    EXPECT_NEAR(Val(w.Text6), 15, 0.05);
    EXPECT_EQ(w.NTGraph1->TraceCount(), 2);
    EXPECT_EQ(w.NTGraph1->Points(1).size(), 24u);
    EXPECT_EQ(w.NTGraph1->XLabel(), "Pin (dBm)");
    EXPECT_EQ(w.NTGraph1->TraceName(1), "Pout");
    w.Check1->click();
    EXPECT_FALSE(w.Text1->isEnabled());
    tam::test::SaveGrab(w, "P1dBForm");
    w.Command3->click();
    EXPECT_EQ(printed, 1);
}

TEST(AmplifierWindows, AmPmCalibrateStartAndUnload) {
    ServiceRig r;
    r.ReceiverScaleTable();
    r.LoadPlan(1e9, 2e9, 11);
    AMtoPM w(r.s());
    w.show();
    EXPECT_EQ(w.windowTitle(), "AM to PM Utility");
    EXPECT_EQ(w.Text6->text(), "-6.00");
    w.Text1->setText("1500");
    w.Command5->click();
    EXPECT_EQ(w.Command5->text(), "Calibrate*");
    r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 10, 0.5); });
    w.Command1->click();
    EXPECT_NEAR(Val(w.Text4), 0.5, 0.02);
    EXPECT_EQ(w.NTGraph1->Points(0).size(), 21u);
    tam::test::SaveGrab(w, "AMtoPM");
    w.Command4->click(); // Close keeps the state
    w.show();
    EXPECT_EQ(w.Command5->text(), "Calibrate*");
    w.close(); // the title bar unloads
    w.show();
    EXPECT_EQ(w.Command5->text(), "Calibrate");
    EXPECT_EQ(w.Text1->text(), "1600.0000");
}

namespace {

// An amplifier window on an 11-point plan with its S21 calibration and the power table on the
// receivers' scale: in the program over a test of its own, in the library over the thread's
// shared test.
template <class Form, class Test>
struct AmplifierBench {
    explicit AmplifierBench(Profile p) : r(p), shared(r.s(), r.w) {
        r.ReceiverScaleTable();
        r.LoadPlan(1e9, 2e9, 11);
        w.reset(p == Profile::Library ? new Form(r.s(), shared) : new Form(r.s()));
        w->show();
    }
    ServiceRig r;
    Test shared;
    std::unique_ptr<Form> w;
};

} // namespace

// A "Use sweep plan" test lets the window breathe after every point: Start and Calibrate pressed
// again, the check boxes, Close, Esc and the close box all come in the middle of the run. None of
// them runs: every point keeps its own result and the window stays up (the library's window over
// its shared test the same).
TEST(AmplifierWindows, P1dBRunTakesNoOtherClickUntilItEnds) {
    for (Profile profile : {Profile::Program, Profile::Library}) {
        SCOPED_TRACE(profile == Profile::Library ? "library's shared test" : "program");
        AmplifierBench<P1dBForm, P1dBTest> b(profile);
        ServiceRig& r = b.r;
        P1dBForm& w = *b.w;
        w.Check1->click();
        w.Command5->click();
        ASSERT_EQ(w.Command5->text(), "Calibrate*");
        r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 8, 0); });
        r.ts.dialogs.Clear();
        const DuringTheRun during(w, [&] {
            for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
                     w.Command1, w.Command5, w.Check1, w.Check2, w.Check3, w.Command2})
                b->click();
            test::PressEsc(w);
            w.close();
        });
        w.Command1->click();
        EXPECT_EQ(during.fired, 1);
        EXPECT_TRUE(during.shownAfter);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Connect DUT"});
        EXPECT_TRUE(w.Check1->isChecked());
        EXPECT_FALSE(w.Check2->isChecked() || w.Check3->isChecked());
        const P1dBTest& t = w.engine();
        for (int i = 0; i < 11; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(t.P1dBList[static_cast<size_t>(i)], 8, 0.25);
            EXPECT_NEAR(t.GainList[static_cast<size_t>(i)], 15, 0.05);
        }
        EXPECT_NEAR(Val(w.Text4), 8, 0.25);
        EXPECT_NEAR(Val(w.Text6), 15, 0.05);
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);
        EXPECT_EQ(r.ts.shell.timer1, true);
        w.hide();
    }
}

namespace {

// Another of the program's modeless windows: a number box that the window acts on as it is
// edited, and a pad that counts the touches, drags and pen strokes reaching it.
struct OtherWindow : QWidget {
    struct Pad : QWidget {
        explicit Pad(QWidget* parent) : QWidget(parent) {
            setAttribute(Qt::WA_AcceptTouchEvents);
            setAcceptDrops(true);
            setFixedSize(60, 30);
        }
        bool event(QEvent* e) override {
            switch (e->type()) {
            case QEvent::TouchBegin:
            case QEvent::DragEnter:
            case QEvent::Drop:
            case QEvent::TabletPress:
                got.push_back(e->type());
                e->accept();
                return true;
            default:
                return QWidget::event(e);
            }
        }
        std::vector<QEvent::Type> got;
    };
    OtherWindow() {
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(box);
        lay->addWidget(pad);
        connect(box, &QLineEdit::textEdited, [this] { ++edits; });
        setWindowTitle("Markers");
        show();
    }
    QLineEdit* box = new QLineEdit("12.5");
    Pad* pad = new Pad(this);
    int edits = 0;
};

// The ways of input that no button or key of the user stands behind, each as the window system
// hands it to the widget.
struct Delivery {
    const char* what;
    QEvent::Type arrives;
    void (*deliver)(QWidget& pad);
};

// The text "99" dragged over the pad, as the window system's drag hands it on.
template <class DragEvent>
void DragText(QWidget& pad) {
    QMimeData text;
    text.setText("99");
    DragEvent e(pad.rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pad, &e);
}

const Delivery kDeliveries[] = {
    {"touch", QEvent::TouchBegin,
     [](QWidget& pad) {
         static QPointingDevice* const screen = QTest::createTouchDevice();
         QTest::touchEvent(&pad, screen).press(0, pad.rect().center(), &pad);
         QTest::touchEvent(&pad, screen).release(0, pad.rect().center(), &pad);
     }},
    {"drag in", QEvent::DragEnter, DragText<QDragEnterEvent>},
    {"drop", QEvent::Drop, DragText<QDropEvent>},
    {"pen", QEvent::TabletPress,
     [](QWidget& pad) {
         const QPointF at = pad.rect().center();
         QTabletEvent e(QEvent::TabletPress, QPointingDevice::primaryPointingDevice(), at, pad.mapToGlobal(at), 0.5,
                        0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
         QCoreApplication::sendEvent(&pad, &e);
     }},
};

// The centre of `w` in its window, where the window system's events are placed.
QPoint InWindow(QWidget& w) {
    return w.mapTo(w.window(), w.rect().center());
}

// A right click as the window system delivers it, which also brings the context menu; whether a
// popup opened (it is closed again).
bool RightClickOpensPopup(QWidget& w) {
    QTest::mouseClick(w.window()->windowHandle(), Qt::RightButton, Qt::NoModifier, InWindow(w));
    QWidget* popup = QApplication::activePopupWidget();
    if (popup) popup->close();
    return popup != nullptr;
}

// Text that an input method (compose, dead keys, IBus) commits, sent to the focused widget of the
// active window as the platform's input context does.
void CommitText(QWidget& w, const QString& text) {
    w.activateWindow();
    w.setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusObject() == &w; }));
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
}

} // namespace

// While a P1dB run pumps events, no input reaches the program's other windows: a right click on
// a number box there opens no context menu, and "Delete" in one that opens from code anyway does
// not run (the menu closes); text from an input method, a touch, a drag, a drop and a pen stroke
// do not arrive either, and the box's handler never runs inside the run's. The running window's
// own context menu opens as usual, and after the run the other window takes everything again.
TEST(AmplifierWindows, P1dBRunHoldsEveryInputToOtherWindows) {
    AmplifierBench<P1dBForm, P1dBTest> b(Profile::Program);
    ServiceRig& r = b.r;
    P1dBForm& w = *b.w;
    OtherWindow other;
    w.Check1->click();
    w.Command5->click();
    r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 8, 0); });
    bool ownMenu = false, otherMenu = true, deleteShown = false;
    QPointer<QMenu> menu;
    std::vector<QEvent::Type> padGot;
    const DuringTheRun during(w, [&] {
        ownMenu = RightClickOpensPopup(*w.Text7);
        otherMenu = RightClickOpensPopup(*other.box);
        CommitText(*other.box, "99");
        for (const Delivery& d : kDeliveries) d.deliver(*other.pad);
        padGot = other.pad->got;
        // A context menu of the box that opened all the same: "Delete" clicked on it.
        other.box->selectAll();
        menu = other.box->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(other.box->mapToGlobal(QPoint(2, 2)));
        QAction* del = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Delete") del = a;
        deleteShown = del && del->isEnabled() && menu->isVisible();
        if (del)
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(del).center());
        QCoreApplication::processEvents();
    });
    w.Command1->click();
    ASSERT_EQ(during.fired, 1);
    EXPECT_TRUE(ownMenu);
    EXPECT_FALSE(otherMenu);
    EXPECT_TRUE(deleteShown);
    EXPECT_TRUE(!menu || !menu->isVisible());
    EXPECT_TRUE(padGot.empty());
    EXPECT_EQ(other.box->text(), "12.5");
    EXPECT_EQ(other.edits, 0);
    EXPECT_NEAR(Val(w.Text4), 8, 0.25); // the run went through
    if (menu) menu->close();

    // After the run the same input reaches the other window.
    EXPECT_TRUE(RightClickOpensPopup(*other.box));
    other.box->deselect();
    other.box->end(false);
    CommitText(*other.box, "99");
    EXPECT_EQ(other.box->text(), "12.599");
    EXPECT_EQ(other.edits, 1);
    for (const Delivery& d : kDeliveries) {
        SCOPED_TRACE(d.what);
        other.pad->got.clear();
        d.deliver(*other.pad);
        EXPECT_EQ(other.pad->got, std::vector<QEvent::Type>{d.arrives});
    }
    w.hide();
}

// The AM-to-PM test pumps events only while the link recovers: the close box then, and the
// window shown again as the menu would, must neither free the test the level sweep is filling
// nor load it again (the library's shared test); nor may Start or Calibrate run inside it.
TEST(AmplifierWindows, AmPmCloseBoxDuringAStartWaitsForIt) {
    for (Profile profile : {Profile::Program, Profile::Library}) {
        SCOPED_TRACE(profile == Profile::Library ? "library's shared test" : "program");
        AmplifierBench<AMtoPM, AmPmTest> b(profile);
        ServiceRig& r = b.r;
        AMtoPM& w = *b.w;
        w.Text1->setText("1500");
        w.Command5->click();
        ASSERT_EQ(w.Command5->text(), "Calibrate*");
        r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 10, 0.5); });
        r.ts.dialogs.Clear();
        test::FailWriteAfter(r.vi, "YN", 8); // mid-sweep
        const DuringTheRun during(w, [&] {
            w.close();
            w.show();
            w.Command1->click();
            w.Command5->click();
            w.Command4->click();
            test::PressEsc(w);
        });
        w.Command1->click();
        EXPECT_EQ(during.fired, 1);
        EXPECT_TRUE(during.shownAfter);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Connect DUT"});
        EXPECT_EQ(w.Text4->text(), "0.50"); // measured at the calibrated point: not doubtful
        EXPECT_EQ(w.Command5->text(), "Calibrate*");
        EXPECT_EQ(w.Text1->text(), "1500.0000");
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);
        w.hide();
    }
}

// The diagnostics let the window breathe at every level step, with the port 1 level borrowed:
// "Start Tests" pressed again, an option, Close, Esc and the close box then do nothing. One run,
// logged once, its crosstalk checks at the user's level, which is in force again after it; the
// window stays up, so the main window cannot save the borrowed level meanwhile.
TEST(DiagnosticsWindow, StartTestsAndCloseWaitForTheRunningTests) {
    ServiceRig r;
    r.LoadPlan(1e9, 2e9, 11);
    r.m().Plan.TestLevel = -7.5f;
    test::TempDocs docs;
    DiagnosticsTests w(r.s());
    w.show();
    float levelThen = 0;
    const DuringTheRun during(w, [&] {
        levelThen = r.m().Plan.TestLevel;
        w.Command1->click();
        w.Option2->click();
        w.Command2->click();
        test::PressEsc(w);
        w.close();
    });
    w.Command1->click();
    EXPECT_EQ(during.fired, 1);
    EXPECT_FLOAT_EQ(levelThen, -17); // the first level step's
    EXPECT_TRUE(during.shownAfter);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(r.ts.shell.timer1); // Close did not run
    EXPECT_TRUE(w.Option1->isChecked());
    EXPECT_FALSE(r.m().Enh.MiscCorrOff);
    EXPECT_TRUE(w.TestsDone);
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -7.5f);
    ASSERT_TRUE(r.player->Played);
    EXPECT_NEAR(r.player->Played->LevelDbm, -7.5, 0.05);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), (std::vector<std::string>{"Connect Port1 to Port2 with Low Loss Cable",
                                                                     "Remove Connection from Port1 to Port2"}));
    std::string log, err;
    ASSERT_TRUE(ReadTextFile(LogFilePath(42), log, err));
    size_t runs = 0;
    for (size_t at = log.find("Diagnostics Tests Started."); at != std::string::npos;
         at = log.find("Diagnostics Tests Started.", at + 1))
        ++runs;
    EXPECT_EQ(runs, 1u);
    // After the run the window answers again.
    w.Command2->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(r.ts.shell.timer1);
}

// The demo run pumps no events: "Start Tests" and Esc pressed during it wait in the queue. They
// are refused as during a live run, not replayed after it: one run, and the window stays up.
TEST(DiagnosticsWindow, DemoRunRefusesWhatWasPressedDuringIt) {
    ServiceRig r;
    r.m().Inst.DemoActive = true;
    DiagnosticsTests w(r.s());
    w.show();
    int runs = 0; // the first box turns "OK" once a run
    bool pressed = false;
    QObject::connect(w.Text1, &QLineEdit::textChanged, [&](const QString& t) {
        if (t != "OK") return;
        if (!runs++)
            QTimer::singleShot(0, &w, [&] {
                pressed = true;
                QTest::mouseClick(w.Command1, Qt::LeftButton);
                QTest::keyClick(&w, Qt::Key_Escape);
            });
    });
    w.Command1->click();
    QCoreApplication::processEvents(); // the window's event loop, after the run
    EXPECT_TRUE(pressed);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Text5->text(), "OK");
    EXPECT_TRUE(r.vi.Commands().empty());
}

// Two good backups of different memories. While the restore of the first writes, the link drops
// for a moment; during the recovery "Start" is pressed again (the second file would be chosen),
// then "Close / Abort" and the close box: all three are told the restore cannot be interrupted,
// and the memory ends as the first file, whole.
TEST(EepromWindows, RestoreWhileWritingRefusesStartAndClose) {
    ServiceRig r;
    test::TempDocs docs;
    sim::StoredMemory first = r.vi.Store, second = r.vi.Store;
    for (int a = 20000; a < 20100; ++a)
        first[static_cast<size_t>(a)] = 0x11, second[static_cast<size_t>(a)] = 0x22;
    sim::SetStoredChecksum(first);
    sim::SetStoredChecksum(second);
    auto write = [&](const std::string& name, const sim::StoredMemory& mem) {
        EepromImage image;
        std::copy(mem.begin(), mem.end(), image.begin());
        const std::string path = docs.path() + "/" + name;
        EXPECT_TRUE(SaveTextFile(path, EepromFileText(image)).error.empty());
        return path;
    };
    r.ts.dialogs.fileAnswers = {write("first.bak", first), write("second.bak", second)};
    test::FailWriteAfter(r.vi, "EE", 100);
    EepromRest w(r.s());
    w.show();
    const DuringTheRun during(w, [&] {
        w.Command1->click();
        w.Command2->click();
        w.close();
    });
    w.Command1->click();
    EXPECT_EQ(during.fired, 1);
    EXPECT_TRUE(during.shownAfter);
    const std::string refusal = "Writing to EEPROM. Cannot Interrupt";
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{
                  "This will restore the EEPROM data in your VNA from data in your hard disk. Continue?",
                  "Data appears valid. Writing to EEPROM will take several minutes. Are you sure you want to continue?",
                  refusal, refusal, refusal}));
    ASSERT_EQ(r.ts.dialogs.fileAnswers.size(), 1u); // the second file was never asked for
    EXPECT_TRUE(r.vi.Store == first);
    EXPECT_EQ(r.player->Writes, 1024);
    EXPECT_FALSE(w.isVisible()); // hidden at the end of the restore
}

// The backup window alike: during a link recovery its "Back Up" and "Close / Abort" do nothing;
// the backup reads on and writes its file, and hides the window at its end.
TEST(EepromWindows, BackUpTakesNoOtherClickWhileItReads) {
    ServiceRig r;
    test::TempDocs docs;
    const std::string path = docs.path() + "/a.bak";
    r.ts.dialogs.fileAnswers = {path, docs.path() + "/b.bak"};
    test::FailWriteAfter(r.vi, "P", 100);
    EepromBk w(r.s());
    w.show();
    const DuringTheRun during(w, [&] {
        w.Command1->click();
        w.Command2->click();
        test::PressEsc(w);
        w.close();
    });
    w.Command1->click();
    EXPECT_EQ(during.fired, 1);
    EXPECT_TRUE(during.shownAfter);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              std::vector<std::string>{"This will create a copy of EEPROM data to your hard disk. Continue?"});
    std::string text, err;
    ASSERT_TRUE(ReadTextFile(path, text, err));
    EepromImage image;
    ASSERT_TRUE(ParseEepromFile(text, image));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), r.vi.Store.begin()));
    EXPECT_FALSE(w.isVisible());
}

// The identity window is not modal, and its read-out lets events in while the link recovers: a
// second Refresh, Close, Esc and the close box then do nothing, and the window shows the text it
// read.
TEST(HardwareInfoWindow, ReadOutTakesNoOtherClickWhileItReads) {
    ServiceRig r;
    HardwareInfo w(r.s());
    w.show();
    w.Text1->setPlainText("old");
    r.vi.ClearTranscript();
    test::FailWriteAfter(r.vi, "P", 5);
    const DuringTheRun during(w, [&] {
        w.Command2->click();
        w.Command1->click();
        test::PressEsc(w);
        w.close();
    });
    w.Command2->click();
    EXPECT_EQ(during.fired, 1);
    EXPECT_TRUE(during.shownAfter);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(r.CommandsOf("V").size(), 1u);
    EXPECT_TRUE(w.Text1->toPlainText().startsWith(" Model: \t\tGT58-72-61"));
    EXPECT_TRUE(r.ts.dialogs.MessageTexts().empty());
}

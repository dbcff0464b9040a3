/*
 * Tests for the main window (Form1) built on a test session whose fake dialogs record each message
 * shown and hand out queued answers, so a test reads what the user would have been told. Each test
 * makes a fresh MainWindow fixture, which sets up the session globals and applies the button faces
 * before the test touches the window. The tests cover several areas: the design (names, captions,
 * tooltips, frames, status panels, menu tree), the behaviour of buttons, options and shortcuts,
 * the scaling of controls from twips into pixels, and the close box. Exit codes are collected
 * rather than ending the process.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/form1.h"
#include "graph/colour_convert.h"
#include "instrument/demo_sim.h"
#include "instrument/sweep_rig.h"
#include "instrument/usb_link.h"
#include "platform/docs_folder.h"
#include "sim/demo_data.h"
#include "testsupport/grab_as_shown.h"

using namespace tam;

namespace {

// A main window on a test session, its exits recorded.
struct MainWindow {
    // The session comes first: its dialogs and model are what the window reads and reports
    // through.
    test::TestSession ts;
    // Codes passed to the window's exit callback, in order, instead of leaving the program.
    std::vector<int> exits;
    // Declared after ts and exits so both are built before the window that uses them, since
    // members initialise in declaration order.
    Form1 w{ts.s, [this](int code) { exits.push_back(code); }};
    // Globals are initialised before the faces are applied, and both happen before any test code,
    // so every test starts from the default state (for example SmoothOff and DisplayData ticked).
    MainWindow() {
        ts.s.InitGlobals();
        w.engine().ApplyButtonFaces();
    }
    DataModel& m() { return ts.m(); }
    // Button faces are compared through the palette's Button role against ColourToQColor of the
    // colour settings.
    QColor Face(QPushButton* b) const { return b->palette().color(QPalette::Button); }
};

} // namespace

// Holds a documents folder for the test's lifetime, so anything the window writes goes there.
TEST(Form1, ControlsCarryTheirCaptionsTooltipsAndNames) {
    test::TempDocs docs;
    MainWindow f;
    Form1& w = f.w;
    EXPECT_EQ(w.windowTitle(), "GT58-72-61 VNA Control");
    // An empty tip means the control must have no tooltip; frames use only name and caption.
    struct Control {
        const char* name;
        const char* caption;
        const char* tip;
    };
    const Control buttons[] = {
        {"StartMeasurement", "START", "Click to start sweep measurements"},
        {"StopMeasurement", "STOP", "Click to stop sweep measurements"},
        {"ManTrigButton", "Manual", ""},
        {"SetDomain", "TD Options", "Click to set time domain parameters"},
        {"Cursors", "Markers", "Click to set markers"},
        {"LimiLines", "Limit Lines", "Click to set limit lines"},
        {"SetDisplay", "Display", "Click to set display parameters"},
        {"SetEnhancement", "Enhancement", "Click to set measurement enhancement paramaters"},
        {"SetCal", "Calibration", "Click to set calibration parameters"},
        {"SetMemory", "Memory", "Click to set memory options"},
    };
    // Controls are looked up by object name; ASSERT names the missing control and ends the test
    // there instead of dereferencing null.
    for (const Control& c : buttons) {
        auto* b = w.findChild<QPushButton*>(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text(), c.caption);
        EXPECT_EQ(b->toolTip(), c.tip);
    }
    const Control options[] = {
        {"AverOff", "Off", "Turn averaging off"},
        {"AverOn", "On", "Turn averaging on"},
        {"SmoothOff", "Off", "Turn smoothing off"},
        {"SmoothOn", "On", "Turn smoothing on"},
        {"DisplayData", "Data", "Display data only"},
        {"DisplayMem_Data", "Data and Memory", "Display data and memory"},
        {"MemoryMath", "Memory Math", "Display result of vector math"},
        {"FreeRun", "Free run", "Normal free running mode"},
        {"PosTrigger", "+Trigger", "Sweep triggers on + edge of ext trig signal"},
        {"NegTrigger", "- Trigger", "Sweep triggers on - edge of ext trig signal"},
        {"ManTrigger", "", ""},
    };
    for (const Control& c : options) {
        auto* r = w.findChild<QRadioButton*>(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->text(), c.caption);
        EXPECT_EQ(r->toolTip(), c.tip);
    }
    // For group boxes the caption is the frame's title, and every frame title must be bold.
    const Control frames[] = {{"Measurement", "Measurement", ""}, {"AveragingCtrl", "Averaging", ""},
                              {"SmootCtrl", "Smoothing", ""},     {"DisplaySelect", "Display", ""},
                              {"TriggerSelect", "Trigger", ""},   {"SetParameters", "Set Parameters", ""}};
    for (const Control& c : frames) {
        auto* g = w.findChild<QGroupBox*>(c.name);
        ASSERT_NE(g, nullptr) << c.name;
        EXPECT_EQ(g->title(), c.caption);
        EXPECT_TRUE(g->font().bold());
    }
    // Parentage matters for layout: SetCal sits on the central widget over the frame, not inside
    // it.
    EXPECT_EQ(w.StartMeasurement->parentWidget(), w.Measurement);
    EXPECT_EQ(w.SetCal->parentWidget(), w.centralWidget()) << "over the frame, on the window";
    EXPECT_EQ(w.Cursors->parentWidget(), w.SetParameters);
    // The five timers exist as named children even before any of them is started.
    for (const char* t : {"Timer1", "Timer2", "Timer3", "Timer4", "Timer5"})
        EXPECT_NE(w.findChild<QTimer*>(t), nullptr) << t;
    // After the defaults: smoothing Off and display Data ticked, Free run from the design.
    EXPECT_TRUE(w.SmoothOff->isChecked());
    EXPECT_TRUE(w.DisplayData->isChecked());
    EXPECT_TRUE(w.FreeRun->isChecked());
    // Averaging starts with neither option ticked, unlike smoothing and display.
    EXPECT_FALSE(w.AverOn->isChecked() || w.AverOff->isChecked());
}

TEST(Form1, StatusBarPanelsAndMenuTree) {
    MainWindow f;
    Form1& w = f.w;
    // Panels are numbered 1 to 9, so panel p is checked against entry p - 1.
    const char* texts[] = {"0000",        "USB, 500 Kb/s", "UNCAL",     "P1 Level: 0dBm", "Sweep Off",
                           "29.9700 MHz", "Pts: 201",      "BW: 10kHz", "Aver: 1"};
    const char* tips[] = {"Instrument S/N:",           "USB port, data rate",    "Cal Status",
                          "Test Signal Level",         "Sweep Status",           "Frequency sweep step size",
                          "Number of sweep points",    "Receiver bandwidth",     "Number of averages in use"};
    for (int p = 1; p <= 9; ++p) {
        auto* l = w.statusBar()->findChild<QLabel*>(QString("Panel%1").arg(p));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), texts[p - 1]);
        EXPECT_EQ(l->toolTip(), tips[p - 1]);
    }
    EXPECT_EQ(w.statusBar()->objectName(), "StatusBar1");
    // Text set through the session shell must reach the window's panel 5.
    f.ts.s.shell().SetStatusPanel(5, "SWEEP ON");
    EXPECT_EQ(w.PanelText(5), "SWEEP ON");

    std::vector<std::pair<QString, QStringList>> tree;
    // The tree pairs each menu's object name with its caption, and each item's name with its text;
    // it is compared whole, so order and exact spacing (as in "Add  Graphics Label") matter.
    for (QAction* top : w.menuBar()->actions()) {
        QStringList items;
        for (QAction* a : top->menu()->actions()) items << a->objectName() + "=" + a->text();
        tree.push_back({top->menu()->objectName() + "=" + top->text(), items});
    }
    const std::vector<std::pair<QString, QStringList>> want = {
        {"Files=File",
         {"LoadCal=Load Cal and Status", "SaveCal=Save Cal and Status", "SaveStatus=Save Status",
          "Printgraphics=Print Graphics", "SaveGraphics=Save Graphics", "UserLabel=Add  Graphics Label",
          "SaveMeasurements=Save Measurements", "LoadMeasFile=Load Measurements", "LoadFacCal=Load factory cal",
          "Exit=Exit"}},
        {"ToolItems=Tools",
         {"CalKit=Calibration Kit", "SetColour=Colour Scheme", "HardwareID=Hardware ID",
          "Diagnostics=Diagnostic Tests", "SaveEEPROM=Back Up EEPROM", "RestoreEEPROM=Restore EEPROM",
          "ReStart=Re-Start Program", "ViewLog=View Log"}},
        {"Utilities=Utilities",
         {"SigGen=Signal Generator", "P1dB=Gain Compression", "AMtoPMConversion=AM to PM",
          "CompareData=Compare Data"}},
        {"UserHelp=Help", {"UsersGuide=Users Guide", "About=About"}},
    };
    EXPECT_EQ(tree, want);
}

TEST(Form1, RegisteredWindowsOpenFromTheirItems) {
    MainWindow f;
    Form1& w = f.w;
    // These entries and both sweep buttons are enabled straight after construction.
    EXPECT_TRUE(w.MenuItem("About")->isEnabled());
    EXPECT_TRUE(w.MenuItem("CalKit")->isEnabled()) << "the kit window registers with the main window";
    EXPECT_TRUE(w.MenuItem("LoadCal")->isEnabled());
    EXPECT_TRUE(w.StartMeasurement->isEnabled() && w.StopMeasurement->isEnabled());

    // Existing returns the window already made by the trigger, so it must be visible.
    w.MenuItem("CalKit")->trigger();
    EXPECT_TRUE(w.registry().Existing("CalKitForm")->isVisible());
    ASSERT_TRUE(w.Cursors->isEnabled());
    w.Cursors->click();
    EXPECT_TRUE(w.registry().Existing("MarkersSet")->isVisible());
    // Opening the markers panel turns the Markers button face to DoneColour.
    EXPECT_EQ(f.Face(w.Cursors), ColourToQColor(f.m().Col.DoneColour));
    // HasForm is true only for a registered name and false for an unknown one.
    EXPECT_TRUE(f.ts.s.shell().HasForm("CalKitForm"));
    EXPECT_FALSE(f.ts.s.shell().HasForm("NoSuchWindow"));
}

TEST(Form1, StartWithoutCalibrationThenEscapePressesStop) {
    MainWindow f;
    Form1& w = f.w;
    const auto& col = f.m().Col;
    w.ScaleMainWindow();
    w.show();
    // With no calibration START warns "No Calibration" yet still leaves Timer4 running every 300
    // ms.
    w.StartMeasurement->click();
    EXPECT_EQ(f.ts.dialogs.MessageTexts(), std::vector<std::string>{"No Calibration"});
    EXPECT_TRUE(w.Timer4->isActive());
    EXPECT_EQ(w.Timer4->interval(), 300);

    // The faces of a sweep, and options disabled, as START leaves them when a loop ends by itself.
    f.ts.s.shell().SetTriggerOptionsEnabled(false);
    // Poses the state a sweep loop leaves: START face done, STOP face normal, trigger options
    // already disabled above.
    w.engine().SetButtonFace("StartMeasurement", col.DoneColour);
    w.engine().SetButtonFace("StopMeasurement", col.ColButton);
    EXPECT_FALSE(w.PosTrigger->isEnabled());
    EXPECT_EQ(f.Face(w.StopMeasurement), ColourToQColor(col.ColButton));
    // The Escape shortcut is found by its key among the window's shortcuts; if several match, the
    // last one is used.
    QShortcut* esc = nullptr;
    for (QShortcut* sc : w.findChildren<QShortcut*>())
        if (sc->key() == QKeySequence(Qt::Key_Escape)) esc = sc;
    ASSERT_NE(esc, nullptr);
    // Emitting activated directly acts as STOP: the trigger options come back and the two faces
    // swap.
    emit esc->activated();
    EXPECT_TRUE(w.PosTrigger->isEnabled() && w.ManTrigger->isEnabled());
    EXPECT_EQ(f.Face(w.StartMeasurement), ColourToQColor(col.ColButton));
    EXPECT_EQ(f.Face(w.StopMeasurement), ColourToQColor(col.DoneColour));
    // Without this the face checks above could pass with both colours equal.
    EXPECT_NE(ColourToQColor(col.ColButton), ColourToQColor(col.DoneColour));
    tam::test::SaveGrab(w, "Form1");
}

TEST(Form1, OptionClicksRunTheirHandlersOnceAndTheNoticeFollowsTheEngine) {
    MainWindow f;
    Form1& w = f.w;
    w.show();
    // Memory math with nothing in memory is refused: one message, and the tick stays on Data.
    w.MemoryMath->click();
    EXPECT_EQ(f.ts.dialogs.MessageTexts(), std::vector<std::string>{"No Data in Memory"});
    EXPECT_TRUE(w.DisplayData->isChecked());
    EXPECT_FALSE(w.MemoryMath->isChecked());
    // A click on the ticked option keeps it ticked and runs nothing.
    w.DisplayData->click();
    EXPECT_TRUE(w.DisplayData->isChecked());
    EXPECT_EQ(f.ts.dialogs.shown.size(), 1u);

    // A sweep marked running with averaging set to 4 makes AverOn defer its change: the Updating
    // notice appears, and STOP takes it away.
    f.m().Run.SweepStopped = false;
    f.m().Enh.AverSetting = 4;
    w.AverOn->click();
    EXPECT_TRUE(w.AverOn->isChecked() && !w.AverOff->isChecked());
    ASSERT_TRUE(w.Updating->isVisible());
    EXPECT_EQ(w.Updating->windowTitle(), "Enhancement Update");
    EXPECT_EQ(w.Updating->findChild<QLabel*>()->text(), "Updating at end of sweep");
    tam::test::SaveGrab(*w.Updating, "Updating");
    w.StopMeasurement->click();
    EXPECT_FALSE(w.Updating->isVisible());
}

TEST(Form1, MemoryMathPutsTheMarkersBackOnTheDataTrace) {
    MainWindow f;
    Form1& w = f.w;
    // Memory marked loaded lets both memory displays be chosen without a warning.
    f.m().Disp.MemLoaded = true;
    w.DisplayMem_Data->click();
    // A marker is put on the memory trace first so the move back to the data trace can be seen.
    auto& mk = w.graph().st.Markers[2][3];
    mk.Trace = kTraceMemory;
    w.MemoryMath->click();
    EXPECT_EQ(mk.Trace, kTraceData);
    EXPECT_EQ(f.m().Disp.DisplayMode, "Memory+");
    EXPECT_TRUE(f.ts.s.shell().ApplyMemoryMathEnabled());
}

TEST(Form1, ScalingPlacesTheControlsInPixels) {
    MainWindow f;
    Form1& w = f.w;
    // The screen is given in twips; the expected pixel sizes are the scaled design twips converted
    // down, as the comments below give.
    const MainLayout l = ScaleMainWindow(f.m(), 28800, 16200);
    w.ApplyLayout(l);
    EXPECT_EQ(w.PicGraph->geometry(), QRect(45, 23, 1757, 744));
    // The drawing canvas takes the picture box's pixel size.
    EXPECT_EQ(f.w.canvas().Width(), 1757);
    EXPECT_EQ(f.w.canvas().Height(), 744);
    EXPECT_EQ(w.ManTrigButton->height(), 21); // 255 x 1.2625 twips
    EXPECT_EQ(w.PosTrigger->height(), 24);    // 195 x 1.875 twips
    EXPECT_EQ(w.FreeRun->height(), 18);       // 195 x 1.40625 twips
}

// Where every caption fits as the scaling sizes it, every control stays where the scaling puts it
// (an option inside a frame may still reach further right over free room, and grow to hold its
// circle).
TEST(Form1, ScaledPlacesStandWhereTheCaptionsFit) {
    // Three common screen sizes, converted to twips the same way the window converts back.
    for (auto [width, height] : {std::pair{1366, 768}, std::pair{1600, 1000}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(width);
        MainWindow f;
        const MainLayout l = ScaleMainWindow(f.m(), width * kTwipsPerPixel, height * kTwipsPerPixel);
        f.w.ApplyLayout(l);
        for (const auto& c : l.Controls) {
            const TwipRect& r = c.Rect;
            // What the layout asks for, converted into pixels field by field.
            QRect want(TwipsToPixels(r.Left), TwipsToPixels(r.Top), TwipsToPixels(r.Width), TwipsToPixels(r.Height));
            const QWidget* w = f.w.findChild<QWidget*>(QString::fromStdString(c.Name));
            const QRect got = w->geometry();
            // Options get three allowances: they may be wider, at least as tall as the circle plus
            // 2, and up to 3 pixels lower; e.g. want top 100 and got 102 passes, but got 104
            // fails.
            if (qobject_cast<const QRadioButton*>(w)) {
                want.setWidth(std::max(want.width(), got.width()));
                // As tall as its circle and a row each side, a few pixels lower where the option
                // above it has grown so.
                const int circle = w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w);
                want.setHeight(std::max(want.height(), circle + 2));
                if (got.top() > want.top() && got.top() - want.top() <= 3) want.moveTop(got.top());
            }
            EXPECT_EQ(got, want) << c.Name;
        }
    }
}

// The design's narrow frames were drawn for a narrower face: no option or frame caption may be cut
// off at the design size, where the frames are narrowest.
TEST(Form1, CaptionsFitTheirFrames) {
    MainWindow f;
    Form1& w = f.w;
    // The design layout is where the frames are narrowest, the hardest case for the captions.
    w.ApplyLayout(DesignLayout());
    for (QRadioButton* r : {w.AverOff, w.AverOn, w.SmoothOff, w.SmoothOn, w.DisplayData, w.DisplayMem_Data,
                            w.MemoryMath, w.FreeRun, w.PosTrigger, w.NegTrigger}) {
        // Room is the option's own width or what is left of the frame from its x, whichever is
        // less, minus 20 for the circle; e.g. width 80 at x 20 in a 90-wide frame gives min(80,
        // 70) - 20 = 50.
        const int room = std::min(r->width(), r->parentWidget()->width() - r->x()) - 20;
        EXPECT_LE(QFontMetrics(r->font()).horizontalAdvance(r->text()), room) << r->objectName().toStdString();
        // The captions must fit without the font shrinking below 6 points.
        EXPECT_GE(r->font().pointSizeF(), 6.0);
    }
    for (QGroupBox* g : {w.AveragingCtrl, w.SmootCtrl, w.DisplaySelect, w.TriggerSelect})
        EXPECT_LE(QFontMetrics(g->font()).horizontalAdvance(g->title()), g->width() - 8) << g->objectName().toStdString();
    EXPECT_TRUE(w.Measurement->font().bold());
}

TEST(Form1, CloseBoxAsksAndEndsWithoutSaving) {
    test::TempDocs docs;
    MainWindow f;
    Form1& w = f.w;
    w.show();
    // Answers are used in order: No refuses the close, so the window stays and nothing exits.
    f.ts.dialogs.msgAnswers = {MsgResult::No};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(f.exits.empty());
    // Yes accepts the close and the exit callback gets code 0.
    f.ts.dialogs.msgAnswers = {MsgResult::Yes};
    EXPECT_TRUE(w.close());
    EXPECT_EQ(f.exits, std::vector<int>{0});
    // The same question is asked on both attempts.
    EXPECT_EQ(f.ts.dialogs.MessageTexts(),
              (std::vector<std::string>(2, "This will exit the program without saving the current calibration. Continue? ")));
    // The exit skips the save: no default calibration file appears in the documents folder.
    EXPECT_FALSE(std::filesystem::exists(docs.path() + "/DefCal.cal"));
}

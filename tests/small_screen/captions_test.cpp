// Every window's captions as the program shows them on a laptop's screen (and, run again, on the
// narrower screens): readable, whole, and on the background of the window around them.
#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "app/main_window_rig.h"
#include "caldialogs/register_cal_window.h"
#include "platform/qt/window_registry.h"
#include "testsupport/caption_check.h"
#include "testsupport/grab_as_shown.h"

using namespace tam;

namespace {

// The start-up's order: the main window scaled to the screen and the colour scheme applied, which
// creates the windows it colours, hidden; then the main window shown, then each window in turn.
TEST(Captions, EveryWindowIsReadableAndOnOneBackground) {
    test::MainWindowRig f;
    f.w.ScaleMainWindow();
    f.w.ApplySchemeToWindows();
    f.w.show();
    QApplication::processEvents();
    std::vector<std::string> faults = test::UnreadableCaptions(&f.w);
    for (const std::string& s : test::StrayBackgrounds(&f.w)) faults.push_back(s);
    test::SaveGrab(f.w, "shown_Form1");
    for (const QString& name : f.w.registry().Names()) {
        QWidget* w = f.w.registry().Get(name);
        w->show();
        QApplication::processEvents();
        for (const std::string& s : test::UnreadableCaptions(w)) faults.push_back(s);
        // The notices coloured in window and frame only: their labels keep a colour of their own.
        const bool framesOnly = name.startsWith("Updating") || name == "ShuttingDown" || name == "SweepStopping";
        if (!framesOnly)
            for (const std::string& s : test::StrayBackgrounds(w)) faults.push_back(s);
        if (const char* dir = std::getenv("TAMBREL_GRAB_DIR"); dir && *dir)
            w->grab().save(QString::fromUtf8(dir) + "/shown_" + name + ".png");
        w->hide();
    }
    std::string seen;
    for (const std::string& s : faults) seen += s + "\n";
    EXPECT_TRUE(faults.empty()) << seen;
}

// The frames of the row under the graph take the room their captions want within the window, which
// keeps the width the scaling gives it: left to right without overlapping, a margin short of its
// right edge, each frame's buttons wholly inside it, those that stand over the last frame too.
TEST(Captions, TheMainWindowsRowStaysWithinTheWindow) {
    test::MainWindowRig f;
    f.w.ScaleMainWindow();
    f.w.show();
    QApplication::processEvents();
    const QRect screen = f.w.screen()->geometry();
    DataModel scaled;
    const MainLayout l = tam::ScaleMainWindow(scaled, screen.width() * kTwipsPerPixel, screen.height() * kTwipsPerPixel);
    EXPECT_EQ(f.w.width(), TwipsToPixels(l.Window.Width));
    int right = -1;
    for (const QGroupBox* g : {f.w.Measurement, f.w.AveragingCtrl, f.w.SmootCtrl, f.w.DisplaySelect, f.w.TriggerSelect,
                               f.w.SetParameters}) {
        EXPECT_GT(g->x(), right + 1) << g->objectName().toStdString();
        right = g->geometry().right();
        for (const QPushButton* b : g->findChildren<QPushButton*>())
            EXPECT_TRUE(g->contentsRect().contains(b->geometry())) << b->objectName().toStdString();
    }
    EXPECT_LT(right, f.w.centralWidget()->width() - 4);
    for (const QPushButton* b : {f.w.SetDisplay, f.w.SetEnhancement, f.w.SetCal, f.w.SetMemory})
        EXPECT_TRUE(f.w.SetParameters->geometry().contains(b->geometry())) << b->objectName().toStdString();
}

// Every option shows its circle whole: as tall as the style's circle, the circle inside it, and no
// option of a frame lying over another (the design's options are shorter than this style's circle
// on a screen of the design's height: the main window's trigger column and Averaging "On").
TEST(Captions, EveryOptionsCircleIsWhole) {
    test::MainWindowRig f;
    f.w.ScaleMainWindow();
    f.w.ApplySchemeToWindows();
    std::vector<std::pair<QString, QWidget*>> windows{{"Form1", &f.w}};
    for (const QString& name : f.w.registry().Names()) windows.emplace_back(name, f.w.registry().Get(name));
    std::vector<std::string> faults;
    for (const auto& [name, w] : windows) {
        w->show();
        QApplication::processEvents();
        const auto options = w->findChildren<QRadioButton*>();
        // An option's circle, in its frame.
        auto circle = [](QRadioButton* r) {
            QStyleOptionButton o;
            o.initFrom(r);
            o.text = r->text();
            return r->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &o, r).translated(r->pos());
        };
        for (QRadioButton* r : options) {
            if (!r->isVisibleTo(w)) continue;
            const std::string where = name.toStdString() + " " + r->objectName().toStdString() + " \"" +
                                      r->text().toStdString() + "\"";
            if (!r->geometry().contains(circle(r)))
                faults.push_back(where + ": " + std::to_string(r->height()) + " pixels tall, circle " +
                                 std::to_string(circle(r).height()));
            for (QRadioButton* other : options) {
                if (other == r || other->parentWidget() != r->parentWidget() || !other->isVisibleTo(w) ||
                    other->y() < r->y())
                    continue;
                if (other->geometry().intersects(r->geometry()))
                    faults.push_back(where + " lies over " + other->objectName().toStdString());
                if (circle(other).intersects(circle(r).adjusted(-1, -1, 1, 1)))
                    faults.push_back(where + ": its circle touches " + other->objectName().toStdString() + "'s");
            }
        }
        if (name != "Form1") w->hide();
    }
    std::string seen;
    for (const std::string& s : faults) seen += s + "\n";
    EXPECT_TRUE(faults.empty()) << seen;
}

// The library's builds of the calibration window and its steps, which the library shows over its
// calibration window: the same checks (the library applies no colour scheme).
TEST(Captions, TheLibrarysCalibrationWindowsAreReadable) {
    test::TestSession ts(Profile::Library);
    ts.s.InitGlobals();
    WindowRegistry registry;
    RegisterCalWindow(registry, ts.s);
    std::vector<std::string> faults;
    for (const QString& name : registry.Names()) {
        QWidget* w = registry.Get(name);
        w->show();
        QApplication::processEvents();
        for (const std::string& s : test::UnreadableCaptions(w)) faults.push_back("library " + s);
        for (const std::string& s : test::StrayBackgrounds(w)) faults.push_back("library " + s);
        if (const char* dir = std::getenv("TAMBREL_GRAB_DIR"); dir && *dir)
            w->grab().save(QString::fromUtf8(dir) + "/shown_lib_" + name + ".png");
        w->hide();
    }
    registry.DestroyAll();
    std::string seen;
    for (const std::string& s : faults) seen += s + "\n";
    EXPECT_TRUE(faults.empty()) << seen;
}

} // namespace

// Which window a window belongs to: the panels the main window opens are its owned windows (the
// window manager keeps them above it), and a box or file dialog belongs to the window that asks.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "caldialogs/cal_kit_form.h"
#include "caldialogs/calibration.h"
#include "platform/qt/window_placement.h"
#include "main_window_rig.h"
#include "testsupport/fakes.h"
#include "testsupport/mixed_dialogs.h"
#include "testsupport/modal_answer.h"

using namespace tam;

namespace {

struct StackingWindow : test::MainWindowRig {
    test::MixedDialogs dialogs{ts.s, ts.dialogs, &w};
    StackingWindow() {
        w.show();
        Activate(&w);
    }
    // As the user's click on a window does.
    static void Activate(QWidget* win) {
        win->activateWindow();
        for (int i = 0; i < 100 && QApplication::activeWindow() != win; ++i) QApplication::processEvents();
    }
};

// The window a shown window is kept above by the window manager: its transient parent, which the
// window manager hears of for dialog and tool windows only.
QWindow* KeptAbove(QWidget* w) {
    const Qt::WindowType t = w->windowType();
    if (!w->windowHandle() || (t != Qt::Dialog && t != Qt::Tool)) return nullptr;
    return w->windowHandle()->transientParent();
}

TEST(WindowStacking, PanelsOpenedFromTheMainWindowStayAboveIt) {
    StackingWindow f;
    const std::pair<QPushButton*, const char*> cases[] = {
        {f.w.SetDisplay, "DisplayPara"}, {f.w.Cursors, "MarkersSet"}, {f.w.SetDomain, "TDR_Opts"},
        {f.w.LimiLines, "NewLimitsSet"}};
    for (const auto& [button, form] : cases) {
        SCOPED_TRACE(form);
        button->click();
        QWidget* panel = f.w.registry().Existing(form);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->isWindow());
        EXPECT_EQ(panel->parentWidget(), &f.w);
        EXPECT_EQ(KeptAbove(panel), f.w.windowHandle());
        panel->hide();
    }
    // The windows other windows open are the main window's too (the kit window from the
    // calibration window, the Touchstone loader from the menu).
    for (const char* form : {"CalKitForm", "LoadMeas"}) {
        QWidget* panel = f.w.registry().Get(form);
        ASSERT_NE(panel, nullptr) << form;
        EXPECT_EQ(panel->parentWidget(), &f.w) << form;
    }
}

// The calibration window (modal, from the main window) stands above the main window, and its own
// message stands over it, not over the main window, so it stays in front while the user reads.
TEST(WindowStacking, CalibrationWindowsBoxBelongsToIt) {
    StackingWindow f;
    f.ts.m().ThruAvail = false;
    Calibration* cal = nullptr;
    QWindow* calAbove = nullptr;
    QWidget* owner = nullptr;
    QWindow* above = nullptr;
    QString text;
    test::AnswerNextModal([&](QWidget* shown) {
        cal = dynamic_cast<Calibration*>(shown);
        ASSERT_NE(cal, nullptr);
        calAbove = KeptAbove(cal);
        StackingWindow::Activate(cal);
        f.dialogs.realMessages = true;
        test::AnswerNextModal(
            [&](QWidget* box) {
                text = static_cast<QMessageBox*>(box)->text();
                owner = box->parentWidget();
                above = KeptAbove(box);
                static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
            },
            cal);
        cal->Option7->click();
        f.dialogs.realMessages = false;
        cal->hide();
    });
    f.w.SetCal->click();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->parentWidget(), &f.w);
    EXPECT_EQ(calAbove, f.w.windowHandle());
    EXPECT_EQ(text, "Cal kit (Port 1/2) does not have calibrated Thru Standard.");
    EXPECT_EQ(owner, cal);
    EXPECT_EQ(above, cal->windowHandle());
}

// The kit window's file dialog belongs to the kit window, which is in front again afterwards.
TEST(WindowStacking, KitWindowsFileDialogBelongsToIt) {
    StackingWindow f;
    auto* kit = dynamic_cast<CalKitForm*>(f.w.registry().Get("CalKitForm"));
    ASSERT_NE(kit, nullptr);
    kit->show();
    StackingWindow::Activate(kit);
    f.dialogs.realFiles = true;
    QWidget* owner = nullptr;
    test::AnswerNextModal([&](QWidget* dlg) {
        owner = dlg->parentWidget();
        static_cast<QFileDialog*>(dlg)->reject();
    });
    kit->Command1->click();
    EXPECT_EQ(owner, kit);
    EXPECT_TRUE(kit->isVisible());
}

// Panels open wholly on the screen wherever the window manager put them, and stay on it when
// they grow.
TEST(WindowPlacement, PanelsOpenWhollyOnTheScreen) {
    StackingWindow f;
    const QRect avail = f.w.screen()->availableGeometry();
    const std::pair<QPushButton*, const char*> cases[] = {
        {f.w.SetDomain, "TDR_Opts"}, {f.w.Cursors, "MarkersSet"}, {f.w.LimiLines, "NewLimitsSet"}};
    for (const auto& [button, form] : cases) {
        SCOPED_TRACE(form);
        QWidget* panel = f.w.registry().Get(form);
        ASSERT_NE(panel, nullptr);
        panel->move(avail.right() - 100, avail.bottom() - 15); // lower right, mostly off the screen
        button->click();
        QApplication::processEvents();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(avail.contains(panel->frameGeometry())) << panel->frameGeometry().x() << ","
                                                            << panel->frameGeometry().y();
        panel->resize(panel->width() + 40, panel->height() + 30);
        QApplication::processEvents();
        EXPECT_TRUE(avail.contains(panel->frameGeometry()));
        panel->hide();
    }
}

// A panel that has no place yet (and none above a button) opens over the main window, on the
// screen.
TEST(WindowPlacement, PanelWithoutAPlaceOpensOverTheMainWindow) {
    StackingWindow f;
    QWidget* fresh = f.w.registry().Get("MarkersSet");
    ASSERT_NE(fresh, nullptr);
    f.w.Cursors->click();
    QApplication::processEvents();
    EXPECT_TRUE(f.w.screen()->availableGeometry().contains(fresh->frameGeometry()));
    EXPECT_TRUE(f.w.frameGeometry().contains(fresh->frameGeometry().center()));
}

// The main window keeps its own layout on a screen smaller than it (it scales itself): its
// controls are not moved into a scroll area as other windows' are.
TEST(WindowPlacement, MainWindowOnASmallerScreenKeepsItsLayout) {
    StackingWindow f;
    ASSERT_GT(f.w.width(), f.w.screen()->availableGeometry().width()); // the test screen is 800 x 800
    EXPECT_EQ(f.w.findChild<QScrollArea*>(), nullptr);
    ASSERT_NE(f.w.centralWidget(), nullptr);
    EXPECT_EQ(f.w.centralWidget()->objectName(), "Form1Client");
    EXPECT_EQ(f.w.PicGraph->window(), &f.w);
}

TEST(WindowPlacement, CornerThatBringsAFrameInside) {
    const QRect screen(0, 0, 1600, 1000);
    const struct {
        QRect frame;
        QPoint corner;
    } cases[] = {
        {QRect(1029, 778, 576, 240), QPoint(1024, 760)}, // past the lower right
        {QRect(-20, -5, 300, 200), QPoint(0, 0)},        // past the upper left
        {QRect(100, 100, 300, 200), QPoint(100, 100)},   // inside: stays
        {QRect(50, 60, 1700, 1100), QPoint(0, 0)},       // larger than the screen: its corner on it
    };
    for (const auto& c : cases) EXPECT_EQ(PlacedWithin(c.frame, screen), c.corner);
}

} // namespace

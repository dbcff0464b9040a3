// Every window on a 1366 x 768 screen: wholly on it, its buttons in reach, and the panels the
// main window opens each above its own button.
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "caldialogs/cal_kit_form.h"
#include "caldialogs/calibration.h"
#include "app/main_window_rig.h"
#include "testsupport/grab_as_shown.h"
#include "testsupport/modal_answer.h"

using namespace tam;

namespace {

struct Screen : test::MainWindowRig {
    Screen() {
        w.show();
        QApplication::processEvents();
    }
    QRect Available() const { return w.screen()->availableGeometry(); }
    // The part of a control the user sees: what its window shows of it.
    static QRect Seen(QWidget* c) { return c->visibleRegion().boundingRect(); }
};

QString Frame(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST(SmallScreen, ScreenIsALaptops) {
    Screen f;
    EXPECT_EQ(f.w.screen()->geometry(), QRect(0, 0, 1366, 768));
    EXPECT_TRUE(f.Available().contains(f.w.frameGeometry())) << Frame(f.w.frameGeometry()).toStdString();
}

// The kit window is taller than the screen: it opens on it whole, and the buttons along its
// bottom are in view without scrolling.
TEST(SmallScreen, KitWindowOpensWholeWithItsButtonsInReach) {
    Screen f;
    auto* kit = f.Form<CalKitForm>("CalKitForm");
    ASSERT_NE(kit, nullptr);
    ASSERT_GT(kit->sizeHint().height(), f.Available().height()); // the case at hand
    f.w.registry().Show("CalKitForm", false);
    QApplication::processEvents();
    EXPECT_TRUE(f.Available().contains(kit->frameGeometry())) << Frame(kit->frameGeometry()).toStdString();
    for (QPushButton* b : {kit->Command1, kit->Command5, kit->Command4, kit->Command3, kit->Command2}) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_EQ(Screen::Seen(b), b->rect());
        EXPECT_TRUE(f.Available().contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
    }
    // Everything above them is still there to scroll to, and works as before.
    kit->Text1->setText("Scrolled to");
    kit->Command4->click();
    EXPECT_EQ(f.m().P1.KitName, "Scrolled to");
    test::SaveGrab(*kit, "CalKitFormSmallScreen");
    // Shown again it stays as it is.
    const QSize size = kit->size();
    kit->hide();
    kit->show();
    QApplication::processEvents();
    EXPECT_EQ(kit->size(), size);
}

// Every window the program has, shown as the user would see it, lies wholly on the screen.
TEST(SmallScreen, EveryWindowOpensWhollyOnTheScreen) {
    Screen f;
    for (const QString& name : f.w.registry().Names()) {
        SCOPED_TRACE(name.toStdString());
        QWidget* win = f.w.registry().Get(name);
        ASSERT_NE(win, nullptr);
        win->show();
        QApplication::processEvents();
        EXPECT_TRUE(f.Available().contains(win->frameGeometry())) << Frame(win->frameGeometry()).toStdString();
        win->hide();
    }
}

// The display, enhancement and memory panels open above their own buttons of the main window,
// centred on them, each the first time it is shown; later they open where they were left.
TEST(SmallScreen, PanelsOpenAboveTheirButtons) {
    Screen f;
    const std::pair<QPushButton*, const char*> cases[] = {
        {f.w.SetDisplay, "DisplayPara"}, {f.w.SetEnhancement, "EnhancePara"}, {f.w.SetMemory, "MemoryPara"}};
    for (const auto& [button, form] : cases) {
        SCOPED_TRACE(form);
        button->click();
        QApplication::processEvents();
        QWidget* panel = f.w.registry().Existing(form);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        const QRect b(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect frame = panel->frameGeometry();
        EXPECT_EQ(frame.bottom() + 1, b.top()) << Frame(frame).toStdString();
        EXPECT_LE(std::abs(frame.center().x() - b.center().x()), 1) << Frame(frame).toStdString();
        EXPECT_TRUE(f.Available().contains(frame));
    }
    // Moved by the user, closed and opened again: where it was left.
    QWidget* display = f.w.registry().Existing("DisplayPara");
    display->move(display->pos() + QPoint(-40, 30));
    const QPoint left = display->pos();
    display->hide();
    f.w.SetDisplay->click();
    QApplication::processEvents();
    EXPECT_EQ(display->pos(), left);
    test::SaveGrab(f.w, "Form1ThreePanelsSmallScreen");
}

// The calibration window opens over the main window's "Calibration" button, centred on it.
TEST(SmallScreen, CalibrationWindowOpensAboveItsButton) {
    Screen f;
    QRect frame;
    bool seen = false;
    test::AnswerNextModal([&](QWidget* shown) {
        auto* cal = dynamic_cast<Calibration*>(shown);
        ASSERT_NE(cal, nullptr);
        seen = true;
        frame = cal->frameGeometry();
        cal->Cls_Cal->click();
    });
    f.w.SetCal->click();
    ASSERT_TRUE(seen);
    const QRect b(f.w.SetCal->mapToGlobal(QPoint(0, 0)), f.w.SetCal->size());
    EXPECT_EQ(frame.bottom() + 1, b.top()) << Frame(frame).toStdString();
    EXPECT_LE(std::abs(frame.center().x() - b.center().x()), 1) << Frame(frame).toStdString();
    EXPECT_TRUE(f.Available().contains(frame));
}

} // namespace

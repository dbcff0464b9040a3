// The in-place scale editor on the main window's graph picture waits for the user's keys without
// keeping the processor busy, and the main window's Timer5 blinks its cursor.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "app/form1.h"
#include "graph/graph_module.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {

void Key(QWidget* w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
}

// The editor's own wake-ups: the passes of its loop (each repaints the picture) that no event of
// another object set off. Timers that earlier tests of the process left running wake it too; those
// passes are theirs.
struct EditorPasses : QObject {
    QWidget* window;
    std::vector<const QObject*> own; // besides the window and everything it holds
    int passes = 0;
    bool foreign = false;

    explicit EditorPasses(QWidget* w) : window(w) {}
    bool Own(const QObject* o) const {
        for (const QObject* p = o; p; p = p->parent())
            if (p == window || std::find(own.begin(), own.end(), p) != own.end()) return true;
        return false;
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->objectName() == "PicGraph" && Own(o)) {
            passes += !foreign;
            foreign = false;
        } else if (!Own(o)) {
            foreign = true;
        }
        return false;
    }
};

TEST(ScaleEditor, WaitsForKeysWithoutSpinning) {
    test::TempDocs docs;
    test::TestSession ts;
    Form1 w{ts.s, [](int) {}};
    ts.s.InitGlobals();
    w.engine().ApplyButtonFaces();
    w.show();
    DisplayChannel& ch = ts.m().Disp.GraphSet[1];
    // The user types "5" a while after the right click, then Enter, the editor sleeping between
    // them; or both at once, so that they come in one pass of the editor (as they do where its
    // pass is slow); or both while the editor repaints, so that they are queued before it would
    // sleep again: none is lost, and none waits for a later event.
    const struct {
        const char* what;
        int fiveAtMs, enterAtMs; // -1: during the editor's first repaint
    } cases[] = {{"a while apart", 100, 200}, {"in one pass", 100, 100}, {"while it repaints", -1, -1}};
    for (const auto& c : cases) {
        ch.ScalePerDiv = 10;
        w.graph().RedrawGraphs(false); // the label that the editor starts from
        ASSERT_EQ(ch.ScaleLabelText.substr(0, 3), "10.") << ch.ScaleLabelText;
        QCoreApplication::processEvents(); // no repaint of before pending: the first is the editor's
        const QPointF label(ch.ScaleLabelHitX, ch.ScaleLabelHitY);
        const auto typeBoth = [&] {
            Key(w.PicGraph, Qt::Key_5, "5");
            Key(w.PicGraph, Qt::Key_Return, "\r");
        };
        QTimer five, enter;
        for (QTimer* t : {&five, &enter}) t->setSingleShot(true);
        QObject::connect(&five, &QTimer::timeout, [&] {
            if (c.enterAtMs == c.fiveAtMs) typeBoth();
            else Key(w.PicGraph, Qt::Key_5, "5");
        });
        QObject::connect(&enter, &QTimer::timeout, [&] { Key(w.PicGraph, Qt::Key_Return, "\r"); });
        if (c.fiveAtMs >= 0) five.start(c.fiveAtMs);
        if (c.enterAtMs != c.fiveAtMs) enter.start(c.enterAtMs);
        struct TypeInRepaint : QObject {
            QWidget* pic;
            std::function<void()> type;
            bool typed = false;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (o == pic && e->type() == QEvent::Paint && !typed) {
                    typed = true;
                    type();
                }
                return false;
            }
        } inRepaint;
        inRepaint.pic = w.PicGraph;
        inRepaint.type = typeBoth;
        if (c.fiveAtMs < 0) w.PicGraph->installEventFilter(&inRepaint);
        // A wait begun with keys queued ends only with some later event: the blink tick in the
        // program, here a timer far beyond the keys, which ends the edit's wait that way.
        bool waitedWithKeysQueued = false;
        const auto blocking = QObject::connect(QAbstractEventDispatcher::instance(),
                                               &QAbstractEventDispatcher::aboutToBlock, [&] {
                                                   const auto& e = w.graph().st.Edit;
                                                   waitedWithKeysQueued |= e.EditActive && !e.EditKeys.empty();
                                               });
        QTimer later;
        later.setSingleShot(true);
        later.start(30000);
        EditorPasses passes(&w);
        passes.own = {&five, &enter, &later, w.windowHandle()};
        qApp->installEventFilter(&passes);
        QMouseEvent press(QEvent::MouseButtonPress, label, w.PicGraph->mapToGlobal(label), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.PicGraph, &press); // returns when the edit has ended
        qApp->removeEventFilter(&passes);
        w.PicGraph->removeEventFilter(&inRepaint);
        QObject::disconnect(blocking);

        EXPECT_FALSE(waitedWithKeysQueued) << c.what;
        EXPECT_TRUE(later.isActive()) << c.what << ": the edit ended only with a later event";

        EXPECT_DOUBLE_EQ(ch.ScalePerDiv, 50) << c.what;
        EXPECT_FALSE(w.graph().st.Edit.EditActive) << c.what;
        // A pass for each key and blink tick, not one after another while idle.
        EXPECT_GT(passes.passes, 0) << c.what << ": the edit is drawn";
        EXPECT_LT(passes.passes, 20) << c.what;
    }
}

// The editor switches the main window's Timer5 on at 300 ms while it runs and off when it ends;
// each tick turns the cursor's blink over.
TEST(ScaleEditor, Timer5BlinksTheCursorWhileTheEditRuns) {
    test::TempDocs docs;
    test::TestSession ts;
    Form1 w{ts.s, [](int) {}};
    ts.s.InitGlobals();
    w.engine().ApplyButtonFaces();
    w.show();
    DisplayChannel& ch = ts.m().Disp.GraphSet[1];
    w.graph().RedrawGraphs(false);
    auto* timer5 = w.findChild<QTimer*>("Timer5");
    ASSERT_NE(timer5, nullptr);
    bool runningAt300 = false;
    int blinkAfterATick = -1;
    QTimer look, enter;
    for (QTimer* t : {&look, &enter}) t->setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        runningAt300 = timer5->isActive() && timer5->interval() == 300;
        blinkAfterATick = w.graph().st.Edit.EditBlink;
    });
    QObject::connect(&enter, &QTimer::timeout, [&] { Key(w.PicGraph, Qt::Key_Return, "\r"); });
    look.start(400); // one tick after 300 ms
    enter.start(450);
    const QPointF label(ch.ScaleLabelHitX, ch.ScaleLabelHitY);
    QMouseEvent press(QEvent::MouseButtonPress, label, w.PicGraph->mapToGlobal(label), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.PicGraph, &press); // returns when the edit has ended
    EXPECT_TRUE(runningAt300);
    EXPECT_EQ(blinkAfterATick, 1);
    EXPECT_FALSE(w.graph().st.Edit.EditActive);
    EXPECT_FALSE(timer5->isActive()) << "off when the edit has ended";
}

} // namespace

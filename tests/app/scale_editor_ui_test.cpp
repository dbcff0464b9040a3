// The in-place scale editor on the main window's graph picture waits for the user's keys without
// keeping the processor busy.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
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
    // pass is slow): neither is lost.
    const struct {
        const char* what;
        int fiveAtMs, enterAtMs;
    } cases[] = {{"a while apart", 100, 200}, {"in one pass", 100, 100}};
    for (const auto& c : cases) {
        ch.ScalePerDiv = 10;
        w.graph().RedrawGraphs(false); // the label that the editor starts from
        ASSERT_EQ(ch.ScaleLabelText.substr(0, 3), "10.") << ch.ScaleLabelText;
        const QPointF label(ch.ScaleLabelHitX, ch.ScaleLabelHitY);
        QTimer five, enter;
        for (QTimer* t : {&five, &enter}) t->setSingleShot(true);
        QObject::connect(&five, &QTimer::timeout, [&] {
            Key(w.PicGraph, Qt::Key_5, "5");
            if (c.enterAtMs == c.fiveAtMs) Key(w.PicGraph, Qt::Key_Return, "\r");
        });
        QObject::connect(&enter, &QTimer::timeout, [&] { Key(w.PicGraph, Qt::Key_Return, "\r"); });
        five.start(c.fiveAtMs);
        if (c.enterAtMs != c.fiveAtMs) enter.start(c.enterAtMs);
        EditorPasses passes(&w);
        passes.own = {&five, &enter, w.windowHandle()};
        qApp->installEventFilter(&passes);
        QMouseEvent press(QEvent::MouseButtonPress, label, w.PicGraph->mapToGlobal(label), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.PicGraph, &press); // returns when the edit has ended
        qApp->removeEventFilter(&passes);

        EXPECT_DOUBLE_EQ(ch.ScalePerDiv, 50) << c.what;
        EXPECT_FALSE(w.graph().st.Edit.EditActive) << c.what;
        // A pass for each key and blink tick, not one after another while idle.
        EXPECT_GT(passes.passes, 0) << c.what << ": the edit is drawn";
        EXPECT_LT(passes.passes, 20) << c.what;
    }
}

} // namespace

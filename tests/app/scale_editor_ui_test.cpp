// The in-place scale editor on the main window's graph picture waits for the user's keys without
// keeping the processor busy.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "graph/graph_module.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {

void Key(QWidget* w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
}

TEST(ScaleEditor, WaitsForKeysWithoutSpinning) {
    test::TempDocs docs;
    test::TestSession ts;
    Form1 w{ts.s, [](int) {}};
    ts.s.InitGlobals();
    w.engine().ApplyButtonFaces();
    w.show();
    w.graph().RedrawGraphs(false);
    DisplayChannel& ch = ts.m().Disp.GraphSet[1];
    ch.ScalePerDiv = 10;
    const QPointF label(ch.ScaleLabelHitX, ch.ScaleLabelHitY);

    // The user types "5" a while after the right click, then Enter; meanwhile the editor sleeps.
    QTimer::singleShot(100, [&] { Key(w.PicGraph, Qt::Key_5, "5"); });
    QTimer::singleShot(200, [&] { Key(w.PicGraph, Qt::Key_Return, "\r"); });
    int passes = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto a = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++passes; });
    const auto b = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++passes; });
    QMouseEvent press(QEvent::MouseButtonPress, label, w.PicGraph->mapToGlobal(label), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.PicGraph, &press); // returns when the edit has ended
    QObject::disconnect(a);
    QObject::disconnect(b);

    EXPECT_DOUBLE_EQ(ch.ScalePerDiv, 50);
    EXPECT_FALSE(w.graph().st.Edit.EditActive);
    // A pass for each key, blink tick and repaint, not one after another while idle.
    EXPECT_LT(passes, 50);
}

} // namespace

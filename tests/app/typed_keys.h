#pragma once
// Keys as the user types them: on the window that has the focus, through the shortcut map.

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace tam::test {

// Esc typed on `w`: its window made the active one, the key sent to the focused window, where the
// shortcut map sees it before any widget.
inline void TypeEsc(QWidget& w) {
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == w.windowHandle(); }));
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
}

} // namespace tam::test

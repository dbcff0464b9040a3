#pragma once
// Keys as the user types them: on the window that has the focus, through the shortcut map.

#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <string_view>

namespace tam::test {

// Esc typed on `w`: its window made the active one, the key sent to the focused window, where the
// shortcut map sees it before any widget.
inline void TypeEsc(QWidget& w) {
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == w.windowHandle(); }));
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
}

// `keys` typed into `box` as the user types them: its window made the active one, the box given
// the focus (a line edit's text selected, so that the keys replace it), and each key sent to the
// focused window, with the text the keyboard gives it ("\r" is Enter).
inline void TypeInto(QWidget& box, std::string_view keys) {
    QWidget& w = *box.window();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == w.windowHandle(); }));
    box.setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(&box)) edit->selectAll();
    for (const char c : keys) {
        if (c == '\r')
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        else
            QTest::keyClick(QGuiApplication::focusWindow(), c);
    }
}

} // namespace tam::test

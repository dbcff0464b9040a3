#pragma once
// What a user does while a handler pumps events: a click, Esc or the close box that arrives in
// the middle of a long operation (a test, a transfer, a link recovery, a sweep).

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tam::test {

// Runs `act` at the first pass of events after now (posted before the click that starts the
// operation, it comes from inside it); records that it came and whether `w` was still shown after it.
struct DuringTheRun {
    DuringTheRun(QWidget& w, std::function<void()> act) {
        QTimer::singleShot(0, &w, [this, &w, act = std::move(act)] {
            ++fired;
            act();
            shownAfter = w.isVisible();
        });
    }
    int fired = 0;
    bool shownAfter = false;
};

inline void PressEsc(QWidget& w) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
}

} // namespace tam::test

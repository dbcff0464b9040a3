#pragma once
// Answers the real Qt dialogs a test opens: the action runs on the next modal window that shows
// (a print, file or message dialog running its own event loop), as the user would act on it.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tam::test {

// Runs `act` on the first modal window other than `besides` that shows within about `tries`
// polls of 10 ms; gives up silently after that (the test's own checks then fail).
inline void AnswerNextModal(std::function<void(QWidget*)> act, QWidget* besides = nullptr, int tries = 500) {
    QTimer::singleShot(10, [act = std::move(act), besides, tries]() mutable {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != besides && w->isVisible()) {
            act(w);
            return;
        }
        if (tries > 0) AnswerNextModal(std::move(act), besides, tries - 1);
    });
}

} // namespace tam::test

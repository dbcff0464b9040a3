#pragma once
// Answers the real Qt dialogs a test opens: the action runs on the next modal window that shows
// (a print, file or message dialog running its own event loop), as the user would act on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tam::test {

// Runs `act` on the first modal window other than `besides` that shows within about `tries`
// polls of 10 ms; gives up silently after that (the test's own checks then fail), and at once when
// the test that asked has ended, so it never acts on a later test's window.
inline void AnswerNextModal(std::function<void(QWidget*)> act, QWidget* besides = nullptr, int tries = 500) {
    const ::testing::TestInfo* asker = ::testing::UnitTest::GetInstance()->current_test_info();
    QTimer::singleShot(10, [act = std::move(act), besides, tries, asker]() mutable {
        if (::testing::UnitTest::GetInstance()->current_test_info() != asker) return;
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != besides && w->isVisible()) {
            act(w);
            return;
        }
        if (tries > 0) AnswerNextModal(std::move(act), besides, tries - 1);
    });
}

} // namespace tam::test

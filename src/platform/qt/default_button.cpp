#include "platform/qt/default_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace tam {

namespace {

// Sees the key presses that reach the window: those sent to it and those its focused control
// passes on to it.
class EnterFilter : public QObject {
  public:
    EnterFilter(QWidget* window, QPushButton* button) : QObject(window), window_(window), button_(button) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != window_ || e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) ||
            (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QPushButton* target = qobject_cast<QPushButton*>(window_->focusWidget());
        if (!target)
            target = button_;
        if (target)
            target->click();
        return true;
    }

  private:
    QWidget* window_;
    QPointer<QPushButton> button_;
};

} // namespace

void EnterClicksDefaultButton(QWidget* window, QPushButton* button) {
    window->installEventFilter(new EnterFilter(window, button));
}

} // namespace tam

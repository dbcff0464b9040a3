#include "platform/qt/user_input.h"

#include <QApplication>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

namespace tam {

namespace {

// The window a popup opened from: its parent's, else the window it was made transient for.
QWidget* Opener(const QWidget& popup) {
    if (QWidget* parent = popup.parentWidget())
        return parent->window();
    const QWindow* handle = popup.windowHandle();
    const QWindow* over = handle ? handle->transientParent() : nullptr;
    if (!over)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == over)
            return w;
    return nullptr;
}

bool IsPopup(const QWidget& w) {
    return w.isWindow() && w.windowType() == Qt::Popup;
}

void CloseSoon(QWidget* popup) {
    // Closed from the event loop: the popup may be in the middle of showing, or of an exec().
    QMetaObject::invokeMethod(popup, &QWidget::close, Qt::QueuedConnection);
}

} // namespace

QWidget* InputWindow(QObject* target) {
    // A shortcut's event goes to its QShortcut, which sits on the widget it serves.
    if (auto* shortcut = qobject_cast<QShortcut*>(target))
        target = shortcut->parent();
    auto* w = qobject_cast<QWidget*>(target);
    if (!w)
        return nullptr;
    QWidget* top = w->window();
    // A submenu opens from a menu, which opened from a window.
    while (IsPopup(*top)) {
        QWidget* opener = Opener(*top);
        if (!opener || opener == top)
            break;
        top = opener;
    }
    return top;
}

HeldInput::HeldInput(std::function<bool(const QWidget& window)> held, bool closeBox)
    : held_(std::move(held)), closeBox_(closeBox) {
    QCoreApplication::instance()->installEventFilter(this);
    // A popup of a held window left open would take every click, the running window's too.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!IsPopup(*w) || !w->isVisible())
            continue;
        const QWidget* from = InputWindow(w);
        if (from != w && held_(*from))
            CloseSoon(w);
    }
}

HeldInput::~HeldInput() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool HeldInput::eventFilter(QObject* target, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type == QEvent::Show || type == QEvent::Close) {
        auto* w = qobject_cast<QWidget*>(target);
        if (!w || !w->isWindow())
            return false;
        if (IsPopup(*w)) {
            // Opened from a held window (from code; the input that opens one is held below).
            const QWidget* from = InputWindow(w);
            if (type == QEvent::Show && from != w && held_(*from))
                CloseSoon(w);
            return false; // a popup closing is no close box
        }
        if (type == QEvent::Show || !closeBox_ || !held_(*w))
            return false;
        e->ignore();
        return true;
    }
    if (!IsUserInput(*e))
        return false;
    const QWidget* from = InputWindow(target);
    // A popup whose opener is unknown is nobody's window to hold.
    if (!from || IsPopup(*from) || !held_(*from))
        return false;
    e->ignore();
    return true;
}

} // namespace tam

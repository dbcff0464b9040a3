#pragma once
// The events that carry the user's own input, for windows that hold it back while an operation
// talks to the instrument (painting, timers and the boxes the operation shows go on).

#include <QEvent>

class QObject;
class QWidget;

namespace tam {

inline bool IsUserInput(const QEvent& e) {
    switch (e.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

// The window that an input event sent to `target` is for: a widget's window, or for a shortcut
// (delivered to its QShortcut, not to a widget) the window of the widget it belongs to. Null for
// anything else.
QWidget* InputWindow(QObject* target);

} // namespace tam

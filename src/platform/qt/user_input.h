#pragma once
// The events that carry the user's own input, for windows that hold it back while an operation
// talks to the instrument (painting, timers and the boxes the operation shows go on).

#include <QEvent>
#include <QObject>

#include <functional>

class QWidget;

namespace tam {

// Every way the user acts on a window: buttons, keys and their shortcuts, the wheel, context
// menus, text from an input method (compose, dead keys, IBus), drag and drop, touch and tablet.
// Mouse moves, hovering and the input method's queries change nothing and are not counted.
inline bool IsUserInput(const QEvent& e) {
    switch (e.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

// The window that an input event sent to `target` is for: a widget's window, or for a shortcut
// (delivered to its QShortcut, not to a widget) the window of the widget it belongs to. A popup
// (context menu, list of a combo box) counts as the window it opened from. Null for anything else.
QWidget* InputWindow(QObject* target);

// While it lives, the user's input to the windows `held` names is dropped, and popups of those
// windows are closed as they open, as a modal window would keep them shut. With `closeBox` their
// close box is held too. Other windows, and the boxes the running operation shows, go on as usual.
class HeldInput final : public QObject {
  public:
    HeldInput(std::function<bool(const QWidget& window)> held, bool closeBox);
    ~HeldInput() override;
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    bool eventFilter(QObject* target, QEvent* e) override;

  private:
    std::function<bool(const QWidget&)> held_;
    bool closeBox_;
};

} // namespace tam

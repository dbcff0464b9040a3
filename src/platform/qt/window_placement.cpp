#include "platform/qt/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tam {

QPoint PlacedWithin(const QRect& frame, const QRect& available) {
    const int x = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
    const int y = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
    return {x, y};
}

namespace {

bool Placed(const QWidget* w) {
    if (!w->isWindow()) return false;
    const Qt::WindowType t = w->windowType();
    return t == Qt::Window || t == Qt::Dialog || t == Qt::Tool || t == Qt::SplashScreen;
}

// The window with its frame; before the window manager has framed it, the frame is estimated from
// its owner's. `known` tells whether the frame is the window manager's own.
QRect FrameOf(const QWidget* w, bool& known) {
    QRect frame = w->frameGeometry();
    known = frame != w->geometry();
    if (known) return frame;
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) {
        const QRect of = owner->frameGeometry(), og = owner->geometry();
        frame = w->geometry().adjusted(of.left() - og.left(), of.top() - og.top(), of.right() - og.right(),
                                       of.bottom() - og.bottom());
    }
    return frame;
}

// Moves w inside its screen's available area. Before the window manager has framed it: a window
// placed by its own code is kept where it is, as far as it fits; an owned window without a place
// of its own opens centred over its owner, as dialogs do (where the window manager would put it
// may leave no room); any other is left to the window manager. `framedOnly`: framed windows only.
void Keep(QWidget* w, bool framedOnly) {
    if (!w || !Placed(w) || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    const QScreen* screen = w->screen();
    if (!screen) return;
    bool known = false;
    const QRect frame = FrameOf(w, known);
    QRect wanted = frame;
    if (!known) {
        if (framedOnly) return;
        if (!w->testAttribute(Qt::WA_Moved)) {
            const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
            if (!owner || !owner->isVisible()) return;
            wanted.moveCenter(owner->frameGeometry().center());
        }
    }
    const QPoint to = PlacedWithin(wanted, screen->availableGeometry());
    // pos() is the frame's corner once there is a frame, the window's own before.
    if (to != frame.topLeft()) w->move(w->pos() + (to - frame.topLeft()));
}

// Checks a window when it is shown and whenever it grows once framed (its layout may enlarge it
// after the window manager placed it). Moves are left alone: they are the user's or the window
// manager's, and while a frame is being put on, the positions reported are not yet settled.
class WindowPlacer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if ((t != QEvent::Show && t != QEvent::Resize) || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (Placed(w) && (t == QEvent::Show || w->isVisible())) Keep(w, t == QEvent::Resize);
        return false;
    }
};

} // namespace

void KeepOnScreen(QWidget* w) { Keep(w, false); }

void InstallWindowPlacer(QApplication& app) { app.installEventFilter(new WindowPlacer(&app)); }

} // namespace tam

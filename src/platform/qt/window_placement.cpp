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

// The window with its frame. Before the window manager has framed it, the frame is taken as its
// owner's (or none).
QRect FrameOf(const QWidget* w) {
    QRect frame = w->frameGeometry();
    if (frame != w->geometry()) return frame;
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) {
        const QRect of = owner->frameGeometry(), og = owner->geometry();
        frame = w->geometry().adjusted(of.left() - og.left(), of.top() - og.top(), of.right() - og.right(),
                                       of.bottom() - og.bottom());
    }
    return frame;
}

class WindowPlacer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if ((e->type() == QEvent::Show || e->type() == QEvent::Resize) && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (Placed(w) && (e->type() == QEvent::Show || w->isVisible())) KeepOnScreen(w);
        }
        return false;
    }
};

} // namespace

void KeepOnScreen(QWidget* w) {
    if (!w || !Placed(w) || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    const QScreen* screen = w->screen();
    if (!screen) return;
    const QRect frame = FrameOf(w);
    const QPoint to = PlacedWithin(frame, screen->availableGeometry());
    // move() places the frame's corner, also before the window manager has drawn the frame.
    if (to != frame.topLeft()) w->move(to);
}

void InstallWindowPlacer(QApplication& app) { app.installEventFilter(new WindowPlacer(&app)); }

} // namespace tam

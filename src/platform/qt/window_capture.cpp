#include "platform/qt/window_capture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace tam {

QImage GrabWindow(QWidget* window, bool client, const QRect& area) {
    if (!window) return {};
    if (!client) {
        // The frame: from the screen, where the platform lets us read it back.
        QScreen* screen = window->screen();
        const QRect frame = window->frameGeometry();
        if (screen && frame != window->geometry() && QGuiApplication::platformName() != "offscreen") {
            const QPixmap shot = screen->grabWindow(0, frame.x() + area.x(), frame.y() + area.y(), area.width(),
                                                    area.height());
            if (!shot.isNull()) return shot.toImage();
        }
    }
    return window->grab(area).toImage();
}

QImage GrabForegroundWindow() {
    QWidget* w = QApplication::activeWindow();
    if (!w) return {};
    const QRect frame = w->frameGeometry();
    return GrabWindow(w, false, QRect(0, 0, frame.width(), frame.height()));
}

} // namespace tam

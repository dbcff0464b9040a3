/*
 * Renders a window's client area to an image; null gives an empty image.
 */
#include "platform/qt/window_capture.h"

#include <QPixmap>
#include <QWidget>

namespace tam {

QImage GrabWindow(QWidget* window) {
    if (!window) return {};
    return window->grab().toImage();
}

} // namespace tam

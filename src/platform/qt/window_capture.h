#pragma once
// Pictures of windows for printing: a window's client area or, where the window manager gives
// it, the whole window with its frame.

#include <QImage>
#include <QRect>

class QWidget;

namespace tam {

// The rectangle (pixels of the chosen area) of the window; client false asks for the frame too,
// which only a window manager that exposes it can give: otherwise the client area is taken.
QImage GrabWindow(QWidget* window, bool client, const QRect& area);
// The whole window in front (the active window); a null image when there is none.
QImage GrabForegroundWindow();

} // namespace tam

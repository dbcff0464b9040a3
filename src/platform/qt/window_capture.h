#pragma once
// Pictures of windows for printing.

#include <QImage>

class QWidget;

namespace tam {

// The window as it draws itself, its whole client area. The window is rendered, not read back
// from the screen: what lies over it there (a dialog that has just closed, a tool tip, another
// program's window) never reaches the picture. The frame and title bar are the window manager's
// and are not part of it.
QImage GrabWindow(QWidget* window);

} // namespace tam

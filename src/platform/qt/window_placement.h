#pragma once
// Every window of the program lies wholly on the available area of its screen: where the window
// manager or the window's own code puts it, and after it grows, it is moved back inside (a window
// larger than the area keeps its top-left corner on it). A window with a layout that is larger
// than the area, frame included, scrolls its contents instead, its own row of buttons kept in view.

#include <QPoint>
#include <QRect>
#include <QSize>

class QApplication;
class QWidget;

namespace tam {

// The top-left corner that brings `frame` (the window with its frame) inside `available`.
QPoint PlacedWithin(const QRect& frame, const QRect& available);
// Where a window with its frame of `frameSize` opens above `control` (screen coordinates): its
// bottom edge on the control's top, centred on it.
QPoint PlacedAbove(const QSize& frameSize, const QRect& control);
// The first time it is shown, w opens above its owner's control of that object name (the button
// that opens it), centred on it; then it is kept on the screen as every window is.
void OpenAboveOwnersControl(QWidget* w, const char* control);
// Moves the window w inside the available area of its screen.
void KeepOnScreen(QWidget* w);
// Keeps every window on its screen when it is shown and when it is resized.
void InstallWindowPlacer(QApplication& app);

} // namespace tam

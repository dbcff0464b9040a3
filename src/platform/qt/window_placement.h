#pragma once
// Every window of the program lies wholly on the available area of its screen: where the window
// manager or the window's own code puts it, and after it grows, it is moved back inside (a window
// larger than the area keeps its top-left corner on it).

#include <QPoint>
#include <QRect>

class QApplication;
class QWidget;

namespace tam {

// The top-left corner that brings `frame` (the window with its frame) inside `available`.
QPoint PlacedWithin(const QRect& frame, const QRect& available);
// Moves the window w inside the available area of its screen.
void KeepOnScreen(QWidget* w);
// Keeps every window on its screen when it is shown and when it is resized.
void InstallWindowPlacer(QApplication& app);

} // namespace tam

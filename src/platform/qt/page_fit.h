#pragma once
// A picture fitted on a printed page: the windows' own "Print" puts the window's picture there.

#include <QImage>
#include <QRectF>

class QPainter;

namespace tam {

// A picture fitted into 80 % of the printable area, its corner at 10 % of its own printed size.
QRectF FittedPlacement(double pageW, double pageH, double picW, double picH);
void PrintPictureFitted(QPainter& p, const QImage& picture);

} // namespace tam

#pragma once
// Putting the graph picture on a printed page: the whole-factor enlargement with its top margin and
// the 16-colour palette the printed graph takes. Drawing goes to any paint device (a printer, a PDF
// writer, a page-sized image).

#include <QImage>
#include <QRect>

class QPainter;

namespace tam {

struct GraphPlacement {
    int f = 0;         // whole enlargement; 0 when the picture had to be scaled down
    double k = 0;      // size factor: 0.95 on a portrait page, else 0.92
    QRect target;      // where the picture lands, in device pixels of the printable area; empty
                       // only for an empty picture or page
};

// Printable area pageW x pageH device pixels, picture w x h pixels. The enlargement f is
// round(pageW / w), or round(pageH / h) when pageH / h is smaller, halves to even; the picture is
// drawn k x f times its size under a top margin of h. When that would not fit the page, the
// largest whole factor that fits is taken, and when none does the picture is scaled down to fit.
GraphPlacement PlaceGraphOnPage(int pageW, int pageH, int w, int h);

// The picture in the 16 colours of the standard 4-bit palette, each pixel its nearest colour.
QImage QuantiseToStandard16(const QImage& picture);

// Draws the graph picture on the painter's device as placed above, its pixels copied as they are.
GraphPlacement PrintGraphPicture(QPainter& p, const QImage& picture);

} // namespace tam

/*
 * Places a picture on a page, scaled to the largest size that keeps its aspect ratio within 80 %
 * of the page, and draws it with a painter on the painter's own device.
 */
#include "platform/qt/page_fit.h"

#include <QPainter>

namespace tam {

QRectF FittedPlacement(double pageW, double pageH, double picW, double picH) {
    if (picW <= 0 || picH <= 0 || pageW <= 0 || pageH <= 0) return {};
    const double r = picW / picH;
    const double pw = pageW * 0.8, ph = pageH * 0.8;
    double w, h;
    // For example, page 1000x800 and picture 400x200: r = 2 beats 800/640 = 1.25, so width
    // decides, giving 800x400 placed at (80, 40).
    if (r >= pw / ph)
        w = pw, h = pw / r;
    else
        h = ph, w = ph * r;
    return QRectF(0.1 * w, 0.1 * h, w, h);
}

void PrintPictureFitted(QPainter& p, const QImage& picture) {
    const QPaintDevice* dev = p.device();
    const QRectF r = FittedPlacement(dev->width(), dev->height(), picture.width(), picture.height());
    if (r.isEmpty()) return;
    p.drawImage(r, picture);
}

} // namespace tam

#include "graph/qimage_canvas.h"

#include "graph/colour_convert.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cmath>
#include <numbers>

namespace tam {

QImageCanvas::QImageCanvas(int width, int height) {
    font_.setStyleHint(QFont::SansSerif);
    font_.setPointSizeF(12);
    Resize(width, height);
}

void QImageCanvas::Resize(int width, int height) {
    image_ = QImage(width, height, QImage::Format_RGB32);
    image_.fill(Qt::white);
    background_ = image_;
}

QColor QImageCanvas::ToQColor(int32_t colour) { return ColourToQColor(colour); }

void QImageCanvas::Begin(QPainter& p) {
    Qt::PenStyle style = Qt::SolidLine;
    switch (pen_.Style) {
    case 1: style = Qt::DashLine; break;
    case 2: style = Qt::DotLine; break;
    case 3: style = Qt::DashDotLine; break;
    case 4: style = Qt::DashDotDotLine; break;
    case 5: style = Qt::NoPen; break;
    default: break;
    }
    QPen qp(ToQColor(pen_.Colour), std::max<int>(1, pen_.Width), style);
    p.setPen(qp);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void QImageCanvas::Line(int x1, int y1, int x2, int y2) {
    QPainter p(&image_);
    Begin(p);
    p.drawLine(x1, y1, x2, y2);
}

void QImageCanvas::Polyline(const PixelPoint* pts, int n) {
    if (n <= 0) return;
    QPolygon poly(n);
    for (int i = 0; i < n; ++i) poly.setPoint(i, pts[i].x, pts[i].y);
    QPainter p(&image_);
    Begin(p);
    if (n == 1)
        p.drawPoint(poly.point(0));
    else
        p.drawPolyline(poly);
}

void QImageCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    QPainter p(&image_);
    Begin(p);
    p.drawRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QSize(std::abs(x2 - x1), std::abs(y2 - y1))));
}

void QImageCanvas::FillRect(int x1, int y1, int x2, int y2, int32_t colour) {
    QPainter p(&image_);
    p.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))),
               ToQColor(colour));
}

void QImageCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    QPainter p(&image_);
    Begin(p);
    p.drawEllipse(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QSize(std::abs(x2 - x1), std::abs(y2 - y1))));
}

void QImageCanvas::Arc(double cx, double cy, double r, double start, double end) {
    double span = end - start;
    if (span < 0) span += 2 * std::numbers::pi;
    constexpr double deg = 180.0 / std::numbers::pi;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    QPainterPath path;
    path.arcMoveTo(box, start * deg);
    path.arcTo(box, start * deg, span * deg);
    QPainter p(&image_);
    Begin(p);
    p.drawPath(path);
}

void QImageCanvas::SetFontSize(double points) {
    if (points > 0) font_.setPointSizeF(points);
}

double QImageCanvas::TextWidth(const std::string& text) const {
    return QFontMetricsF(font_, &image_).horizontalAdvance(QString::fromStdString(text));
}

double QImageCanvas::TextHeight(const std::string&) const { return QFontMetricsF(font_, &image_).height(); }

void QImageCanvas::PrintText(double x, double y, const std::string& text) {
    QPainter p(&image_);
    Begin(p);
    p.setFont(font_);
    const QFontMetricsF fm(font_, &image_);
    p.drawText(QPointF(x, y + fm.ascent()), QString::fromStdString(text));
}

} // namespace tam

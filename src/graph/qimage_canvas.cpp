#include "graph/qimage_canvas.h"

#include "graph/colour_convert.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cmath>
#include <cstring>
#include <numbers>

namespace tam {

namespace {

// The picture's face comes from the fonts-dejavu-core package, so that text metrics (and with
// them every label position) are the same on every machine.
const char* const kFaceFiles[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

void LoadPictureFace() {
    static const bool loaded = [] {
        for (const char* file : kFaceFiles)
            if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
        return true;
    }();
    (void)loaded;
}

Qt::PenStyle QtStyle(int16_t style) {
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// Copies one image's pixels into another of the same size and format without sharing buffers.
void CopyPixels(const QImage& from, QImage& to) {
    if (to.size() != from.size() || to.format() != from.format() || to.isDetached() == false) {
        to = from.copy();
        return;
    }
    std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
}

} // namespace

QImageCanvas::QImageCanvas(int width, int height) {
    LoadPictureFace();
    font_.setFamily(kPictureFace);
    font_.setStyleHint(QFont::SansSerif);
    font_.setPointSizeF(12);
    Resize(width, height);
}

QImageCanvas::~QImageCanvas() { End(); }

void QImageCanvas::Resize(int width, int height) {
    End();
    image_ = QImage(width, height, QImage::Format_RGB32);
    image_.fill(Qt::white);
    background_ = image_.copy();
    synced_ = true;
    FontChanged();
}

const QImage& QImageCanvas::image() const {
    End();
    return image_;
}

QPainter& QImageCanvas::Painter() {
    synced_ = false;
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setBrush(Qt::NoBrush);
        painter_->setRenderHint(QPainter::Antialiasing, false);
        penDirty_ = fontDirty_ = true;
    }
    if (penDirty_) {
        painter_->setPen(QPen(ToQColor(pen_.Colour), std::max<int>(1, pen_.Width), QtStyle(pen_.Style)));
        penDirty_ = false;
    }
    if (fontDirty_) {
        painter_->setFont(font_);
        fontDirty_ = false;
    }
    return *painter_;
}

void QImageCanvas::End() const {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

void QImageCanvas::FontChanged() {
    metrics_ = std::make_unique<QFontMetricsF>(font_, &image_);
    fontDirty_ = true;
}

QColor QImageCanvas::ToQColor(int32_t colour) { return ColourToQColor(colour); }

void QImageCanvas::SetPen(const GraphPen& pen) {
    if (pen == pen_) return;
    pen_ = pen;
    penDirty_ = true;
}

void QImageCanvas::Line(int x1, int y1, int x2, int y2) { Painter().drawLine(x1, y1, x2, y2); }

void QImageCanvas::Polyline(const PixelPoint* pts, int n) {
    if (n <= 0) return;
    auto& p = Painter();
    if (n == 1) {
        p.drawPoint(pts[0].x, pts[0].y);
        return;
    }
    // A long trace has many points per pixel column. With a solid pen, the segments of a run of
    // points in one column cover just the pixels between the run's highest and lowest point, so
    // the run is drawn as its first point, its extremes and its last point: the same pixels with
    // far fewer segments.
    QPolygon poly;
    poly.reserve(std::min(n, 4 * 4096));
    if (pen_.Style != kPenSolid || pen_.Width > 1) {
        for (int i = 0; i < n; ++i) poly.append(QPoint(pts[i].x, pts[i].y));
    } else {
        for (int i = 0; i < n;) {
            int j = i, lo = pts[i].y, hi = pts[i].y;
            while (j + 1 < n && pts[j + 1].x == pts[i].x) {
                ++j;
                lo = std::min(lo, pts[j].y);
                hi = std::max(hi, pts[j].y);
            }
            poly.append(QPoint(pts[i].x, pts[i].y));
            if (j > i) {
                if (lo != pts[i].y && lo != pts[j].y) poly.append(QPoint(pts[i].x, lo));
                if (hi != pts[i].y && hi != pts[j].y) poly.append(QPoint(pts[i].x, hi));
                poly.append(QPoint(pts[j].x, pts[j].y));
            }
            i = j + 1;
        }
    }
    if (poly.size() == 1)
        p.drawPoint(poly[0]);
    else
        p.drawPolyline(poly);
}

void QImageCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Painter().drawRect(
        QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QSize(std::abs(x2 - x1), std::abs(y2 - y1))));
}

void QImageCanvas::FillRect(int x1, int y1, int x2, int y2, int32_t colour) {
    Painter().fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))),
                       ToQColor(colour));
}

void QImageCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Painter().drawEllipse(
        QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QSize(std::abs(x2 - x1), std::abs(y2 - y1))));
}

void QImageCanvas::Arc(double cx, double cy, double r, double start, double end) {
    double span = end - start;
    if (span < 0) span += 2 * std::numbers::pi;
    constexpr double deg = 180.0 / std::numbers::pi;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    QPainterPath path;
    path.arcMoveTo(box, start * deg);
    path.arcTo(box, start * deg, span * deg);
    Painter().drawPath(path);
}

void QImageCanvas::SetFontSize(double points) {
    if (points <= 0 || points == font_.pointSizeF()) return;
    font_.setPointSizeF(points);
    FontChanged();
}

void QImageCanvas::SetBold(bool bold) {
    if (bold == font_.bold()) return;
    font_.setBold(bold);
    FontChanged();
}

double QImageCanvas::TextWidth(const std::string& text) const {
    return metrics_->horizontalAdvance(QString::fromStdString(text));
}

double QImageCanvas::TextHeight(const std::string&) const { return metrics_->height(); }

void QImageCanvas::PrintText(double x, double y, const std::string& text) {
    Painter().drawText(QPointF(x, y + metrics_->ascent()), QString::fromStdString(text));
}

void QImageCanvas::Clear() {
    End();
    if (!synced_) CopyPixels(background_, image_);
    synced_ = true;
}

void QImageCanvas::FreezeBackground() {
    End();
    if (!synced_) CopyPixels(image_, background_);
    synced_ = true;
}

} // namespace tam

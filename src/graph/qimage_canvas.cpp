#include "graph/qimage_canvas.h"

#include "graph/colour_convert.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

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

// Copies the pixels of one image inside the region into another of the same size and format,
// without sharing buffers.
void CopyPixels(const QImage& from, QImage& to, const QRegion& region) {
    if (to.size() != from.size() || to.format() != from.format() || to.isDetached() == false) {
        to = from.copy();
        return;
    }
    const qsizetype stride = from.bytesPerLine();
    if (region.rectCount() == 1 && region.boundingRect() == from.rect()) {
        std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
        return;
    }
    const int depth = from.depth() / 8;
    uchar* dst = to.bits();
    const uchar* src = from.constBits();
    for (const QRect& r : region) {
        const size_t bytes = size_t(r.width()) * size_t(depth);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const qsizetype at = y * stride + qsizetype(r.left()) * depth;
            std::memcpy(dst + at, src + at, bytes);
        }
    }
}

// Sets the pixels of a 32-bit image inside the region to one value.
void FillPixels(QImage& image, const QRegion& region, uint32_t pixel) {
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(bits + y * stride) + r.left(), r.width(), pixel);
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
    touched_.clear();
    uniform_ = backgroundUniform_ = false;
    FontChanged();
}

const QImage& QImageCanvas::image() const {
    End();
    return image_;
}

QPainter& QImageCanvas::Painter() {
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

void QImageCanvas::Touch(const QRect& r) {
    uniform_ = false;
    // A wide pen reaches half its width (and a square cap as much again) beyond the geometry;
    // one more pixel covers the rounding of the rasteriser.
    const int reach = std::max<int>(1, pen_.Width) + 2;
    const QRect grown = r.normalized().adjusted(-reach, -reach, reach, reach) & image_.rect();
    if (grown.isEmpty()) return;
    // A rectangle over the whole picture makes every other one redundant.
    if (grown == image_.rect()) touched_.clear();
    if (!touched_.empty() && touched_.front() == image_.rect()) return;
    touched_.push_back(grown);
}

void QImageCanvas::TouchPoints(int left, int top, int right, int bottom) {
    Touch(QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                QPoint(std::max(left, right), std::max(top, bottom))));
}

QRegion QImageCanvas::TakeTouched() {
    QRegion region;
    for (const QRect& r : touched_) region += r;
    touched_.clear();
    return region;
}

QColor QImageCanvas::ToQColor(int32_t colour) { return ColourToQColor(colour); }

void QImageCanvas::SetPen(const GraphPen& pen) {
    if (pen == pen_) return;
    pen_ = pen;
    penDirty_ = true;
}

void QImageCanvas::Line(int x1, int y1, int x2, int y2) {
    TouchPoints(x1, y1, x2, y2);
    Painter().drawLine(x1, y1, x2, y2);
}

void QImageCanvas::Polyline(const PixelPoint* pts, int n) {
    if (n <= 0) return;
    int left = pts[0].x, right = left, top = pts[0].y, bottom = top;
    for (int i = 1; i < n; ++i) {
        left = std::min(left, pts[i].x);
        right = std::max(right, pts[i].x);
        top = std::min(top, pts[i].y);
        bottom = std::max(bottom, pts[i].y);
    }
    TouchPoints(left, top, right, bottom);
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
    TouchPoints(x1, y1, x2, y2);
    Painter().drawRect(
        QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QSize(std::abs(x2 - x1), std::abs(y2 - y1))));
}

void QImageCanvas::FillRect(int x1, int y1, int x2, int y2, int32_t colour) {
    TouchPoints(x1, y1, x2, y2);
    const QRect r(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
    Painter().fillRect(r, ToQColor(colour));
    // Colours are opaque: a fill over the whole picture leaves it one colour.
    uniform_ = r.contains(image_.rect());
}

// The rasteriser's curves can stray well outside their box (a flat ellipse by several pixels), so a
// curve counts as touching the whole picture. They belong to the frames, which cover most of it.
void QImageCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Touch(image_.rect());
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
    Touch(image_.rect());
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
    constexpr size_t kMaxWidths = 4096;
    auto key = std::make_tuple(font_.pointSizeF(), font_.bold(), text);
    if (const auto it = widths_.find(key); it != widths_.end()) return it->second;
    if (widths_.size() >= kMaxWidths) widths_.clear();
    const double w = metrics_->horizontalAdvance(QString::fromStdString(text));
    widths_.emplace(std::move(key), w);
    return w;
}

double QImageCanvas::TextHeight(const std::string&) const { return metrics_->height(); }

void QImageCanvas::PrintText(double x, double y, const std::string& text) {
    const QString s = QString::fromStdString(text);
    const QPointF baseline(x, y + metrics_->ascent());
    // Bounds without shaping the text: no character is wider than the widest of the font, and
    // a line's height of margin on every side holds the ink beyond advance and line (overhangs,
    // smoothing).
    const double h = metrics_->height();
    const double w = std::max(metrics_->maxWidth(), h) * double(s.size());
    Touch(QRectF(x - h, y - h, w + 2 * h, 3 * h).toAlignedRect());
    Painter().drawText(baseline, s);
}

void QImageCanvas::Clear() {
    End();
    if (touched_.empty()) return;
    if (backgroundUniform_) {
        FillPixels(image_, TakeTouched(), backgroundPixel_);
    } else {
        CopyPixels(background_, image_, TakeTouched());
    }
    uniform_ = backgroundUniform_;
}

void QImageCanvas::FreezeBackground() {
    End();
    if (uniform_) {
        backgroundUniform_ = true;
        backgroundPixel_ = reinterpret_cast<const uint32_t*>(image_.constBits())[0];
        touched_.clear();
        return;
    }
    if (touched_.empty()) return;
    const QRegion region = TakeTouched();
    if (backgroundUniform_) {
        // What was not drawn on still has the colour the background was frozen with.
        FillPixels(background_, QRegion(background_.rect()) - region, backgroundPixel_);
        backgroundUniform_ = false;
    }
    CopyPixels(image_, background_, region);
}

} // namespace tam

#pragma once
// The graph picture of the program: a QImage drawn with QPainter, with a second image as its
// persistent background. Lines are drawn without anti-aliasing so that a trace lands on whole
// pixels as the mapping computed them. One painter stays open while drawing goes on (a redraw
// draws thousands of primitives); reading the image, clearing and freezing close it first. The
// picture and its background keep their own buffers, so a clear is at most one copy.
// Every primitive records a rectangle that holds all pixels it may have touched; a clear or a
// freeze copies just the union of those rectangles, as elsewhere the two images are equal. A
// background frozen from a picture of one colour (the redraw's first step) is kept as that colour
// and written out only where and when it is needed.

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "graph/graph_canvas.h"

class QPainter;

namespace tam {

class QImageCanvas : public GraphCanvas {
public:
    static constexpr const char* kPictureFace = "DejaVu Sans";

    QImageCanvas(int width, int height);

    ~QImageCanvas() override;
    QImageCanvas(const QImageCanvas&) = delete;
    QImageCanvas& operator=(const QImageCanvas&) = delete;

    // The picture as drawn so far.
    const QImage& image() const;
    // A new size starts from a blank (white) picture and background.
    void Resize(int width, int height);

    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    void SetPen(const GraphPen& pen) override;
    GraphPen Pen() const override { return pen_; }
    void Line(int x1, int y1, int x2, int y2) override;
    void Polyline(const PixelPoint* pts, int n) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(int x1, int y1, int x2, int y2, int32_t colour) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Arc(double cx, double cy, double r, double start, double end) override;
    void SetFontSize(double points) override;
    double FontSize() const override { return font_.pointSizeF(); }
    void SetBold(bool bold) override;
    bool Bold() const override { return font_.bold(); }
    double TextWidth(const std::string& text) const override;
    double TextHeight(const std::string& text) const override;
    void PrintText(double x, double y, const std::string& text) override;
    void Clear() override;
    void FreezeBackground() override;

    static QColor ToQColor(int32_t colour);

private:
    QPainter& Painter();
    void End() const;
    void FontChanged();
    // Records that drawing may have changed pixels inside r grown by the pen's reach.
    void Touch(const QRect& r);
    void TouchPoints(int left, int top, int right, int bottom);
    // The union of the touched rectangles; none are left.
    QRegion TakeTouched();
    QImage image_;
    QImage background_;
    GraphPen pen_;
    QFont font_;
    std::unique_ptr<QFontMetricsF> metrics_;
    // Text widths as measured, by font size, weight and text: the read-outs measure the same
    // texts again at every redraw. Bounded, as read-out values change with every sweep.
    mutable std::map<std::tuple<double, bool, std::string>, double> widths_;
    mutable std::unique_ptr<QPainter> painter_;
    bool penDirty_ = true, fontDirty_ = true;
    // Touched since the picture and its background were made equal; empty while they are equal.
    std::vector<QRect> touched_;
    bool uniform_ = false;           // the picture is one colour throughout
    bool backgroundUniform_ = false; // background_ is stale: every pixel is backgroundPixel_
    uint32_t backgroundPixel_ = 0;
};

} // namespace tam

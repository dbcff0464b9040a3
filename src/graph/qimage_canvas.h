#pragma once
// The graph picture of the program: a QImage drawn with QPainter, with a second image as its
// persistent background. Lines are drawn without anti-aliasing so that a trace lands on whole
// pixels as the mapping computed them.

#include <QFont>
#include <QImage>

#include "graph/graph_canvas.h"

class QPainter;

namespace tam {

class QImageCanvas : public GraphCanvas {
public:
    static constexpr const char* kPictureFace = "DejaVu Sans";

    QImageCanvas(int width, int height);

    const QImage& image() const { return image_; }
    // A new size starts from a blank (white) picture and background.
    void Resize(int width, int height);

    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    void SetPen(const GraphPen& pen) override { pen_ = pen; }
    GraphPen Pen() const override { return pen_; }
    void Line(int x1, int y1, int x2, int y2) override;
    void Polyline(const PixelPoint* pts, int n) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(int x1, int y1, int x2, int y2, int32_t colour) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Arc(double cx, double cy, double r, double start, double end) override;
    void SetFontSize(double points) override;
    double FontSize() const override { return font_.pointSizeF(); }
    void SetBold(bool bold) override { font_.setBold(bold); }
    bool Bold() const override { return font_.bold(); }
    double TextWidth(const std::string& text) const override;
    double TextHeight(const std::string& text) const override;
    void PrintText(double x, double y, const std::string& text) override;
    void Clear() override { image_ = background_; }
    void FreezeBackground() override { background_ = image_; }

    static QColor ToQColor(int32_t colour);

private:
    void Begin(QPainter& p);
    QImage image_;
    QImage background_;
    GraphPen pen_;
    QFont font_;
};

} // namespace tam

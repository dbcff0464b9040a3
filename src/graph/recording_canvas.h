#pragma once
// A canvas that draws nothing and records every call, for tests of the drawing routines. It keeps
// the two layers of the picture apart: what has been frozen into the background and what was
// drawn since, which a clear throws away. Text metrics are fixed functions of the font size, so
// positions derived from them can be checked exactly.

#include <vector>

#include "graph/graph_canvas.h"

namespace tam {

struct CanvasOp {
    enum Kind { Line, Polyline, Rectangle, FillRect, Ellipse, Arc, Text };
    Kind kind = Line;
    GraphPen pen;           // pen in force (FillRect: the fill colour as a solid pen)
    double fontSize = 0;    // text only
    bool bold = false;      // text only
    std::vector<double> at; // Line, Rectangle, FillRect, Ellipse: x1 y1 x2 y2; Arc: cx cy r start end;
                            // Text: x y
    std::vector<PixelPoint> points; // Polyline
    std::string text;
};

class RecordingCanvas : public GraphCanvas {
public:
    explicit RecordingCanvas(int width = 800, int height = 600) : width_(width), height_(height) {}

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetPen(const GraphPen& pen) override { pen_ = pen; }
    GraphPen Pen() const override { return pen_; }
    void Line(int x1, int y1, int x2, int y2) override;
    void Polyline(const PixelPoint* pts, int n) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(int x1, int y1, int x2, int y2, int32_t colour) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Arc(double cx, double cy, double r, double start, double end) override;
    void SetFontSize(double points) override { fontSize_ = points; }
    double FontSize() const override { return fontSize_; }
    void SetBold(bool bold) override { bold_ = bold; }
    bool Bold() const override { return bold_; }
    // Each character is 0.6 of the font's pixel size wide; a line is 1.25 of it high.
    double TextWidth(const std::string& text) const override;
    double TextHeight(const std::string& text) const override;
    void PrintText(double x, double y, const std::string& text) override;
    void Clear() override { overlay.clear(); }
    void FreezeBackground() override;

    // What the picture holds: the frozen background, then what was drawn over it since.
    std::vector<CanvasOp> background;
    std::vector<CanvasOp> overlay;
    std::vector<CanvasOp> Visible() const;

private:
    CanvasOp& Add(CanvasOp::Kind kind);
    int width_, height_;
    GraphPen pen_;
    double fontSize_ = 12;
    bool bold_ = false;
};

} // namespace tam

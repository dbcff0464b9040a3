#pragma once
// The graph picture as the graph routines see it: a pixel surface with a persistent background
// image, one current pen (whose colour also prints text), and a font whose size and weight the
// routines change. Coordinates are pixels, x to the right and y downwards; text is placed by its
// top-left corner; shapes are outlines. The program draws on a QImage; tests record the calls.

#include <cstdint>
#include <string>

namespace tam {

// A colour is red + 256 x green + 65536 x blue, as the colour scheme stores it.
inline constexpr int32_t RGBColour(int r, int g, int b) { return r + 256 * g + 65536 * b; }

// Line styles of the picture.
inline constexpr int16_t kPenSolid = 0;
inline constexpr int16_t kPenDot = 2;

struct GraphPen {
    int32_t Colour = 0;
    int16_t Style = kPenSolid;
    int16_t Width = 1;
    bool operator==(const GraphPen&) const = default;
};

struct PixelPoint {
    int32_t x = 0, y = 0;
    bool operator==(const PixelPoint&) const = default;
};

class GraphCanvas {
public:
    virtual ~GraphCanvas() = default;

    // The drawable area (ScaleWidth, ScaleHeight); its top-left corner is (0, 0).
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Choosing a pen sets the drawing colour, line style and width together.
    virtual void SetPen(const GraphPen& pen) = 0;
    virtual GraphPen Pen() const = 0;

    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    // One move to pts[0] and n - 1 line segments.
    virtual void Polyline(const PixelPoint* pts, int n) = 0;
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    // Solid rectangle in one colour, pen and fill alike; leaves the current pen as it was.
    virtual void FillRect(int x1, int y1, int x2, int y2, int32_t colour) = 0;
    // Ellipse inside the bounding box (x1, y1) - (x2, y2).
    virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
    // Arc of a circle, angles in radians counter-clockwise on the screen, 0 to the right.
    virtual void Arc(double cx, double cy, double r, double start, double end) = 0;

    // Text in the current font, printed in the pen colour.
    virtual void SetFontSize(double points) = 0;
    virtual double FontSize() const = 0;
    virtual void SetBold(bool bold) = 0;
    virtual bool Bold() const = 0;
    virtual double TextWidth(const std::string& text) const = 0;
    virtual double TextHeight(const std::string& text) const = 0;
    virtual void PrintText(double x, double y, const std::string& text) = 0;

    // Back to the persistent background (the picture's clear).
    virtual void Clear() = 0;
    // The present image becomes the persistent background.
    virtual void FreezeBackground() = 0;
};

} // namespace tam

/*
 * Records every drawing call as a CanvasOp in the overlay, stamped with the pen in force, and
 * draws nothing. Freezing appends the overlay to the background in drawing order and empties it,
 * and Visible returns the background followed by the overlay. A fill that covers the whole picture
 * first drops both layers, since nothing under it could show.
 */
#include "graph/recording_canvas.h"

namespace tam {

// The returned reference points into overlay and stays valid only until the next push onto it.
CanvasOp& RecordingCanvas::Add(CanvasOp::Kind kind) {
    CanvasOp op;
    op.kind = kind;
    op.pen = pen_;
    overlay.push_back(std::move(op));
    return overlay.back();
}

void RecordingCanvas::Line(int x1, int y1, int x2, int y2) {
    Add(CanvasOp::Line).at = {double(x1), double(y1), double(x2), double(y2)};
}

void RecordingCanvas::Polyline(const PixelPoint* pts, int n) {
    // A count of zero or less records no operation at all.
    if (n > 0) Add(CanvasOp::Polyline).points.assign(pts, pts + n);
}

void RecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Add(CanvasOp::Rectangle).at = {double(x1), double(y1), double(x2), double(y2)};
}

void RecordingCanvas::FillRect(int x1, int y1, int x2, int y2, int32_t colour) {
    // A fill of the whole picture hides everything under it.
    if (x1 <= 0 && y1 <= 0 && x2 >= width_ && y2 >= height_) {
        background.clear();
        overlay.clear();
    }
    auto& op = Add(CanvasOp::FillRect);
    // The op carries the fill colour as a solid pen of width 1; pen_ itself stays as it was.
    op.pen = GraphPen{colour, kPenSolid, 1};
    op.at = {double(x1), double(y1), double(x2), double(y2)};
}

void RecordingCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Add(CanvasOp::Ellipse).at = {double(x1), double(y1), double(x2), double(y2)};
}

void RecordingCanvas::Arc(double cx, double cy, double r, double start, double end) {
    Add(CanvasOp::Arc).at = {cx, cy, r, start, end};
}

double RecordingCanvas::TextWidth(const std::string& text) const {
    // Points become pixels at 96/72: 12 pt is 16 px, so each character is 9.6 px wide and "abc"
    // measures 28.8.
    return double(text.size()) * 0.6 * fontSize_ * 96.0 / 72.0;
}

// The height ignores the text: 12 pt gives 20 px.
double RecordingCanvas::TextHeight(const std::string&) const { return 1.25 * fontSize_ * 96.0 / 72.0; }

void RecordingCanvas::PrintText(double x, double y, const std::string& text) {
    auto& op = Add(CanvasOp::Text);
    op.fontSize = fontSize_;
    op.bold = bold_;
    op.at = {x, y};
    op.text = text;
}

void RecordingCanvas::FreezeBackground() {
    background.insert(background.end(), overlay.begin(), overlay.end());
    overlay.clear();
}

std::vector<CanvasOp> RecordingCanvas::Visible() const {
    std::vector<CanvasOp> all = background;
    all.insert(all.end(), overlay.begin(), overlay.end());
    return all;
}

} // namespace tam

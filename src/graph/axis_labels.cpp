/*
 * Draws the text and symbols around a rectangular graph: the system-impedance label, the reference
 * triangles and grid-line numbers of the y axis, and the scale label. Each printer first points
 * the shared WorkRect at the whole picture or at the graph's PlotRect, which the graticule drawing
 * has stored, and prints in the current pen colour. DrawYAxis and PrintScaleLabel then record
 * pixel places in the graph's channel as 16-bit click targets for mouse editing.
 */
#include <algorithm>

#include "graph/graph_axes.h"
#include "model/textfmt.h"

namespace tam {

namespace {

// Click targets are stored as 16-bit pixels.
int16_t Pixel16(double v) { return static_cast<int16_t>(std::clamp(RoundHalfEven(v), -32768.0, 32767.0)); }

// Rounds halves to even but does not clamp, unlike Pixel16.
int Px(double v) { return static_cast<int>(RoundHalfEven(v)); }

// A closed triangle through three corners.
void Triangle(GraphCanvas& pic, double x1, double y1, double x2, double y2, double x3, double y3) {
    // The first corner repeated as a fourth point closes the outline, since Polyline draws only n
    // - 1 segments.
    const PixelPoint pts[4] = {{Px(x1), Px(y1)}, {Px(x2), Px(y2)}, {Px(x3), Px(y3)}, {Px(x1), Px(y1)}};
    pic.Polyline(pts, 4);
}

// True when truncation leaves the value unchanged: 5.0 passes, 2.5 does not.
bool IsWhole(double v) { return v == static_cast<double>(static_cast<long long>(v)); }

} // namespace

void PrintZoLabel(GraphModule& g) {
    auto& pic = g.pic;
    g.st.WorkRect = {0, 0, pic.Width(), pic.Height()};
    const std::string text = "[Zo=" + Format(g.m.Emb.SysZo, "##0") + "]";
    SetForeColour(pic, g.m.Col.ColText);
    // A right edge 1.1 text widths in leaves a tenth of the label's width as margin.
    pic.PrintText(g.st.WorkRect.Right - 1.1 * pic.TextWidth(text), g.st.WorkRect.Top + 0.1 * pic.TextHeight(text),
                  text);
}

void DrawYAxis(GraphModule& g, int graph, int refPos, double scale, double refValue) {
    auto& pic = g.pic;
    const auto r = g.st.Axes[graph].PlotRect;
    g.st.WorkRect = r;
    const double wR = pic.TextWidth("R"), hR = pic.TextHeight("R");
    const int divs = g.m.Disp.GridDivs;
    pic.SetPen(GraphPen{g.m.Col.ColText, kPenSolid, 1});

    Triangle(pic, r.Left, r.Top - 0.8 * hR, r.Left, r.Top - 0.2 * hR, r.Left + wR, r.Top - 0.5 * hR);
    // Example: Top 100, Bottom 500, 10 divisions, refPos 5 gives yRef = 100 + 5 * 400 / 10 = 300.
    const double yRef = r.Top + double(refPos) * (r.Bottom - r.Top) / divs;
    Triangle(pic, r.Left - 1.1 * wR, yRef - 0.3 * hR, r.Left - 1.1 * wR, yRef + 0.3 * hR, r.Left - 0.3 * wR, yRef);

    // Channels are numbered from 1 and graphs from 0.
    auto& ch = g.m.Disp.GraphSet[graph + 1];
    ch.RefArrowX = Pixel16(r.Left - 0.7 * wR);
    ch.RefArrowY = Pixel16(yRef);
    ch.DivPixels = Pixel16(double(r.Bottom - r.Top) / divs);
    if (!g.m.Disp.ShowAxisValues) return;

    auto lineValue = [&](int j) { return refValue + scale * (refPos - j); };
    std::string widest;
    for (int j = 1; j <= divs - 1; ++j) {
        std::string t = Format(lineValue(j), "#0.##");
        if (t.size() > widest.size()) widest = t;
    }
    // Values below 1 print with two decimals, so the measured text is widened to match.
    if (scale < 1) widest += ".0";
    const double W = pic.TextWidth(widest);
    pic.SetBold(false);

    // Scale 0.5 gives "#0.00"; scale 10 with a whole reference gives "#0"; scale 2.5 gives "#0.0".
    const char* pattern = scale < 1 ? "#0.00" : (IsWhole(scale) && IsWhole(refValue) ? "#0" : "#0.0");
    for (int j = 1; j <= divs - 1; ++j) {
        if (j == refPos) continue; // the reference line carries no number
        const double v = lineValue(j);
        // With 12 divisions every line below the reference counts as negative.
        const bool negative = divs == 10 ? v < 0 : j > refPos;
        // Raises the text 0.3 text heights so it sits across its grid line.
        const double y = r.Top - 0.3 * hR + double(r.Bottom - r.Top) * j / divs;
        // Negative numbers start a tenth of W further left, leaving room for the minus sign.
        pic.PrintText(negative ? r.Left - 1.1 * W : r.Left - W, y, Format(v, pattern));
    }
}

void PrintScaleLabel(GraphModule& g, int graph, const std::string& text) {
    auto& pic = g.pic;
    const double w = pic.TextWidth(text), h = pic.TextHeight(text);
    const auto r = g.st.Axes[graph].PlotRect;
    g.st.WorkRect = r;
    SetForeColour(pic, g.m.Col.ColText);
    pic.PrintText(r.Right - w, r.Top - h, text);
    auto& ch = g.m.Disp.GraphSet[graph + 1];
    ch.ScaleLabelX = Pixel16(r.Right - w);
    ch.ScaleLabelY = Pixel16(r.Top - h);
    ch.ScaleLabelHitX = Pixel16(r.Right - 0.75 * w);
    ch.ScaleLabelHitY = Pixel16(r.Top - 0.5 * h);
    ch.ScaleLabelText = text;
}

} // namespace tam

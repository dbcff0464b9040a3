#include "graph/limit_test.h"

#include <cmath>

#include "graph/trace_values.h"
#include "model/cal_state_text.h"

namespace tam {

namespace {

bool Tested(const DisplayChannel& ch, const std::string& mode) {
    const bool smith = ch.Format == "Smith";
    if (mode == "ALL") return !smith;
    if (mode == "S11") return ch.Parameter == "S11" && !smith;
    if (mode == "S21") return ch.Parameter == "S21";
    if (mode == "S121") return (ch.Parameter == "S11" && !smith) || ch.Parameter == "S21";
    return false;
}

// The loop round a failing point: (a, b) in quarter widths and heights of the mark, b upwards.
constexpr float kMarkShape[29][2] = {
    {-3.5f, 7.5f},  {-2, 6.7f},       {-0.8f, 5.6f}, {0, 4.3f},      {0.7f, 3.3f},   {1, 2.3f},
    {1.3f, 1},      {1.5f, 0},        {1.4f, -1},    {1.3f, -2},     {1, -2.9f},     {0.5f, -3.7f},
    {0, -4},        {-1, -4.5f},      {-1.5f, -4.6f}, {-2, -4.5f},   {-2.5f, -4.2f}, {-3, -3.3f},
    {-3.1f, -2.8f}, {-3.05f, -1.8f},  {-3, -1},      {-2.6f, 0},     {-2.3f, 1},     {-1.9f, 2},
    {-1.4f, 3},     {-0.9f, 4},       {0, 5.3f},     {1, 6.9f},      {1.9f, 8}};

} // namespace

void LimitTest(GraphModule& g, const std::string& mode) {
    auto& m = g.m;
    auto& lim = m.Lim;
    lim.LimitFailAny = false;
    for (int c = 1; c <= 4; ++c) lim.LimitFail[c] = false;

    const int n = static_cast<int16_t>(m.Plan.NumPoints);
    for (int c = 1; c <= 4; ++c) {
        const auto& ch = m.Disp.GraphSet[c];
        // Only values that this sweep computed are judged: others are an earlier sweep's, which
        // would pass or fail this one on old data.
        if (!ch.LimitOn || !Tested(ch, mode) || !ChannelComputed(m, c, kTraceData)) continue;
        // So the smoothed values only where the trace was smoothed (not with a percentage of 0, nor
        // in a format that is not smoothed), else the plotted values.
        const bool smoothed = SmoothingApplies(g, ch.Format);
        for (int k = 1; k <= n && k <= kMaxPoints; ++k) {
            const float v = smoothed ? m.Trace.DispValuesSmooth(c, k, 0)
                                     : static_cast<float>(m.Trace.DispValues(c, k, 0));
            if (v > m.Trace.LimitValues(c, k, 0) || v < m.Trace.LimitValues(c, k, 1)) {
                lim.LimitFailAny = true;
                lim.LimitFail[c] = true;
                lim.LimitFailParam[c] = ch.Parameter;
                lim.LimitFailPoint[c] = static_cast<int16_t>(k);
            }
        }
    }
    if (!lim.LimitFailAny) {
        ClearLimitFail(g);
        return;
    }
    auto& shell = g.s.shell();
    if (!shell.Timer3Enabled()) shell.Beep();
    shell.SetTimer3Enabled(true);
    shell.SetStatusPanel(3, LimitFailText(lim));
    shell.RefreshStatusBar();
}

void ClearLimitFail(GraphModule& g) {
    auto& lim = g.m.Lim;
    lim.LimitFailAny = false;
    for (int c = 1; c <= 4; ++c) lim.LimitFail[c] = false;
    auto& shell = g.s.shell();
    shell.SetStatusPanel(3, CalStateRestoreText(g.m)); // as the status timer puts it back
    shell.RefreshStatusBar();
    shell.SetTimer3Enabled(false);
}

void DrawLimitFailMark(GraphModule& g, int graph, int point) {
    const auto& layout = g.m.Disp.DisplayLayout;
    if (layout == "one" && graph != 0) return;
    if (layout == "one-two" && graph > 1) return;
    if (layout == "three-four" && graph < 2) return;
    if (graph < 0 || graph >= kGraphs || point < 0 || point > kMaxPoints) return;

    auto& pic = g.pic;
    const auto& data = g.st.Trace(graph, kTraceData);
    const PixelPoint anchor = data.Pixel[point];
    const float W = static_cast<float>(3 * pic.TextWidth("F"));
    const float H = static_cast<float>(pic.TextHeight("F"));
    pic.SetPen(GraphPen{RGBColour(255, 0, 0), data.Style.Style, 1});
    PixelPoint pts[29];
    for (int i = 0; i < 29; ++i) {
        // The shape's numbers are single, the products double: floor sees their exact values.
        pts[i].x = anchor.x + static_cast<int32_t>(std::floor(0.25 * W * double(kMarkShape[i][0])));
        pts[i].y = anchor.y + static_cast<int32_t>(std::floor(-0.25 * H * double(kMarkShape[i][1])));
    }
    pic.Polyline(pts, 29);
    pic.SetPen(g.st.Trace(0, kTraceData).Style.Pen());
}

void GraphModule::LimitTest(const std::string& parameterSet) { tam::LimitTest(*this, parameterSet); }
void GraphModule::ClearLimitFail() { tam::ClearLimitFail(*this); }

} // namespace tam

#include "graph/graph_mouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "graph/graph_markers.h"
#include "graph/graph_redraw.h"
#include "graph/marker_adjust.h"
#include "model/textfmt.h"
#include "platform/events.h"

namespace tam {
namespace {

bool Shown(const GraphModule& g, int graph) {
    return g.st.Axes[graph - 1].Visible;
}
bool Rectangular(const GraphModule& g, int graph) {
    const auto& ax = g.st.Axes[graph - 1];
    return !ax.IsSmith && !ax.IsPolar;
}

void ClearDrags(GraphEditState& e) {
    e.DragMarker = 0;
    e.RefPosDragGraph = 0;
    e.ScaleDragGraph = 0;
    e.RefDragGraph = 0;
}

void Redraw(GraphModule& g) {
    RedrawGraphs(g, true);
}

// The enhancement panel's reference-plane entry follows the newly active channel, in mm of line
// scaled by the dielectric.
void TakeReferencePlane(GraphModule& g, int channel) {
    auto& ref = g.m.Ref;
    const std::string& par = g.m.Disp.GraphSet[channel].Parameter;
    float len = ref.RefLenS11, delay = ref.RefDelayS11;
    if (par == "S21")
        len = ref.RefLenS21, delay = ref.RefDelayS21;
    else if (par == "S12")
        len = ref.RefLenS12, delay = ref.RefDelayS12;
    else if (par == "S22")
        len = ref.RefLenS22, delay = ref.RefDelayS22;
    SettingsServices& w = g.s.settings();
    w.SelectRefPlaneInput(1);
    w.SetTimeInputText(Format(double(len) * 1000, "###0.000"));
    ref.RefPlaneLen = len;
    ref.RefPlaneDelay = delay;
    const double er = ref.EffEr > 0 ? ref.EffEr : 1.0;
    w.SetTimeInputText(NumText(LeadingNumber(w.TimeInputText()) / std::sqrt(er)));
}

void MakeActive(GraphModule& g, int graph) {
    auto& disp = g.m.Disp;
    for (int c = 1; c <= 4; ++c)
        disp.GraphSet[c].Active = false;
    disp.GraphSet[graph].Active = true;
    TakeReferencePlane(g, graph);
    disp.ActiveChannel = int16_t(graph);
    g.s.settings().SelectActChSel(graph - 1);
    Redraw(g);
}

// Division height of a graph for the label drags. Polar graphs record none: they use a tenth
// of their plot height, as a rectangular plot of that size would.
double DivisionPixels(const GraphModule& g, int graph) {
    const auto& ax = g.st.Axes[graph - 1];
    if (ax.IsPolar) {
        const int divs = g.m.Disp.GridDivs > 0 ? g.m.Disp.GridDivs : 10;
        return double(ax.PlotRect.Bottom - ax.PlotRect.Top) / divs;
    }
    return g.m.Disp.GraphSet[graph].DivPixels;
}

void DragMarkerTo(GraphModule& g, int x, int y) {
    auto& e = g.st.Edit;
    int32_t p = NearestTracePoint(g, x, y, e.DragGraph - 1, e.DragMarker - 1);
    const int32_t last = int32_t(g.st.TracePointCount);
    if (p > last)
        p = last;
    if (p < 1)
        p = 1;
    for (int graph = 0; graph < kGraphs; ++graph)
        g.st.Markers[graph][e.DragMarker - 1].Point = int16_t(p);
    g.pic.Clear();
    RedrawOverlay(g);
    g.s.shell().PicGraphRefresh();
    g.s.settings().MarkersSetFormLoad();
    SyncMarkerPoints(g);
}

void DragRefPos(GraphModule& g, int y) {
    auto& ch = g.m.Disp.GraphSet[g.st.Edit.RefPosDragGraph];
    const int div = ch.DivPixels;
    // A graph squeezed to under half a pixel per division records a division height of 0 (or
    // less): every move would divide by it, and a step of endless or NaN divisions has no whole
    // number, so the reference position would be set from an undefined conversion. Such a graph
    // has no division to step by.
    if (div <= 0)
        return;
    const int top = g.m.Disp.GridDivs - 1;
    const int d = y - ch.RefArrowY;
    if (d >= div) {
        if (ch.RefPos >= top)
            return;
        const int n = int(RoundHalfEven(double(d) / div, 0));
        ch.RefPos = int16_t(std::min(ch.RefPos + n, top));
        Redraw(g);
    } else if (ch.RefArrowY - y >= div) {
        if (ch.RefPos <= 0)
            return;
        const int n = int(RoundHalfEven(double(ch.RefArrowY - y) / div, 0));
        if (ch.RefPos - n >= 0)
            ch.RefPos = int16_t(ch.RefPos - n);
        Redraw(g);
    }
}

double ScaleStep(float scale) {
    const double v = 0.1 * scale;
    if (v >= 2)
        return 5;
    if (v >= 0.5)
        return 1;
    if (v >= 0.2)
        return 0.5;
    if (v >= 0.02)
        return 0.1;
    return 0.02;
}

void DragScale(GraphModule& g, int y) {
    auto& e = g.st.Edit;
    auto& ch = g.m.Disp.GraphSet[e.ScaleDragGraph];
    const double t = 0.2 * DivisionPixels(g, e.ScaleDragGraph);
    double s = ScaleStep(e.ScaleDragValue);
    if (e.DragLastY - y >= t) {
        if (ch.ScalePerDiv + s > 100)
            s = 100 - ch.ScalePerDiv;
        ch.ScalePerDiv += s;
    } else if (y - e.DragLastY >= t) {
        if (ch.ScalePerDiv - s < 0.01)
            s = ch.ScalePerDiv - 0.01;
        ch.ScalePerDiv -= s;
    } else {
        return;
    }
    ch.ScalePerDiv = RoundHalfEven(ch.ScalePerDiv, ch.ScalePerDiv >= 10 ? 0 : ch.ScalePerDiv >= 1 ? 1 : 2);
    e.ScaleDragValue = float(ch.ScalePerDiv);
    e.DragLastY = int16_t(y);
    Redraw(g);
}

void DragRefValue(GraphModule& g, int y) {
    auto& e = g.st.Edit;
    auto& ch = g.m.Disp.GraphSet[e.RefDragGraph];
    const double t = 0.2 * DivisionPixels(g, e.RefDragGraph);
    const double scale = float(ch.ScalePerDiv);
    if (y - e.DragLastY >= t)
        ch.RefValue = std::max(ch.RefValue - scale, -100.0);
    else if (e.DragLastY - y >= t)
        ch.RefValue = std::min(ch.RefValue + scale, 100.0);
    else
        return;
    e.DragLastY = int16_t(y);
    Redraw(g);
}

bool NearLabel(double x, double y, int hx, int hy, double dx, double dy) {
    return std::abs(x - hx) < dx && std::abs(y - hy) < dy;
}

// One pass of pending events; `wait`: sleep until an event comes when none is pending.
void PumpEditEvents(GraphModule& g, bool wait) {
    // A copy: a nested edit may replace the hook while this one runs.
    auto events = g.st.Edit.EditEvents;
    if (events)
        events();
    else if (wait)
        WaitForEvents();
    else
        DoEvents();
}

// The working text as shown: with the blink on, the character under the cursor is "_".
std::string EditView(const std::string& t, int c, bool blink) {
    if (!blink)
        return t;
    std::string v = t.substr(0, std::min<size_t>(c - 1, t.size())) + "_";
    if (size_t(c) < t.size())
        v += t.substr(c);
    return v;
}

} // namespace

void GraphMouseDown(GraphModule& g, int x, int y) {
    auto& e = g.st.Edit;
    ClearDrags(e);
    e.EditActive = false;
    for (int graph = 1; graph <= kGraphs; ++graph) {
        if (!Shown(g, graph))
            continue;
        for (int m = 1; m <= 8; ++m) {
            const auto& mk = g.st.Markers[graph - 1][m - 1];
            if (mk.State < MarkerShown || mk.State > MarkerRef)
                continue;
            if (std::abs(x - mk.PixelX) <= 9 && std::abs(y - mk.LabelY) <= 9) {
                e.DragMarker = int16_t(m);
                e.DragGraph = int16_t(graph);
            }
        }
    }
    if (e.DragMarker != 0) {
        if (!g.m.Disp.GraphSet[e.DragGraph].Active)
            MakeActive(g, e.DragGraph);
        UpdateChannelCaptions(g);
        return;
    }
    auto& set = g.m.Disp.GraphSet;
    for (int graph = 1; graph <= kGraphs; ++graph)
        if (Shown(g, graph) && Rectangular(g, graph) &&
            NearLabel(x, y, set[graph].RefArrowX, set[graph].RefArrowY, 10, 10)) {
            e.RefPosDragGraph = int16_t(graph);
            return;
        }
    for (int graph = 1; graph <= kGraphs; ++graph)
        if (Shown(g, graph) && !g.st.Axes[graph - 1].IsSmith &&
            NearLabel(x, y, set[graph].ScaleLabelHitX, set[graph].ScaleLabelHitY, 20, 10)) {
            e.ScaleDragGraph = int16_t(graph);
            e.ScaleDragValue = float(set[graph].ScalePerDiv);
            e.DragLastY = set[graph].ScaleLabelHitY;
            return;
        }
    for (int graph = 1; graph <= kGraphs; ++graph)
        if (Shown(g, graph) && Rectangular(g, graph) &&
            NearLabel(x, y, set[graph].RefLabelHitX, set[graph].RefLabelHitY, 20, 10)) {
            e.RefDragGraph = int16_t(graph);
            e.DragLastY = set[graph].RefLabelHitY;
            return;
        }
}

void GraphMouseMove(GraphModule& g, int x, int y) {
    const auto& e = g.st.Edit;
    if (e.DragMarker != 0)
        DragMarkerTo(g, x, y);
    else if (e.RefPosDragGraph != 0)
        DragRefPos(g, y);
    else if (e.ScaleDragGraph != 0)
        DragScale(g, y);
    else if (e.RefDragGraph != 0)
        DragRefValue(g, y);
}

void GraphMouseUp(GraphModule& g) {
    auto& e = g.st.Edit;
    ClearDrags(e);
    e.AdjustMarker = 0;
    e.DragGraph = 0;
    g.s.settings().RestoreSelectedDisplay();
}

// Kept for the editor while it runs; outside an edit a key on the picture does nothing.
void GraphKeyPress(GraphModule& g, int ascii) {
    if (g.st.Edit.EditActive)
        g.st.Edit.EditKeys.push_back({int16_t(ascii), 0});
}
void GraphKeyDown(GraphModule& g, int keyCode) {
    if (g.st.Edit.EditActive)
        g.st.Edit.EditKeys.push_back({0, int16_t(keyCode)});
}
void GraphEditBlinkTick(GraphModule& g) {
    g.st.Edit.EditBlink = int16_t(g.st.Edit.EditBlink ? 0 : 1);
}

void GraphRightPress(GraphModule& g, double x, double y) {
    if (MarkerPanelClick(g, x, y) == 0)
        EditScaleAtClick(g, x, y);
}

int32_t NearestTracePoint(const GraphModule& g, int x, int y, int graph, int marker) {
    if (graph < 0 || graph >= kGraphs || marker < 0 || marker >= kMarkerSlots)
        return 0;
    const auto& ax = g.st.Axes[graph];
    if (!ax.IsSmith && !ax.IsPolar) {
        if (ax.Points < 2)
            return 1;
        const float q = float(ax.PlotRect.Right - ax.PlotRect.Left) / float(ax.Points - 1);
        if (q == 0)
            return 1;
        // Far outside a dense plot the point lies beyond any sweep: keep it within 32 bits.
        const double p = std::clamp((x - ax.PlotRect.Left) / double(q) + 1, -1e9, 1e9);
        return int32_t(RoundHalfEven(p, 0));
    }
    const int32_t n = g.m.Plan.NumPoints;
    int32_t w = int32_t(RoundHalfEven(0.05 * n, 0));
    if (w < 10)
        w = 20;
    const auto& mk = g.st.Markers[graph][marker];
    const int32_t p0 = mk.Point;
    const int32_t from = p0 - w < 20 ? 1 : p0 - w;
    const int32_t to = std::min(std::max(p0 + w, 20), std::min(n, kMaxPoints));
    const auto& px = g.st.Trace(graph, mk.Trace == kTraceMemory ? kTraceMemory : kTraceData).Pixel;
    float best = 1000000;
    int32_t found = 0;
    for (int32_t p = from; p <= to; ++p) {
        const float dx = float(x - px[p].x), dy = float(y - px[p].y);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < best)
            best = d, found = p;
    }
    return found;
}

std::optional<double> EditedNumber(const std::string& typed) {
    const std::string text = TypedNumberText(typed);
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch >= '0' && ch <= '9')
            digits = true;
        else if (ch == '.' && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return std::nullopt;
    return LeadingNumber(std::string_view(text).substr(0, i));
}

void EditScaleAtClick(GraphModule& g, double xIn, double yIn) {
    const double x = RoundHalfEven(xIn, 0), y = RoundHalfEven(yIn, 0);
    auto& set = g.m.Disp.GraphSet;
    for (int graph = 1; graph <= kGraphs; ++graph) {
        auto& ch = set[graph];
        if (ch.Format == "Smith")
            continue;
        if (NearLabel(x, y, ch.ScaleLabelHitX, ch.ScaleLabelHitY, 10, 10)) {
            // No number, or 0, keeps the scale in force, as the display window does when it refuses
            // one: at a scale of 0 no value can be placed and every point would be drawn at the
            // height of the one before it.
            const auto v = EditedNumber(EditInPlace(g, graph, ch.ScaleLabelText, "Sensitivity"));
            if (v && *v != 0)
                ch.ScalePerDiv = *v > 0 ? *v : 0.001;
            Redraw(g);
        } else if (NearLabel(x, y, ch.RefLabelHitX, ch.RefLabelHitY, 10, 10)) {
            ch.RefValue = EditedNumber(EditInPlace(g, graph, ch.RefLabelText, "Reference")).value_or(0);
            Redraw(g);
        }
    }
}

std::string EditInPlace(GraphModule& g, int graph, const std::string& text, const std::string& kind) {
    auto& e = g.st.Edit;
    ShellServices& shell = g.s.shell();
    shell.SetTimer5(true, 300);
    e.EditBlink = 0;
    e.EditKeys.clear();
    e.EditActive = true;
    const auto& ch = g.m.Disp.GraphSet[std::clamp(graph, 1, 4)];
    const bool scale = kind == "Sensitivity";
    const double x = scale ? ch.ScaleLabelX : ch.RefLabelX;
    const double y = scale ? ch.ScaleLabelY : ch.RefLabelY;

    std::string t = text;
    int c = 1;
    // The label text as it stands, so that the first redraw erases the label under it.
    std::string drawn = t;
    g.pic.SetPen(GraphPen{g.m.Col.ColText, kPenSolid, 1});
    g.pic.PrintText(x, y, drawn);
    shell.PicGraphRefresh();
    int blinkShown = 0; // the blink state on the picture
    bool entered = false;
    while (e.EditActive && !entered) {
        // Nothing changes before a key, a press or a blink tick comes: wait for it once the text
        // is on the picture as it stands. A key or tick that the last repaint's pass took in is
        // shown at once: a wait then would hold it until some later event.
        PumpEditEvents(g, e.EditKeys.empty() && blinkShown == e.EditBlink);
        // Every key since the last pass, in order, up to Enter, which ends the edit (what comes
        // after it is no part of this edit).
        while (!e.EditKeys.empty() && !entered) {
            const GraphEditState::EditKey key = e.EditKeys.front();
            e.EditKeys.pop_front();
            const int a = key.ascii, k = key.code;
            if (const char typed = NumberKeyChar(a)) {
                if (c < 7) {
                    if (size_t(c) > t.size())
                        t += typed;
                    else if (t[c - 1] == ' ')
                        t.insert(t.begin() + (c - 1), typed);
                    else
                        t[c - 1] = typed;
                    c = std::min(c + 1, 6);
                }
            } else if (a == 13) {
                entered = true;
            } else if (a == 8) {
                if (c > 1 && size_t(c - 1) <= t.size()) {
                    t.erase(t.begin() + (c - 2));
                    --c;
                }
            } else if (k == 46) {
                if (size_t(c) <= t.size() && t[c - 1] != ' ')
                    t.erase(t.begin() + (c - 1));
            } else if (k == 37) {
                c = std::max(c - 1, 1);
            } else if (k == 39) {
                c = std::min(c + 1, 6);
            }
        }
        g.pic.SetPen(GraphPen{g.m.Col.ColGraphBack, kPenSolid, 1});
        g.pic.PrintText(x, y, drawn);
        drawn = EditView(t, c, e.EditBlink == 1);
        g.pic.SetPen(GraphPen{g.m.Col.ColText, kPenSolid, 1});
        g.pic.PrintText(x, y, drawn);
        shell.PicGraphRefresh();
        blinkShown = e.EditBlink;
        PumpEditEvents(g, false); // the repaint, so that the next wait sleeps
    }
    shell.SetTimer5(false, 300);
    std::string result;
    const size_t blank = t.rfind(' ');
    if (blank != std::string::npos)
        result = t.substr(0, std::clamp<size_t>(blank, 1, 6));
    else
        result = t.substr(0, std::min<size_t>(c, t.size()));
    e.EditActive = false;
    return result;
}

void GraphModule::UpdateChannelCaptions() {
    tam::UpdateChannelCaptions(*this);
}

void UpdateChannelCaptions(GraphModule& g) {
    const auto& disp = g.m.Disp;
    const int c = std::clamp<int>(disp.ActiveChannel, 1, 4);
    const std::string caption =
        "Ch" + StrNum(disp.ActiveChannel) + ", measuring " + disp.GraphSet[c].Parameter;
    g.s.settings().SetEnhanceChannelCaption(caption);
    g.s.settings().SetMarkerChannelCaption(caption);
}

} // namespace tam

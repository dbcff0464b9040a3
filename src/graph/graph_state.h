#pragma once
// Module data of the graph routines: the axes of the four graphs, the pens and the stored values
// and pixels of their traces, and the state the trace values carry from point to point. It lives
// as long as the graph module (the program's main window) and starts zeroed.

#include <array>
#include <deque>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/graph_canvas.h"
#include "model/data_model.h"

namespace tam {

inline constexpr int kGraphs = 4;     // graph g shows display channel g + 1
inline constexpr int kTraceKinds = 4; // TraceKind
enum TraceKind : int { kTraceData = 0, kTraceMemory = 1, kTraceUpper = 2, kTraceLower = 3 };

struct GraphRectI {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct GraphAxes {
    GraphRectI PlotRect;
    int16_t Position = 0;
    bool Active = false;
    bool Visible = false;
    bool IsSmith = false;
    bool IsPolar = false;
    bool IsTD = false;
    float ScalePerDiv = 0;
    double RefValue = 0;
    int16_t RefPos = 0;
    double XStart = 0, XStep = 0; // Hz, frequency graphs
    float TStart = 0, TStep = 0;  // ns, time-domain graphs
    int32_t Points = 0;
    std::string AxisUnit;
};

struct TraceStyle {
    int32_t Points = 0; // points of the trace as last drawn
    int16_t Width = 0;
    int16_t Style = 0;
    int32_t Colour = 0;
    bool Valid = false; // the trace is to be drawn
    GraphPen Pen() const { return GraphPen{Colour, Style, Width}; }
};

// One stored trace: per point 1 to 10001 (index 0 unused) the plotted value (part 0; the real
// part on Smith and polar graphs), the imaginary part (part 1) and the pixel.
struct StoredTrace {
    static constexpr int kPoints = kMaxPoints + 1;
    TraceStyle Style;
    std::vector<std::array<double, 2>> Value = std::vector<std::array<double, 2>>(kPoints, {0.0, 0.0});
    std::vector<PixelPoint> Pixel = std::vector<PixelPoint>(kPoints);
};

// One marker on one graph: where it sits, how it is drawn and the trace value under it.
enum MarkerDrawState : int16_t { MarkerOff = 0, MarkerShown = 1, MarkerActive = 2, MarkerRef = 3, MarkerFixedRef = 4 };
inline constexpr int kMarkerSlots = 9; // slots 0 to 7 are markers 1 to 8; slot 8 is never used

struct GraphMarker {
    int16_t Number = 0; // marker number 1 to 8; 0 until the slot is first set
    int16_t State = MarkerOff;
    int16_t Trace = kTraceData; // 0 data, 1 memory
    int16_t Point = 0;          // 1-based point on that trace
    double ValueRe = 0, ValueIm = 0;
    int32_t PixelX = 0, PixelY = 0;
    int32_t LabelY = 0; // vertical centre of the number label, for the mouse hit test
};

// Mouse editing on the picture (drags, the in-place label editor) and the marker-adjust window's
// hit; zero at start.
struct GraphEditState {
    int16_t DragMarker = 0;      // marker 1 to 8 being dragged
    int16_t DragGraph = 0;       // its graph 1 to 4 (also set by the right-press hit test)
    int16_t RefPosDragGraph = 0; // graph whose reference arrow is dragged
    int16_t ScaleDragGraph = 0;  // graph whose scale label is dragged
    float ScaleDragValue = 0;    // scale of the scale drag; selects the step
    int16_t RefDragGraph = 0;    // graph whose reference-value label is dragged
    int16_t DragLastY = 0;
    bool EditActive = false;
    int16_t EditBlink = 0;
    // The keys on the picture during an edit, in the order they came, each a character typed
    // (KeyPress) or a key pressed (KeyDown, its code): the editor's next pass takes them all, so
    // that none is lost where keys come faster than its passes.
    struct EditKey {
        int16_t ascii = 0;
        int16_t code = 0;
    };
    std::deque<EditKey> EditKeys;
    int16_t AdjustMarker = 0; // marker found by the right press
    int16_t AdjustGraph = 0;  // graph the marker-adjust window acts on; 0 while it is closed
    // One pass of pending events inside the in-place editor (keys, presses, Timer5 ticks);
    // the plain event pump when unset.
    std::function<void()> EditEvents;
};

// Controls of the marker-adjust window AdjMarkers, row n at index n - 1; the window mirrors them.
struct AdjMarkersControls {
    std::array<std::string, 8> MkVal{};
    std::array<bool, 8> MkValEnabled{};
    std::array<bool, 8> FixEnabled{};
    std::array<std::string, 8> FixCaption{"Fix", "Fix", "Fix", "Fix", "Fix", "Fix", "Fix", "Fix"};
    std::array<bool, 8> TraceEnabled{};
    std::array<std::string, 8> TraceCaption{"Memory", "Memory", "Memory", "Memory",
                                            "Memory", "Memory", "Memory", "Memory"};
    bool Visible = false;
    // The window's refresh, run after the engine changed these controls.
    std::function<void()> Changed;
};

// The costly conversions of trace points (dB, phase) as last computed, per display channel 1 to 4
// (index channel - 1), trace kind and point: a full redraw converts every point of every channel
// again, and mostly the very same values. An entry serves only the same conversion of the same
// complex value, compared bit for bit, so it can never hand out a stale value.
struct ConversionMemo {
    struct Entry {
        uint64_t Re = 0, Im = 0; // bits of the converted value
        double Value = 0;
        int32_t Conversion = 0; // 0: empty
    };
    std::array<std::array<std::vector<Entry>, kTraceKinds>, kGraphs> Entries{};
};

struct GraphState {
    std::array<GraphAxes, kGraphs> Axes{};
    std::array<std::array<StoredTrace, kTraceKinds>, kGraphs> Traces{};
    GraphPen GridPen, OutlinePen;
    GraphRectI WorkRect;
    float TracePointCount = 0; // points of the trace last drawn by DrawTrace

    // Per graph and slot.
    std::array<std::array<GraphMarker, kMarkerSlots>, kGraphs> Markers{};
    // The last graticule was drawn with the MARKERS panel box.
    bool MarkerPanelDrawn = false;
    // The first full redraw has reset the data traces; later redraws map their stored values.
    bool TracesInitialised = false;
    // Frequency (MHz) of the last frequency stimulus read-out, for the L or C equivalent.
    double MarkerFreqMHz = 0;

    // Previous point's phase (degrees) for group delay, one per display channel 1 to 4, so that
    // two group-delay channels never difference each other's points.
    std::array<float, 5> GDPrevPhase{};
    // Time-domain input of each display channel 1 to 4 (index 0 unused): the channel's own points
    // of the pass, turned 5 ns back, at index = point number. Channels of one pass never mix
    // their points, whichever parameters, memory math or limits they have.
    std::array<std::vector<cdouble>, 5> TDInput{};
    // The same for the memory trace of each channel: the redraw's memory pass comes between data
    // passes and must neither take nor leave points in the data's input.
    std::array<std::vector<cdouble>, 5> TDMemoryInput{};
    // Per display channel 1 to 4: the transform of its data ran at the last point of its previous
    // sweep pass. One flag shared by the channels would alternate between the channels of a pass
    // instead of between sweeps: of four time-domain channels, the first and third would be
    // transformed on every sweep and the second and fourth never, keeping the picture from before
    // the sweep until it stops.
    std::array<bool, 5> TDAlternate{};
    // The full redraw is passing the stored data through again: the channel's values may hold
    // another format's, so its transform runs whatever the sweeps' rhythm says and leaves it be.
    bool Replotting = false;

    GraphEditState Edit;
    AdjMarkersControls AdjMarkers;

    ConversionMemo Conversions;

    StoredTrace& Trace(int graph, int kind) { return Traces[graph][kind]; }
    const StoredTrace& Trace(int graph, int kind) const { return Traces[graph][kind]; }
};

} // namespace tam

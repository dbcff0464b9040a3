/*
 * Test base holding a TestSession, a RecordingCanvas of kW x kH and a GraphModule drawing on it,
 * with sweep and display defaults set and trace pens initialised. It also filters the recorded
 * canvas operations by kind or text, reproduces the recording canvas's text metrics and sets
 * marker state. Members are declared session, model reference, canvas, module, so each is built
 * after what it refers to.
 */
#pragma once
// A graph module on a recording picture of the main window's graph size at 1920 x 1080, with the
// model defaults, a 101-point sweep from 300 kHz to 6 GHz and helpers to find what was drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graph/graph_axes.h"
#include "graph/graph_module.h"
#include "graph/recording_canvas.h"
#include "testsupport/fakes.h"

namespace tam::test {

class PictureFixture : public ::testing::Test {
protected:
    static constexpr int kW = 1760, kH = 745;

    // InitGlobals runs first so the values below replace its defaults; StepFreq spreads the span
    // over the 100 gaps between 101 points, and InitTracePens runs last on the finished settings.
    PictureFixture() {
        t.s.InitGlobals();
        m.Col.TextScaleY = 1;
        m.Plan.NumPoints = 101;
        m.Plan.StartFreq = 300e3;
        m.Plan.StopFreq = 6e9;
        m.Plan.StepFreq = (6e9 - 300e3) / 100;
        m.Disp.DisplayLayout = "all";
        m.Disp.GridDivs = 10;
        InitTracePens(g);
    }

    using Ops = std::vector<CanvasOp>;
    static Ops Of(const Ops& ops, CanvasOp::Kind kind) {
        Ops out;
        std::copy_if(ops.begin(), ops.end(), std::back_inserter(out), [&](const CanvasOp& o) { return o.kind == kind; });
        return out;
    }
    static Ops Texts(const Ops& ops, const std::string& text) {
        Ops out;
        std::copy_if(ops.begin(), ops.end(), std::back_inserter(out),
                     [&](const CanvasOp& o) { return o.kind == CanvasOp::Text && o.text == text; });
        return out;
    }
    // rfind starting at position 0 can only match at the start, which makes this a prefix test.
    static bool HasTextStarting(const Ops& ops, const std::string& prefix) {
        return std::any_of(ops.begin(), ops.end(),
                           [&](const CanvasOp& o) { return o.kind == CanvasOp::Text && o.text.rfind(prefix, 0) == 0; });
    }
    static std::vector<std::string> AllTexts(const Ops& ops) {
        std::vector<std::string> out;
        for (const auto& o : ops)
            if (o.kind == CanvasOp::Text) out.push_back(o.text);
        return out;
    }

    // Recording-canvas text metrics at a font size.
    static double Tw(const std::string& s, double size) { return double(s.size()) * 0.6 * size * 96.0 / 72.0; }
    // The line height is 1.25 times the size converted to pixels, so 12 pt gives 20 pixels, and Tw
    // gives each character 0.6 of the size, so "10.0" at 12 pt is 38.4 pixels.
    static double Th(double size) { return 1.25 * size * 96.0 / 72.0; }

    // Sets only the shown, reference and active flags and the point of marker n; the point is
    // narrowed to int16_t.
    void Marker(int n, bool shown, bool ref = false, bool active = false, int point = 0) {
        auto& mk = m.Mark.MarkerSettings[n];
        mk.Shown = shown;
        mk.IsRef = ref;
        mk.IsActive = active;
        mk.Point = int16_t(point);
    }

    TestSession t;
    DataModel& m = t.m();
    RecordingCanvas pic{kW, kH};
    GraphModule g{t.s, pic};
};

} // namespace tam::test

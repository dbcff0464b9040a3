/*
 * Tests the graph's mouse and keyboard handling: picking up marker labels, reference arrows and
 * scale or reference labels, dragging them, the in-place label editor and the marker-adjust
 * window. GraphMouseTest gives four display channels fixed label hit points and wires in
 * EditSettings, which records what the graph code sends to the settings window. GraphEditTest adds
 * a scripted event hook that the editor calls on each of its passes, and MarkerAdjustTest places
 * markers of each state on graph 1. Each test calls the graph functions on the fixture's g in
 * press, move, release order, then checks g.st.Edit, the channel settings and the recorded calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "graph/graph_markers.h"
#include "graph/graph_mouse.h"
#include "graph/marker_adjust.h"
#include "graph_fixture.h"

namespace tam::test {
namespace {

// Stores each caption, selection and text it is given in public fields so tests can read them
// back; only selectedChannel answers true to DisplayChannelSelected.
class EditSettings : public FakeSettings {
  public:
    void SetMarkerChannelCaption(const std::string& t) override { markerCaption = t; }
    void SetEnhanceChannelCaption(const std::string& t) override { enhanceCaption = t; }
    void SelectEnhanceRefPlaneUnits(int i) override { refPlaneInput = i; }
    std::string TimeInputText() const override { return timeInput; }
    void SetEnhanceTimeInputText(const std::string& t) override { timeInput = t; }
    void SetDisplayActiveChannelList(int i) override { actChSel = i; }
    bool DisplayChannelSelected(int ch) const override { return ch == selectedChannel; }
    void RestoreDisplay(int ch) override { restored.push_back(ch); }
    void MarkersSetFormLoad() override { ++markerReloads; }
    std::string markerCaption, enhanceCaption, timeInput;
    // -1 means the setter was never called.
    int refPlaneInput = -1, actChSel = -1, selectedChannel = 0;
    std::vector<int> restored;
};

class GraphMouseTest : public GraphFixture {
  protected:
    // Channel c's scale and reference label hit points sit at y = 30 + 100c (130, 230, 330, 430)
    // and its reference arrow at x 90, y 200 + c. This lets a press near a given y pick one
    // channel.
    GraphMouseTest() {
        t.s.SetSettings(&w);
        for (int c = 1; c <= 4; ++c) {
            auto& ch = m.Disp.GraphSet[c];
            ch.Active = c == 1;
            ch.DivPixels = 40;
            ch.RefArrowX = 90, ch.RefArrowY = int16_t(200 + c);
            ch.ScaleLabelHitX = 500, ch.ScaleLabelHitY = int16_t(30 + 100 * c);
            ch.RefLabelHitX = 300, ch.RefLabelHitY = int16_t(30 + 100 * c);
            ch.ScaleLabelText = "10 dB/DIV";
            ch.RefLabelText = "0 dB";
        }
        m.Disp.GraphSet[2].Parameter = "S21";
        m.Disp.ActiveChannel = 1;
        g.st.TracePointCount = 101;
    }
    // Graph and marker numbers are 1-based here, but Markers is indexed from 0.
    GraphMarker& Mk(int graph, int marker) { return g.st.Markers[graph - 1][marker - 1]; }
    // LabelY is the marker label's height, which is what a press is tested against, not a trace
    // value.
    void Place(int graph, int marker, int state, int x, int y, int point = 10) {
        auto& mk = Mk(graph, marker);
        mk.State = int16_t(state), mk.PixelX = x, mk.LabelY = y, mk.Point = int16_t(point);
    }
    DisplayChannel& Ch(int c) { return m.Disp.GraphSet[c]; }

    EditSettings w;
};

// Marker 3 on graph 2 sits at channel 2's scale label hit point (500, 230), so the press at (505,
// 232) is near both.
TEST_F(GraphMouseTest, AMarkerLabelWinsOverAScaleLabel) {
    Place(2, 3, MarkerShown, 500, 230);
    GraphMouseDown(g, 505, 232);
    EXPECT_EQ(g.st.Edit.DragMarker, 3);
    EXPECT_EQ(g.st.Edit.DragGraph, 2);
    EXPECT_EQ(g.st.Edit.ScaleDragGraph, 0);
    // Picking it up makes its graph the active channel.
    EXPECT_TRUE(Ch(2).Active);
    EXPECT_FALSE(Ch(1).Active);
    EXPECT_EQ(m.Disp.ActiveChannel, 2);
    // Channel 2 shows up as list index 1 in both the active-channel list and the reference-plane
    // units.
    EXPECT_EQ(w.actChSel, 1);
    EXPECT_EQ(w.refPlaneInput, 1);
    EXPECT_EQ(w.markerCaption, "Ch 2, measuring S21");
    EXPECT_EQ(w.enhanceCaption, "Ch 2, measuring S21");
}

// Engines (the file load, the display panel) reach the captions through the graph services.
TEST_F(GraphMouseTest, CaptionsThroughTheGraphServices) {
    m.Disp.ActiveChannel = 2;
    // graph() needs the graph registered first; the captions come from ActiveChannel, set to 2
    // just above.
    t.s.SetGraph(&g);
    t.s.graph().UpdateChannelCaptions();
    EXPECT_EQ(w.markerCaption, "Ch 2, measuring S21");
    EXPECT_EQ(w.enhanceCaption, "Ch 2, measuring S21");
}

// Axes is 0-based, so Axes[1] hides graph 2: its active marker is passed over just like graph 1's
// fixed reference.
TEST_F(GraphMouseTest, FixedReferencesAndHiddenGraphsAreNotPickedUp) {
    Place(1, 1, MarkerFixedRef, 200, 100);
    Place(2, 2, MarkerActive, 400, 100);
    g.st.Axes[1].Visible = false;
    GraphMouseDown(g, 200, 100);
    EXPECT_EQ(g.st.Edit.DragMarker, 0);
    GraphMouseDown(g, 400, 100);
    EXPECT_EQ(g.st.Edit.DragMarker, 0);
}

TEST_F(GraphMouseTest, LabelHitsFollowTheirOrder) {
    GraphMouseDown(g, 95, 205); // near all four arrows: the first graph wins
    EXPECT_EQ(g.st.Edit.RefPosDragGraph, 1);
    // (519, 239) lies 19 right and 9 below channel 2's scale hit point; DragLastY records the hit
    // point's y, 230, not the press's 239.
    GraphMouseDown(g, 519, 239);
    EXPECT_EQ(g.st.Edit.ScaleDragGraph, 2);
    EXPECT_EQ(g.st.Edit.DragLastY, 230);
    // A new press on channel 3's reference label clears the scale drag left over from the previous
    // press.
    GraphMouseDown(g, 281, 339);
    EXPECT_EQ(g.st.Edit.RefDragGraph, 3);
    EXPECT_EQ(g.st.Edit.ScaleDragGraph, 0);
    // Smith graphs offer no labels; polar graphs only the scale.
    g.st.Axes[0].IsPolar = true;
    // With graph 1 polar, channel 1's reference label at (300, 130) is not picked, while its scale
    // label at (500, 130) still is.
    GraphMouseDown(g, 300, 130);
    EXPECT_EQ(g.st.Edit.RefDragGraph, 0);
    GraphMouseDown(g, 500, 130);
    EXPECT_EQ(g.st.Edit.ScaleDragGraph, 1);
}

TEST_F(GraphMouseTest, DraggedMarkersMoveOnEveryGraphWithinTheTrace) {
    Ch(1).Active = false, Ch(2).Active = true; // no redraw on the press
    Place(2, 3, MarkerShown, 500, 230);
    // Marker 3 is Off on graph 4 and sits on point 7, yet the drag still moves it.
    Place(4, 3, MarkerOff, 0, 0, 7);
    GraphMouseDown(g, 500, 230);
    // (350 - 100) / 5 = 50 point steps past point 1, so every graph's marker 3 lands on point 51,
    // and the marker settings form is reloaded once.
    GraphMouseMove(g, 350, 300); // 5 pixels per point from x = 100
    for (int graph = 1; graph <= 4; ++graph)
        EXPECT_EQ(Mk(graph, 3).Point, 51);
    EXPECT_EQ(m.Mark.MarkerSettings[3].Point, 51);
    EXPECT_EQ(w.markerReloads, 1);
    // Far outside the plot the point is clamped to 1..TracePointCount, giving 101 on the right and
    // 1 on the left.
    GraphMouseMove(g, 30000, 300);
    EXPECT_EQ(Mk(1, 3).Point, 101);
    GraphMouseMove(g, -30000, 300);
    EXPECT_EQ(Mk(1, 3).Point, 1);
    // With the trace cut to 51 points, the move at x 590 is expected to give point 51, the last
    // point of the shorter trace.
    g.st.TracePointCount = 51;
    GraphMouseMove(g, 590, 300);
    EXPECT_EQ(Mk(1, 3).Point, 51);
    // After the release, moves no longer change any marker.
    GraphMouseUp(g);
    GraphMouseMove(g, 350, 300);
    EXPECT_EQ(Mk(1, 3).Point, 51);
}

TEST_F(GraphMouseTest, NearestPointOnSmithSearchesAroundTheMarker) {
    g.st.Axes[0].IsSmith = true;
    Place(1, 1, MarkerShown, 0, 0, 50);
    auto& px = g.st.Trace(0, kTraceData).Pixel;
    // Points lie on a row at (3p, 100); point 60 is moved off it to (400, 400) so it can be found
    // only by its position.
    for (int p = 1; p <= 101; ++p)
        px[p] = {p * 3, 100};
    px[60] = {400, 400};
    EXPECT_EQ(NearestTracePoint(g, 398, 401, 0, 0), 60);
    // (90, 100) is exactly point 30 (3 × 30 = 90), the lowest point of a window 20 points below
    // the marker at 50.
    EXPECT_EQ(NearestTracePoint(g, 90, 100, 0, 0), 30); // the window reaches 20 points down
}

TEST_F(GraphMouseTest, ReferenceArrowDragsByWholeDivisions) {
    // Each step's redraw records the arrow anew; put it back where the test expects it.
    auto drag = [&](int dy) {
        // The arrow's position is set again before each press so every step starts from the same
        // hit point.
        Ch(1).RefArrowX = 90, Ch(1).RefArrowY = 201, Ch(1).DivPixels = 40;
        GraphMouseDown(g, 90, 201);
        GraphMouseMove(g, 90, 201 + dy);
        return Ch(1).RefPos;
    };
    Ch(1).RefPos = 5;
    // 85 / 40 = 2.125 divisions, cut to whole divisions, moves the reference from 5 to 7.
    EXPECT_EQ(drag(85), 7);  // 2.1 divisions down
    EXPECT_EQ(drag(400), 9); // GridDivs - 1
    // 39 pixels is less than one 40-pixel division, so the reference stays at 9.
    EXPECT_EQ(drag(-39), 9);
    EXPECT_EQ(drag(-80), 7);
    Ch(1).RefPos = 1;
    EXPECT_EQ(drag(-120), 1); // three divisions up from line 1 stays
}

TEST_F(GraphMouseTest, ScaleDragStepsAndLimits) {
    struct Case {
        double from;
        int dy;
        double to;
    };
    // A move of 8 pixels, a fifth of the 40-pixel division, makes one step up (dy -8) or down (dy
    // 8); 7 pixels is not enough. Steps go 7→8, 20→25, 0.3→0.4, 10→9, 1.5→1.4, and results are
    // capped at 100 (150→100, 98→100).
    const Case cases[] = {{7, -8, 8},      {20, -8, 25}, {0.3, -8, 0.4}, {150, -8, 100}, {98, -8, 100},
                          {0.02, 8, 0.01}, {10, 8, 9},   {1.5, 8, 1.4},  {10, -7, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        Ch(1).ScalePerDiv = c.from;
        Ch(1).ScaleLabelHitX = 500, Ch(1).ScaleLabelHitY = 130, Ch(1).DivPixels = 40; // as a redraw left them
        GraphMouseDown(g, 500, 130);
        GraphMouseMove(g, 500, 130 + c.dy);
        EXPECT_DOUBLE_EQ(Ch(1).ScalePerDiv, c.to);
        // The release ends the drag so the next case starts from a fresh press.
        GraphMouseUp(g);
    }
}

TEST_F(GraphMouseTest, PolarScaleDragUsesADivisionOfItsPlot) {
    g.st.Axes[0].IsPolar = true; // plot 400 pixels high: a division of 40, threshold 8
    Ch(1).DivPixels = 0;
    Ch(1).ScalePerDiv = 7;
    GraphMouseDown(g, 500, 130);
    // A move of zero pixels leaves the scale at 7; the 8 pixels up in the next move reach the
    // threshold and give one step.
    GraphMouseMove(g, 500, 130);
    EXPECT_DOUBLE_EQ(Ch(1).ScalePerDiv, 7);
    GraphMouseMove(g, 500, 122);
    EXPECT_DOUBLE_EQ(Ch(1).ScalePerDiv, 8);
}

TEST_F(GraphMouseTest, ReferenceValueDragStaysWithinAHundred) {
    Ch(1).ScalePerDiv = 10;
    Ch(1).RefValue = 95;
    GraphMouseDown(g, 300, 130);
    // Each move counts from the last y: 10 pixels up with 10 per division would give 105, capped
    // at 100; 10 down then gives 90.
    GraphMouseMove(g, 300, 120);
    EXPECT_DOUBLE_EQ(Ch(1).RefValue, 100);
    GraphMouseMove(g, 300, 130);
    EXPECT_DOUBLE_EQ(Ch(1).RefValue, 90);
    Ch(1).RefValue = -95;
    // 10 pixels down from -95 would give -105, capped at -100.
    GraphMouseMove(g, 300, 140);
    EXPECT_DOUBLE_EQ(Ch(1).RefValue, -100);
}

TEST_F(GraphMouseTest, ReleaseEndsDragsAndRestoresTheDisplayWindow) {
    // Only channel 3 reports itself selected, so RestoreDisplay must receive 3.
    w.selectedChannel = 3;
    GraphMouseDown(g, 500, 130);
    g.st.Edit.AdjustMarker = 2;
    GraphMouseUp(g);
    EXPECT_EQ(g.st.Edit.ScaleDragGraph, 0);
    EXPECT_EQ(g.st.Edit.AdjustMarker, 0);
    EXPECT_EQ(w.restored, std::vector<int>{3});
}

// ---- The in-place editor ----

class GraphEditTest : public GraphMouseTest {
  protected:
    // Scripted user: what happens in each event pass of the editor (1-based). A few passes after
    // the script's last, a press ends the edit: an Enter lost fails the case, never holds it.
    void Script(std::map<int, std::function<void()>> steps) {
        script = std::move(steps);
        pass = 0;
        // The editor calls EditEvents once per pass; pass counts them from 1 and each pass runs
        // the matching step if the script has one. With an empty script, or four passes after its
        // last step, a press at (0, 0) ends the edit.
        g.st.Edit.EditEvents = [this] {
            auto it = script.find(++pass);
            if (it != script.end())
                it->second();
            else if (script.empty() || pass > script.rbegin()->first + 4)
                GraphMouseDown(g, 0, 0);
        };
    }
    // Key sends a character through GraphKeyPress; Code sends a key code through GraphKeyDown.
    std::function<void()> Key(int ascii) {
        return [this, ascii] { GraphKeyPress(g, ascii); };
    }
    std::function<void()> Code(int code) {
        return [this, code] { GraphKeyDown(g, code); };
    }
    // Edits channel 1's label and returns the number part the editor ends with; "Sensitivity" is
    // passed as the fourth argument.
    std::string Edit(const std::string& text = "10 dB/DIV") { return EditInPlace(g, 1, text, "Sensitivity"); }

    std::map<int, std::function<void()>> script;
    int pass = 0;
};

TEST_F(GraphEditTest, KeysEditTheNumberPart) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> keys; // pass, ascii (positive) or key code (negative), in order
        const char* result;
        int beeps = 0;
    };
    // 13 is Enter and 8 backspace; codes 37, 39 and 46 are the Windows left, right and delete
    // keys. "overwrite": '2' then '5' replace "1" and "0", giving "25"; "insert at the blank": two
    // rights move past "10" onto the blank, where '5' gives "105".
    const Case cases[] = {
        {"enter", {{1, 13}}, "10"},
        {"overwrite", {{1, '2'}, {3, '5'}, {5, 13}}, "25"},
        {"insert at the blank", {{1, -39}, {3, -39}, {5, '5'}, {7, 13}}, "105"},
        {"backspace", {{1, -39}, {3, 8}, {5, 13}}, "0"},
        {"delete", {{1, -46}, {3, 13}}, "0"},
        {"delete on the blank", {{1, -39}, {3, -39}, {5, -46}, {7, 13}}, "10"},
        {"minus and point", {{1, '-'}, {3, '.'}, {5, '5'}, {7, 13}}, "-.5"},
        {"left stops at 1", {{1, -37}, {3, '7'}, {5, 13}}, "70"},
        {"a comma is the point", {{1, '2'}, {3, ','}, {5, '5'}, {7, 13}}, "2.5"},
        {"letters ignored", {{1, 'x'}, {3, 13}}, "10"},
        {"an ignored key between digits", {{1, '2'}, {3, ' '}, {5, '5'}, {7, 13}}, "25"},
        // Keys faster than the editor's passes (a busy machine): each one counts, in order.
        {"every key in one pass", {{1, '2'}, {1, '5'}, {1, 13}}, "25"},
        {"keys and a pressed key in one pass", {{1, -39}, {1, -39}, {1, '5'}, {3, '7'}, {3, 13}}, "1057"},
        {"a backspace in a pass of digits", {{1, '2'}, {1, '5'}, {1, 8}, {1, '3'}, {3, 13}}, "23"},
        {"what comes after Enter is not the edit's", {{1, '2'}, {1, 13}, {1, '7'}}, "20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, std::function<void()>> steps;
        for (auto [p, k] : c.keys) {
            const std::function<void()> key = k > 0 ? Key(k) : Code(-k);
            // Keys scripted for the same pass are chained into one step that runs them in the
            // order given.
            steps[p] = steps.count(p) ? [before = steps[p], key] { before(), key(); } : key;
        }
        Script(steps);
        // Beeps are counted from here so only this edit's beeps are compared.
        const int beeps = t.shell.beeps;
        EXPECT_EQ(Edit(), c.result);
        EXPECT_EQ(t.shell.beeps - beeps, c.beeps);
        EXPECT_FALSE(g.st.Edit.EditActive);
    }
}

TEST_F(GraphEditTest, TheSeventhCharacterCannotBeReached) {
    std::map<int, std::function<void()>> steps;
    for (int i = 0; i < 8; ++i)
        steps[1 + 2 * i] = Key('1');
    steps[17] = Key(13);
    Script(steps);
    EXPECT_EQ(Edit("1.5"), "111111");
    // Without a blank the result is the text up to the cursor.
    Script({{1, Code(39)}, {3, Key(13)}});
    EXPECT_EQ(Edit("123456789"), "12");
}

TEST_F(GraphEditTest, APressEndsTheEditWithTheTextSoFar) {
    // '3' overwrites the "1"; the press on pass 3 ends the edit with "30".
    Script({{1, Key('3')}, {3, [this] { GraphMouseDown(g, 0, 0); }}});
    EXPECT_EQ(Edit(), "30");
    // A marker panel click during an edit picks nothing and ends the edit just as a press does.
    Script({{1, Key('3')}, {3, [this] { EXPECT_EQ(MarkerPanelClick(g, 0, 0), 0); }}});
    EXPECT_EQ(Edit(), "30");
}

// The label is drawn as it stands, then every redraw erases what was drawn before in the
// background colour and draws the text anew, with "_" at the cursor while the blink is on.
TEST_F(GraphEditTest, EachRedrawErasesTheTextBeforeAndTheTimerBlinksTheCursor) {
    // A key that comes with the press itself, then a blink tick.
    Script({{1, Key('2')}, {3, [this] { GraphEditBlinkTick(g); }}, {5, Key(13)}});
    // Only the drawing done by this edit is collected.
    pic.overlay.clear();
    Edit();
    std::vector<std::pair<std::string, int32_t>> texts;
    for (const auto& op : pic.overlay)
        if (op.kind == CanvasOp::Text)
            texts.push_back({op.text, op.pen.Colour});
    const int32_t text = m.Col.ColText, back = m.Col.ColGraphBack;
    // The first draw, an erase, the draw after '2', another erase, then the draw with the cursor
    // shown as "_" after the blink tick.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"10 dB/DIV", text}, {"10 dB/DIV", back}, {"20 dB/DIV", text},
        {"20 dB/DIV", back}, {"2_ dB/DIV", text},
    };
    // Later redraws may follow, so only the first five texts are compared.
    ASSERT_GE(texts.size(), expected.size());
    EXPECT_EQ(std::vector(texts.begin(), texts.begin() + expected.size()), expected);
    // The blink timer is started with 300, then stopped when the edit ends.
    EXPECT_EQ(t.shell.timer5, (std::vector<std::pair<bool, int>>{{true, 300}, {false, 300}}));
}

TEST_F(GraphEditTest, RightPressStoresTheEditedValue) {
    Ch(2).ScalePerDiv = 10;
    Ch(2).ScaleLabelHitX = 700, Ch(2).ScaleLabelHitY = 50;
    struct Case {
        int first, second;
        double scale;
    };
    // 0 or no number keeps the scale in force; a negative one becomes 0.001.
    for (auto [first, second, scale] :
         {Case{'5', -46, 5}, Case{'0', -46, 5}, Case{-46, -46, 5}, Case{'-', '5', 0.001}}) {
        // The hit point and text are set again for each case so the click at (702.4, 49.6) lands
        // on channel 2's scale label.
        Ch(2).ScaleLabelHitX = 700, Ch(2).ScaleLabelHitY = 50, Ch(2).ScaleLabelText = "10 dB/DIV";
        auto key = [&](int k) { return k > 0 ? Key(k) : Code(-k); };
        Script({{1, key(first)}, {3, key(second)}, {5, Key(13)}});
        EditScaleAtClick(g, 702.4, 49.6);
        EXPECT_DOUBLE_EQ(Ch(2).ScalePerDiv, scale);
    }
    // '-' then '7' on "0 dB" stores -7 as channel 2's reference value.
    Ch(2).RefLabelHitX = 650, Ch(2).RefLabelHitY = 50, Ch(2).RefLabelText = "0 dB";
    Script({{1, Key('-')}, {3, Key('7')}, {5, Key(13)}});
    EditScaleAtClick(g, 650, 50);
    EXPECT_DOUBLE_EQ(Ch(2).RefValue, -7);
    // A Smith graph's labels are not edited.
    Ch(2).Format = "Smith";
    Ch(2).ScaleLabelHitX = 700, Ch(2).ScaleLabelHitY = 50;
    Script({{1, Key('9')}, {3, Key(13)}});
    EditScaleAtClick(g, 702, 50);
    EXPECT_DOUBLE_EQ(Ch(2).ScalePerDiv, 0.001);
}

TEST_F(GraphEditTest, ANestedEditEndsTheOuterOne) {
    Ch(3).RefLabelHitX = 650, Ch(3).RefLabelHitY = 50;
    Ch(3).RefLabelText = "4 dB";
    // On pass 3 the outer edit's hook is replaced and a second edit is started on channel 3's
    // reference label, whose Enter comes at once.
    Script({{1, Key('2')}, {3, [this] {
                                g.st.Edit.EditEvents = [this] {
                                    GraphKeyPress(g, 13);
                                }; // the inner edit ends at once
                                EditScaleAtClick(g, 650, 50);
                            }}});
    EXPECT_EQ(Edit(), "20");
    // Channel 3 keeps 4: the inner edit stores nothing, and the outer edit returns "20".
    EXPECT_DOUBLE_EQ(Ch(3).RefValue, 4);
}

// ---- Marker-adjust window ----

class MarkerAdjustTest : public GraphMouseTest {
  protected:
    MarkerAdjustTest() {
        g.st.MarkerPanelDrawn = true;
        g.st.Axes[0].Active = true;
        // On graph 1, marker 1 is shown at x 200 on point 5, marker 2 is a reference at x 300 on
        // point 6, and marker 3 is a fixed reference at x 400 on point 7.
        Place(1, 1, MarkerShown, 200, 100, 5);
        Place(1, 2, MarkerRef, 300, 100, 6);
        Place(1, 3, MarkerFixedRef, 400, 100, 7);
        for (int graph = 2; graph <= 4; ++graph)
            Place(graph, 1, MarkerActive, 0, 0, 9);
    }
    AdjMarkersControls& W() { return g.st.AdjMarkers; }
};

TEST_F(MarkerAdjustTest, ARightPressOnAMarkerFillsAndShowsTheWindow) {
    // (405.5, 95.5) is nearest marker 3 at x 400.
    EXPECT_EQ(MarkerPanelClick(g, 405.5, 95.5), 1);
    EXPECT_EQ(g.st.Edit.AdjustMarker, 3);
    EXPECT_EQ(g.st.Edit.AdjustGraph, 1);
    EXPECT_EQ(W().MkVal[0], "240.28800");
    EXPECT_EQ(W().MkVal[2], "360.28200");
    // A reference gets "Fix" and a fixed reference "UnFix"; only references can use the button, so
    // marker 1's is disabled.
    EXPECT_EQ(W().FixCaption[1], "Fix");
    EXPECT_EQ(W().FixCaption[2], "UnFix");
    EXPECT_TRUE(W().FixEnabled[1] && !W().FixEnabled[0]);
    // Marker 4 is never placed, so its boxes are disabled.
    EXPECT_FALSE(W().MkValEnabled[3] || W().TraceEnabled[3]);
    EXPECT_EQ(W().TraceCaption[0], "Data");
    EXPECT_EQ(t.shell.shownForms.back(), (std::pair<std::string, bool>{"AdjMarkers", false}));

    // Not on the active graph, or without the MARKERS panel: nothing.
    EXPECT_EQ(MarkerPanelClick(g, 420, 100), 0);
    g.st.Axes[0].Active = false;
    EXPECT_EQ(MarkerPanelClick(g, 200, 100), 0);
    g.st.Axes[0].Active = true;
    g.st.MarkerPanelDrawn = false;
    EXPECT_EQ(MarkerPanelClick(g, 200, 100), 0);
}

TEST_F(MarkerAdjustTest, ARightPressOffAMarkerEditsTheLabel) {
    Ch(1).ScalePerDiv = 10;
    int pass = 0;
    g.st.Edit.EditEvents = [this, &pass] { GraphKeyPress(g, ++pass == 1 ? '5' : 13); };
    GraphRightPress(g, 200, 100); // a marker: the window, no edit
    EXPECT_DOUBLE_EQ(Ch(1).ScalePerDiv, 10);
    // '5' overwrites the "1" of "10 dB/DIV", so the stored scale is 50.
    GraphRightPress(g, 500, 130);
    EXPECT_DOUBLE_EQ(Ch(1).ScalePerDiv, 50);
}

TEST_F(MarkerAdjustTest, ApplyFreqMovesMarkersToTheNearestPoint) {
    ASSERT_EQ(MarkerPanelClick(g, 200, 100), 1);
    W().MkVal[0] = "3000";
    // The value halfway between points 1 and 2 is expected to give point 2.
    W().MkVal[1] = "30.2985"; // halfway between points 1 and 2
    // Marker 3 is a fixed reference, so it stays on point 7.
    W().MkVal[2] = "100";     // a fixed reference stays
    // Marker 5's box holds no number; the apply goes ahead for the others.
    W().MkVal[4] = "abc";
    ApplyMarkerFreqs(g);
    // Marker 1 moves on all four graphs, not only the graph shown in the window.
    for (int graph = 1; graph <= 4; ++graph)
        EXPECT_EQ(Mk(graph, 1).Point, 51);
    EXPECT_EQ(Mk(1, 2).Point, 2);
    EXPECT_EQ(Mk(1, 3).Point, 7);
    EXPECT_EQ(m.Mark.MarkerSettings[1].Point, 51);
    // A frequency beyond the trace is clamped to the last point, 101.
    W().MkVal[0] = "7000";
    ApplyMarkerFreqs(g);
    EXPECT_EQ(Mk(1, 1).Point, 101);
}

// A time-domain graph has no frequencies to show or apply; a graph without a step (CW) shows
// its start frequency, and no typed frequency can be turned into a point there.
TEST_F(MarkerAdjustTest, WithoutAFrequencyStepTheBoxesShowTheStartAndNothingMoves) {
    g.st.Axes[0].IsTD = true;
    ASSERT_EQ(MarkerPanelClick(g, 200, 100), 1);
    EXPECT_EQ(W().MkVal[0], "");
    W().MkVal[0] = "3000";
    ApplyMarkerFreqs(g);
    EXPECT_EQ(Mk(1, 1).Point, 5);
    g.st.Axes[0].IsTD = false;
    // With no step the boxes show the start frequency, and no typed frequency can be mapped to a
    // point.
    g.st.Axes[0].XStep = 0;
    ASSERT_EQ(MarkerPanelClick(g, 200, 100), 1);
    EXPECT_EQ(W().MkVal[0], "0.30000");
    EXPECT_EQ(W().MkVal[1], "0.30000");
    W().MkVal[0] = "3000";
    ApplyMarkerFreqs(g);
    EXPECT_EQ(Mk(1, 1).Point, 5);
}

TEST_F(MarkerAdjustTest, TheWindowFollowsTheGraphItShows) {
    ASSERT_EQ(MarkerPanelClick(g, 200, 100), 1);
    g.st.Axes[0].Active = false;
    g.st.Axes[1].Active = true;
    Place(2, 1, MarkerShown, 200, 100, 9);
    // With graph 2 active, the same press opens the window on graph 2's marker 1.
    ASSERT_EQ(MarkerPanelClick(g, 200, 100), 1);
    EXPECT_EQ(g.st.Edit.AdjustGraph, 2);
    CloseMarkerAdjust(g);
    EXPECT_EQ(g.st.Edit.AdjustGraph, 0);
    EXPECT_FALSE(W().Visible);
}

TEST_F(MarkerAdjustTest, FixAndTraceToggles) {
    ASSERT_EQ(MarkerPanelClick(g, 200, 100), 1);
    // Every reference marker is toggled: marker 2 becomes fixed and marker 3 becomes a plain
    // reference.
    ToggleMarkerFix(g);
    EXPECT_EQ(Mk(1, 2).State, MarkerFixedRef);
    EXPECT_EQ(Mk(1, 3).State, MarkerRef);
    EXPECT_EQ(W().FixCaption[1], "UnFix");
    EXPECT_EQ(W().FixCaption[2], "Fix");

    // The argument 0 is the row of marker 1.
    ToggleMarkerTrace(g, 0); // "Data" display mode: nothing
    EXPECT_EQ(Mk(1, 1).Trace, kTraceData);
    struct MemShell : FakeShell {
        bool DisplayMemDataSelected() const override { return true; }
    } shell;
    t.s.SetShell(&shell);
    ToggleMarkerTrace(g, 0); // no memory data: nothing
    EXPECT_EQ(Mk(1, 1).Trace, kTraceData);
    // Memory data must be shown and the channel's memory valid before a marker can move onto the
    // memory trace.
    Ch(1).MemValid = true;
    ToggleMarkerTrace(g, 0);
    EXPECT_EQ(Mk(1, 1).Trace, kTraceMemory);
    EXPECT_EQ(W().TraceCaption[0], "Memory");
    ResetMarkersToData(g);
    EXPECT_EQ(Mk(1, 1).Trace, kTraceData);
    EXPECT_EQ(W().TraceCaption[0], "Data");
    // The shell is set back to the fixture's own, since the local shell goes out of scope at the
    // end of the test.
    t.s.SetShell(&t.shell);
}

} // namespace
} // namespace tam::test

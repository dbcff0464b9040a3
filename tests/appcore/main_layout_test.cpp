#include <gtest/gtest.h>

#include "app/core/main_layout.h"

using namespace tam;

namespace {

void ExpectRect(const MainLayout& l, const char* name, TwipRect want) {
    SCOPED_TRACE(name);
    const TwipRect& r = l[name];
    EXPECT_NEAR(r.Left, want.Left, 1e-3);
    EXPECT_NEAR(r.Top, want.Top, 1e-3);
    EXPECT_NEAR(r.Width, want.Width, 1e-3);
    EXPECT_NEAR(r.Height, want.Height, 1e-3);
}

} // namespace

TEST(ScaleMainWindow, DesignScreenKeepsTheSizesButReplacesTheBottomRow) {
    for (auto [w, h] : {std::pair{15360.0, 11520.0}, std::pair{12000.0, 9000.0}}) {
        SCOPED_TRACE(w);
        DataModel m;
        const MainLayout l = ScaleMainWindow(m, w, h);
        EXPECT_FLOAT_EQ(m.Col.TextScaleX, float(w / 15360));
        EXPECT_FLOAT_EQ(m.Col.TextScaleY, float(h / 11520));
        EXPECT_EQ(l.Window, (TwipRect{330, 750, 14910, 10350}));
        ExpectRect(l, "StartMeasurement", {240, 480, 975, 615});
        ExpectRect(l, "StopMeasurement", {1320, 480, 975, 615});
        ExpectRect(l, "AveragingCtrl", {3120, 8280, 1001.25, 1575});
        ExpectRect(l, "SmootCtrl", {4221.375, 8280, 1091.25, 1575});
        ExpectRect(l, "DisplaySelect", {5421.75, 8280, 1548, 1575});
        ExpectRect(l, "DisplayMem_Data", {240, 720, 1260, 375});
        ExpectRect(l, "TriggerSelect", {7124.55, 8280, 1215, 1575});
        ExpectRect(l, "FreeRun", {350, 360, 1095, 195});
        ExpectRect(l, "PosTrigger", {350, 555, 975, 195});
        ExpectRect(l, "NegTrigger", {350, 750, 975, 195});
        ExpectRect(l, "ManTrigger", {350, 984, 255, 195});
        ExpectRect(l, "ManTrigButton", {681.5, 984, 735, 255});
        ExpectRect(l, "PicGraph", {360, 240, 14055, 7935});
        ExpectRect(l, "SetCal", {10440, 8640, 2175, 495});
    }
}

TEST(ScaleMainWindow, FullHdScreenScalesEachDirectionAndTheTriggerFrameByItsOwnRules) {
    DataModel m;
    const MainLayout l = ScaleMainWindow(m, 28800, 16200);
    EXPECT_FLOAT_EQ(m.Col.TextScaleX, 1.875f);
    EXPECT_FLOAT_EQ(m.Col.TextScaleY, 1.40625f);
    const double sx = 1.875, sy = 1.40625;
    EXPECT_EQ(l.Window, (TwipRect{330, 750, 14910 * sx, 10350 * sy}));
    ExpectRect(l, "PicGraph", {360 * sx, 240 * sy, 14055 * sx, 7935 * sy});
    ExpectRect(l, "AverOn", {240 * sx, 960 * sy, 615 * sx, 195 * sy});
    ExpectRect(l, "StartMeasurement", {240 * sx, 480 * sy, 975 * sx, 615 * sy});
    const TwipRect avg{3120 * sx, 8280 * sy, 1335 * sx * 0.75, 1575 * sy};
    ExpectRect(l, "AveragingCtrl", avg);
    const TwipRect smooth{avg.Left + 1.1 * avg.Width, 8280 * sy, 1455 * sx * 0.75, 1575 * sy};
    ExpectRect(l, "SmootCtrl", smooth);
    const TwipRect disp{smooth.Left + 1.1 * smooth.Width, 8280 * sy, 1935 * sx * 0.8, 1575 * sy};
    ExpectRect(l, "DisplaySelect", disp);
    ExpectRect(l, "TriggerSelect", {disp.Left + 1.1 * disp.Width, disp.Top, 1215 * sx, disp.Height});
    // Free run grows by sy; +Trigger, - Trigger and the manual option by sx; Manual by 1.2625.
    ExpectRect(l, "FreeRun", {656.25, 506.25, 1095, 274.21875});
    ExpectRect(l, "PosTrigger", {656.25, 871.875, 975, 365.625});
    ExpectRect(l, "NegTrigger", {656.25, 1237.5, 975, 365.625});
    ExpectRect(l, "ManTrigger", {656.25, 1676.25, 255, 365.625});
    ExpectRect(l, "ManTrigButton", {987.75, 1676.25, 735, 321.9375});
}

TEST(ScaleMainWindow, NarrowTallScreenKeepsTheWidthButStoresTheSmallFactor) {
    DataModel m;
    const MainLayout l = ScaleMainWindow(m, 12000, 16200);
    EXPECT_FLOAT_EQ(m.Col.TextScaleX, 0.78125f);
    EXPECT_FLOAT_EQ(m.Col.TextScaleY, 1.40625f);
    EXPECT_EQ(l.Window, (TwipRect{330, 750, 14910, 10350 * 1.40625}));
    ExpectRect(l, "PicGraph", {360, 240 * 1.40625, 14055, 7935 * 1.40625});
    ExpectRect(l, "PosTrigger", {350, 360 * 1.40625 + 195, 975, 195});
}

TEST(ScaleMainWindow, TwipsBecomeWholePixelsAtFifteenAPixel) {
    EXPECT_EQ(TwipsToPixels(14910), 994);
    EXPECT_EQ(TwipsToPixels(7), 0);
    EXPECT_EQ(TwipsToPixels(8), 1);
    EXPECT_EQ(TwipsToPixels(28800), 1920);
}

// A frame that wants room widens and pushes the rest of the row right; past the window's right
// edge less a margin, the row closes up the gap after its first frame, then narrows its last frame
// towards its buttons. The graph and the controls inside the frames keep their places.
TEST(WidenControlRow, WidenedFramesPushTheRowRightWithinTheWindow) {
    DataModel m;
    const MainLayout design = ScaleMainWindow(m, 15360, 11520);
    // Within the room at the right: the frames after the widened one move by as much.
    MainLayout l = WidenControlRow(design, {{"DisplaySelect", 90}});
    ExpectRect(l, "AveragingCtrl", design["AveragingCtrl"]);
    ExpectRect(l, "DisplaySelect", {5421.75, 8280, 1638, 1575});
    ExpectRect(l, "TriggerSelect", {7214.55, 8280, 1215, 1575});
    ExpectRect(l, "SetParameters", {8610, 8280, 5775, 1575});
    ExpectRect(l, "SetCal", {10530, 8640, 2175, 495});
    // 690 more end the row 195 past the window's 14910 less 120: 105 from the gap after the
    // Measurement frame (225 wide), 90 from the room right of the last frame's buttons.
    l = WidenControlRow(design, {{"DisplaySelect", 450}, {"TriggerSelect", 240}});
    ExpectRect(l, "Measurement", design["Measurement"]);
    ExpectRect(l, "AveragingCtrl", {3015, 8280, 1001.25, 1575});
    ExpectRect(l, "DisplaySelect", {5316.75, 8280, 1998, 1575});
    ExpectRect(l, "TriggerSelect", {7469.55, 8280, 1455, 1575});
    ExpectRect(l, "SetParameters", {9105, 8280, 5685, 1575});
    ExpectRect(l, "SetDisplay", {9345, 8640, 1455, 495});
    ExpectRect(l, "Cursors", design["Cursors"]);
    ExpectRect(l, "PicGraph", design["PicGraph"]);
}

#pragma once
// Places and sizes of the main window and its controls, in twips (15 to a pixel at the design
// resolution), and the enlargement of the whole window to the screen at start-up.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/data_model.h"

namespace tam {

inline constexpr int kTwipsPerPixel = 15;

// The one conversion of twips to whole pixels.
int TwipsToPixels(double twips);

struct TwipRect {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TwipRect&) const = default;
};

struct MainLayout {
    TwipRect Window;
    // Every control with a place, in the order the scaling pass visits them. A control inside a
    // frame is placed relative to the frame (Parent names it; empty for the window itself).
    struct Control {
        std::string Name;
        std::string Parent;
        TwipRect Rect;
    };
    std::vector<Control> Controls;

    const TwipRect& operator[](const std::string& name) const;
    TwipRect& operator[](const std::string& name);
    const Control* Find(const std::string& name) const;
};

// The window as designed (14910 x 10350 twips at 330, 750).
MainLayout DesignLayout();

// Scales the design to a screen of the given size in twips: stores TextScaleX and TextScaleY in the
// model as computed (below 1 included) and enlarges, never shrinks, the window and its controls.
MainLayout ScaleMainWindow(DataModel& m, double screenWidthTwips, double screenHeightTwips);

// The frames of the row of controls under the graph, left to right.
inline constexpr const char* kControlRow[] = {"Measurement", "AveragingCtrl", "SmootCtrl",
                                              "DisplaySelect", "TriggerSelect", "SetParameters"};

// Widens the frames of the control row by the twips each still wants for its captions (by name),
// moving what stands right of a widened frame right by as much. The row then ends a margin short of
// the window's right edge where it can: what it would pass that by comes out of the gap after the
// first frame (the widest in the row), then out of the room right of the last frame's buttons.
MainLayout WidenControlRow(MainLayout l, const std::map<std::string, double>& wanted);

} // namespace tam

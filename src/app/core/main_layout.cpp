/*
 * Holds the main window's controls in twips and works out where they go on the screen.
 * DesignLayout gives the design rectangles in the order of the scaling pass. ScaleMainWindow
 * scales them by the screen's size against the design screen, placing some controls from others
 * already set in the same pass. WidenControlRow then widens frames of the bottom row, shifts what
 * lies to their right and pulls the row back in when it runs past the window. Lookups by name go
 * through Find, and operator[] throws for a name not in the list.
 */
#include "app/core/main_layout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tam {

// std::lround rounds halves away from zero.
int TwipsToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

const MainLayout::Control* MainLayout::Find(const std::string& name) const {
    for (const auto& c : Controls)
        if (c.Name == name) return &c;
    return nullptr;
}

// An unknown name throws std::out_of_range instead of returning a reference to nothing.
const TwipRect& MainLayout::operator[](const std::string& name) const {
    if (const Control* c = Find(name)) return c->Rect;
    throw std::out_of_range("no control " + name);
}

TwipRect& MainLayout::operator[](const std::string& name) {
    // The non-const overload reuses the const one; casting away const is sound because *this is
    // not const here.
    return const_cast<TwipRect&>(static_cast<const MainLayout&>(*this)[name]);
}

// Rectangles are Left, Top, Width, Height; the list order matters because ScaleMainWindow reads a
// control through operator[] only after its own entry has been scaled.
MainLayout DesignLayout() {
    MainLayout l;
    l.Window = {330, 750, 14910, 10350};
    // Order of the scaling pass; the status bar, timers and dialogs have no place of their own.
    l.Controls = {
        {"Measurement", "", {360, 8280, 2535, 1575}},
        {"StartMeasurement", "Measurement", {240, 360, 975, 615}},
        {"StopMeasurement", "Measurement", {1320, 360, 975, 615}},
        {"AveragingCtrl", "", {2760, 8280, 1335, 1575}},
        {"AverOff", "AveragingCtrl", {240, 480, 615, 255}},
        {"AverOn", "AveragingCtrl", {240, 960, 615, 195}},
        {"SmootCtrl", "", {3960, 8280, 1455, 1575}},
        {"SmoothOff", "SmootCtrl", {240, 480, 615, 255}},
        {"SmoothOn", "SmootCtrl", {240, 840, 615, 375}},
        {"DisplaySelect", "", {5160, 8280, 1935, 1575}},
        {"DisplayData", "DisplaySelect", {240, 360, 735, 375}},
        {"DisplayMem_Data", "DisplaySelect", {240, 720, 1575, 375}},
        {"MemoryMath", "DisplaySelect", {240, 1080, 1260, 375}},
        {"TriggerSelect", "", {7200, 8280, 1215, 1575}},
        {"FreeRun", "TriggerSelect", {120, 360, 1095, 195}},
        {"PosTrigger", "TriggerSelect", {120, 600, 975, 195}},
        {"NegTrigger", "TriggerSelect", {120, 840, 975, 195}},
        {"ManTrigger", "TriggerSelect", {120, 1080, 255, 195}},
        {"ManTrigButton", "TriggerSelect", {360, 1080, 735, 255}},
        {"SetParameters", "", {8520, 8280, 5775, 1575}},
        {"SetDisplay", "", {8760, 8640, 1455, 495}},
        {"SetEnhancement", "", {8760, 9240, 1455, 495}},
        {"SetCal", "", {10440, 8640, 2175, 495}},
        {"SetMemory", "", {10440, 9240, 855, 495}},
        {"SetDomain", "SetParameters", {2880, 960, 1215, 495}},
        {"Cursors", "SetParameters", {4320, 360, 1215, 495}},
        {"LimiLines", "SetParameters", {4320, 960, 1215, 495}},
        {"PicGraph", "", {360, 240, 14055, 7935}},
    };
    return l;
}

MainLayout ScaleMainWindow(DataModel& m, double screenWidthTwips, double screenHeightTwips) {
    // The text scales are the screen's size over a 15360 x 11520 twip design screen, so 19200
    // twips across gives 1.25; they are kept even below 1, while the layout factors below are not.
    m.Col.TextScaleY = static_cast<float>(screenHeightTwips / 11520.0);
    m.Col.TextScaleX = static_cast<float>(screenWidthTwips / 15360.0);
    // The window is never made smaller than its design.
    const double sy = m.Col.TextScaleY < 1 ? 1.0 : double(m.Col.TextScaleY);
    const double sx = m.Col.TextScaleX < 1 ? 1.0 : double(m.Col.TextScaleX);

    MainLayout l = DesignLayout();
    l.Window.Width *= sx;
    l.Window.Height *= sy;
    for (auto& c : l.Controls) {
        TwipRect& r = c.Rect;
        const std::string& n = c.Name;
        // Controls that refer to another one use its value as already set in this pass.
        if (n == "StartMeasurement" || n == "StopMeasurement") {
            r = {r.Left * sx, 480 * sy, r.Width * sx, r.Height * sy};
        } else if (n == "AveragingCtrl") {
            // Moved to 3120 and narrowed to three quarters of its scaled width.
            r = {3120 * sx, 8280 * sy, r.Width * sx * 0.75, r.Height * sy};
        } else if (n == "SmootCtrl") {
            const TwipRect& a = l["AveragingCtrl"];
            // Placed after the averaging frame plus a tenth of its width: at sx 1 that frame is
            // 3120 wide 1001.25, so this one starts at 4221.375.
            r = {a.Left + 1.1 * a.Width, 8280 * sy, r.Width * sx * 0.75, r.Height * sy};
        } else if (n == "DisplaySelect") {
            const TwipRect& a = l["SmootCtrl"];
            r = {a.Left + 1.1 * a.Width, 8280 * sy, r.Width * sx * 0.8, r.Height * sy};
        } else if (n == "DisplayMem_Data") {
            r = {240 * sx, 720 * sy, r.Width * sx * 0.8, r.Height * sy};
        } else if (n == "TriggerSelect") {
            const TwipRect& d = l["DisplaySelect"];
            // Takes the display frame's top and height, so the two frames line up.
            r = {d.Left + 1.1 * d.Width, d.Top, r.Width * sx, d.Height};
        } else if (n == "FreeRun") {
            // The width stays at its design value.
            r = {350 * sx, 360 * sy, r.Width, r.Height * sy};
        } else if (n == "PosTrigger" || n == "NegTrigger" || n == "ManTrigger") {
            // These grow with the horizontal factor, and each sits below the one before it.
            const char* above = n == "PosTrigger" ? "FreeRun" : n == "NegTrigger" ? "PosTrigger" : "NegTrigger";
            const TwipRect& a = l[above];
            // Height grows with sx, not sy; the top is the control above's top plus this height
            // (1.2 times for ManTrigger), and the left follows FreeRun's.
            r.Height *= sx;
            r.Left = l["FreeRun"].Left;
            r.Top = a.Top + (n == "ManTrigger" ? 1.2 : 1.0) * r.Height;
        } else if (n == "ManTrigButton") {
            const TwipRect& t = l["ManTrigger"];
            // The height grows by only 30% of the factor's excess over 1: at sx 2 it is 1.3 times
            // the design; the width is not scaled.
            r = {t.Left + 1.3 * t.Width, t.Top, r.Width, r.Height * (1 + 0.3 * (sx - 1))};
        } else {
            r = {r.Left * sx, r.Top * sy, r.Width * sx, r.Height * sy};
        }
    }
    return l;
}

namespace {

// The room the row keeps at the window's right edge, inside its last frame and between frames when
// it must close up: the margin the window keeps below the row.
constexpr double kRowMargin = 120;

// The controls of the row placed on the window: its frames and the buttons standing over them.
bool InRow(const MainLayout& l, const MainLayout::Control& c) {
    // Top-level controls whose top is at or below the first row frame's; frame children, which
    // have a parent, never count.
    return c.Parent.empty() && c.Rect.Top >= l[kControlRow[0]].Top;
}

// Moves the controls of the row that start at or right of `left`.
void MoveRow(MainLayout& l, double left, double by) {
    for (auto& c : l.Controls)
        if (InRow(l, c) && c.Rect.Left >= left) c.Rect.Left += by;
}

} // namespace

MainLayout WidenControlRow(MainLayout l, const std::map<std::string, double>& wanted) {
    // Each frame with a positive wanted width grows by it, and the row controls starting at or
    // right of its old right edge move by the same amount, so later frames keep their gaps.
    for (const char* name : kControlRow) {
        const auto it = wanted.find(name);
        if (it == wanted.end() || it->second <= 0) continue;
        TwipRect& f = l[name];
        const double right = f.Left + f.Width;
        f.Width += it->second;
        MoveRow(l, right, it->second);
    }
    double end = 0;
    for (const auto& c : l.Controls)
        if (InRow(l, c)) end = std::max(end, c.Rect.Left + c.Rect.Width);
    // How far the row's rightmost edge runs past the window width less the margin.
    double excess = end - (l.Window.Width - kRowMargin);
    if (excess > 0) {
        const TwipRect &first = l[kControlRow[0]], &second = l[kControlRow[1]];
        // Taken first from the gap between the first two frames, keeping the margin: a first frame
        // ending at 3000 and a second starting at 3500 give up to 380.
        const double take = std::clamp(second.Left - (first.Left + first.Width) - kRowMargin, 0.0, excess);
        MoveRow(l, second.Left, -take);
        excess -= take;
    }
    // Any excess left shrinks the last frame, but never below the right edge of its contents plus
    // the margin; excess left after both steps stays.
    if (excess > 0) {
        const std::string last = std::end(kControlRow)[-1];
        TwipRect& f = l[last];
        double inner = 0;
        for (const auto& c : l.Controls) {
            // Its children's edges are measured from the frame, as their rectangles are; row
            // buttons standing over it are measured from its left.
            if (c.Parent == last) inner = std::max(inner, c.Rect.Left + c.Rect.Width);
            else if (c.Name != last && InRow(l, c) && c.Rect.Left >= f.Left)
                inner = std::max(inner, c.Rect.Left + c.Rect.Width - f.Left);
        }
        // A frame 5775 wide with contents reaching 5400 gives up at most 255.
        f.Width -= std::clamp(f.Width - inner - kRowMargin, 0.0, excess);
    }
    return l;
}

} // namespace tam

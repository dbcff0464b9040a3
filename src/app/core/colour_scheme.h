#pragma once
// The colour scheme's rules that need no window: which values are colours, the default scheme,
// the swap around a print in default colours, and the windows the scheme colours, in order.

#include <array>
#include <cstdint>
#include <string_view>

#include "graph/colour_convert.h"
#include "model/data_model.h"

namespace tam {

// The ten scheme colours in slot order: ColGraphBack, ColGrid, ColData, ColMemory, ColText,
// ColOutline, ColLimit, ColFormBack, ColButton, DoneColour.
using SchemeColours = std::array<int32_t, 10>;
SchemeColours SchemeOf(const ColourScheme& c);
void SetScheme(ColourScheme& c, const SchemeColours& v);
// The default scheme (also the print colours).
SchemeColours DefaultScheme();

// mode 1: saves the ten colours into `saved` and puts the defaults in their place; any other
// mode puts the saved ones back.
void SwapPrintColours(ColourScheme& c, SchemeColours& saved, int16_t mode);

// How SetDefaultScheme treats a window.
enum class SchemeRule {
    All,           // window, frames, labels, options, check boxes; buttons ColButton
    MainWindow,    // as All; START and STOP by the sweep state
    ButtonsOnly,   // only the measuring buttons Command1 and Command2
    FrameOnly,     // window and frame; labels keep their colour
    StandardPages, // as All; the buttons "Page up" and "Page down" are left alone
    GraphControl,  // as All; the window's XY graph takes the background too
    TabPages,      // as All; the tab control and its pages take the background
    ColoursWindow, // as All; followed by the swatches' update
};

struct SchemeWindow {
    std::string_view name;
    SchemeRule rule;
};

// The windows the scheme colours, in the order it colours them.
extern const std::array<SchemeWindow, 37> kSchemeWindows;

} // namespace tam

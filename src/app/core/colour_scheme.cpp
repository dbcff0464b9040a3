/*
 * Maps between a ColourScheme's ten named colour fields and a SchemeColours array in slot order.
 * It also supplies the default scheme, swaps the defaults in and out around a print, and lists the
 * windows SetDefaultScheme colours. SchemeOf and SetScheme must use the same slot order, because
 * SwapPrintColours saves with one and restores with the other.
 */
#include "app/core/colour_scheme.h"

namespace tam {

// The field order here must match the indices in SetScheme slot for slot.
SchemeColours SchemeOf(const ColourScheme& c) {
    return {c.ColGraphBack, c.ColGrid,     c.ColData,   c.ColMemory,   c.ColText,
            c.ColOutline,   c.ColLimit,    c.ColFormBack, c.ColButton, c.DoneColour};
}

void SetScheme(ColourScheme& c, const SchemeColours& v) {
    c.ColGraphBack = v[0];
    c.ColGrid = v[1];
    c.ColData = v[2];
    c.ColMemory = v[3];
    c.ColText = v[4];
    c.ColOutline = v[5];
    c.ColLimit = v[6];
    c.ColFormBack = v[7];
    c.ColButton = v[8];
    c.DoneColour = v[9];
}

SchemeColours DefaultScheme() {
    // Slot 7, the form background, holds kSystemWindowColour rather than a fixed value.
    return {16777215, 8421504, 8388608, 32896, 0, 0, 128, kSystemWindowColour, 14671839, 11513775};
}

// Mode 1 overwrites saved, so two mode-1 calls in a row leave the defaults in saved. Any other
// mode restores whatever saved holds at that moment.
void SwapPrintColours(ColourScheme& c, SchemeColours& saved, int16_t mode) {
    if (mode == 1) {
        saved = SchemeOf(c);
        SetScheme(c, DefaultScheme());
    } else {
        SetScheme(c, saved);
    }
}

// The table's order is the order in which windows are coloured, starting with the main window;
// each entry's rule says which controls take the scheme.
const std::array<SchemeWindow, 37> kSchemeWindows = {{
    {"Form1", SchemeRule::MainWindow},
    {"AdjMarkers", SchemeRule::All},
    {"AMtoPM", SchemeRule::All},
    {"Calibration", SchemeRule::All},
    {"ThruCalForm", SchemeRule::All},
    {"ShortCal", SchemeRule::ButtonsOnly},
    {"MatchCal", SchemeRule::ButtonsOnly},
    {"CalKitForm", SchemeRule::All},
    {"Colours", SchemeRule::ColoursWindow},
    {"CompareDataForm", SchemeRule::StandardPages},
    {"DemoSelect", SchemeRule::All},
    {"DiagnosticsTests", SchemeRule::All},
    {"DisplayPara", SchemeRule::All},
    {"EepromBk", SchemeRule::All},
    {"EepromRest", SchemeRule::All},
    {"EnhancePara", SchemeRule::All},
    {"FreqGen", SchemeRule::All},
    {"HardwareInfo", SchemeRule::All},
    {"Iso_Info", SchemeRule::All},
    {"IsoMethod", SchemeRule::All},
    {"LabelGraphics", SchemeRule::All},
    {"LoadMeas", SchemeRule::All},
    {"MarkersSet", SchemeRule::All},
    {"MemoryPara", SchemeRule::All},
    {"NewCalKit", SchemeRule::GraphControl},
    {"NewLimitsSet", SchemeRule::TabPages},
    {"OpenCal", SchemeRule::All},
    {"P1dBForm", SchemeRule::All},
    {"SaveKit", SchemeRule::All},
    {"SaveMeas", SchemeRule::All},
    {"ShuttingDown", SchemeRule::FrameOnly},
    {"SweepStopping", SchemeRule::FrameOnly},
    {"TDR_Freq_settings", SchemeRule::All},
    {"TDR_Opts", SchemeRule::All},
    {"Updating", SchemeRule::FrameOnly},
    {"Updating2", SchemeRule::FrameOnly},
    {"Updating3", SchemeRule::FrameOnly},
}};

} // namespace tam

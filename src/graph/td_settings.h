#pragma once
// Logic of the two time-domain set-up windows: TD Options (TDR_Opts: displayed range, dc
// termination, window function) and TDR Sweep settings (TDR_Freq_settings: a sweep suited to the
// transform, its range, distance and resolution). The windows mirror these control structs.

#include <cstdint>
#include <string>

#include "services/session.h"

namespace tam {

struct TDROptsControls {
    bool Option4 = true, Option5 = false;                                   // "Full", "Enter T1, T2"
    bool Option6 = true, Option7 = false, Option8 = false, Option9 = false; // Auto, Open, Short, Resistive
    bool Option1 = false, Option2 = false, Option3 = false;                 // Rectangular, Hanning, Kaiser
    std::string Text1, Text2, Text3, Text4;                                 // T1, T2, ohm, order
};

// The window's load step.
void TDROptsLoad(TDROptsControls& c);
// The user edited T1 or T2: "Enter T1, T2" becomes selected. The window's own writes are not
// edits and do not come here.
void TDROptsTextEdited(TDROptsControls& c);
// T1 and T2 written by code (a file load, the sweep-plan editor) count as edits when they change
// a box.
void TDROptsShowRange(TDROptsControls& c, const std::string& t1, const std::string& t2);
// The loaded dc termination and window function. A value without an option ("Res" among them)
// leaves its group with none selected, so that "Apply" keeps the loaded value.
void TDROptsShowLoaded(TDROptsControls& c, const std::string& termination, const std::string& window,
                       const std::string& kaiserOrder);
// "Apply". False when a message ended it before the settings were taken.
bool TDROptsApply(Session& s, TDROptsControls& c);
// "Close" (byCloseBox: the title bar's close, which also switches Timer1 on).
void TDROptsClose(Session& s, bool byCloseBox);

struct TDRFreqControls {
    bool Option1 = false, Option2 = true, Option3 = false, Option4 = false; // 512 .. 4096 points
    bool Option5 = true, Option6 = false; // effective dielectric constant, velocity factor
    std::string Text1 = "5.85937", Text2 = "6000.0", Text3 = "1.0", Text4 = "125.0", Text5 = "37.475",
                Text6 = "122.0", Text7 = "1.0";
    bool Text3Enabled = true, Text7Enabled = false;
    double TDRStartFreq = 0, TDRStopFreq = 0;
    int32_t TDRPoints = 0;
    int16_t RangeCalculated = 0;
};

void TDRFreqCalculateRange(Session& s, TDRFreqControls& c);
void TDRFreqApplyToCalWindow(Session& s, TDRFreqControls& c);
// The dielectric option: true "Effective dielectric constant", false "Velocity factor".
void TDRFreqSelectDielectric(TDRFreqControls& c, bool effectiveEr);

} // namespace tam

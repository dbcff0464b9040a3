#pragma once
#include <string>

namespace tam {

// What the engines use of the graph routines. The window side implements it; tests record calls.
class GraphServices {
public:
    virtual ~GraphServices() = default;
    // point is 1..NumPoints; parameter "S11", "S21", "S12" or "S22"; trace 0 = data trace.
    virtual void PlotPoint(double re, double im, int point, const std::string& parameter, int trace, bool last) {}
    // Redraws stored traces and the overlay on the cleared picture.
    virtual void RedrawOverlay() {}
    virtual void RedrawGraphs(bool keepMarkers) {}
    // parameter set "S11", "S21", "S121" or "ALL".
    virtual void LimitTest(const std::string& parameterSet) {}
    // Copies the point of each of graph 1's eight markers into MarkerSettings.
    virtual void SyncMarkerPoints() {}
    // The time-domain options window TDR_Opts: its start and stop boxes Text1 and Text2.
    virtual void SetTDOptsTexts(const std::string& text1, const std::string& text2) {}
    // The active channel's captions of the enhancement and marker windows.
    virtual void UpdateChannelCaptions() {}
    // Point (1-based) of marker 0 to 7 in graph 0 to 3's own marker table; a negative graph
    // reads graph 0. 0 when there is no graph module.
    virtual int MarkerPointIndex(int graph, int marker) const { return 0; }
    // Clears the limit-fail state, puts the calibration state back into panel 3, stops Timer3.
    virtual void ClearLimitFail() {}
    // The time-domain windows as a file load shows them. TDR_Opts: the dc termination option of
    // `termination` ("Auto", "Open", "Short") and the window option of `window` ("Rect",
    // "RaisedCos", "KaiserB", which also puts kaiserOrder into the order box Text4); a value
    // without an option selects none of its group. TDR_Freq_settings: the dielectric box Text3
    // and the velocity-factor box Text7.
    virtual void ShowTDOptsSettings(const std::string& termination, const std::string& window,
                                    const std::string& kaiserOrder) {}
    virtual void SetTDRFreqErTexts(const std::string& er, const std::string& velocity) {}
};

} // namespace tam

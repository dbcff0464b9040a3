#pragma once
// The texts printed around and inside the graphs: titles, stimulus, scale and reference labels,
// marker legends, the MARKERS panel lines and the short read-outs inside a graph. Pure functions
// of their arguments; the printers place them.

#include <string>
#include <utility>

#include "model/data_model.h"

namespace tam {

// Title of a rectangular, time-domain or Smith graph of the channel.
std::string GraphTitleText(const DisplayChannel& ch, const TDSettings& td);
// A polar graph's title in its two printed pieces: the parameter with "linear  ", and the scale
// part from the scale value to "/div" (the click target of the scale).
std::pair<std::string, std::string> PolarTitleTexts(const DisplayChannel& ch);
// The two pieces of a polar title text: up to "linear  " and the scale part after it.
std::pair<std::string, std::string> SplitPolarTitle(const std::string& title);
// The window name inside a time-domain title.
std::string TDWindowText(const TDSettings& td);
std::string ScaleLabelText(const DisplayChannel& ch);
std::string RefLabelText(const DisplayChannel& ch);
std::string StartLabelText(const DataModel& m, bool isTD);
std::string StopLabelText(const DataModel& m, bool isTD);
std::string MarkerLegendText(int marker);
std::string DeltaLegendText(int activeMarker, int refMarker);

// The stimulus line of a panel row from the formatted stimulus number: frequency (MHz), time
// (ns, with the distance at the effective permittivity) or, in CW mode, elapsed time.
std::string MarkerStimulusLine(const std::string& text, bool isTD, bool cwMode, float effEr);

// The equivalent inductance or capacitance of a reactance (ohms) at a frequency (MHz), as
// ",  " followed by the value and its unit; the frequency is raised to 0.3 MHz first.
std::string ReactanceEquivalent(double reactance, double freqMHz);
// The impedance (ohms) of a step response shown as a reflection coefficient, kept finite at 1.
double StepResponseOhms(double r, double sysZo);

// What the response line of a panel row says.
struct ResponseLine {
    std::string first, second, unit;
    bool smith = false, polar = false, delta = false, impedance = false;
    // A time-domain step response of a reflection channel: also shown as an impedance.
    bool stepImpedance = false;
    double stepValue = 0; // the value as a reflection coefficient (in U)
    float sysZo = 50;
    double freqMHz = 0.3; // for the L or C equivalent
};
std::string MarkerResponseText(const ResponseLine& r);

// A value inside a graph: rounded to two decimals, or to one decimal of thousands with "k";
// shortest form with a blank for the sign of a non-negative number.
std::string OnGraphNumber(double value);
// The first text of an on-graph read-out: the column's marker number and the first number.
std::string OnGraphFirstText(int column, double value);
// The on-graph read-out printed from the first text and the second number text.
std::string OnGraphText(const std::string& first, const std::string& second, const std::string& unit, bool smith,
                        bool polar);

// Font sizes (points) of the graph picture: the computed size held to its upper bound, never
// below 1 point.
int HeldFontSize(double computed, int bound);
int PanelFontSize(float textScaleY);

} // namespace tam

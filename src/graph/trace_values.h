#pragma once
// Every corrected point becomes the plotted value of each display channel that shows its
// parameter: memory math, the value in the channel's format and unit, smoothing, group delay and
// the low-pass time-domain transform. Values go to the trace tables of the data model and their
// pixels to the stored traces; nothing here draws.

#include <string>

#include "graph/graph_module.h"

namespace tam {

// Whether a pass of data (or of another kind of trace) computes the channel's values: the
// channels the layout shows, and, for the limit test after the sweep, a data channel the layout
// hides while its limits are under test. An empty layout computes nothing.
bool ChannelComputed(const DataModel& m, int channel, int kind);
// One point of one parameter to every channel computed (above) that shows it.
void PlotPoint(GraphModule& g, double re, double im, int point, const std::string& parameter, int kind);
// Points 1..n of one parameter's data, the same as PlotPoint for each in turn.
void PlotPoints(GraphModule& g, const CVec& data, int n, const std::string& parameter, int kind);
// The same for one channel, whatever the layout (the memory trace of the redraw).
void PlotChannelPoint(GraphModule& g, double re, double im, int point, const std::string& parameter, int kind,
                      int channel);
// Compute, store and plot one point of one channel: S11 and S22 channels, S21 and S12 channels.
void CalcReflTraceValue(GraphModule& g, double re, double im, int point, int channel, const std::string& format,
                        int kind);
void CalcTransTraceValue(GraphModule& g, double re, double im, int point, int channel, const std::string& format,
                         int kind);
// Weighted moving average over the aperture, centred half an aperture behind the newest point.
void SmoothTrace(GraphModule& g, int channel, int point, int kind);

// Whether the channel's values go through the smoothing: smoothing on with a percentage above 0,
// and a format that is smoothed.
bool SmoothingApplies(GraphModule& g, const std::string& format);

} // namespace tam

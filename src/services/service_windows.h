#pragma once
#include <cstdint>
#include <string>

#include "platform/events.h"

namespace tam {

// What the service and amplifier-test engines use of their window: the engine keeps the window's
// control state as plain data, and the window shows it on Refresh; the XY graph; printing of the
// window. Every call has a harmless default, so engines run without a window (tests, the library's
// hidden windows).
class ServiceWindowServices {
  public:
    virtual ~ServiceWindowServices() = default;
    // Shows the engine's control state now, repainted at once (also where no events are processed).
    virtual void Refresh() {}
    // Pending window events, where a long run lets the window breathe.
    virtual void ProcessEvents() { DoEvents(); }
    // Hides the window (its state is kept).
    virtual void Hide() {}

    // The XY graph: clear, axis captions, range, line colour of the current trace (red + 256 green
    // + 65536 blue), its name, a further trace, the trace-name display option, one point.
    virtual void GraphClear() {}
    virtual void GraphXLabel(const std::string& text) {}
    virtual void GraphYLabel(const std::string& text) {}
    virtual void GraphRange(double xMin, double xMax, double yMin, double yMax) {}
    virtual void GraphLineColour(int32_t rgb) {}
    virtual void GraphTraceName(const std::string& name) {}
    virtual void GraphAddTrace() {}
    virtual void GraphShowTraceNames(bool on) {}
    virtual void GraphPlot(double x, double y, int trace) {}

    // Prints a capture of the window fitted to the page after the printer dialog. "" when printed
    // or when the dialog was cancelled; otherwise the failure's description.
    virtual std::string PrintWindow() { return ""; }
};

} // namespace tam

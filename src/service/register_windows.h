#pragma once
// The service and amplifier-test windows in the window registry.

#include "service/service_window_base.h"

namespace tam {

class Session;
class WindowRegistry;

// "HardwareInfo", "DiagnosticsTests", "EepromBk", "EepromRest", "P1dBForm", "AMtoPM". `printer`
// prints a window for the amplifier tests' "Print"; without one "Print" does nothing.
void RegisterServiceWindows(WindowRegistry& registry, Session& s, WindowPrinter printer = {});

} // namespace tam

#pragma once
// Every window of the program, registered by name with the main window's registry.

#include "service/service_window_base.h"

namespace tam {

class Session;
class WindowRegistry;

// Called once by the main window when it is created; `printer` prints a window fitted on a page
// for the windows that have a "Print" of their own.
void RegisterAllWindows(WindowRegistry& registry, Session& s, WindowPrinter printer = {});

} // namespace tam

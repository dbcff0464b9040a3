#pragma once
// Registers the graph subsystem's windows: "AdjMarkers" (on the session's graph module, which
// must be its graph service; without one it is left out), "TDR_Opts" and "TDR_Freq_settings".

#include "platform/qt/window_registry.h"
#include "services/session.h"

namespace tam {

void RegisterGraphWindows(WindowRegistry& registry, Session& s);

} // namespace tam

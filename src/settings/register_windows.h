#pragma once
// The settings windows with the window registry: "DisplayPara", "EnhancePara", "MemoryPara",
// "LimitsSet" and the notice "Updating2". Registering also makes them the session's settings
// services, through which the sweep loops and the calibration-file code reach their controls
// (a window they touch is created then, as at first use).

namespace tam {

class Session;
class WindowRegistry;

void RegisterSettingsWindows(WindowRegistry& registry, Session& s);

} // namespace tam

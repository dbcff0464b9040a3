#pragma once
// The calibration window, its step dialogs and small choosers, registered with the window
// registry. The windows share one CalWindowEngine, which becomes the session's calibration-window
// services and lives as long as the registry's factories.

namespace tam {

class WindowRegistry;
class Session;
class CalWindowEngine;

void RegisterCalWindow(WindowRegistry& registry, Session& s);

// The engine registered for the session (its public operations: SetCalButtons, DelCal,
// UpdateCalFreqParameters, the measurement procedures through cal()); null before registration.
CalWindowEngine* CalWindowOf(Session& s);

} // namespace tam

/*
 * Registers the calibration window, its step dialogs and choosers by name. Each factory builds a
 * new window on one CalWindowEngine created here. The shared_ptr copied into each lambda keeps
 * that engine alive while any factory is held. Iso_Info is built without an engine.
 */
#include "caldialogs/register_cal_window.h"

#include <memory>

#include "caldialogs/calibration.h"
#include "caldialogs/step_dialogs.h"
#include "platform/qt/window_registry.h"

namespace tam {

void RegisterCalWindow(WindowRegistry& registry, Session& s) {
    auto engine = std::make_shared<CalWindowEngine>(s);
    registry.Register("Calibration", [engine] { return new Calibration(*engine); });
    registry.Register("MatchCal", [engine] { return new MatchCal(*engine); });
    registry.Register("ShortCal", [engine] { return new ShortCal(*engine); });
    registry.Register("OpenCal", [engine] { return new OpenCal(*engine); });
    registry.Register("ThruCalForm", [engine] { return new ThruCalForm(*engine); });
    registry.Register("IsoMethod", [engine] { return new IsoMethod(*engine); });
    registry.Register("SaveKit", [engine] { return new SaveKit(*engine); });
    registry.Register("Iso_Info", [] { return new Iso_Info(); });
}

// dynamic_cast yields null when the session's calibration window is not a CalWindowEngine.
CalWindowEngine* CalWindowOf(Session& s) { return dynamic_cast<CalWindowEngine*>(&s.calWindow()); }

} // namespace tam

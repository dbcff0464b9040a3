/*
 * Registers factories for the three measurement-file windows under their names, each bound by
 * reference to the one Session.
 */
#include "measfiles/register_windows.h"

#include "measfiles/meas_windows.h"
#include "platform/qt/window_registry.h"

namespace tam {

void RegisterMeasFilesWindows(WindowRegistry& registry, Session& s) {
    registry.Register("SaveMeas", [&s] { return new SaveMeas(s); });
    registry.Register("LoadMeas", [&s] { return new LoadMeas(s); });
    registry.Register("CompareDataForm", [&s] { return new CompareDataForm(s); });
}

void SetApplyMemoryMathEnabled(WindowRegistry& registry, bool on) {
    // Does nothing when Get gives no SaveMeas.
    if (auto* w = qobject_cast<SaveMeas*>(registry.Get("SaveMeas"))) w->SetApplyMemoryMathEnabled(on);
}

} // namespace tam

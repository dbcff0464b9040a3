/*
 * Registers factories for the kit window and the kit editor; each captures the session by
 * reference, so the session must outlive the registry.
 */
#include "caldialogs/register_kit_windows.h"

#include "caldialogs/cal_kit_form.h"
#include "caldialogs/new_cal_kit.h"

namespace tam {

void RegisterKitWindows(WindowRegistry& registry, Session& s) {
    registry.Register("CalKitForm", [&s] { return new CalKitForm(s); });
    registry.Register("NewCalKit", [&s] { return new NewCalKit(s); });
}

} // namespace tam

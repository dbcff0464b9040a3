#include "app/register_all_windows.h"

#include "app/startup_windows.h"
#include "platform/qt/window_registry.h"
#include "services/session.h"

namespace tam {

void RegisterAllWindows(WindowRegistry& registry, Session& s) {
    // Each subsystem registers its own windows here, one function each, as it lands:
    //   RegisterCalDialogsWindows(registry, s);   calibration window and step dialogs (src/caldialogs)
    //   RegisterKitWindows(registry, s);          kit window and kit editor
    //   RegisterSettingsWindows(registry, s);     display, enhancement, memory, limit and marker panels
    //   RegisterMeasFilesWindows(registry, s);    measurement save and load, comparison (src/measfiles)
    //   RegisterSigGenWindows(registry, s);       signal generator (src/siggen)
    //   RegisterServiceWindows(registry, s);      identity, diagnostics, stored-data backup, amplifier tests
    // A menu item or button whose window is not registered stays disabled.
    RegisterStartupWindows(registry, s);
}

} // namespace tam

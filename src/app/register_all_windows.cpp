#include "app/register_all_windows.h"

#include <map>
#include <memory>
#include <utility>

#include "caldialogs/cal_kit_form.h"
#include "caldialogs/core/cal_window_engine.h"
#include "caldialogs/register_cal_window.h"
#include "caldialogs/register_kit_windows.h"
#include "measfiles/register_windows.h"
#include "app/startup_windows.h"
#include "platform/qt/window_registry.h"
#include "services/session.h"
#include "settings/register_windows.h"
#include "graph/ui/register_windows.h"
#include "settings/core/marker_limit_settings.h"
#include "settings/register_marker_limit_windows.h"
#include "service/register_windows.h"
#include "siggen/register_windows.h"

namespace tam {

void RegisterAllWindows(WindowRegistry& registry, Session& s, WindowPrinter printer) {
    // Each subsystem registers its own windows; a menu item or button whose window is not
    // registered stays disabled.
    RegisterCalWindow(registry, s); // also installs the calibration window's services
    RegisterKitWindows(registry, s);
    RegisterSettingsWindows(registry, s); // also the session's settings services
    // The marker and limit panels answer their own settings calls and pass the rest on.
    static std::map<Session*, std::unique_ptr<MarkerLimitSettings>> markerLimits;
    auto& slot = markerLimits[&s];
    slot = std::make_unique<MarkerLimitSettings>(s, &s.settings());
    s.SetSettings(slot.get());
    RegisterMarkerLimitWindows(registry, s);
    RegisterGraphWindows(registry, s);
    RegisterMeasFilesWindows(registry, s);
    RegisterSigGenWindows(registry, s);
    RegisterServiceWindows(registry, s, std::move(printer));

    // Kit boxes the file readers set reach the kit window, created on first use.
    if (CalWindowEngine* cal = CalWindowOf(s))
        cal->calKitCheckSink = [&registry](int checkNo, int tick) {
            if (auto* kit = dynamic_cast<CalKitForm*>(registry.Get("CalKitForm"))) kit->SetCalKitCheck(checkNo, tick);
        };
    RegisterStartupWindows(registry, s);
}

} // namespace tam

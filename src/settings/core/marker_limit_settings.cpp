/*
 * Wires the marker and limit panels into the settings services: each call here changes a panel,
 * then runs that panel's refresh callback, if one is set, so an open window shows the change.
 */
#include "settings/core/marker_limit_settings.h"

namespace tam {

MarkerLimitSettings::MarkerLimitSettings(Session& session, SettingsServices* next)
    : markers(session), limits(session), next_(next ? next : &fallback_) {
    limits.Load();
}

int MarkerLimitSettings::NewLimitsSetCheck(int checkNo) const {
    // Check numbers outside 1 to 38 read as 0 instead of indexing past the 39-entry array.
    return checkNo >= 1 && checkNo <= 38 ? limits.c.Check[checkNo] : 0;
}

namespace {
// An unset callback is skipped; calling an empty std::function would throw bad_function_call.
void Notify(const std::function<void()>& f) {
    if (f)
        f();
}
} // namespace

void MarkerLimitSettings::SetNewLimitsSetCheck(int checkNo, int tick) {
    limits.SetCheck(checkNo, tick);
    Notify(limitsChanged);
}

void MarkerLimitSettings::MarkersSetFormLoad() {
    markers.FormLoad();
    Notify(markersChanged);
}

void MarkerLimitSettings::LimitsReLoad() {
    limits.LimitsReLoad();
    Notify(limitsChanged);
}

void MarkerLimitSettings::SetMarkerChannelCaption(const std::string& text) {
    markers.c.Label2 = text;
    Notify(markersChanged);
}

} // namespace tam

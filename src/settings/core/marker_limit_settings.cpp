#include "settings/core/marker_limit_settings.h"

namespace tam {

MarkerLimitSettings::MarkerLimitSettings(Session& session, SettingsServices* next)
    : markers(session), limits(session), next_(next ? next : &fallback_) {
    limits.Load();
}

int MarkerLimitSettings::NewLimitsSetCheck(int checkNo) const {
    return checkNo >= 1 && checkNo <= 38 ? limits.c.Check[checkNo] : 0;
}

void MarkerLimitSettings::SetNewLimitsSetCheck(int checkNo, int tick) { limits.SetCheck(checkNo, tick); }
void MarkerLimitSettings::MarkersSetFormLoad() { markers.FormLoad(); }
void MarkerLimitSettings::LimitsReLoad() { limits.LimitsReLoad(); }
void MarkerLimitSettings::SetMarkerChannelCaption(const std::string& text) { markers.c.Label2 = text; }

} // namespace tam

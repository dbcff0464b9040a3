/*
 * Registers factories for the marker and limit windows. Each factory builds its window over the
 * matching panel of the session's MarkerLimitSettings and installs that panel's change callback,
 * so a change made in the panel refreshes the window through Sync.
 */
#include "settings/register_marker_limit_windows.h"

#include <QPointer>

#include "settings/core/marker_limit_settings.h"
#include "settings/markers_set.h"
#include "settings/new_limits_set.h"

namespace tam {

void RegisterMarkerLimitWindows(WindowRegistry& registry, Session& s) {
    // The cast gives null when the session's settings service is of any other type.
    auto* panels = dynamic_cast<MarkerLimitSettings*>(&s.settings());
    if (!panels)
        return;
    registry.Register("MarkersSet", [panels] {
        auto* w = new MarkersSet(panels->markers);
        // The guard becomes null once the window is deleted, so a later callback does nothing;
        // each new window replaces the callback, so only the latest window is refreshed.
        QPointer<MarkersSet> guard(w);
        panels->markersChanged = [guard] {
            if (guard)
                guard->Sync();
        };
        return w;
    });
    registry.Register("NewLimitsSet", [panels] {
        auto* w = new NewLimitsSet(panels->limits);
        QPointer<NewLimitsSet> guard(w);
        panels->limitsChanged = [guard] {
            if (guard)
                guard->Sync();
        };
        return w;
    });
}

} // namespace tam

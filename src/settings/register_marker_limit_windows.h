#pragma once
// Registers the marker set-up panel "MarkersSet" and the limit-lines panel "NewLimitsSet". Their
// state is the session's MarkerLimitSettings, which must be the session's settings service (it
// passes the other panels' calls on); without it nothing is registered.

#include "platform/qt/window_registry.h"
#include "services/session.h"

namespace tam {

void RegisterMarkerLimitWindows(WindowRegistry& registry, Session& s);

} // namespace tam

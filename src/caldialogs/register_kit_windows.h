#pragma once
#include "platform/qt/window_registry.h"
#include "services/session.h"

namespace tam {

// The kit window "CalKitForm" and the kit editor "NewCalKit".
void RegisterKitWindows(WindowRegistry& registry, Session& s);

} // namespace tam

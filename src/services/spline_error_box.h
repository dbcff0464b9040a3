#pragma once
// The box a spline's data error shows, for the callers that tell the user (the spline itself only
// reports it).

#include <functional>

#include "platform/dialogs.h"

namespace tam {

inline std::function<void()> SplineDataErrorBox(Dialogs& dialogs) {
    return [&dialogs] {
        dialogs.MsgBox("Cubic Spline Data Error", MsgButtons::OK, MsgIcon::Information, "CS Computation");
    };
}

} // namespace tam

#pragma once
// The scheme's window colours on the program's windows: background of the window, its frames,
// labels, option buttons and check boxes; faces of its command buttons.

#include <QWidget>
#include <functional>

#include "app/core/colour_scheme.h"
#include "platform/qt/window_registry.h"

namespace tam {

// A widget with this property set true keeps its own colours (swatches, illustrations).
inline constexpr const char* kKeepColourProperty = "tamKeepColour";

// Colours one window by its rule; a button keeps its face when the rule leaves it alone.
void ApplySchemeToWindow(QWidget* window, SchemeRule rule, const ColourScheme& col);

// Walks the scheme's window table in order: the main window itself, then each registered window
// (created hidden on first use) and the main window's own window of that name; other names are
// skipped. `after` runs right after a
// window has been coloured (the colours window updates its swatches then).
void ApplySchemeToWindows(QWidget* mainWindow, WindowRegistry& registry, const ColourScheme& col,
                          const std::function<void(const QString&, QWidget*)>& after = {});

} // namespace tam

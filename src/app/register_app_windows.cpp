/*
 * Registers the main window's own two windows, each made on demand by a factory that parents it to
 * the main window.
 */
#include "app/register_app_windows.h"

#include "app/colours_window.h"
#include "app/form1.h"
#include "app/label_graphics_window.h"

namespace tam {

void RegisterAppWindows(WindowRegistry& registry, Session& s, Form1& main) {
    registry.Register("Colours", [&s, &main] { return new Colours(s, &main); });
    registry.Register("LabelGraphics", [&main] { return new LabelGraphics(main.engine(), &main); });
}

} // namespace tam

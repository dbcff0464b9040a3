/*
 * Registers the six service and amplifier-test window names, each with a factory that builds a new
 * window on the given session. Only the two amplifier-test windows receive the printer.
 */
#include "service/register_windows.h"

#include "platform/qt/window_registry.h"
#include "service/amp_windows.h"
#include "service/eeprom_windows.h"
#include "service/info_windows.h"

namespace tam {

void RegisterServiceWindows(WindowRegistry& registry, Session& s, WindowPrinter printer) {
    // `s` is captured by reference, so the Session must outlive every call of these factories.
    registry.Register("HardwareInfo", [&s] { return new HardwareInfo(s); });
    registry.Register("DiagnosticsTests", [&s] { return new DiagnosticsTests(s); });
    registry.Register("EepromBk", [&s] { return new EepromBk(s); });
    registry.Register("EepromRest", [&s] { return new EepromRest(s); });
    registry.Register("P1dBForm", [&s, printer] { return new P1dBForm(s, printer); });
    registry.Register("AMtoPM", [&s, printer] { return new AMtoPM(s, printer); });
}

} // namespace tam

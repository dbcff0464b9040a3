/*
 * Registers both signal generator windows by name, each with a factory that builds a new window on
 * the given session.
 */
#include "siggen/register_windows.h"

#include "platform/qt/window_registry.h"
#include "siggen/freq_gen2_window.h"
#include "siggen/freq_gen_window.h"

namespace tam {

void RegisterSigGenWindows(WindowRegistry& registry, Session& s) {
    // The factories capture the session by reference, so it must outlive every call the registry
    // makes to them.
    registry.Register("FreqGen", [&s] { return new FreqGen(s); });
    registry.Register("FreqGen2", [&s] { return new FreqGen2(s); });
}

} // namespace tam

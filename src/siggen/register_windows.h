#pragma once
// The signal generator's windows in the window registry: "FreqGen" (the CW window of the
// Utilities menu) and "FreqGen2" (the generator utility window, which no menu opens).

namespace tam {

class Session;
class WindowRegistry;

void RegisterSigGenWindows(WindowRegistry& registry, Session& s);

} // namespace tam

#pragma once
// Every window of the program, registered by name with the main window's registry.

namespace tam {

class Session;
class WindowRegistry;

// Called once by the main window when it is created.
void RegisterAllWindows(WindowRegistry& registry, Session& s);

} // namespace tam

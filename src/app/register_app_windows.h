#pragma once

namespace tam {

class Form1;
class Session;
class WindowRegistry;

// The main window's own windows: "Set Main Display Colours" and "Add Label".
void RegisterAppWindows(WindowRegistry& registry, Session& s, Form1& main);

} // namespace tam

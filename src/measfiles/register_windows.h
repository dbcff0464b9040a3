#pragma once
// Registers the measurement-file windows "SaveMeas", "LoadMeas" and "CompareDataForm".
namespace tam {

class WindowRegistry;
class Session;

void RegisterMeasFilesWindows(WindowRegistry& registry, Session& s);

// The display-mode options of the main window enable "Apply memory math" of the Save
// Measurements window (creating it hidden when it does not exist yet) or disable it.
void SetApplyMemoryMathEnabled(WindowRegistry& registry, bool on);

} // namespace tam

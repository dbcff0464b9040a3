#pragma once
// The library's own windows with Qt Widgets: CalKitForm, Calibration (with its step dialogs),
// SaveLoad, FreqGen, P1dBForm, AMtoPM, DiagnosticsTests and SaveMeas, one of each per client
// thread, over that thread's state, shown modally while the calling thread waits: on the client's
// own Qt application when it runs one (from its thread only), else on the library's toolkit thread.

#include <memory>

#include "automation/core/library_state.h"

namespace tam::automation {

// The factory the server installs with SetLibraryWindowsFactory. Nothing of Qt runs before a
// window is asked for: a client that never shows one never starts the toolkit.
std::unique_ptr<LibraryWindows> MakeQtLibraryWindows(LibraryState& st);

} // namespace tam::automation

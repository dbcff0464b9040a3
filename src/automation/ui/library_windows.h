#pragma once
// The library's own windows with Qt Widgets: CalKitForm, Calibration (with its step dialogs),
// SaveLoad, FreqGen, P1dBForm, AMtoPM, DiagnosticsTests and SaveMeas, one of each per client
// thread, over that thread's state, shown modally on the calling thread.

#include <memory>

#include "automation/core/library_state.h"

namespace tam::automation {

// The factory the server installs with SetLibraryWindowsFactory. Nothing of Qt runs before a
// window is asked for: a client that never shows one never starts the toolkit.
std::unique_ptr<LibraryWindows> MakeQtLibraryWindows(LibraryState& st);

} // namespace tam::automation

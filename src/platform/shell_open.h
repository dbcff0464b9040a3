#pragma once
// The shell's "Open" verb: a document opened with the viewer the desktop has for it. The result
// is whether a viewer could be started; callers that show nothing on failure may ignore it.
#include <functional>
#include <string>

namespace tam {

bool ShellOpen(const std::string& path);

// Replaces the desktop call (tests record the documents instead); an empty hook restores it.
void SetShellOpenHook(std::function<bool(const std::string&)> hook);

} // namespace tam

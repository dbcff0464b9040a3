#pragma once
// The shell's "Open" verb: a document opened with the viewer the desktop has for it, and what
// went wrong when it could not be.
#include <functional>
#include <string>

namespace tam {

class Dialogs;

// Opens the document; `answered` hears what failed ("" when it opened): at once when the file is
// missing or no opener can be started, else when the desktop's opener has given up or ended (a
// missing viewer is known only then).
void ShellOpen(const std::string& path, std::function<void(const std::string& failure)> answered);

// Opens the document; when it cannot be opened, a box under `title` says why.
void OpenDocument(Dialogs& dialogs, const std::string& path, const std::string& title);

// Replaces the desktop (tests): the hook answers what failed, "" when the document opened. An
// empty hook restores the desktop.
void SetShellOpenHook(std::function<std::string(const std::string& path)> hook);

} // namespace tam

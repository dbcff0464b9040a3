#pragma once
// Whether the library can make its Qt application here without ending its client: Qt ends the
// whole process when none of the platform plug-ins it tries can start (a display named but not
// answering, an unknown plug-in, a compositor that is not there). The probe asks, in Qt's own
// order, what Qt would try, and makes no application.

#include <string>
#include <vector>

namespace tam::automation {

// The platform plug-ins Qt tries, in its order: the names of $QT_QPA_PLATFORM (a list split at
// ';', each name before its ':' arguments); else wayland where $WAYLAND_DISPLAY is set or the
// session ($XDG_SESSION_TYPE) is Wayland's, then the build's default, xcb. Lower-cased.
std::vector<std::string> PlatformCandidates();

// The candidates whose plug-in is installed where Qt looks for one, in Qt's order. Creates Qt
// objects: Qt takes the calling thread as its main one if it has none, until that thread ends; so
// it runs on a thread of its own that ends at once.
std::vector<std::string> InstalledPlatforms();

// True when the first of the installed candidates that can start here is one the probe can vouch
// for: xcb where libxcb connects to $DISPLAY within a few seconds and the server has the screen it
// names, Wayland with its compositor's socket answering, or a plug-in that needs no display
// (offscreen, minimal, vnc). A plug-in the probe cannot check (eglfs, linuxfb, ...) counts as
// unusable, since one that cannot start ends the process. Uses nothing of Qt's, so that it may take
// its seconds on any thread, during the process's exit too.
bool FirstCanStart(const std::vector<std::string>& installed);

} // namespace tam::automation

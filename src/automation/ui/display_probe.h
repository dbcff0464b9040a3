#pragma once
// Whether the library can make its Qt application here without ending its client: Qt ends the
// whole process when none of the platform plug-ins it tries can start (a display named but not
// answering, an unknown plug-in, a compositor that is not there). The probe asks, in Qt's own
// order, what Qt would try, and makes no application.

#include <optional>
#include <string>
#include <vector>

namespace tam::automation {

// A platform plug-in as Qt is told to try it: its key, lower-cased, and its entry as given, with
// its ':' arguments.
struct PlatformEntry {
    std::string key;
    std::string entry;
};

// The platform plug-ins Qt tries, in its order: the entries of $QT_QPA_PLATFORM (a list split at
// ';'); else wayland where $WAYLAND_DISPLAY is set or the session ($XDG_SESSION_TYPE) is Wayland's,
// then the build's default, xcb.
std::vector<PlatformEntry> PlatformCandidates();

struct InstalledPlatformList {
    std::vector<PlatformEntry> candidates; // those installed where Qt looks for one, in Qt's order
    // A plug-in that starts wherever it is installed (offscreen, else minimal), for Qt to fall back
    // on should the one chosen fail after all; "" where neither is installed.
    std::string fallback;
};

// The installed candidates and the fallback. Creates Qt objects: Qt takes the calling thread as its
// main one if it has none, until that thread ends; so it runs on a thread of its own that ends at
// once.
InstalledPlatformList InstalledPlatforms();

// The first of the installed candidates that can start here, where it is one the probe can vouch
// for: xcb where libxcb connects to $DISPLAY within a few seconds and the server has the screen it
// names, Wayland with its compositor's socket answering, or a plug-in that needs no display
// (offscreen, minimal, vnc). None where the first that may start is a plug-in the probe cannot
// check (eglfs, linuxfb, ...), since one that cannot start ends the process. Uses nothing of Qt's,
// so that it may take its seconds on any thread, during the process's exit too.
std::optional<PlatformEntry> FirstThatCanStart(const std::vector<PlatformEntry>& installed);

// An X server resets as its last client leaves and drops the connections it meets meanwhile, so
// the connection of a check that the server accepted stays open until Qt has made its own (20
// seconds at most): this lets every such connection go.
void LetTheCheckedConnectionsGo();

} // namespace tam::automation

#pragma once
// The window thread's event loop, chosen without a word of the process's environment (which the
// client's threads read meanwhile, and which their children inherit): Qt's own dispatcher, never
// GLib's, which on Qt's main thread would run GLib's default context, the one a client's own GLib
// loop runs (the two cannot share it), and wrap nothing of the client's. It is handed to Qt before
// the application is made. The platform plug-in's own dispatcher, made on a thread of its own so
// that it takes a GLib context of its own (never the default one), runs beside it at each round of
// the loop, without waiting, for what only the plug-in's own does (the X plug-in reads its events
// there).

namespace tam::automation::windowloop {

// On the window thread, before it makes an application: Qt's own dispatcher becomes the thread's,
// unless the thread has one already. The application takes it, and destroys it as it goes.
void BeforeTheApplication();
// On the window thread, once its application is made with that dispatcher: the plug-in's own runs
// beside it from now on, until the application goes.
void WithThePlatformsOwn();

} // namespace tam::automation::windowloop

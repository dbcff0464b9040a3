#include "automation/ui/window_loop.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qunixeventdispatcher_qpa_p.h>
#include <qpa/qplatformintegration.h>

#include <dlfcn.h>

#include <system_error>
#include <thread>

namespace tam::automation::windowloop {
namespace {

// GLib's calls for a context's place as a thread's default. The library does not link GLib: Qt has
// loaded it where a dispatcher is GLib's.
struct ThreadDefaults {
    void* (*get)() = nullptr;
    void (*push)(void*) = nullptr;
    void (*pop)(void*) = nullptr;
    bool Loaded() {
        void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!glib) return false;
        get = reinterpret_cast<void* (*)()>(dlsym(glib, "g_main_context_get_thread_default"));
        push = reinterpret_cast<void (*)(void*)>(dlsym(glib, "g_main_context_push_thread_default"));
        pop = reinterpret_cast<void (*)(void*)>(dlsym(glib, "g_main_context_pop_thread_default"));
        dlclose(glib); // Qt keeps it loaded
        return get && push && pop;
    }
};

class WindowLoop final : public QUnixEventDispatcherQPA {
public:
    ~WindowLoop() override {
        if (!platforms_) return;
        // Its GLib context goes as the thread's default one, as it came on the thread that made it.
        if (context_) defaults_.push(context_);
        delete platforms_;
    }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override {
        const bool delivered = QUnixEventDispatcherQPA::processEvents(flags);
        // Not once the plug-in has gone, as the application goes.
        if (!platforms_ || !QGuiApplicationPrivate::platformIntegration()) return delivered;
        // Woken as Qt's own would be at each round: a GLib one otherwise runs only what is due.
        platforms_->wakeUp();
        return platforms_->processEvents(flags & ~QEventLoop::WaitForMoreEvents) || delivered;
    }

    void Add(QAbstractEventDispatcher* platforms, void* context, const ThreadDefaults& defaults) {
        platforms_ = platforms;
        context_ = context;
        defaults_ = defaults;
    }

private:
    QAbstractEventDispatcher* platforms_ = nullptr;
    void* context_ = nullptr; // its GLib context, where it is GLib's: no thread's default meanwhile
    ThreadDefaults defaults_;
};

} // namespace

void BeforeTheApplication() {
    QThread* here = QThread::currentThread();
    if (!here->eventDispatcher()) here->setEventDispatcher(new WindowLoop);
}

void WithThePlatformsOwn() {
    auto* loop = dynamic_cast<WindowLoop*>(QAbstractEventDispatcher::instance());
    QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
    if (!loop || !platform) return;
    QThread* here = QThread::currentThread();
    QAbstractEventDispatcher* made = nullptr;
    void* context = nullptr;
    ThreadDefaults defaults;
    try {
        std::thread([&] {
            // Not the application's thread: a GLib dispatcher takes a context of its own, and makes
            // it this thread's default, which it then no longer is (the window thread runs it).
            made = platform->createEventDispatcher();
            if (made && made->inherits("QEventDispatcherGlib")) {
                context = defaults.Loaded() ? defaults.get() : nullptr;
                if (!context) {
                    delete made;
                    made = nullptr;
                    return;
                }
                defaults.pop(context);
            }
            if (made) made->moveToThread(here);
        }).join();
    } catch (const std::system_error&) {
        return;
    }
    if (made) loop->Add(made, context, defaults);
}

} // namespace tam::automation::windowloop

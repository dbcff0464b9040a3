#include "automation/ui/library_windows.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "automation/ui/process_end.h"
#include "automation/ui/save_load.h"
#include "automation/ui/toolkit_thread.h"
#include "caldialogs/cal_kit_form.h"
#include "caldialogs/calibration.h"
#include "caldialogs/step_dialogs.h"
#include "measfiles/meas_windows.h"
#include "platform/qt/fit_captions.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/window_registry.h"
#include "service/amp_windows.h"
#include "service/info_windows.h"
#include "service/window_print.h"
#include "siggen/freq_gen_window.h"

namespace tam::automation {
namespace {

// Without a display server or a chosen platform plug-in no window can be shown.
bool DisplayNamed() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(v);
        if (value && *value) return true;
    }
    return false;
}

class QtLibraryWindows final : public LibraryWindows, public ShellServices {
public:
    explicit QtLibraryWindows(LibraryState& st) : st_(st) {}

    ~QtLibraryWindows() override {
        // On the client's own application this thread made them and destroys them with the
        // registry. On the toolkit's they go there, once: now, or with the process's end when
        // that has come first; or they stay, left as they are: in a child forked after they were
        // made they are the parent's copies, objects of a thread that is not here, and where the
        // toolkit's thread ends the process itself they are its until the process has gone.
        if (onToolkit_) {
            if (!ToolkitThread::Instance().Dispose(this)) (void)registry_.release();
            processend::RenewAfterAJob();
        }
        if (!onToolkit_) {
            OnClientApp& on = OnTheClientsApp();
            std::lock_guard lk(on.m);
            std::erase(on.windows, this);
        }
    }

    // On the client's own application when it runs one, from its thread only; otherwise on the
    // library's toolkit thread, in turn with the other client threads, while this thread waits.
    WindowShown ShowModal(const std::string& name) override {
        // A child forked after the library's application started cannot show a window: that
        // application's thread and display connection are the parent's.
        if (!DisplayNamed() || ToolkitThread::Forked()) return WindowShown::NoDisplay;
        if (!ToolkitThread::Started()) {
            if (QCoreApplication* app = QCoreApplication::instance()) {
                // A console application shows no widgets; another thread's shows none to this one.
                if (!qobject_cast<QApplication*>(app) || app->thread() != QThread::currentThread())
                    return WindowShown::NotHere;
                GoWithTheApplication();
                return Show(name, false);
            }
        }
        ToolkitThread& toolkit = ToolkitThread::Instance();
        // A client's hook on the toolkit's thread cannot wait there for a turn of its own.
        if (toolkit.IsCurrent()) return WindowShown::NotHere;
        auto turn = toolkit.Turn();
        WindowShown shown = WindowShown::NotHere;
        bool closedByTheEnd = false;
        const bool ran = toolkit.Run([&] {
            const ToolkitThread::Application app = toolkit.EnsureApplication();
            if (app != ToolkitThread::Application::Ready) {
                shown = app == ToolkitThread::Application::None ? WindowShown::NoDisplay : WindowShown::NotHere;
            } else {
                if (!onToolkit_) {
                    onToolkit_ = true;
                    toolkit.Adopt(this, [this] {
                        std::vector<QWidget*> going;
                        for (const auto& [name, w] : registry_->Created()) going.push_back(w);
                        processend::WindowsGoing(going);
                        registry_->DestroyAll();
                    });
                }
                // The library's application ends a window's loop only as the process ends.
                shown = Show(name, true, &closedByTheEnd);
            }
        });
        processend::RenewAfterAJob();
        // The process is ending: a call that showed nothing answers as without a display; one
        // whose window the end closed was answered by no one, and waits for the end, giving the
        // turn to the others.
        if (!ran) return WindowShown::NoDisplay;
        if (closedByTheEnd) {
            turn.unlock();
            toolkit.WaitForTheEnd();
        }
        return shown;
    }

    // The step dialogs of the calibration window, shown by its engine.
    bool ShowForm(const std::string& name, bool modal) override {
        if (onToolkit_) processend::BuildingAWindow(name);
        return registry_->Show(QString::fromStdString(name), modal);
    }
    void HideForm(const std::string& name) override { registry_->Hide(QString::fromStdString(name)); }
    bool HasForm(const std::string& name) const override { return registry_->Has(QString::fromStdString(name)); }
    // The diagnostics call the user to the instrument with a beep, as in the program.
    void Beep() override { QApplication::beep(); }

private:
    // On the thread that owns the application.
    // `stillOpen`, where given: set when the window's loop ended while it was still shown.
    WindowShown Show(const std::string& name, bool libraryApp, bool* stillOpen = nullptr) {
        if (registry_->Names().empty()) RegisterWindows();
        if (libraryApp) processend::BuildingAWindow(name);
        QWidget* w = registry_->Get(QString::fromStdString(name));
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog) return WindowShown::NotHere;
        auto* diag = qobject_cast<DiagnosticsTests*>(w);
        if (diag) diag->TestsDone = false;

        // While the window is open its boxes and dialogs are real ones over it and its step
        // dialogs come from this registry; the engines it is the face of reach it. Between
        // showings they run on the client's thread and must not reach a widget.
        Session& s = st_.s();
        QtDialogs dialogs(dialog);
        HostDialogs& host = st_.host();
        Dialogs* dialogsBefore = host.LocalDialogs();
        host.SetLocalDialogs(&dialogs);
        s.SetShell(this);
        Face(w, true);
        // Captions laid out for a narrower face than this system's are fitted as in the program,
        // once the window is laid out; the library's own application does it at every showing.
        if (!libraryApp) QTimer::singleShot(0, dialog, [dialog] { FitCaptions(dialog); });
        dialog->exec();
        // A window whose loop ended while it is still shown was not closed by the user: its
        // application quits. It goes, and the call answers as one whose window cannot be shown.
        const bool closed = !dialog->isVisible();
        if (!closed) {
            // Its loop has handed its modality back already; given again, so that hiding it also
            // ends the application's modal state.
            dialog->setAttribute(Qt::WA_ShowModal, true);
            dialog->hide();
            dialog->setAttribute(Qt::WA_ShowModal, false);
        }
        Face(w, false);
        s.SetShell(nullptr);
        host.SetLocalDialogs(dialogsBefore);

        if (diag) st_.DiagTestsDone = diag->TestsDone;
        if (stillOpen) *stillOpen = !closed;
        return closed ? WindowShown::Closed : WindowShown::NotHere;
    }

    // Windows on a client's own application go with it, first thing in its destructor (Qt's post
    // routines) while what they use of it is still there: later, at the thread's end, they could
    // only be destroyed after it. Until then the library's code must stay loaded.
    struct OnClientApp {
        ForkMutex m;
        std::vector<QtLibraryWindows*> windows;
        bool hooked = false; // the post routine is added
    };
    // Never destroyed: a thread may end while the process's exit handlers run. Made on first use
    // (MadeOnFirstUse).
    static OnClientApp& OnTheClientsApp() {
        static std::atomic<OnClientApp*> on{nullptr};
        return *MadeOnFirstUse(on, [] { return new OnClientApp; }, [](OnClientApp* extra) { delete extra; });
    }
    void GoWithTheApplication() {
        OnClientApp& on = OnTheClientsApp();
        std::lock_guard lk(on.m);
        if (std::find(on.windows.begin(), on.windows.end(), this) == on.windows.end()) on.windows.push_back(this);
        if (!on.hooked) {
            KeepLibraryLoaded();
            qAddPostRoutine(&WithTheApplication);
            on.hooked = true;
        }
    }
    static void WithTheApplication() {
        OnClientApp& on = OnTheClientsApp();
        std::vector<QtLibraryWindows*> going;
        {
            std::lock_guard lk(on.m);
            going.swap(on.windows);
            on.hooked = false;
        }
        for (QtLibraryWindows* w : going) w->registry_->DestroyAll();
    }

    // Connects the engines that a window is the face of to it, or back to no window.
    void Face(QWidget* w, bool shown) {
        if (auto* cal = dynamic_cast<Calibration*>(w)) {
            st_.CalWindow().SetView(shown ? cal : nullptr);
            if (shown) cal->Sync();
        } else if (auto* p1db = dynamic_cast<P1dBForm*>(w)) {
            p1db->engine().SetWindow(shown ? static_cast<ServiceWindowServices&>(*p1db) : st_.AmpTestServices());
        } else if (auto* ampm = dynamic_cast<AMtoPM*>(w)) {
            ampm->engine().SetWindow(shown ? static_cast<ServiceWindowServices&>(*ampm) : st_.AmpTestServices());
        }
    }

    void RegisterWindows() {
        Session& s = st_.s();
        LibraryState& st = st_;
        registry_->Register("CalKitForm", [&s] { return new CalKitForm(s); });
        registry_->Register("Calibration", [&st] { return new Calibration(st.CalWindow()); });
        registry_->Register("MatchCal", [&st] { return new MatchCal(st.CalWindow()); });
        registry_->Register("ShortCal", [&st] { return new ShortCal(st.CalWindow()); });
        registry_->Register("OpenCal", [&st] { return new OpenCal(st.CalWindow()); });
        registry_->Register("ThruCalForm", [&st] { return new ThruCalForm(st.CalWindow()); });
        registry_->Register("IsoMethod", [&st] { return new IsoMethod(st.CalWindow()); });
        registry_->Register("Iso_Info", [] { return new Iso_Info(); });
        registry_->Register("SaveLoad", [&st] { return new SaveLoad(st); });
        registry_->Register("FreqGen", [&s] { return new FreqGen(s); });
        // The amplifier windows show the thread's tests, the ones the remote operations run, and
        // print themselves on the printer chosen in the dialogs of the window shown.
        const WindowPrinter printer = [&s](QWidget& window) { return PrintWindowOnPage(window, s.dialogs()); };
        registry_->Register("P1dBForm", [&st, printer] { return new P1dBForm(st.s(), st.P1dB(), printer); });
        registry_->Register("AMtoPM", [&st, printer] { return new AMtoPM(st.s(), st.AmPm(), printer); });
        registry_->Register("DiagnosticsTests", [&s] { return new DiagnosticsTests(s); });
        registry_->Register("SaveMeas", [&s] { return new SaveMeas(s); });
    }

    LibraryState& st_;
    std::unique_ptr<WindowRegistry> registry_ = std::make_unique<WindowRegistry>();
    bool onToolkit_ = false; // the windows live on the library's toolkit thread
};

} // namespace

std::unique_ptr<LibraryWindows> MakeQtLibraryWindows(LibraryState& st) {
    return std::make_unique<QtLibraryWindows>(st);
}

} // namespace tam::automation

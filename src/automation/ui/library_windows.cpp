#include "automation/ui/library_windows.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include "automation/ui/save_load.h"
#include "caldialogs/cal_kit_form.h"
#include "caldialogs/calibration.h"
#include "caldialogs/step_dialogs.h"
#include "measfiles/meas_windows.h"
#include "platform/qt/fit_captions.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/window_registry.h"
#include "service/amp_windows.h"
#include "service/info_windows.h"
#include "siggen/freq_gen_window.h"

namespace tam::automation {
namespace {

// Without a display server or a chosen platform plug-in no window can be shown.
bool DisplayAvailable() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(v);
        if (value && *value) return true;
    }
    return false;
}

class QtLibraryWindows final : public LibraryWindows, public ShellServices {
public:
    explicit QtLibraryWindows(LibraryState& st) : st_(st) {}

    bool ShowModal(const std::string& name) override {
        if (!DisplayAvailable() || !EnsureApplication()) return false;
        if (registry_.Names().empty()) RegisterWindows();
        QWidget* w = registry_.Get(QString::fromStdString(name));
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog) return false;
        auto* diag = qobject_cast<DiagnosticsTests*>(w);
        if (diag) diag->TestsDone = false;

        // While the window is open its boxes and dialogs are real ones over it, its step dialogs
        // come from this registry, and a call back into the library from an event handler of
        // the client is refused as from a host callback.
        Session& s = st_.s();
        QtDialogs dialogs(dialog);
        HostDialogs& host = st_.host();
        Dialogs* dialogsBefore = host.LocalDialogs();
        host.SetLocalDialogs(&dialogs);
        s.SetShell(this);
        ++st_.hostDepth;
        // Captions laid out for a narrower face than this system's are fitted as in the program,
        // once the window is laid out; the library's own application does it at every showing.
        if (!ownApp_) QTimer::singleShot(0, dialog, [dialog] { FitCaptions(dialog); });
        dialog->exec();
        --st_.hostDepth;
        s.SetShell(nullptr);
        host.SetLocalDialogs(dialogsBefore);

        if (diag) st_.DiagTestsDone = diag->TestsDone;
        return true;
    }

    // The step dialogs of the calibration window, shown by its engine.
    bool ShowForm(const std::string& name, bool modal) override {
        return registry_.Show(QString::fromStdString(name), modal);
    }
    void HideForm(const std::string& name) override { registry_.Hide(QString::fromStdString(name)); }
    bool HasForm(const std::string& name) const override { return registry_.Has(QString::fromStdString(name)); }

private:
    // The client's application when it runs one on this thread; else one of this thread's own,
    // kept for its windows. A thread cannot show windows while another thread owns the toolkit.
    bool EnsureApplication() {
        if (QCoreApplication* app = QCoreApplication::instance())
            return app->thread() == QThread::currentThread() && qobject_cast<QApplication*>(app);
        static int argc = 1;
        static char name[] = "Tambrelink";
        static char* argv[] = {name, nullptr};
        ownApp_ = std::make_unique<QApplication>(argc, argv);
        InstallCaptionFitter(*ownApp_);
        return true;
    }

    void RegisterWindows() {
        Session& s = st_.s();
        LibraryState& st = st_;
        registry_.Register("CalKitForm", [&s] { return new CalKitForm(s); });
        registry_.Register("Calibration", [&st] { return new Calibration(st.CalWindow()); });
        registry_.Register("MatchCal", [&st] { return new MatchCal(st.CalWindow()); });
        registry_.Register("ShortCal", [&st] { return new ShortCal(st.CalWindow()); });
        registry_.Register("OpenCal", [&st] { return new OpenCal(st.CalWindow()); });
        registry_.Register("ThruCalForm", [&st] { return new ThruCalForm(st.CalWindow()); });
        registry_.Register("IsoMethod", [&st] { return new IsoMethod(st.CalWindow()); });
        registry_.Register("Iso_Info", [] { return new Iso_Info(); });
        registry_.Register("SaveLoad", [&st] { return new SaveLoad(st); });
        registry_.Register("FreqGen", [&s] { return new FreqGen(s); });
        // The amplifier windows show the thread's tests, the ones the remote operations run.
        registry_.Register("P1dBForm", [&st] { return new P1dBForm(st.s(), st.P1dB()); });
        registry_.Register("AMtoPM", [&st] { return new AMtoPM(st.s(), st.AmPm()); });
        registry_.Register("DiagnosticsTests", [&s] { return new DiagnosticsTests(s); });
        registry_.Register("SaveMeas", [&s] { return new SaveMeas(s); });
    }

    LibraryState& st_;
    std::unique_ptr<QApplication> ownApp_; // declared before the registry: destroyed after it
    WindowRegistry registry_;
};

} // namespace

std::unique_ptr<LibraryWindows> MakeQtLibraryWindows(LibraryState& st) {
    return std::make_unique<QtLibraryWindows>(st);
}

} // namespace tam::automation

#pragma once
// The state of one client thread of the automation library: a library-profile session with its
// data model and link, the library-only values, the read-out caches, memory traces and limit
// segments, the hidden calibration window's engine and the kit window's boxes, the thread's host of boxes and
// windows, and (on request) an in-process virtual instrument. Created empty on first use.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/cal_engine.h"
#include "caldialogs/core/cal_window_engine.h"
#include "graph/time_domain.h"
#include "model/measured_plan.h"
#include "platform/com/tambrelink.h"
#include "platform/operation_guard.h"
#include "services/session.h"

namespace tam::sim {
class VirtualInstrument;
}
namespace tam {
class P1dBTest;
class AmPmTest;
class ServiceWindowServices;
}

namespace tam::automation {

// The S-parameters, their traces and where their points come from are the model's (SParam,
// Trace, TraceOrigin); the parameters are the library's names too.
using sparam::kS11;
using sparam::kS21;
using sparam::kS12;
using sparam::kS22;

// Per-parameter caches of the read-out: group delay and time-domain values, each with its stale
// flag, and the smoothing work table.
struct ReadoutCache {
    std::vector<double> GroupDelayTable = std::vector<double>(kMaxPoints, 0.0);
    bool GroupDelayStale = false;
    std::vector<double> SmoothWork = std::vector<double>(kMaxPoints, 0.0);
    std::vector<float> TDValueTable = std::vector<float>(kMaxPoints, 0.0f);
    bool TDStale = false;
};

struct MemoryTrace {
    CVec Mem = MakePerPoint();
    std::vector<double> MemGroupDelayTable = std::vector<double>(kMaxPoints, 0.0);
    bool MemGroupDelayStale = false;
    CVec MemMathBackup = MakePerPoint();
    // The plan the memory was stored on (the zeros before any store are read on any plan).
    TraceOrigin origin;
    // The plan of the trace the backup holds; none before a memory-math step has filled it.
    std::optional<TracePlan> backupPlan;
};

struct LimitSegment {
    double FreqLow = 0, FreqHigh = 0;
    float Max = 0, Min = 0;
};

// The boxes of the hidden kit window CalKitForm that the operations set: Check1/Check2 load data
// of port 1/2, Check3 thru data, Check4/Check5 Short/Open data of port 1/2 (index 0 unused); its
// text boxes by number; the Male options of the two ports.
struct KitWindowState {
    std::array<int, 6> Check{};
    std::array<std::string, 22> Text{};
    bool P1Male = false, P2Male = false;
};

// What became of a window of the library's own: shown and closed by the user; not shown because no
// display can be reached (the headless path: as if closed at once); or not shown because it cannot
// be shown to this thread (the client's own application runs on another thread).
enum class WindowShown { Closed, NoDisplay, NotHere };

// Boxes and windows through the thread's host; the library's own windows where a display is and
// no host takes windows; headless otherwise.
class HostDialogs final : public Dialogs {
public:
    HostDialogs() = default;
    void SetHost(const TambrelinkUiHost* host);
    bool HasHost() const { return has_; }
    MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    std::string FileOpen(const std::string& title, const std::string& filter, const std::string& initialDir,
                         const std::string& fileName) override;
    std::string FileSave(const std::string& title, const std::string& filter, const std::string& initialDir,
                         const std::string& fileName) override;
    std::optional<int32_t> ChooseColour(int32_t initial) override;
    bool CanAnswer() const override { return (has_ && host_.InputBox) || (Local() && local_->CanAnswer()); }
    bool ChoosePrinter() override { return Local() ? local_->ChoosePrinter() : false; }
    PrinterChoice ChoosePrinterSetup() override;
    std::string ChooseFileToOpen(const FileRequest& r) override;
    std::string ChooseFileToSave(const FileRequest& r, int* chosenFilter) override;
    // Shows a window modally and returns when it is closed: the host's when it takes windows,
    // else the library's own (showLocal), else (no display) at once. False when the library's own
    // window could not be shown to this thread: the operation then answers as when it fails, never
    // as if the user had closed a window.
    bool ShowWindow(const std::string& name);
    // Shows one of the library's own windows modally.
    std::function<WindowShown(const std::string& name)> showLocal;
    // While a library window is open and no host takes boxes, its boxes and dialogs go here.
    void SetLocalDialogs(Dialogs* d) { local_ = d; }
    Dialogs* LocalDialogs() const { return local_; }

    // The latest boxes and windows shown (at most kKeptRecords of each), for whoever follows them:
    // a client that shows boxes for ever must not grow for ever.
    static constexpr size_t kKeptRecords = 256;
    std::vector<ShownDialog> shown;
    std::vector<std::string> windowsShown;

private:
    template <typename T>
    static void Keep(std::vector<T>& records, T record);
    std::string FileDialog(bool save, const std::string& title, const std::string& filter);
    // The library window's own dialogs answer what no host callback takes.
    bool Local() const { return local_ != nullptr; }
    template <typename Callback>
    bool LocalAnswers(Callback hostCallback) const {
        return local_ && !(has_ && hostCallback);
    }
    Dialogs* local_ = nullptr;
    bool has_ = false;
    TambrelinkUiHost host_{};
};

// The library's own windows of a client thread (a build with a window toolkit installs them).
class LibraryWindows {
public:
    virtual ~LibraryWindows() = default;
    // Shows the named window modally and returns when the user has closed it.
    virtual WindowShown ShowModal(const std::string& name) = 0;
};
class LibraryState;
class VirtualBench;
using LibraryWindowsFactory = std::unique_ptr<LibraryWindows> (*)(LibraryState&);
// Installed once by the library's server; null (the default) keeps every thread headless.
void SetLibraryWindowsFactory(LibraryWindowsFactory factory);

class LibraryState {
public:
    // A clock for tests; null: the steady clock.
    explicit LibraryState(Clock* clock = nullptr);
    ~LibraryState();
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    Session& s() { return s_; }
    DataModel& m() { return s_.m(); }
    HostDialogs& host() { return host_; }
    // Running while an operation of this thread runs. Whatever the operation lets run meanwhile (a
    // host callback, a library window's event loop, a client's event handler reached through a
    // pump of events) must not call into the library again: the server refuses such a call.
    OperationGuard operation;

    // Library-only values.
    bool ErrorFlag = false;
    bool DiagTestsDone = false;
    std::array<ReadoutCache, 4> cache;
    std::array<MemoryTrace, 4> mem;
    std::array<std::array<LimitSegment, 9>, 4> limits{}; // segments 1 to 8
    TimeDomain td;

    // The hidden calibration window: created and loaded on first use (its load clears the marks),
    // then the session's calibration-window services; any call of those counts as a use, but
    // starting the steps afresh, which a window with none measured does not need.
    CalWindowEngine& CalWindow();
    // The window's calibration engine: the measured standards and the five step marks.
    CalibrationEngine& Calibration() { return CalWindow().cal(); }
    // The calibration type each of the five step marks was taken for (load, short, open,
    // isolation, thru; the marks themselves are the engine's), and the two-step marks of the
    // non-insertable types with theirs (load on port 1, on port 2, open on port 1, on port 2,
    // short on port 1, on port 2). Another type takes a mark only where its step filled what that
    // type's solver reads (AppCal); all of them go whenever the window clears its five marks.
    std::array<std::string, 5> markType{};
    struct TwoStepMark {
        bool done = false;
        std::string type;
    };
    std::array<TwoStepMark, 6> twoStep{};
    // The hidden kit window.
    KitWindowState kitWindow;

    // The hidden amplifier-test windows: created and loaded on first use, kept for the thread;
    // the library's windows P1dBForm and AMtoPM show these same tests.
    P1dBTest& P1dB();
    AmPmTest& AmPm();
    // What the amplifier tests report to while no window of theirs is shown.
    ServiceWindowServices& AmpTestServices();
    // The last gain-compression calibration was of one point.
    bool SinglePointMode = false;

    // Follows $TAMBRELINK_INSTRUMENT: "virtual" installs an in-process virtual instrument, anything
    // else takes this thread back to the USB driver (unless a test installed its own back end).
    void UseInstrumentFromEnvironment();
    sim::VirtualInstrument* Virtual();
    // What the virtual instrument measures: "dut thru", "dut attenuator <dB>", "dut mismatched-attenuator
    // <dB>", "dut amplifier <gain dB>
    // <output P1dB dBm> <AM-PM deg/dB>", "connect <open|short|load> <open|short|load>" (the standards
    // of the kit in force, the port 1 kit's on port 1 and the port 2 kit's on port 2: its measured
    // data where the kit uses it, else the physics of its definition, a load without data ideal),
    // "connect thru" (the kit's thru data when it has them, else a flush thru), "connect line <mm>"
    // (an unknown thru: a reciprocal air line with small loss and mismatch), "silent on|off".
    bool Bench(const std::string& command);

    // Marks every read-out table stale: the corrected traces changed (a measurement, memory math,
    // a renormalisation, the defaults, a calibration file).
    void MarkTablesStale();
    // Marks the time-domain tables stale: their times or transform settings changed.
    void MarkTDTablesStale();

private:
    WindowShown ShowLocalWindow(const std::string& name);
    std::unique_ptr<SteadyClock> steady_;
    HostDialogs host_;
    Session s_;
    class CalWindowProxy;
    std::unique_ptr<CalWindowProxy> calWindowProxy_;
    std::unique_ptr<CalWindowEngine> calWindow_;
    std::unique_ptr<ServiceWindowServices> ampWindow_;
    std::unique_ptr<P1dBTest> p1db_;
    std::unique_ptr<AmPmTest> ampm_;
    // The in-process virtual instrument and what it measures, while the thread asks for one.
    std::unique_ptr<VirtualBench> bench_;
    // Last, so that the windows go before everything they show.
    std::unique_ptr<LibraryWindows> windows_;
};

// The calling thread's state, created empty on first use and destroyed as the thread ends (closing
// the device). Where the thread ends the process through exit() it stays, device and all, for the
// exit handlers that may still call the library on this thread, and goes with the process.
LibraryState& ThisThread();
// Whether the calling thread has a state yet (without creating one).
bool ThreadHasState();

} // namespace tam::automation

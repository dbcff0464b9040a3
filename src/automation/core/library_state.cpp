/*
 * Implements the per-thread library state: HostDialogs sends each box, dialog and window request
 * to the host's callbacks when the host supplies one, else to a library window's local dialogs,
 * else answers headless with a default, and logs each request in bounded lists. LibraryState owns
 * a library-profile Session and creates its heavier parts lazily: the calibration window engine
 * (reached at first through a proxy), the amplifier tests, the library windows from a process-wide
 * factory, and a virtual bench chosen from the environment. The destructor's order matters: the
 * windows go first, then the USB device is closed, then the back end is detached.
 */
#include "automation/core/library_state.h"
#include "automation/core/tambrex.h"
#include "automation/core/virtual_bench.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "instrument/usb_link.h"
#include "platform/process_end.h"
#include "service/core/ampm.h"
#include "service/core/p1db.h"
#include "services/service_windows.h"
#include "model/textfmt.h"

namespace tam::automation {

// ---- Host ------------------------------------------------------------------------------------

template <typename T>
void HostDialogs::Keep(std::vector<T>& records, T record) {
    // Dropping the older half at once keeps the cost of a record constant.
    if (records.size() >= kKeptRecords)
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(kKeptRecords / 2));
    // With kKeptRecords at 256, the 256th record triggers erasing the oldest 128, so a list holds
    // between 129 and 256 entries after each call.
    records.push_back(std::move(record));
}

void HostDialogs::SetHost(const TambrelinkUiHost* host) {
    has_ = host != nullptr;
    // The callback table is copied, and a null host resets it to an empty table, so later calls
    // find no callbacks to use.
    host_ = host ? *host : TambrelinkUiHost{};
}

namespace {

// Every button set not named here counts two buttons.
int ButtonCount(MsgButtons b) {
    switch (b) {
    case MsgButtons::OK: return 1;
    case MsgButtons::AbortRetryIgnore:
    case MsgButtons::YesNoCancel: return 3;
    default: return 2;
    }
}

MsgResult ButtonAt(MsgButtons b, int i) {
    static const MsgResult kOK[] = {MsgResult::OK};
    static const MsgResult kOKC[] = {MsgResult::OK, MsgResult::Cancel};
    static const MsgResult kARI[] = {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    static const MsgResult kYNC[] = {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    static const MsgResult kYN[] = {MsgResult::Yes, MsgResult::No};
    static const MsgResult kRC[] = {MsgResult::Retry, MsgResult::Cancel};
    // An index outside the set falls back to the first button; for example, YesNo with a host
    // answer of 2 or -1 yields Yes.
    if (i < 0 || i >= ButtonCount(b)) i = 0;
    switch (b) {
    case MsgButtons::OK: return kOK[i];
    case MsgButtons::OKCancel: return kOKC[i];
    case MsgButtons::AbortRetryIgnore: return kARI[i];
    case MsgButtons::YesNoCancel: return kYNC[i];
    case MsgButtons::YesNo: return kYN[i];
    // Any set not named above maps to Retry/Cancel.
    default: return kRC[i];
    }
}

} // namespace

// The box is logged before it is answered, so headless calls are recorded too.
MsgResult HostDialogs::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    Keep(shown, ShownDialog{"MsgBox", title, text, buttons, icon});
    // The local window answers only when the host has no MessageBox callback.
    if (LocalAnswers(host_.MessageBox)) return local_->MsgBox(text, buttons, icon, title);
    // Headless, the first button is the answer, for example OK for OKCancel.
    if (!has_ || !host_.MessageBox) return ButtonAt(buttons, 0);
    const int i = host_.MessageBox(host_.context, text.c_str(), title.c_str(), static_cast<int32_t>(buttons),
                                   static_cast<int32_t>(icon));
    return ButtonAt(buttons, i);
}

std::string HostDialogs::InputBox(const std::string& prompt, const std::string& title, const std::string& def) {
    Keep(shown, ShownDialog{"InputBox", title, prompt});
    if (LocalAnswers(host_.InputBox)) return local_->InputBox(prompt, title, def);
    if (!has_ || !host_.InputBox) return "";
    // Only size-1 bytes are offered to the host, so the last byte stays '\0' and the string built
    // below always ends inside the buffer.
    std::vector<char> buf(4096, '\0');
    // A false return from the host gives the same empty string as the headless path.
    if (!host_.InputBox(host_.context, prompt.c_str(), title.c_str(), def.c_str(), buf.data(),
                        static_cast<uint32_t>(buf.size() - 1)))
        return "";
    return std::string(buf.data());
}

std::string HostDialogs::FileDialog(bool save, const std::string& title, const std::string& filter) {
    // This path has no local branch, because its callers use it only when the local dialogs do not
    // answer; the host receives 1 for save and 0 for open.
    Keep(shown, ShownDialog{save ? "FileSave" : "FileOpen", title, filter});
    if (!has_ || !host_.FileDialog) return "";
    std::vector<char> buf(4096, '\0');
    if (!host_.FileDialog(host_.context, save ? 1 : 0, title.c_str(), filter.c_str(), buf.data(),
                          static_cast<uint32_t>(buf.size() - 1)))
        return "";
    return std::string(buf.data());
}

// The library window's dialogs take the file dialogs with their whole request (folder, name,
// filter entry, overwrite question) where no host callback does.
std::string HostDialogs::FileOpen(const std::string& title, const std::string& filter, const std::string& initialDir,
                                  const std::string& fileName) {
    // Each path logs exactly once: FileDialog logs for itself, so this function logs only when the
    // local dialogs answer.
    if (!LocalAnswers(host_.FileDialog)) return FileDialog(false, title, filter);
    Keep(shown, ShownDialog{"FileOpen", title, filter});
    return local_->FileOpen(title, filter, initialDir, fileName);
}

std::string HostDialogs::FileSave(const std::string& title, const std::string& filter, const std::string& initialDir,
                                  const std::string& fileName) {
    if (!LocalAnswers(host_.FileDialog)) return FileDialog(true, title, filter);
    Keep(shown, ShownDialog{"FileSave", title, filter});
    return local_->FileSave(title, filter, initialDir, fileName);
}

std::string HostDialogs::ChooseFileToOpen(const FileRequest& r) {
    // Without local answering, the base Dialogs implementation handles the request.
    if (!LocalAnswers(host_.FileDialog)) return Dialogs::ChooseFileToOpen(r);
    Keep(shown, ShownDialog{"FileOpen", r.title, r.filter});
    return local_->ChooseFileToOpen(r);
}

std::string HostDialogs::ChooseFileToSave(const FileRequest& r, int* chosenFilter) {
    if (!LocalAnswers(host_.FileDialog)) return Dialogs::ChooseFileToSave(r, chosenFilter);
    Keep(shown, ShownDialog{"FileSave", r.title, r.filter});
    return local_->ChooseFileToSave(r, chosenFilter);
}

std::optional<int32_t> HostDialogs::ChooseColour(int32_t initial) {
    // Only the local dialogs can choose a colour; without them the result is nullopt even when a
    // host is set.
    return Local() ? local_->ChooseColour(initial) : std::nullopt;
}

Dialogs::PrinterChoice HostDialogs::ChoosePrinterSetup() {
    return Local() ? local_->ChoosePrinterSetup() : Dialogs::ChoosePrinterSetup();
}

bool HostDialogs::ShowWindow(const std::string& name) {
    Keep(windowsShown, name);
    // A host that takes windows has precedence, and its call returns once the window is closed.
    if (has_ && host_.ShowWindow) {
        host_.ShowWindow(host_.context, name.c_str());
        return true;
    }
    // With no showLocal the call counts as shown; Closed and NoDisplay both give true, and only
    // NotHere gives false.
    return !showLocal || showLocal(name) != WindowShown::NotHere;
}

// ---- State -----------------------------------------------------------------------------------

// Stands for the calibration window until its first use: a call creates and loads the window,
// which then takes the session's calls itself, and is passed on.
class LibraryState::CalWindowProxy final : public CalWindowServices {
public:
    explicit CalWindowProxy(LibraryState& st) : st_(st) {}
    void SetProgress(double value) override { w().SetProgress(value); }
    int Check3Value() const override { return w().Check3Value(); }
    void SetText7(const std::string& text) override { w().SetText7(text); }
    void SelectCalType(const std::string& type) override { w().SelectCalType(type); }
    void ClickCalType(const std::string& option) override { w().ClickCalType(option); }
    void SetKitNames(const std::string& p1, const std::string& p2) override { w().SetKitNames(p1, p2); }
    void SetCalKitCheck(int checkNo, int tick) override { w().SetCalKitCheck(checkNo, tick); }
    // Pumping events uses no control of the window.
    void ProcessEvents() override { DoEvents(); }
    std::string SelectedCalType() const override { return w().SelectedCalType(); }
    void SetText6(const std::string& text) override { w().SetText6(text); }
    void SetPlanFieldsMHz(const std::string& start, const std::string& stop, const std::string& step,
                          int pntsIndex) override {
        w().SetPlanFieldsMHz(start, stop, step, pntsIndex);
    }
    void SetPlanBoxes(const std::string& start, const std::string& stop, const std::string& step) override {
        w().SetPlanBoxes(start, stop, step);
    }
    void SelectPntsCombo(const std::string& entry) override { w().SelectPntsCombo(entry); }
    void SetCalButtons() override { w().SetCalButtons(); }
    // A window not loaded yet has measured nothing: it is not loaded for this (once loaded, the
    // window itself takes the calls).
    void StartStepsAfresh() override {}
    void Repaint() override { w().Repaint(); }

private:
    // The first forwarded call reaches CalWindow, which creates and loads the engine; later calls
    // reuse it.
    CalWindowEngine& w() const { return st_.CalWindow(); }
    LibraryState& st_;
};

namespace {
// Atomic so that client threads can read the factory while the server installs it.
std::atomic<LibraryWindowsFactory> gWindowsFactory{nullptr};
} // namespace

void SetLibraryWindowsFactory(LibraryWindowsFactory factory) { gWindowsFactory = factory; }

WindowShown LibraryState::ShowLocalWindow(const std::string& name) {
    // When there is no factory, or the factory returns null, windows_ stays empty and the next
    // call tries again.
    if (!windows_) {
        const LibraryWindowsFactory make = gWindowsFactory.load();
        if (!make) return WindowShown::NoDisplay;
        windows_ = make(*this);
        if (!windows_) return WindowShown::NoDisplay;
    }
    return windows_->ShowModal(name);
}

// Member order puts steady_ and host_ before s_, so both the clock pointer and &host_ are valid by
// the time the session is constructed.
LibraryState::LibraryState(Clock* clock)
    : steady_(clock ? nullptr : std::make_unique<SteadyClock>()),
      s_(Profile::Library, clock ? clock : steady_.get(), &host_),
      calWindowProxy_(std::make_unique<CalWindowProxy>(*this)) {
    // The session sees the proxy until the engine created in CalWindow installs itself instead.
    s_.SetCalWindow(calWindowProxy_.get());
    // The lambda lives in host_, a member of this state, so it cannot outlive the captured this.
    host_.showLocal = [this](const std::string& name) { return ShowLocalWindow(name); };
}

LibraryState::~LibraryState() {
    // Resetting here explicitly ensures the windows are gone before the device is closed below.
    windows_.reset(); // the windows first: they show this state
    // The thread's end releases its device.
    if (s_.m().Inst.USBHandle != 0) CloseUSB(s_);
    // bench_ is declared after s_, so it is destroyed before the session; detaching the back end
    // here keeps the session from pointing at a destroyed bench.
    s_.ftdi().SetBackend(nullptr);
}

CalWindowEngine& LibraryState::CalWindow() {
    if (!calWindow_) {
        calWindow_ = std::make_unique<CalWindowEngine>(s_); // installs itself in the proxy's place
        // The hooks are set before Form_Load, so the mark clearing done by that load already
        // reaches markType and twoStep.
        calWindow_->onMarksCleared = [this] {
            markType = {};
            twoStep = {};
        };
        calWindow_->calKitCheckSink = [this](int checkNo, int tick) {
            // Only check numbers 1 to 5 are stored, matching the kit window's array in which index
            // 0 is unused; any other number is ignored.
            if (checkNo >= 1 && checkNo <= 5) kitWindow.Check[checkNo] = tick;
        };
        calWindow_->loadSweep = [this] {
            // The window's handler has no client to answer: an upload record that cannot be
            // written must not end the client's process; the plan is in the instrument.
            try {
                RemoteLoadSweep(s_);
            } catch (const com::RunTimeError&) {
            }
        };
        calWindow_->Form_Load();
    }
    return *calWindow_;
}

ServiceWindowServices& LibraryState::AmpTestServices() {
    // One services object is shared by both P1dB and AmPm.
    if (!ampWindow_) ampWindow_ = std::make_unique<ServiceWindowServices>();
    return *ampWindow_;
}

P1dBTest& LibraryState::P1dB() {
    if (!p1db_) {
        p1db_ = std::make_unique<P1dBTest>(s_, AmpTestServices());
        // P1dB is loaded once, when it is created; AmPm below is created without a load call.
        p1db_->Load();
    }
    return *p1db_;
}

AmPmTest& LibraryState::AmPm() {
    if (!ampm_) ampm_ = std::make_unique<AmPmTest>(s_, AmpTestServices());
    return *ampm_;
}

void LibraryState::UseInstrumentFromEnvironment() {
    const char* v = std::getenv("TAMBRELINK_INSTRUMENT");
    // Only the exact value "virtual" selects the bench; an unset or any other value takes the else
    // branch.
    const bool wantVirtual = v && std::strcmp(v, "virtual") == 0;
    if (wantVirtual) {
        // The bench is kept across calls, so the virtual instrument's state persists.
        if (!bench_) bench_ = std::make_unique<VirtualBench>(s_);
        s_.ftdi().SetBackend(&bench_->Backend());
    } else if (bench_) {
        // Zeroing the handle keeps the destructor from calling CloseUSB on a device that belonged
        // to the removed back end.
        s_.m().Inst.USBHandle = 0; // its devices go with the back end
        s_.ftdi().SetBackend(nullptr);
        bench_.reset();
    }
}

sim::VirtualInstrument* LibraryState::Virtual() { return bench_ ? &bench_->Instrument() : nullptr; }

// Without a bench the command is refused and the result is false.
bool LibraryState::Bench(const std::string& command) { return bench_ && bench_->Run(command); }

void LibraryState::MarkTablesStale() {
    // The chained assignment sets both stale flags of each of the four caches.
    for (auto& c : cache) c.GroupDelayStale = c.TDStale = true;
}

void LibraryState::MarkTDTablesStale() {
    for (auto& c : cache) c.TDStale = true;
}

// Get creates the state on first use; IfMade below only looks, and returns null when no state
// exists yet.
LibraryState& ThisThread() { return PerThread<LibraryState>::Get(); }

bool ThreadHasState() { return PerThread<LibraryState>::IfMade() != nullptr; }

} // namespace tam::automation

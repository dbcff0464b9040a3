#include "automation/core/library_state.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "instrument/usb_link.h"
#include "service/core/ampm.h"
#include "service/core/p1db.h"
#include "services/service_windows.h"
#include "model/textfmt.h"
#include "sim/kit_standards.h"
#include "sim/rf_model.h"
#include "sim/service_player.h"
#include "sim/virtual_instrument.h"

namespace tam::automation {

int SParamIndex(const std::string& p) {
    if (p == "S11") return kS11;
    if (p == "S21") return kS21;
    if (p == "S12") return kS12;
    if (p == "S22") return kS22;
    return -1;
}

CVec& Trace(DataModel& m, int p) {
    switch (p) {
    case kS11: return m.Meas.S11;
    case kS21: return m.Meas.S21;
    case kS12: return m.Meas.S12;
    default: return m.Meas.S22;
    }
}

// ---- Host ------------------------------------------------------------------------------------

struct HostDialogs::Guard {
    explicit Guard(int& d) : d_(d) { ++d_; }
    ~Guard() { --d_; }
    int& d_;
};

void HostDialogs::SetHost(const TambrelinkUiHost* host) {
    has_ = host != nullptr;
    host_ = host ? *host : TambrelinkUiHost{};
}

namespace {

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
    if (i < 0 || i >= ButtonCount(b)) i = 0;
    switch (b) {
    case MsgButtons::OK: return kOK[i];
    case MsgButtons::OKCancel: return kOKC[i];
    case MsgButtons::AbortRetryIgnore: return kARI[i];
    case MsgButtons::YesNoCancel: return kYNC[i];
    case MsgButtons::YesNo: return kYN[i];
    default: return kRC[i];
    }
}

} // namespace

MsgResult HostDialogs::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    shown.push_back({"MsgBox", title, text, buttons, icon});
    if (!has_ || !host_.MessageBox) return ButtonAt(buttons, 0);
    Guard g(depth_);
    const int i = host_.MessageBox(host_.context, text.c_str(), title.c_str(), static_cast<int32_t>(buttons),
                                   static_cast<int32_t>(icon));
    return ButtonAt(buttons, i);
}

std::string HostDialogs::InputBox(const std::string& prompt, const std::string& title, const std::string& def) {
    shown.push_back({"InputBox", title, prompt});
    if (!has_ || !host_.InputBox) return "";
    Guard g(depth_);
    std::vector<char> buf(4096, '\0');
    if (!host_.InputBox(host_.context, prompt.c_str(), title.c_str(), def.c_str(), buf.data(),
                        static_cast<uint32_t>(buf.size() - 1)))
        return "";
    return std::string(buf.data());
}

std::string HostDialogs::FileDialog(bool save, const std::string& title, const std::string& filter) {
    shown.push_back({save ? "FileSave" : "FileOpen", title, filter});
    if (!has_ || !host_.FileDialog) return "";
    Guard g(depth_);
    std::vector<char> buf(4096, '\0');
    if (!host_.FileDialog(host_.context, save ? 1 : 0, title.c_str(), filter.c_str(), buf.data(),
                          static_cast<uint32_t>(buf.size() - 1)))
        return "";
    return std::string(buf.data());
}

std::string HostDialogs::FileOpen(const std::string& title, const std::string& filter, const std::string&,
                                  const std::string&) {
    return FileDialog(false, title, filter);
}

std::string HostDialogs::FileSave(const std::string& title, const std::string& filter, const std::string&,
                                  const std::string&) {
    return FileDialog(true, title, filter);
}

void HostDialogs::ShowWindow(const std::string& name) {
    windowsShown.push_back(name);
    if (!has_ || !host_.ShowWindow) return;
    Guard g(depth_);
    host_.ShowWindow(host_.context, name.c_str());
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
    void Repaint() override { w().Repaint(); }

private:
    CalWindowEngine& w() const { return st_.CalWindow(); }
    LibraryState& st_;
};

LibraryState::LibraryState(Clock* clock)
    : steady_(clock ? nullptr : std::make_unique<SteadyClock>()), host_(hostDepth),
      s_(Profile::Library, clock ? clock : steady_.get(), &host_),
      calWindowProxy_(std::make_unique<CalWindowProxy>(*this)) {
    s_.SetCalWindow(calWindowProxy_.get());
}

LibraryState::~LibraryState() {
    // The thread's end releases its device.
    if (s_.m().Inst.USBHandle != 0) CloseUSB(s_);
    s_.ftdi().SetBackend(nullptr);
}

CalWindowEngine& LibraryState::CalWindow() {
    if (!calWindow_) {
        calWindow_ = std::make_unique<CalWindowEngine>(s_); // installs itself in the proxy's place
        calWindow_->onMarksCleared = [this] {
            markType = {};
            twoStep = {};
        };
        calWindow_->calKitCheckSink = [this](int checkNo, int tick) {
            if (checkNo >= 1 && checkNo <= 5) kitWindow.Check[checkNo] = tick;
        };
        calWindow_->Form_Load();
    }
    return *calWindow_;
}

P1dBTest& LibraryState::P1dB() {
    if (!ampWindow_) ampWindow_ = std::make_unique<ServiceWindowServices>();
    if (!p1db_) {
        p1db_ = std::make_unique<P1dBTest>(s_, *ampWindow_);
        p1db_->Load();
    }
    return *p1db_;
}

AmPmTest& LibraryState::AmPm() {
    if (!ampWindow_) ampWindow_ = std::make_unique<ServiceWindowServices>();
    if (!ampm_) ampm_ = std::make_unique<AmPmTest>(s_, *ampWindow_);
    return *ampm_;
}

void LibraryState::UseInstrumentFromEnvironment() {
    const char* v = std::getenv("TAMBRELINK_INSTRUMENT");
    const bool wantVirtual = v && std::strcmp(v, "virtual") == 0;
    if (wantVirtual) {
        if (!virtual_) {
            realClock_ = &s_.clock();
            virtualTime_ = std::make_unique<TestClock>(realClock_->timeGetTime(), 1);
            s_.SetClock(virtualTime_.get());
            virtual_ = std::make_unique<sim::VirtualInstrument>(s_.clock());
            virtual_->Description = kUSBDescription;
            virtual_->UsbSerial = "TB000042";
        }
        s_.ftdi().SetBackend(&virtual_->Backend());
    } else if (virtual_) {
        s_.m().Inst.USBHandle = 0; // its devices go with the back end
        s_.ftdi().SetBackend(nullptr);
        virtual_.reset();
        s_.SetClock(realClock_);
        virtualTime_.reset();
    }
}

bool LibraryState::Bench(const std::string& command) {
    if (!virtual_) return false;
    std::istringstream in(command);
    std::string verb, what;
    in >> verb >> what;
    if ((verb == "dut" && what != "amplifier") || verb == "connect")
        virtual_->LevelDut = nullptr; // a linear device from here on
    if (verb == "connect") {
        // The standards of the kit in force (port 1 kit on port 1, port 2 kit on port 2), its thru,
        // or an unknown thru.
        const DataModel& m = s_.m();
        if (what == "thru") {
            virtual_->Dut = m.ThruAvail ? sim::TableThru(sim::ThruTableOf(m.ThruData)) : sim::Thru();
            return true;
        }
        std::string other;
        in >> other;
        if (what == "line") {
            const auto mm = ParseNumber(other);
            if (!mm || *mm < 0) return false;
            virtual_->Dut = sim::AirLineThru(*mm);
            return true;
        }
        auto standard = [](const std::string& n) -> std::optional<sim::Standard> {
            if (n == "open") return sim::Standard::Open;
            if (n == "short") return sim::Standard::Short;
            if (n == "load") return sim::Standard::Load;
            return std::nullopt;
        };
        const auto s1 = standard(what), s2 = standard(other);
        if (!s1 || !s2) return false;
        virtual_->Dut = sim::Standards(sim::KitStandardsOf(m.P1), *s1, sim::KitStandardsOf(m.P2), *s2);
        return true;
    }
    if (verb == "dut" && what == "thru") {
        virtual_->Dut = sim::Thru();
        return true;
    }
    if (verb == "dut" && (what == "attenuator" || what == "mismatched-attenuator")) {
        std::string num;
        in >> num;
        const auto db = ParseNumber(num);
        if (!db) return false;
        virtual_->Dut = what == "attenuator" ? sim::Attenuator(*db) : sim::MismatchedAttenuator(*db);
        return true;
    }
    if (verb == "dut" && what == "amplifier") {
        // Gain (dB), output level at 1 dB compression (dBm), AM-to-PM (degrees per dB).
        std::string g, p, a;
        in >> g >> p >> a;
        const auto gain = ParseNumber(g), p1dB = ParseNumber(p), ampm = ParseNumber(a);
        if (!gain || !p1dB || !ampm) return false;
        virtual_->LevelDut = sim::Amplifier(*gain, *p1dB, *ampm);
        return true;
    }
    if (verb == "silent" && (what == "on" || what == "off")) {
        virtual_->Silent = what == "on";
        return true;
    }
    return false;
}

void LibraryState::MarkTablesStale() {
    for (auto& c : cache) c.GroupDelayStale = c.TDStale = true;
}

namespace {
thread_local std::unique_ptr<LibraryState> tState;
}

LibraryState& ThisThread() {
    if (!tState) tState = std::make_unique<LibraryState>();
    return *tState;
}

bool ThreadHasState() { return tState != nullptr; }

} // namespace tam::automation

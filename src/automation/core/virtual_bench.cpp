#include "automation/core/virtual_bench.h"

#include <optional>
#include <sstream>

#include "instrument/usb_link.h"
#include "model/textfmt.h"
#include "sim/kit_standards.h"
#include "sim/rf_model.h"
#include "sim/service_player.h"
#include "sim/stored_memory.h"
#include "sim/virtual_instrument.h"

namespace tam::automation {

VirtualBench::VirtualBench(Session& s) : s_(s), realClock_(&s.clock()) {
    time_ = std::make_unique<TestClock>(realClock_->timeGetTime(), 1);
    s_.SetClock(time_.get());
    vi_ = std::make_unique<sim::VirtualInstrument>(s_.clock());
    vi_->Description = kUSBDescription;
    vi_->UsbSerial = "TB000042";
    vi_->KeepTranscript = false; // nobody reads it, and it would grow with every exchange
    service_ = sim::InstallServicePlayer(*vi_); // the diagnostics' status reads
    // Receivers that read like the instrument's own (the diagnostics' receiver levels), and the
    // power table of those receivers, so that the amplifier tests read absolute levels true.
    vi_->ReceiverGain = sim::NominalReceiverGain(vi_->Errors);
    sim::WritePowerTableFor(vi_->Store, [vi = vi_.get()](double f) { return vi->Port2Gain(f); });
}

VirtualBench::~VirtualBench() {
    service_.reset();
    vi_.reset();
    s_.SetClock(realClock_);
}

FtdiBackend& VirtualBench::Backend() { return vi_->Backend(); }

bool VirtualBench::Run(const std::string& command) {
    std::istringstream in(command);
    std::string verb, what;
    in >> verb >> what;
    if ((verb == "dut" && what != "amplifier") || verb == "connect")
        vi_->LevelDut = nullptr; // a linear device from here on
    if (verb == "connect") {
        // The standards of the kit in force (port 1 kit on port 1, port 2 kit on port 2), its thru,
        // or an unknown thru.
        const DataModel& m = s_.m();
        if (what == "thru") {
            vi_->Dut = m.ThruAvail ? sim::TableThru(sim::ThruTableOf(m.ThruData)) : sim::Thru();
            return true;
        }
        std::string other;
        in >> other;
        if (what == "line") {
            const auto mm = ParseNumber(other);
            if (!mm || *mm < 0) return false;
            vi_->Dut = sim::AirLineThru(*mm);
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
        vi_->Dut = sim::Standards(sim::KitStandardsOf(m.P1), *s1, sim::KitStandardsOf(m.P2), *s2);
        return true;
    }
    if (verb == "dut" && what == "thru") {
        vi_->Dut = sim::Thru();
        return true;
    }
    if (verb == "dut" && (what == "attenuator" || what == "mismatched-attenuator")) {
        std::string num;
        in >> num;
        const auto db = ParseNumber(num);
        if (!db) return false;
        vi_->Dut = what == "attenuator" ? sim::Attenuator(*db) : sim::MismatchedAttenuator(*db);
        return true;
    }
    if (verb == "dut" && what == "amplifier") {
        // Gain (dB), output level at 1 dB compression (dBm), AM-to-PM (degrees per dB).
        std::string g, p, a;
        in >> g >> p >> a;
        const auto gain = ParseNumber(g), p1dB = ParseNumber(p), ampm = ParseNumber(a);
        if (!gain || !p1dB || !ampm) return false;
        vi_->LevelDut = sim::Amplifier(*gain, *p1dB, *ampm);
        return true;
    }
    if (verb == "silent" && (what == "on" || what == "off")) {
        vi_->Silent = what == "on";
        return true;
    }
    return false;
}


} // namespace tam::automation

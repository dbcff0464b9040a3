// The virtual instrument's side of the driver layer: opening by description or serial number,
// read time-outs spent on the instrument's clock (a test clock just advances), the cable and the
// port cycle, and the faults of opening, writing and configuring.

#include <algorithm>
#include <set>

#include "sim/virtual_instrument.h"

namespace tam::sim {
namespace {

// Declared ahead because each handle keeps a reference to its backend and registers in its set.
class SimBackend;

class SimDevice final : public FtdiDevice {
public:
    SimDevice(VirtualInstrument& vi, SimBackend& backend, std::shared_ptr<bool> alive);
    ~SimDevice() override;

    // Connected: not closed, not cycled, and the cable not pulled since the open.
    bool Live() const { return *alive_ && !closed_ && !cycled_ && gen_ == vi_.Generation(); }

    // Each setting fails without effect when the handle is unusable or FailSetting names it; the
    // read time-out is kept per handle because Read waits by it.
    FT_STATUS SetTimeouts(uint32_t readMs, uint32_t writeMs) override {
        if (FT_STATUS st = Check(VirtualInstrument::FailingSetting::Timeouts)) return st;
        readTimeout_ = readMs;
        vi_.link.ReadTimeout = readMs;
        vi_.link.WriteTimeout = writeMs;
        return FT_OK;
    }
    FT_STATUS SetUSBParameters(uint32_t in, uint32_t out) override {
        if (FT_STATUS st = Check(VirtualInstrument::FailingSetting::USBParameters)) return st;
        vi_.link.InSize = in;
        vi_.link.OutSize = out;
        return FT_OK;
    }
    FT_STATUS SetLatencyTimer(uint8_t ms) override {
        if (FT_STATUS st = Check(VirtualInstrument::FailingSetting::Latency)) return st;
        vi_.link.Latency = ms;
        return FT_OK;
    }
    FT_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
        if (FT_STATUS st = Check(VirtualInstrument::FailingSetting::FlowControl)) return st;
        vi_.link.Flow = mode;
        vi_.link.Xon = xon;
        vi_.link.Xoff = xoff;
        return FT_OK;
    }
    // Counts every attempt on a usable handle, including those failed by FailNextWrites, each of
    // which consumes one; written stays 0 on failure.
    FT_STATUS Write(const uint8_t* data, uint32_t n, uint32_t* written) override {
        *written = 0;
        if (!Usable()) return FT_IO_ERROR;
        ++vi_.link.Writes;
        if (vi_.FailNextWrites > 0) {
            --vi_.FailNextWrites;
            return FT_IO_ERROR;
        }
        vi_.Receive(data, n);
        *written = n;
        return FT_OK;
    }
    // Returns what is queued, then waits on the instrument's clock until n bytes arrive or the
    // time-out is spent; a short read is still FT_OK, while losing the connection mid-wait gives
    // FT_IO_ERROR with got set to the bytes already copied.
    FT_STATUS Read(uint8_t* data, uint32_t n, uint32_t* got) override {
        *got = 0;
        if (!Usable()) return FT_IO_ERROR;
        vi_.Available();
        size_t k = vi_.Take(data, n);
        uint32_t waited = 0;
        while (k < n && waited < readTimeout_) {
            // Wait for the next paced output if it comes in time, else for the whole time-out.
            const auto due = vi_.NextOutputDueIn();
            // E.g. time-out 100 with output due in 30: sleep 30 and take again; a due time of 0
            // still sleeps 1 so the clock moves; nothing due, or due too late, sleeps the rest.
            const uint32_t step = (due && waited + *due < readTimeout_) ? std::max<uint32_t>(*due, 1)
                                                                         : readTimeout_ - waited;
            vi_.clock().Sleep(step);
            waited += step;
            if (!Usable()) {
                *got = static_cast<uint32_t>(k);
                return FT_IO_ERROR;
            }
            vi_.Available();
            k += vi_.Take(data + k, n - k);
        }
        *got = static_cast<uint32_t>(k);
        return FT_OK;
    }
    FT_STATUS GetQueueStatus(uint32_t* rx) override {
        *rx = 0;
        if (!Usable()) return FT_IO_ERROR;
        *rx = static_cast<uint32_t>(vi_.Available());
        return FT_OK;
    }
    FT_STATUS Purge(uint32_t mask) override {
        if (!Usable()) return FT_IO_ERROR;
        ++vi_.link.Purges;
        // Only the receive flag discards pending instrument output; a transmit purge is just
        // counted.
        if (mask & FT_PURGE_RX) vi_.PurgeOutput();
        return FT_OK;
    }
    FT_STATUS CyclePort() override {
        if (!Usable()) return FT_IO_ERROR;
        ++vi_.link.Cycles;
        // A cycled handle is never Live again, so the port has to be reopened.
        cycled_ = true;
        vi_.PurgeOutput();
        return FT_OK;
    }
    FT_STATUS Close() override {
        // A second close, or one after the backend is gone, changes nothing.
        if (!*alive_ || closed_) return FT_OK;
        closed_ = true;
        ++vi_.link.Closes;
        return FT_OK;
    }

private:
    // Live ties the handle to the generation at opening, so replugging does not revive it; Plugged
    // covers a cable that is out right now.
    bool Usable() { return Live() && vi_.Plugged(); }
    FT_STATUS Check(VirtualInstrument::FailingSetting which) {
        if (!Usable()) return FT_IO_ERROR;
        return vi_.FailSetting == which ? FT_IO_ERROR : FT_OK;
    }

    VirtualInstrument& vi_;
    SimBackend& backend_;
    // Cleared by the backend's destructor; because it is checked first, a handle that outlives the
    // backend fails every call without touching the instrument or the backend.
    std::shared_ptr<bool> alive_; // false once the instrument is gone
    uint64_t gen_;
    uint32_t readTimeout_ = 0;
    bool closed_ = false, cycled_ = false;
};

class SimBackend final : public FtdiBackend {
public:
    explicit SimBackend(VirtualInstrument& vi) : vi_(vi) {}
    ~SimBackend() override { *alive_ = false; }

    // Order: transcript, cable, injected failure, exact match on serial number or description
    // chosen by flags, then exclusivity; an empty argument never matches.
    FT_STATUS OpenEx(const std::string& arg, uint32_t flags, std::unique_ptr<FtdiDevice>& device) override {
        if (vi_.KeepTranscript) vi_.link.OpenArgs.push_back(arg);
        if (!vi_.Plugged()) return FT_DEVICE_NOT_FOUND;
        if (vi_.FailNextOpens > 0) {
            --vi_.FailNextOpens;
            return FT_DEVICE_NOT_FOUND;
        }
        const std::string& key = flags == FT_OPEN_BY_SERIAL_NUMBER ? vi_.UsbSerial : vi_.Description;
        if (arg.empty() || arg != key) return FT_DEVICE_NOT_FOUND;
        // Closed, cycled or pre-replug handles are not Live and do not block a new open.
        for (SimDevice* d : devices_)
            if (d->Live()) return FT_DEVICE_NOT_OPENED; // already open elsewhere
        ++vi_.link.Opens;
        device = std::make_unique<SimDevice>(vi_, *this, alive_);
        return FT_OK;
    }

    // Every SimDevice not yet destroyed, kept up to date by its constructor and destructor.
    std::set<SimDevice*> devices_;

private:
    VirtualInstrument& vi_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

SimDevice::SimDevice(VirtualInstrument& vi, SimBackend& backend, std::shared_ptr<bool> alive)
    : vi_(vi), backend_(backend), alive_(std::move(alive)), gen_(vi.Generation()) {
    backend_.devices_.insert(this);
}

SimDevice::~SimDevice() {
    // Once the backend is destroyed backend_ is no longer valid, so it is left alone.
    if (*alive_) backend_.devices_.erase(this);
}

} // namespace

// The instrument has to outlive the backend, which keeps a reference to it.
std::unique_ptr<FtdiBackend> MakeSimBackend(VirtualInstrument& vi) { return std::make_unique<SimBackend>(vi); }

} // namespace tam::sim

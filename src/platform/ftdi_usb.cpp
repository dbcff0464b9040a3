// The libftdi1 back end of the driver layer: finds the bridge by its USB product description (or
// serial number) among all FTDI devices, and gives reads the wait-for-n-bytes-or-time-out
// behaviour the link expects, with a receive queue of our own that the queue count reports.

#include <libusb.h>
#include <ftdi.h>

#include <chrono>
#include <deque>
#include <vector>

#include "platform/ftdi.h"

namespace tam {
namespace {

using SteadyTime = std::chrono::steady_clock;

// Wraps one opened libftdi context. rx_ holds bytes already pulled off USB, and Read and
// GetQueueStatus answer from it; once CyclePort has run, every call except Close reports
// FT_IO_ERROR.
class LibFtdiDevice final : public FtdiDevice {
public:
    explicit LibFtdiDevice(ftdi_context* ctx) : ctx_(ctx) {}
    ~LibFtdiDevice() override { Close(); }

    FT_STATUS SetTimeouts(uint32_t readMs, uint32_t writeMs) override {
        if (!Usable()) return FT_IO_ERROR;
        // readTimeoutMs_ drives Read's own deadline, and the same value also goes to libftdi as
        // its per-transfer USB timeout.
        readTimeoutMs_ = readMs;
        ctx_->usb_read_timeout = static_cast<int>(readMs);
        ctx_->usb_write_timeout = static_cast<int>(writeMs);
        return FT_OK;
    }
    FT_STATUS SetUSBParameters(uint32_t inSize, uint32_t outSize) override {
        if (!Usable()) return FT_IO_ERROR;
        if (ftdi_read_data_set_chunksize(ctx_, inSize) < 0) return FT_IO_ERROR;
        if (ftdi_write_data_set_chunksize(ctx_, outSize) < 0) return FT_IO_ERROR;
        return FT_OK;
    }
    FT_STATUS SetLatencyTimer(uint8_t ms) override {
        if (!Usable()) return FT_IO_ERROR;
        return ftdi_set_latency_timer(ctx_, ms) < 0 ? FT_IO_ERROR : FT_OK;
    }
    FT_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
        if (!Usable()) return FT_IO_ERROR;
        int r;
        switch (mode) {
        case FT_FLOW_NONE: r = ftdi_setflowctrl(ctx_, SIO_DISABLE_FLOW_CTRL); break;
        case FT_FLOW_RTS_CTS: r = ftdi_setflowctrl(ctx_, SIO_RTS_CTS_HS); break;
        case FT_FLOW_DTR_DSR: r = ftdi_setflowctrl(ctx_, SIO_DTR_DSR_HS); break;
        // Only FT_FLOW_XON_XOFF uses the caller's xon and xoff characters; the other modes ignore
        // them.
        case FT_FLOW_XON_XOFF: r = ftdi_setflowctrl_xonxoff(ctx_, xon, xoff); break;
        default: return FT_INVALID_PARAMETER;
        }
        return r < 0 ? FT_IO_ERROR : FT_OK;
    }
    FT_STATUS Write(const uint8_t* data, uint32_t n, uint32_t* written) override {
        *written = 0;
        if (!Usable()) return FT_IO_ERROR;
        int r = ftdi_write_data(ctx_, data, static_cast<int>(n));
        if (r < 0) return FT_IO_ERROR;
        *written = static_cast<uint32_t>(r);
        return FT_OK;
    }
    FT_STATUS Read(uint8_t* data, uint32_t n, uint32_t* got) override {
        *got = 0;
        if (!Usable()) return FT_IO_ERROR;
        // Example: with readTimeoutMs_ 100 and n 10, Fetch repeats until 10 bytes are queued or
        // 100 ms have passed; a short queue always gets at least one Fetch, even with a zero
        // timeout.
        auto deadline = SteadyTime::now() + std::chrono::milliseconds(readTimeoutMs_);
        while (rx_.size() < n) {
            // On a transfer error, bytes already queued are still handed over with FT_IO_ERROR, so
            // *got may be nonzero.
            if (!Fetch()) return Deliver(data, n, got, FT_IO_ERROR);
            if (rx_.size() >= n || SteadyTime::now() >= deadline) break;
        }
        // Once the deadline has passed, fewer than n bytes may come back with FT_OK.
        return Deliver(data, n, got, FT_OK);
    }
    FT_STATUS GetQueueStatus(uint32_t* rxBytes) override {
        *rxBytes = 0;
        if (!Usable()) return FT_IO_ERROR;
        // Fetches first, so the count includes what the chip holds and not only what is already
        // queued.
        if (!Fetch()) return FT_IO_ERROR;
        *rxBytes = static_cast<uint32_t>(rx_.size());
        return FT_OK;
    }
    FT_STATUS Purge(uint32_t mask) override {
        if (!Usable()) return FT_IO_ERROR;
        if (mask & FT_PURGE_RX) {
            // Our own queue is dropped along with the chip's receive buffer; otherwise bytes
            // fetched earlier would survive the purge.
            rx_.clear();
            if (ftdi_tciflush(ctx_) < 0) return FT_IO_ERROR;
        }
        if ((mask & FT_PURGE_TX) && ftdi_tcoflush(ctx_) < 0) return FT_IO_ERROR;
        return FT_OK;
    }
    FT_STATUS CyclePort() override {
        if (!Usable()) return FT_IO_ERROR;
        int r = libusb_reset_device(ctx_->usb_dev);
        cycled_ = true; // the device re-enumerates: only a close is meaningful now
        // LIBUSB_ERROR_NOT_FOUND is accepted because libusb reports it when the reset requires
        // re-enumeration or the device has gone.
        return (r == 0 || r == LIBUSB_ERROR_NOT_FOUND) ? FT_OK : FT_IO_ERROR;
    }
    FT_STATUS Close() override {
        if (!ctx_) return FT_INVALID_HANDLE;
        // After a reset, the USB handle is not closed through libftdi; the context is freed either
        // way, and a null ctx_ makes a second Close, such as the destructor's, return
        // FT_INVALID_HANDLE.
        int r = cycled_ ? 0 : ftdi_usb_close(ctx_);
        ftdi_free(ctx_);
        ctx_ = nullptr;
        return r < 0 ? FT_IO_ERROR : FT_OK;
    }

private:
    bool Usable() const { return ctx_ && !cycled_; }

    // Moves what the chip has sent into our queue; false on a transfer error (cable pulled).
    bool Fetch() {
        uint8_t buf[4096];
        int r = ftdi_read_data(ctx_, buf, sizeof buf);
        if (r < 0) return false;
        rx_.insert(rx_.end(), buf, buf + r);
        return true;
    }
    FT_STATUS Deliver(uint8_t* data, uint32_t n, uint32_t* got, FT_STATUS st) {
        // Hands out at most n bytes from the front; any surplus stays queued for the next Read.
        uint32_t k = std::min<uint32_t>(n, static_cast<uint32_t>(rx_.size()));
        std::copy(rx_.begin(), rx_.begin() + k, data);
        rx_.erase(rx_.begin(), rx_.begin() + k);
        *got = k;
        return st;
    }

    ftdi_context* ctx_;
    uint32_t readTimeoutMs_ = 0;
    bool cycled_ = false;
    std::deque<uint8_t> rx_;
};

class LibFtdiBackend final : public FtdiBackend {
public:
    FT_STATUS OpenEx(const std::string& arg, uint32_t flags, std::unique_ptr<FtdiDevice>& device) override {
        if (arg.empty()) return FT_DEVICE_NOT_FOUND;
        ftdi_context* ctx = ftdi_new(); // null when USB is not reachable at all
        if (!ctx) return FT_DEVICE_NOT_FOUND;
        ftdi_device_list* list = nullptr;
        bool opened = false;
        // Vendor and product 0: every device with one of FTDI's own product ids.
        if (ftdi_usb_find_all(ctx, &list, 0, 0) > 0) {
            for (ftdi_device_list* d = list; d && !opened; d = d->next) {
                char desc[128] = {}, serial[64] = {};
                if (ftdi_usb_get_strings(ctx, d->dev, nullptr, 0, desc, sizeof desc, serial, sizeof serial) < 0)
                    continue;
                // Serial number for FT_OPEN_BY_SERIAL_NUMBER, description otherwise; the match
                // must be exact.
                const std::string key = flags == FT_OPEN_BY_SERIAL_NUMBER ? serial : desc;
                // The loop stops at the first device that opens; a matching device that fails to
                // open lets the search go on.
                if (key == arg) opened = ftdi_usb_open_dev(ctx, d->dev) == 0;
            }
        }
        if (list) ftdi_list_free(&list);
        if (!opened) {
            // With no match the context is freed here; on success the device owns it and frees it
            // in Close.
            ftdi_free(ctx);
            return FT_DEVICE_NOT_FOUND;
        }
        device = std::make_unique<LibFtdiDevice>(ctx);
        return FT_OK;
    }
};

} // namespace

std::unique_ptr<FtdiBackend> MakeLibFtdiBackend() { return std::make_unique<LibFtdiBackend>(); }

} // namespace tam

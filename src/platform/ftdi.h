#pragma once
// Our layer for the USB FIFO bridge of the instrument: the driver calls the link makes, with the
// driver's status codes, over an exchangeable back end. The program uses libftdi1; tests install
// the virtual instrument. Written from the calls the link needs; nothing of a vendor driver.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tam {

using FT_HANDLE = uint32_t; // 0 is never a valid handle
using FT_STATUS = uint32_t;

// Status codes as the link tests them (0 success, 4 I/O error: a read that may be retried).
enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_OTHER_ERROR = 18,
};

// Open flags, purge masks and flow-control modes.
enum : uint32_t {
    FT_OPEN_BY_SERIAL_NUMBER = 1,
    FT_OPEN_BY_DESCRIPTION = 2,
    FT_PURGE_RX = 1,
    FT_PURGE_TX = 2,
};
enum : uint16_t {
    FT_FLOW_NONE = 0x0000,
    FT_FLOW_RTS_CTS = 0x0100,
    FT_FLOW_DTR_DSR = 0x0200,
    FT_FLOW_XON_XOFF = 0x0400,
};

// One open connection to a device, as a back end provides it.
class FtdiDevice {
public:
    virtual ~FtdiDevice() = default;
    virtual FT_STATUS SetTimeouts(uint32_t readMs, uint32_t writeMs) = 0;
    virtual FT_STATUS SetUSBParameters(uint32_t inTransferSize, uint32_t outTransferSize) = 0;
    virtual FT_STATUS SetLatencyTimer(uint8_t ms) = 0;
    virtual FT_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) = 0;
    // Writes n bytes; *written receives how many went out.
    virtual FT_STATUS Write(const uint8_t* data, uint32_t n, uint32_t* written) = 0;
    // Waits up to the read time-out for n bytes; *got receives how many arrived (maybe fewer).
    virtual FT_STATUS Read(uint8_t* data, uint32_t n, uint32_t* got) = 0;
    virtual FT_STATUS GetQueueStatus(uint32_t* rxBytes) = 0;
    virtual FT_STATUS Purge(uint32_t mask) = 0;
    // Makes the device re-enumerate; the connection has to be closed and opened again.
    virtual FT_STATUS CyclePort() = 0;
    virtual FT_STATUS Close() = 0;
};

// Finds and opens devices.
class FtdiBackend {
public:
    virtual ~FtdiBackend() = default;
    // flags: FT_OPEN_BY_DESCRIPTION or FT_OPEN_BY_SERIAL_NUMBER; arg is the text to match.
    virtual FT_STATUS OpenEx(const std::string& arg, uint32_t flags, std::unique_ptr<FtdiDevice>& device) = 0;
};

// The back end over libftdi1 (USB product description "FT240X USB FIFO" for the instrument).
std::unique_ptr<FtdiBackend> MakeLibFtdiBackend();

// The driver calls on handles, one driver per session. Handles are never reused, so a stale
// handle is always refused (FT_INVALID_HANDLE) instead of reaching another device.
class FtdiDriver {
public:
    FtdiDriver();
    ~FtdiDriver();
    FtdiDriver(const FtdiDriver&) = delete;
    FtdiDriver& operator=(const FtdiDriver&) = delete;

    // Replaces the back end (not owned; null restores libftdi). Devices open on the old back end
    // are closed first.
    void SetBackend(FtdiBackend* backend);
    FtdiBackend& backend();

    FT_STATUS FT_OpenEx(const std::string& arg, uint32_t flags, FT_HANDLE* handle);
    FT_STATUS FT_Close(FT_HANDLE h);
    FT_STATUS FT_CyclePort(FT_HANDLE h);
    FT_STATUS FT_SetTimeouts(FT_HANDLE h, uint32_t readMs, uint32_t writeMs);
    FT_STATUS FT_SetUSBParameters(FT_HANDLE h, uint32_t inTransferSize, uint32_t outTransferSize);
    FT_STATUS FT_SetLatencyTimer(FT_HANDLE h, uint8_t ms);
    FT_STATUS FT_SetFlowControl(FT_HANDLE h, uint16_t mode, uint8_t xon, uint8_t xoff);
    FT_STATUS FT_Write(FT_HANDLE h, const void* data, uint32_t n, uint32_t* written);
    FT_STATUS FT_Read(FT_HANDLE h, void* data, uint32_t n, uint32_t* got);
    FT_STATUS FT_GetQueueStatus(FT_HANDLE h, uint32_t* rxBytes);
    FT_STATUS FT_Purge(FT_HANDLE h, uint32_t mask);

    // Number of handles currently open, and of calls refused because their handle was not open.
    size_t OpenCount() const { return open_.size(); }
    size_t RefusedCalls() const { return refused_; }

private:
    FtdiDevice* Find(FT_HANDLE h);
    void CloseAll();

    std::unique_ptr<FtdiBackend> usb_; // created on first use of the libftdi back end
    FtdiBackend* backend_ = nullptr;
    std::map<FT_HANDLE, std::unique_ptr<FtdiDevice>> open_;
    FT_HANDLE next_ = 1;
    size_t refused_ = 0;
};

} // namespace tam

/*
 * Maps numbered handles onto devices that the chosen back end opens. FT_OpenEx asks backend() for
 * a device and stores it in open_ under a fresh handle from next_. Each later call resolves its
 * handle through Find, which counts misses in refused_. SetBackend and the destructor close every
 * open device through CloseAll, and FT_Close closes and drops one.
 */
#include "platform/ftdi.h"

namespace tam {

FtdiDriver::FtdiDriver() = default;

FtdiDriver::~FtdiDriver() { CloseAll(); }

void FtdiDriver::CloseAll() {
    // Close results are ignored here; clearing the map afterwards destroys every device as well.
    for (auto& [h, dev] : open_) dev->Close();
    open_.clear();
}

void FtdiDriver::SetBackend(FtdiBackend* backend) {
    CloseAll();
    backend_ = backend;
}

FtdiBackend& FtdiDriver::backend() {
    if (backend_) return *backend_;
    // The libftdi back end is made lazily and kept in usb_ across SetBackend calls, so switching
    // back to it reuses one instance.
    if (!usb_) usb_ = MakeLibFtdiBackend();
    return *usb_;
}

FtdiDevice* FtdiDriver::Find(FT_HANDLE h) {
    auto it = open_.find(h);
    if (it != open_.end()) return it->second.get();
    // A miss is counted here before the caller turns it into FT_INVALID_HANDLE.
    ++refused_;
    return nullptr;
}

FT_STATUS FtdiDriver::FT_OpenEx(const std::string& arg, uint32_t flags, FT_HANDLE* handle) {
    if (!handle) return FT_INVALID_PARAMETER;
    *handle = 0;
    // Any other flag value, both bits together (3) included, is refused before the back end is
    // touched; *handle stays 0 on every failure.
    if (flags != FT_OPEN_BY_DESCRIPTION && flags != FT_OPEN_BY_SERIAL_NUMBER) return FT_INVALID_PARAMETER;
    std::unique_ptr<FtdiDevice> dev;
    FT_STATUS st = backend().OpenEx(arg, flags, dev);
    if (st != FT_OK) return st;
    if (!dev) return FT_DEVICE_NOT_OPENED;
    FT_HANDLE h = next_++;
    // Wrapping skips 0, which is never a handle: next_ 0xFFFFFFFF hands out that value, wraps to 0
    // and is set to 1.
    if (next_ == 0) next_ = 1;
    open_[h] = std::move(dev);
    *handle = h;
    return FT_OK;
}

FT_STATUS FtdiDriver::FT_Close(FT_HANDLE h) {
    auto it = open_.find(h);
    if (it == open_.end()) {
        ++refused_;
        return FT_INVALID_HANDLE;
    }
    FT_STATUS st = it->second->Close();
    open_.erase(it); // the handle is gone whatever the device said
    return st;
}

FT_STATUS FtdiDriver::FT_CyclePort(FT_HANDLE h) {
    FtdiDevice* d = Find(h);
    return d ? d->CyclePort() : FT_INVALID_HANDLE;
}

FT_STATUS FtdiDriver::FT_SetTimeouts(FT_HANDLE h, uint32_t readMs, uint32_t writeMs) {
    FtdiDevice* d = Find(h);
    return d ? d->SetTimeouts(readMs, writeMs) : FT_INVALID_HANDLE;
}

FT_STATUS FtdiDriver::FT_SetUSBParameters(FT_HANDLE h, uint32_t inTransferSize, uint32_t outTransferSize) {
    FtdiDevice* d = Find(h);
    return d ? d->SetUSBParameters(inTransferSize, outTransferSize) : FT_INVALID_HANDLE;
}

FT_STATUS FtdiDriver::FT_SetLatencyTimer(FT_HANDLE h, uint8_t ms) {
    FtdiDevice* d = Find(h);
    return d ? d->SetLatencyTimer(ms) : FT_INVALID_HANDLE;
}

FT_STATUS FtdiDriver::FT_SetFlowControl(FT_HANDLE h, uint16_t mode, uint8_t xon, uint8_t xoff) {
    FtdiDevice* d = Find(h);
    return d ? d->SetFlowControl(mode, xon, xoff) : FT_INVALID_HANDLE;
}

FT_STATUS FtdiDriver::FT_Write(FT_HANDLE h, const void* data, uint32_t n, uint32_t* written) {
    // Counts are zeroed first, so that a caller sees 0 after an invalid handle; a null pointer is
    // tolerated here.
    if (written) *written = 0;
    FtdiDevice* d = Find(h);
    if (!d) return FT_INVALID_HANDLE;
    uint32_t w = 0;
    FT_STATUS st = d->Write(static_cast<const uint8_t*>(data), n, &w);
    if (written) *written = w;
    return st;
}

FT_STATUS FtdiDriver::FT_Read(FT_HANDLE h, void* data, uint32_t n, uint32_t* got) {
    if (got) *got = 0;
    FtdiDevice* d = Find(h);
    if (!d) return FT_INVALID_HANDLE;
    uint32_t g = 0;
    FT_STATUS st = d->Read(static_cast<uint8_t*>(data), n, &g);
    if (got) *got = g;
    return st;
}

FT_STATUS FtdiDriver::FT_GetQueueStatus(FT_HANDLE h, uint32_t* rxBytes) {
    if (rxBytes) *rxBytes = 0;
    FtdiDevice* d = Find(h);
    if (!d) return FT_INVALID_HANDLE;
    uint32_t q = 0;
    FT_STATUS st = d->GetQueueStatus(&q);
    if (rxBytes) *rxBytes = q;
    return st;
}

FT_STATUS FtdiDriver::FT_Purge(FT_HANDLE h, uint32_t mask) {
    FtdiDevice* d = Find(h);
    return d ? d->Purge(mask) : FT_INVALID_HANDLE;
}

} // namespace tam

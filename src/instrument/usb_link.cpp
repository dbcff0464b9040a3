#include "instrument/usb_link.h"

#include "instrument/demo_sim.h"
#include "platform/events.h"

namespace tam {
namespace {

constexpr uint32_t kTimeoutMs = 4000;
constexpr uint32_t kTransferSize = 512;
constexpr uint8_t kLatencyMs = 1;
constexpr uint8_t kXon = 0x11, kXoff = 0x13;

// The program's demo mode diverts the byte traffic; the library has no demo mode.
bool Diverted(Session& s) { return !s.IsLibrary() && s.m().Inst.DemoActive; }

uint32_t& Handle(Session& s) { return s.m().Inst.USBHandle; }

bool Alive(const std::string& r) { return r == "R" || r == "S" || r == "T"; }

// One read pass: stops at n bytes, at a call that delivers nothing, or at a driver error other
// than an I/O error. The program asks for one byte per call, the library for all still missing.
void ReadPass(Session& s, int32_t n, std::string& out) {
    const uint32_t h = Handle(s);
    if (h == 0) return; // no device: nothing can arrive
    uint8_t buf[4096];
    while (static_cast<int32_t>(out.size()) < n) {
        uint32_t want = s.IsLibrary() ? static_cast<uint32_t>(n - static_cast<int32_t>(out.size())) : 1u;
        if (want > sizeof buf) want = sizeof buf;
        uint32_t got = 0;
        FT_STATUS st = s.ftdi().FT_Read(h, buf, want, &got);
        out.append(reinterpret_cast<const char*>(buf), got);
        if (st != FT_OK && st != FT_IO_ERROR) return; // read failed
        if (got == 0) return;                          // timed out
    }
}

// Writes bytes in one driver call; false on a driver error.
bool WriteOnce(Session& s, const char* data, uint32_t n) {
    const uint32_t h = Handle(s);
    if (h == 0) return false;
    uint32_t written = 0;
    return s.ftdi().FT_Write(h, data, n, &written) == FT_OK;
}

} // namespace

namespace {

// Opens by description or serial number (one retry after a port cycle) and makes the settings.
std::string OpenAndSetUp(Session& s, const std::string& arg, uint32_t flags) {
    auto& inst = s.m().Inst;
    FtdiDriver& drv = s.ftdi();
    FT_HANDLE h = 0;
    if (drv.FT_OpenEx(arg, flags, &h) != FT_OK) {
        CloseUSB(s);
        CyclePort(s);
        if (drv.FT_OpenEx(arg, flags, &h) != FT_OK) return "Open Failed";
    }
    inst.USBHandle = h;
    if (flags == FT_OPEN_BY_DESCRIPTION) {
        inst.USBDescription = arg;
        inst.USBSerial.clear();
    } else {
        // Kept for the library's recovery, which reopens by it: by the description instead it would
        // reopen nothing after an open by serial alone, or another instrument where two are
        // attached, and the client's later readings would come from that one.
        inst.USBSerial = arg;
    }

    std::string result = "OK";
    if (drv.FT_SetTimeouts(h, kTimeoutMs, kTimeoutMs) != FT_OK)
        result = "SetTimeouts Failed";
    else if (drv.FT_SetUSBParameters(h, kTransferSize, kTransferSize) != FT_OK)
        result = "Set USB Failed";
    else if (drv.FT_SetLatencyTimer(h, kLatencyMs) != FT_OK)
        result = "Latency Timer Set Failed";
    else if (drv.FT_SetFlowControl(h, FT_FLOW_RTS_CTS, kXon, kXoff) != FT_OK)
        result = "Flow Control Set Failed";
    if (result != "OK" && CloseUSB(s) != "OK") result = "Close Failed";
    return result;
}

// Opens the device again the way it was last opened: the library reopens an instrument opened by
// serial number by that number (see OpenAndSetUp), else a recovery would lose the client's
// instrument or take another's. A device open again counts as an open instrument (after a close
// too): else its acknowledgements would stay unread in the queue and every later reply would be
// read out of step.
std::string Reopen(Session& s) {
    auto& inst = s.m().Inst;
    const std::string r = s.IsLibrary() && !inst.USBSerial.empty()
                              ? OpenAndSetUp(s, inst.USBSerial, FT_OPEN_BY_SERIAL_NUMBER)
                              : OpenUSB(s, inst.USBDescription);
    if (r == "OK") inst.InstrumentOpen = true;
    return r;
}

} // namespace

std::string OpenUSB(Session& s, const std::string& description) {
    return OpenAndSetUp(s, description, FT_OPEN_BY_DESCRIPTION);
}

std::string OpenUSBBySerial(Session& s, const std::string& serial) {
    return OpenAndSetUp(s, serial, FT_OPEN_BY_SERIAL_NUMBER);
}

std::string CloseUSB(Session& s) {
    uint32_t& h = Handle(s);
    if (h == 0) return "Close Failed";
    FT_STATUS st = s.ftdi().FT_Close(h);
    h = 0; // the driver has let the handle go either way
    return st == FT_OK ? "OK" : "Close Failed";
}

std::string CyclePort(Session& s) {
    const uint32_t h = Handle(s);
    if (h == 0) return "Error";
    return s.ftdi().FT_CyclePort(h) == FT_OK ? "OK" : "Error";
}

std::string SendCommand(Session& s, const std::string& command) {
    if (Diverted(s)) return DemoSend(s, command);
    if (s.IsLibrary()) {
        const auto n = static_cast<uint32_t>(command.size());
        if (WriteOnce(s, command.data(), n)) return "OK";
        RecoverUSB(s);
        return WriteOnce(s, command.data(), n) ? "OK" : "Error";
    }
    for (const char& b : command) {
        if (WriteOnce(s, &b, 1)) continue;
        RecoverUSB(s);
        if (!WriteOnce(s, &b, 1)) return "Error";
    }
    return "OK";
}

std::string ReadBytes(Session& s, int32_t n) {
    if (Diverted(s)) return DemoRead(s, n);
    std::string out;
    if (n <= 0) return out;
    out.reserve(static_cast<size_t>(n));
    ReadPass(s, n, out);
    if (out.empty()) {
        RecoverUSB(s);
        ReadPass(s, n, out);
    }
    return out;
}

int32_t RxQueueCount(Session& s) {
    if (Diverted(s)) return DemoQueueCount(s);
    auto& inst = s.m().Inst;
    uint32_t q = 0;
    if (inst.USBHandle == 0 || s.ftdi().FT_GetQueueStatus(inst.USBHandle, &q) != FT_OK) {
        inst.USBStatus = "Error";
        return 0;
    }
    inst.USBStatus = "OK";
    return static_cast<int32_t>(q);
}

std::string PurgeUSB(Session& s) {
    if (Diverted(s)) return DemoPurge(s);
    const uint32_t h = Handle(s);
    if (h == 0) return "Error";
    if (s.ftdi().FT_Purge(h, FT_PURGE_RX) != FT_OK) return "Error";
    return s.ftdi().FT_Purge(h, FT_PURGE_TX) == FT_OK ? "OK" : "Error";
}

std::string CheckInstrument(Session& s) {
    auto& inst = s.m().Inst;
    inst.NoResponse = false;
    if (Diverted(s)) return "";
    SendCommand(s, "Q");
    const std::string first = ReadBytes(s, 1);
    if (Alive(first)) return first;
    // By the model name, over the open link: when no device answers to that name, the open's
    // retry path closes the link, and the next failing write or read recovers it.
    if (OpenUSB(s, kModelName) == "OK") {
        DelayMs(s, 500);
        PurgeUSB(s);
        SendCommand(s, "Q");
        if (Alive(ReadBytes(s, 1))) return first;
    }
    inst.NoResponse = true;
    return "E";
}

void RecoverUSB(Session& s) {
    CyclePort(s);
    DelayMs(s, 100);
    CloseUSB(s);
    DelayMs(s, 2000);
    DoEvents();
    if (Reopen(s) != "OK") {
        if (!s.IsLibrary()) s.dialogs().MsgBox("USB error. Unplug and replug the USB connector to continue");
        Reopen(s);
        DelayMs(s, s.IsLibrary() ? 400 : 200);
    }
    PurgeUSB(s);
}

std::string ReadBlock128(Session& s) {
    std::string block;
    block.reserve(128);
    for (int k = 0; k < 4; ++k) block += ReadBytes(s, 32);
    if (block.size() != 128) block += ReadBytes(s, 128 - static_cast<int32_t>(block.size()));
    return block;
}

bool WaitAck(Session& s) {
    if (!s.m().Inst.InstrumentOpen) return false;
    if (Diverted(s)) return true;
    return ReadBytes(s, 1) == "*";
}

void DelayMs(Session& s, int16_t ms) {
    if (ms < 0) return;
    Clock& clock = s.clock();
    const uint32_t start = clock.timeGetTime();
    for (;;) {
        const uint32_t elapsed = Clock::Elapsed(start, clock.timeGetTime());
        if (elapsed > static_cast<uint32_t>(ms)) return;
        clock.Sleep(static_cast<uint32_t>(ms) + 1 - elapsed);
    }
}

} // namespace tam

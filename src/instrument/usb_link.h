#pragma once
// The USB link: the only road to the instrument. Byte strings are std::string, one char per
// byte, in order. Operations return status texts ("OK", "Error", ...) and never throw. In the
// program's demo mode sending, reading, the queue count and the purge go to the demo simulator.

#include <cstdint>
#include <string>

#include "services/session.h"

namespace tam {

// USB product description of the instrument's bridge.
inline constexpr const char* kUSBDescription = "FT240X USB FIFO";
// The instrument's model name, which the alive check's second attempt opens by.
inline constexpr const char* kModelName = "GT58-72-61";

// Opens the device by description and configures it: "OK", "Open Failed", "SetTimeouts Failed",
// "Set USB Failed", "Latency Timer Set Failed", "Flow Control Set Failed" or "Close Failed".
std::string OpenUSB(Session& s, const std::string& description);
// The same by USB serial number; USBDescription is left as it is, and the link's recovery then
// reopens by this serial number.
std::string OpenUSBBySerial(Session& s, const std::string& serial);
// "OK" or "Close Failed" (also when no device is open: the driver is not called then).
std::string CloseUSB(Session& s);
// "OK" or "Error".
std::string CyclePort(Session& s);
// "OK" or "Error"; a failed write recovers the link and is tried once more.
std::string SendCommand(Session& s, const std::string& command);
// At most n bytes; a pass that gets nothing recovers the link and reads once more.
std::string ReadBytes(Session& s, int32_t n);
// Bytes waiting in the receive queue; 0 on a driver error (USBStatus then "Error").
int32_t RxQueueCount(Session& s);
// Purges receive, then transmit: "OK" or "Error".
std::string PurgeUSB(Session& s);
// Alive check; sets NoResponse. Returns the library's answer: "E" when the instrument stayed
// silent, otherwise what the first "Q" returned (the program ignores it).
std::string CheckInstrument(Session& s);
// Cycles, closes and reopens the device by USBDescription, then purges.
void RecoverUSB(Session& s);
// One 128-byte raw-sample block (shorter when the instrument stopped sending).
std::string ReadBlock128(Session& s);
// Reads one byte: true when it is the acknowledge "*".
bool WaitAck(Session& s);
// Waits on the session clock until more than ms milliseconds have passed; no window events.
void DelayMs(Session& s, int16_t ms);

} // namespace tam

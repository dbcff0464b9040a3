#pragma once
// The instrument's identity block (15 records of 11 bytes from stored-memory address 0) and the
// firmware version: the start-up reader of the program and the library's identity reads.

#include <array>
#include <cstdint>
#include <string>

namespace tam {

class Session;

inline constexpr int kIdentityRecords = 15;
inline constexpr int kIdentityRecordBytes = 11;
inline constexpr int kHardwareSerialAddr = 154;

struct IdentityBlock {
    std::array<std::string, kIdentityRecords> records; // record k at index k - 1, as received
    std::string version;                                // the answer to "V"
};

// Reads the 15 records, each followed by the alive check, then "V". False, after the box
// "No Response" (title "Hardware Info"), when the instrument stopped answering; the block is then
// incomplete and must not be used.
bool ReadIdentityBlock(Session& s, IdentityBlock& block);

// The serial digits (characters 6 to 10 of record 2): blanks skipped, reading stops at the first
// other character, 0 when no digit comes first.
int32_t SerialDigitsValue(const std::string& record2);
// The same value when it fits the 16-bit serial number; 0 (not identified) when it does not.
int16_t SerialNumberOf(const std::string& record2);
// Characters 1 to 5, "/", characters 6 to 10 of record 2.
std::string SerialTextOf(const std::string& record2);
// The identity window's read-out of a block, 13 lines ended by CR LF.
std::string IdentityReadoutText(const IdentityBlock& block);

// The program's start-up reader: sets serial and SerialText from a complete read; leaves both
// unchanged when the instrument stopped answering.
void ReadHardwareInfo(Session& s, int16_t& serial);
// The same into a 32-bit serial number, which holds every five-digit serial.
void ReadHardwareInfo(Session& s, int32_t& serial);
// "0.0" when the instrument does not answer the alive check.
void ReadFirmwareVersion(Session& s, std::string& version);

// The library's reads. RemoteHardwareSN leaves serial unchanged after a silent read.
void RemoteHardwareSN(Session& s, int16_t& serial);
// The library's 16-bit rule into a 32-bit holder: a serial above 32767 counts as not identified.
void RemoteHardwareSN(Session& s, int32_t& serial);
void RemoteHardwareSN(Session& s, std::string& serial);
// The 8 bytes at address 154, or "0" when the instrument does not answer.
void RemoteSerialText(Session& s, std::string& text);
// The reply to "*IDN?" (10 bytes), or empty when the instrument does not answer.
std::string QueryIdentity(Session& s);

} // namespace tam

#pragma once
// Backup and restore of the instrument's 64 KiB stored-data memory through a text file of 8192
// print records of eight byte values; byte 65535 is the checksum of the others.

#include <array>
#include <cstdint>
#include <string>

namespace tam {

class Session;
class ServiceWindowServices;

inline constexpr int kEepromBytes = 65536;
inline constexpr int kEepromBlock = 64;
using EepromImage = std::array<uint8_t, kEepromBytes>;

// Sum of bytes 0 to 65534, modulo 256.
uint8_t EepromChecksum(const EepromImage& image);
// The backup file: 8192 records of eight values in print style.
std::string EepromFileText(const EepromImage& image);
// Reads 65536 numbers (separated by blanks, commas or line ends), each taken as a whole number
// (halves to even), and checks the checksum. False for anything else: too few numbers, something
// that is no number, a value outside 0 to 255, a wrong checksum. Nothing is sent to the
// instrument before this has passed.
bool ParseEepromFile(const std::string& content, EepromImage& image);

struct EepromBkControls {
    int ProgressBar1 = 0;
};
struct EepromRestControls {
    int ProgressBar1 = 0;
    bool Writing = false; // from the confirmation of a restore to its end
};

// "Back Up": reads the memory, checks it and writes the chosen file complete before it replaces
// an earlier one.
void EepromBackUp(Session& s, EepromBkControls& c, ServiceWindowServices& w);
// "Start": checks the whole file, asks, erases (firmware "3.0" and later) and writes 1024 blocks,
// each acknowledged; stops with "No Response" at the first missing answer or acknowledgement.
void EepromRestore(Session& s, EepromRestControls& c, ServiceWindowServices& w);
// "Close / Abort" and the title-bar close of the restore window: refused while writing. True
// when the window may close.
bool EepromRestClose(Session& s, const EepromRestControls& c, ServiceWindowServices& w);
// What a close or a second "Start" is told while the restore writes.
void RefuseWhileWriting(Session& s);

} // namespace tam

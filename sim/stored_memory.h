#pragma once
// The virtual instrument's 64 KiB stored-data memory, built in one place: the identity block and
// the factory tables at the addresses the PC reads them from, with smooth synthetic contents.

#include <array>
#include <complex>
#include <functional>
#include <cstdint>
#include <string>

namespace tam::sim {

using StoredMemory = std::array<uint8_t, 65536>;

// Memory map.
inline constexpr int kIdentityAddr = 0;        // 15 records of 11 bytes
inline constexpr int kPowerTableAddr = 1150;   // 1750 entries of 4 bytes
inline constexpr int kLevelRecordsAddr = 8152; // 129 records of 180 bytes
inline constexpr int kHiBandAddr = 31372;      // 101 entries of 16 bytes
inline constexpr std::array<int, 4> kVcoTableAddr = {63999, 64383, 64767, 65151}; // 128 x 3 bytes
// Decoding constant of each VCO table (Hz).
inline constexpr std::array<double, 4> kVcoReference = {41943040.0, 67108864.0, 41943040.0, 66708864.0};

struct Identity {
    std::string Model = "GT58-72-61";
    std::string SerialPrefix = "GT-58"; // characters 1 to 5 of record 2
    int SerialNumber = 42;              // characters 6 to 10 of record 2, five digits
    std::string BuildDate = "2024-03-15";
};

// Every table in place; bytes that belong to no table are 0xFF (erased).
StoredMemory BuildStoredMemory(const Identity& id = {});

// Byte 65535: the sum of all other bytes, modulo 256 (BuildStoredMemory sets it).
void SetStoredChecksum(StoredMemory& mem);
// A power table on the receivers' own scale: every record says that a port 2 wave of levelDbm
// reads R/1000 = its amplitude relative to 0 dBm (the decoded magnitude of a 0 dBm wave is 1).
// Sets the checksum again.
void WriteReceiverScalePowerTable(StoredMemory& mem, double levelDbm = -10);
// The same for a port 2 receiver that reads a wave of unit amplitude (0 dBm) as port2Gain(f) at
// the frequency each record stands for: R/1000 = the amplitude of levelDbm times that gain.
void WritePowerTableFor(StoredMemory& mem, const std::function<double(double freqHz)>& port2Gain,
                        double levelDbm = -10);
// The frequency a power-table record stands for (records 0 to 1749): 275 kHz + 26 kHz steps up to
// 2.05 MHz, 100 kHz steps from there to 15 MHz, 3.86 MHz steps from 20 MHz (record 200) up.
// Records 200 to 219 serve both 15 to 17 MHz and 20 to 93 MHz; they stand for the latter.
double PowerRecordFrequency(int record);

// The synthetic contents, also for tests that check what the PC decoded.
// Level of entry e (1..36) of level record k (1..129), in dBm, and its DAC value and range.
double LevelOfEntry(int record, int entry);
int DacOfEntry(int entry);
int RangeOfEntry(int entry);
// Frequency of VCO sub-band j (0..127) of table t (0..3), falling as j rises.
double VcoFrequency(int table, int entry);
// Value p (0..100) of high-band table t (0..3): the factor below at 2 GHz + p x 40 MHz, real part
// in tables 0 and 2, imaginary part in tables 1 and 3.
float HiBandValue(int table, int p);
// What the instrument's transmission paths do above 2 GHz (1 below): a complex factor on the
// switch-corrected S21 and S12, which the PC divides out in its unknown-thru correction. It is
// common to both directions, so the forward and reverse tables hold the same values: the
// unknown-thru solver takes the thru as measured, factor included, and only the ratio of the two
// directions' factors reaches its root (det Tm = S12 / S21); the device's transmissions divided by
// H1 and H2 come out exact only when H1 = H2, else S21 keeps sqrt(H2 / H1) and S12 its inverse,
// whatever the paths do. The 12-term types take the factor into their measured thru; with switch
// terms their plain ratios see it twice on the round trip through the port 2 termination, which
// leaves about |GammaF| |H^2 - 1| |S21 S12| (no receiver-level effect serves both corrections).
std::complex<double> HiBandFactor(double freqHz);

} // namespace tam::sim

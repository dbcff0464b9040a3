/*
 * Fills the 64 KiB stored-data image with smooth synthetic factory tables at the memory-map
 * addresses. BuildStoredMemory starts from all 0xFF, runs each table writer, and sets the trailing
 * checksum last so it covers them all. The public level, DAC, VCO and high-band helpers compute
 * the same values the writers store, so decoded data can be checked against them.
 * WritePowerTableFor rewrites only the power table and then refreshes the checksum.
 */
#include "sim/stored_memory.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tam::sim {
namespace {

constexpr double kTwoPi = 6.283185307179586;

void PutRecord(StoredMemory& mem, int record, const std::string& text) {
    // Each record is exactly 11 bytes: longer text is cut and shorter text is padded with spaces.
    // Record numbers start at 1.
    std::string r = text.substr(0, 11);
    r.resize(11, ' ');
    std::memcpy(mem.data() + kIdentityAddr + 11 * (record - 1), r.data(), 11);
}

void PutBE16(StoredMemory& mem, int addr, int v) {
    mem[static_cast<size_t>(addr)] = static_cast<uint8_t>((v >> 8) & 0xFF);
    mem[static_cast<size_t>(addr) + 1] = static_cast<uint8_t>(v & 0xFF);
}

void WriteIdentity(StoredMemory& mem, const Identity& id) {
    char digits[16];
    // Writes five zero-padded digits of the serial modulo 100000. For example, 42 becomes 00042,
    // which follows the padded five-character prefix.
    std::snprintf(digits, sizeof digits, "%05d", id.SerialNumber % 100000);
    std::string prefix = id.SerialPrefix.substr(0, 5);
    prefix.resize(5, ' ');
    const std::string records[15] = {id.Model, prefix + digits, "58-72-100", "C", "MB-0012345", "", "",
                                     "58-72-200", "B", "3.0", "", "", "", id.BuildDate, "HW-00042"};
    for (int k = 1; k <= 15; ++k) PutRecord(mem, k, records[k - 1]);
}

// Entry n: a factor in thousandths and a level in tenths of a dB; the last level is 25.0.
void WritePowerTable(StoredMemory& mem) {
    for (int n = 0; n < 1750; ++n) {
        const int a = kPowerTableAddr + 4 * n;
        // The first word is a factor x1000 in the range 600 to 1000, and the second a level x10.
        // At n = 1749 the sine term is multiplied by zero, so the last level stores exactly 250.
        PutBE16(mem, a, static_cast<int>(std::lround(1000 * (0.8 + 0.2 * std::cos(n / 300.0)))));
        PutBE16(mem, a + 2, static_cast<int>(std::lround(10 * (25 + 1.5 * std::sin(n / 250.0) * (1 - n / 1749.0)))));
    }
}

void WriteLevelRecords(StoredMemory& mem) {
    for (int k = 1; k <= 129; ++k) {
        for (int e = 1; e <= 36; ++e) {
            const int a = kLevelRecordsAddr + 180 * (k - 1) + 5 * (e - 1);
            // Levels are stored as sign-magnitude hundredths: bit 7 is the sign, followed by 15
            // bits of magnitude. For example, -12.34 dBm gives -1234, stored as 0x84 0xD2.
            const long hundredths = std::lround(LevelOfEntry(k, e) * 100);
            const long mag = std::labs(hundredths);
            mem[static_cast<size_t>(a)] = static_cast<uint8_t>((hundredths < 0 ? 0x80 : 0) | ((mag >> 8) & 0x7F));
            mem[static_cast<size_t>(a) + 1] = static_cast<uint8_t>(mag & 0xFF);
            PutBE16(mem, a + 2, DacOfEntry(e));
            mem[static_cast<size_t>(a) + 4] = static_cast<uint8_t>(RangeOfEntry(e));
        }
    }
}

void WriteHiBandTables(StoredMemory& mem) {
    for (int p = 0; p <= 100; ++p) {
        for (int t = 0; t < 4; ++t) {
            const float v = HiBandValue(t, p);
            uint32_t bits;
            // The float's bits are written low byte first, so the stored order does not depend on
            // the host's byte order.
            std::memcpy(&bits, &v, 4);
            for (int b = 0; b < 4; ++b)
                mem[static_cast<size_t>(kHiBandAddr + 16 * p + 4 * t + b)] = static_cast<uint8_t>(bits >> (8 * b));
        }
    }
}

// The 19-bit count of an item, from its frequency: f = reference x (12800 +- count) / 256.
long VcoCount(int table, double f) { return std::lround(f * 256 / kVcoReference[static_cast<size_t>(table)] - 12800); }

double VcoWanted(int table, int entry) {
    // From about 3.1 GHz down to 1.45 GHz, geometric, each table a little apart from the others.
    const double top = 3.1e9 * (1 + 0.004 * table);
    // Entry 0 gives the top frequency and entry 127 exactly 1.45 GHz, with a constant ratio
    // between steps.
    return top * std::pow(1.45e9 / top, entry / 127.0);
}

void WriteVcoTables(StoredMemory& mem) {
    for (int t = 0; t < 4; ++t) {
        for (int j = 0; j < 128; ++j) {
            const long c = VcoCount(t, VcoWanted(t, j));
            const long mag = std::labs(c);
            const size_t a = static_cast<size_t>(kVcoTableAddr[static_cast<size_t>(t)] + 3 * j);
            // The count is stored in three bytes as sign-magnitude: bit 3 of the first byte is the
            // sign, and its low three bits plus two more bytes hold the 19-bit magnitude.
            mem[a] = static_cast<uint8_t>((c < 0 ? 0x08 : 0) | ((mag >> 16) & 0x07));
            mem[a + 1] = static_cast<uint8_t>((mag >> 8) & 0xFF);
            mem[a + 2] = static_cast<uint8_t>(mag & 0xFF);
        }
    }
}

} // namespace

double LevelOfEntry(int record, int entry) {
    // +10 dBm falling 1 dB per entry, less a roll-off that grows smoothly with frequency.
    const double rolloff = 4.0 * (record - 1) / 128 + 0.5 * std::sin(record / 9.0);
    return 10.0 - (entry - 1) - rolloff;
}

int DacOfEntry(int entry) { return 100 + 15 * (entry - 1); }

int RangeOfEntry(int entry) { return (entry - 1) / 12; }

double VcoFrequency(int table, int entry) {
    // Rebuilt from the rounded count, so the result carries the table's rounding rather than
    // VcoWanted's exact value.
    return kVcoReference[static_cast<size_t>(table)] * (12800.0 + static_cast<double>(VcoCount(table, VcoWanted(table, entry)))) / 256;
}

std::complex<double> HiBandFactor(double freqHz) {
    if (freqHz < 2e9) return 1.0;
    // p counts 40 MHz steps above 2 GHz. The real part repeats every 50 steps and the imaginary
    // part every 40.
    const double p = (freqHz - 2e9) / 40e6;
    return {1 + 0.02 * std::sin(kTwoPi * p / 50), 0.01 * std::cos(kTwoPi * p / 40)};
}

float HiBandValue(int table, int p) {
    const std::complex<double> h = HiBandFactor(2e9 + p * 40e6);
    return static_cast<float>(table % 2 == 0 ? h.real() : h.imag());
}

StoredMemory BuildStoredMemory(const Identity& id) {
    StoredMemory mem;
    mem.fill(0xFF);
    WriteIdentity(mem, id);
    WritePowerTable(mem);
    WriteLevelRecords(mem);
    WriteHiBandTables(mem);
    WriteVcoTables(mem);
    SetStoredChecksum(mem);
    return mem;
}

void SetStoredChecksum(StoredMemory& mem) {
    unsigned sum = 0;
    // Sums every byte except the last. For example, a sum of 300 stores 44.
    for (size_t i = 0; i + 1 < mem.size(); ++i) sum += mem[i];
    mem[mem.size() - 1] = static_cast<uint8_t>(sum % 256);
}

void WriteReceiverScalePowerTable(StoredMemory& mem, double levelDbm) {
    WritePowerTableFor(mem, [](double) { return 1.0; }, levelDbm);
}

void WritePowerTableFor(StoredMemory& mem, const std::function<double(double freqHz)>& port2Gain,
                        double levelDbm) {
    // Every record's first word holds the level in thousandths, so -10 dBm gives -10000, kept as
    // 16-bit two's complement. The second word holds 10000 x amplitude x gain; at -10 dBm with
    // unit gain that is about 3162.
    const long l = std::lround(1000 * levelDbm);
    for (int n = 0; n < 1750; ++n) {
        const int a = kPowerTableAddr + 4 * n;
        const double reading = std::pow(10.0, levelDbm / 20) * port2Gain(PowerRecordFrequency(n));
        PutBE16(mem, a, static_cast<int>(l));
        PutBE16(mem, a + 2, static_cast<int>(std::lround(10 * 1000 * reading)));
    }
    SetStoredChecksum(mem);
}

double PowerRecordFrequency(int n) {
    // Records 0 to 68 give 275 kHz to 2.043 MHz, records 69 to 199 give 2.0 MHz to 15.0 MHz, and
    // record 200 onward gives 20 MHz plus 3.86 MHz per record.
    if (n <= 68) return 275e3 + 26e3 * n;
    if (n < 200) return n * 1e5 - 4.9e6;
    return 2e7 + (n - 200) * 3.86e6;
}

} // namespace tam::sim

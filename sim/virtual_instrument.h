#pragma once
// A byte-level GT58-72-61 behind the driver layer: it parses the command stream, answers from its
// stored memory and settings, plays sweeps with point records computed from a device under test
// seen through a known error box, and can be made to misbehave. Tests install its back end into a
// session's driver:  VirtualInstrument vi(clock);  session.ftdi().SetBackend(&vi.Backend());

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ftdi.h"
#include "sim/rf_model.h"
#include "sim/stored_memory.h"

namespace tam::sim {

using Bytes = std::vector<uint8_t>;

// One point of the plan the instrument plays: its source frequency and whether it is measured as
// raw-sample blocks (points at or below 900 kHz).
struct PlanPoint {
    double Freq = 0;
    bool Raw = false;
    double Amplitude = 1; // source wave relative to 0 dBm; 0 when the receivers see no test signal
};

inline constexpr uint32_t kForever = UINT32_MAX;

class VirtualInstrument;
void RegisterIdentityQuery(VirtualInstrument& vi);

class VirtualInstrument {
public:
    explicit VirtualInstrument(Clock& clock);
    ~VirtualInstrument();
    VirtualInstrument(const VirtualInstrument&) = delete;
    VirtualInstrument& operator=(const VirtualInstrument&) = delete;

    // The driver back end through which a session reaches this instrument.
    FtdiBackend& Backend();
    Clock& clock() { return clock_; }

    // ---- What the instrument is.
    std::string Description = "FT240X USB FIFO"; // USB product description
    std::string UsbSerial = "TB000042";          // USB serial number
    std::string FirmwareVersion = "3.0";         // answer to "V" (three characters)
    std::string AliveReply = "R";                // answer to "Q"
    std::string IdnReply = "GT58-72-61";         // answer to "*IDN?" (ten bytes, blank-padded)
    StoredMemory Store;                          // stored-data memory, read with "P"
    Bytes PlanMemory;                            // plan memory as bytes: word address w at 2w
    // Flash memory, read with "p" (24-bit addresses); erased (0xFF) until something is stored.
    std::vector<uint8_t> Flash;
    uint8_t FlashByte(uint32_t address) const;
    // The factory calibration as the factory leaves it: its length in three bytes (most
    // significant first) at 0x10000, the text from 0x10003. The length is stored as given, so a
    // test can claim more than the text holds.
    void StoreFactoryCal(const std::string& text, uint32_t length);
    void StoreFactoryCal(const std::string& text) { StoreFactoryCal(text, static_cast<uint32_t>(text.size())); }

    // ---- What it measures.
    DutModel Dut = Thru();
    // A device whose S-parameters depend on the wave it is driven with (dBm at port 1); takes the
    // place of Dut while set.
    std::function<SParams(double freqHz, double inputDbm)> LevelDut;
    ErrorModel Errors = DefaultErrorModel();
    double LeakageScale = 1.0;    // multiplies the isolation terms; 0 removes the leakage
    double SourceAmplitude = 1.0; // decoded magnitude of the reference wave
    // A gain common to all receivers (receiver units per unit wave; unset: 1). Ratios and so every
    // calibrated result do not see it; absolute levels do.
    std::function<double(double freqHz)> ReceiverGain;
    // What the port 2 receiver reads for a wave of unit amplitude leaving a matched device at port
    // 2: the receivers' gain times the forward transmission tracking and the high-band factor.
    double Port2Gain(double freqHz) const;
    double NoiseAt140k = 1e-4;    // rms receiver noise at the 140 kHz bandwidth, falling as sqrt(bandwidth)
    bool HiBandPaths = true;      // the transmissions carry HiBandFactor above 2 GHz (its stored tables)
    double MsPerPoint = 0;        // pacing of a sweep; 0: a sweep's data is all there at once
    std::vector<PlanPoint> Plan;  // the points a sweep plays, in order
    // Plays these frequencies; points at or below 900 kHz come as raw-sample blocks.
    void SetPlanFrequencies(const std::vector<double>& freqs);
    void SeedNoise(uint64_t seed) { rng_.seed(seed); }

    // ---- Settings the commands make.
    struct Settings {
        int BWIndex = 0;
        int TriggerMode = 0; // 0 free run, 1 rising, 2 falling, 4 manual
        int ExtraSettle = 0;
        bool CWOn = false;
        int CWTimeUs = 10000;
        int RestPoint = 1; // plan point (from 1) of the single-point reads
        int ReturnToStart = 0;
        int YAMode = 0;
        bool Reverse = false; // "YM" selected the reverse direction
    } settings;

    // An edge on the trigger input: starts a sweep that waits for it (trigger modes 1 and 2).
    void Trigger();
    // "D": starts a sweep that waits in the manual trigger mode (4).
    void ManualTrigger();
    bool WaitingForTrigger() const { return sweep_.active && sweep_.waiting; }
    bool Sweeping() const { return sweep_.active; }

    // ---- Faults. Output positions count the bytes the instrument sends from now on.
    bool Silent = false;      // takes every command, answers nothing
    int FailNextOpens = 0;    // opens fail as if no device were there
    int FailNextWrites = 0;   // writes fail with an I/O error
    enum class FailingSetting { None, Timeouts, USBParameters, Latency, FlowControl };
    FailingSetting FailSetting = FailingSetting::None;
    void DropOutput(size_t after, size_t count);          // those bytes never arrive
    void CorruptOutput(size_t after, size_t count);       // those bytes arrive as garbage
    void InsertOutput(size_t after, const Bytes& extra);  // extra bytes arrive at that place
    // The cable is pulled once the PC has read `after` more bytes (mid-reply).
    void UnplugAfterOutput(size_t after, uint32_t forMs = kForever);
    void Unplug(uint32_t forMs = kForever);
    void Replug();
    bool Plugged();

    // ---- Transcript (kept only while KeepTranscript: a long-lived instrument would grow with
    // every exchange).
    bool KeepTranscript = true;
    const Bytes& Received() const { return received_; }
    const std::vector<Bytes>& Commands() const { return commands_; } // complete commands in order
    std::vector<std::string> CommandLetters() const;                 // their letters only
    void ClearTranscript();
    // What the link did to the device.
    struct LinkLog {
        uint32_t ReadTimeout = 0, WriteTimeout = 0, InSize = 0, OutSize = 0;
        int Latency = -1;
        uint16_t Flow = 0;
        uint8_t Xon = 0, Xoff = 0;
        int Opens = 0, Closes = 0, Cycles = 0, Purges = 0, Writes = 0;
        std::vector<std::string> OpenArgs; // every open attempt's description or serial number
    } link;

    // ---- The command table. A command is its letters, the number of argument bytes it takes
    // (which may depend on a count among the bytes received so far) and what it does.
    struct Command {
        std::string Letters;
        std::function<size_t(const Bytes& args)> ArgLength;
        std::function<void(VirtualInstrument&, const Bytes& args)> Run;
    };
    // Adds a command, replacing one with the same letters.
    void AddCommand(Command c);
    // The command with these letters, or null.
    const Command* FindCommand(const std::string& letters) const;

    // ---- What commands use.
    void Reply(const Bytes& bytes); // queue bytes for the PC (through the fault filter)
    // Copies everything the instrument sends (before the faults) to sink too; null stops.
    void CaptureOutput(Bytes* sink) { capture_ = sink; }
    void Ack() { Reply({'*'}); }
    void StartSweep(bool twoPort);  // "F" (forward records) or "A" (forward and reverse)
    void AbortSweep();              // ends a sweep at a record boundary
    // The records (or raw-sample blocks) of one plan point, as the sweep sends them.
    Bytes PointBytes(const PlanPoint& p, bool twoPort, bool allowRaw);
    // Writes bytes into plan memory at a word address (outside the memory: ignored).
    void WritePlanMemory(uint32_t wordAddress, const uint8_t* data, size_t n);

    // ---- Device side (the back end calls these).
    void Receive(const uint8_t* data, size_t n);
    size_t Available();                         // after producing what is due by now
    size_t Take(uint8_t* out, size_t n);
    void PurgeOutput();
    std::optional<uint32_t> NextOutputDueIn();  // ms until a paced sweep sends more
    uint64_t Generation() const { return generation_; } // changes when the cable is pulled

private:
    void RegisterCommands();
    void Feed(uint8_t b);
    void Pump();
    void Release(bool allowed); // a waiting sweep starts now when allowed
    void Emit(const uint8_t* data, size_t n);
    void EncodeRecord(const Receivers& r, int bw, Bytes& out) const;
    void EncodeBlock(cdouble v, int bw, Bytes& out) const;
    cdouble Noisy(cdouble v);

    struct OutputFault {
        enum Kind { Drop, Corrupt, Insert } kind;
        uint64_t at;
        uint64_t count;
        Bytes extra;
    };

    Clock& clock_;
    std::unique_ptr<FtdiBackend> backend_;
    std::vector<Command> table_;
    Bytes pending_;            // letters of the command being received
    int current_ = -1;         // index in table_ once the letters are known
    Bytes args_;               // its argument bytes so far
    Bytes received_;
    std::vector<Bytes> commands_;
    Bytes out_;
    size_t outHead_ = 0;
    uint64_t produced_ = 0;    // bytes the instrument has sent (before faults)
    Bytes* capture_ = nullptr;
    std::vector<OutputFault> faults_;
    uint64_t taken_ = 0;       // bytes the PC has read
    std::optional<uint64_t> unplugAtTaken_;
    uint32_t unplugAtTakenFor_ = 0;
    bool unplugged_ = false;
    uint32_t unplugAt_ = 0, unplugFor_ = 0;
    uint64_t generation_ = 0;
    std::mt19937_64 rng_{12345};
    struct Sweep {
        bool active = false, waiting = false, twoPort = false;
        size_t next = 0;
        uint32_t start = 0;
    } sweep_;
};

} // namespace tam::sim

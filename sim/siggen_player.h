#pragma once
// The virtual instrument as a signal source: it keeps every plan-memory write it receives, plays
// the CW point ("YI"), the output phase ("YQ"), the frequency, level and complex lists ("YB",
// "X", "YD") and the phase hop ("YR"), and reports what it would put out, decoded from what the
// bytes mean to its synthesisers and level DAC.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sim/virtual_instrument.h"

namespace tam::sim {

// One output state of a list or of the CW point.
struct SigGenEntry {
    double Freq = 0;     // Hz
    double LevelDbm = 0; // -200 with the source off
    double PhaseDeg = 0;
    double LOFreq = 0; // Hz
    bool SourceOff = false;
    bool Valid = false; // a write of the mode's kind begins at the entry's address
};

enum class SigGenMode { None, CW, PhaseHop, FreqList, LevelList, ComplexList };

struct SigGenOutput {
    SigGenMode Mode = SigGenMode::None; // the mode last started
    bool Running = false;               // "YA" 0 stops a list, "Q" a phase hop
    std::vector<SigGenEntry> Entries;   // the CW point alone, or the list in play order
    int DwellUs = 0;                    // per entry (lists, phase hop)
    double PhaseStepDeg = 0;            // phase hop
    std::vector<int> BandChanges;       // band-change table of a frequency list
    int Starts = 0;                     // start commands received
};

class SigGenPlayer {
  public:
    const SigGenOutput& Output() const { return out_; }
    // The band-change table as it stands in plan memory, up to its end mark.
    std::vector<int> BandTable() const;

    // A write of `bytes` that began at `word` ("B" records and "W" data).
    void Log(char kind, uint32_t word, const Bytes& bytes);
    void PlayCW(uint32_t word);
    void SetPhase(int word);
    void StartList(SigGenMode mode, uint32_t word, int count, int dwellField);
    void StartPhaseHop(int startWord, int stepWord, int dwellField);
    void StopList();
    void StopPhaseHop();

  private:
    struct Write {
        char Kind = 0;
        Bytes Data;
    };
    SigGenEntry Decode(const Write* w, SigGenMode mode, double listFreq) const;
    const Write* WriteAt(uint32_t word) const;

    std::map<uint32_t, Write> writes_; // by the word each write began at
    std::map<uint32_t, Bytes> table_;  // band-table writes since the last one at its start
    SigGenOutput out_;
    double cwFreq_ = 0;
};

// Installs the generator's commands on top of the plan player (install that first).
std::shared_ptr<SigGenPlayer> InstallSigGenPlayer(VirtualInstrument& vi);

} // namespace tam::sim

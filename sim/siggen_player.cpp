#include "sim/siggen_player.h"

#include <algorithm>
#include <cmath>

#include "sim/plan_decoder.h"

namespace tam::sim {

namespace {

constexpr uint32_t kTableStart = 0x1FC20, kTableEnd = 0x1FFFF;
// Word strides of the list modes: point records, level-list entries, complex entries.
constexpr uint32_t kFreqStride = 30, kLevelStride = 14, kComplexStride = 4;
constexpr double kWordDegrees = 360.0 / 16384.0;

uint32_t BE(const Bytes& a, size_t from, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | a[from + i];
    return v;
}

// A phase word acts on the source's VCO; from 125 MHz the output is that VCO divided down, an
// octave per band up to the 4 GHz band, so the output turns by the word times that division.
double PhaseScale(double f) {
    if (f < 125e6)
        return 1;
    const int octaves = std::min(5, static_cast<int>(std::floor(std::log2(f / 125e6))));
    return 6.25 * std::pow(2.0, octaves);
}

// Multiplier of a generator-record frequency word by its band code: the word counts the
// synthesiser's output ratio in units of 10 Hz in the divided bands, 0.1 Hz in the direct ones.
double WordMultiplier(int code) {
    switch (code & 0xF0) {
    case 0x00:
    case 0x10:
        return 0.05;
    case 0x20:
        return 0.1;
    case 0x30:
        return 0.2;
    case 0x40:
        return 0.4;
    case 0x50:
        return 0.8;
    case 0x60:
        return 1.6;
    case 0x70:
        return 3.2;
    default:
        return 10;
    }
}

// Output level of a 16-bit level field: the DAC value in the lowest range.
double FieldLevel(double f, uint32_t field) {
    return SourceLevel(f, 0, static_cast<int>(field & 0x3FF));
}

} // namespace

void SigGenPlayer::Log(char kind, uint32_t word, const Bytes& bytes) {
    const uint32_t words = static_cast<uint32_t>((bytes.size() + 1) / 2);
    // A write that began elsewhere inside this one is gone as an entry of its own.
    for (auto it = writes_.lower_bound(word); it != writes_.end() && it->first < word + words;) {
        if (it->first != word)
            it = writes_.erase(it);
        else
            ++it;
    }
    writes_[word] = {kind, bytes};
    if (kind == 'W' && word >= kTableStart && word <= kTableEnd) {
        if (word == kTableStart)
            table_.clear();
        table_[word] = bytes;
    }
}

std::vector<int> SigGenPlayer::BandTable() const {
    // Entries stand two words apart, each write an index closed by an end mark; the table runs
    // over the writes made one after the other from its start.
    std::vector<int> out;
    for (uint32_t w = kTableStart; w <= kTableEnd; w += 2) {
        auto it = table_.find(w);
        if (it == table_.end() || it->second.size() < 2)
            break;
        const int index = (it->second[0] << 8) | it->second[1];
        if (index == 0xFFFF)
            break;
        out.push_back(index);
    }
    return out;
}

const SigGenPlayer::Write* SigGenPlayer::WriteAt(uint32_t word) const {
    auto it = writes_.find(word);
    return it == writes_.end() ? nullptr : &it->second;
}

SigGenEntry SigGenPlayer::Decode(const Write* w, SigGenMode mode, double listFreq) const {
    SigGenEntry e;
    if (!w)
        return e;
    const Bytes& d = w->Data;
    if (w->Kind == 'B' && d.size() == 60 && mode != SigGenMode::ComplexList) {
        const PlanRecordSetup r = DecodePlanRecord(d.data());
        e.Freq = r.Source.Freq;
        e.LOFreq = r.LO.Freq;
        e.SourceOff = r.SourceOff;
        e.LevelDbm = r.LevelDbm;
        e.Valid = r.Source.Valid && r.LO.Valid;
    } else if (w->Kind == 'W' && d.size() == 14 && mode == SigGenMode::LevelList) {
        e.Freq = BE(d, 0, 4) / WordMultiplier(d[4]);
        e.LOFreq = BE(d, 7, 4) / WordMultiplier(d[11]);
        e.LevelDbm = FieldLevel(e.Freq, BE(d, 5, 2));
        e.Valid = true;
    } else if (w->Kind == 'W' && d.size() == 4 && mode == SigGenMode::ComplexList) {
        e.Freq = listFreq;
        e.PhaseDeg = BE(d, 0, 2) * PhaseScale(listFreq) * kWordDegrees;
        e.LevelDbm = FieldLevel(listFreq, BE(d, 2, 2));
        e.Valid = true;
    }
    return e;
}

void SigGenPlayer::PlayCW(uint32_t word) {
    out_.Mode = SigGenMode::CW;
    out_.Running = true;
    ++out_.Starts;
    SigGenEntry e = Decode(WriteAt(word), SigGenMode::CW, 0);
    cwFreq_ = e.Freq;
    out_.Entries = {e};
    out_.DwellUs = 0;
    out_.BandChanges.clear();
}

void SigGenPlayer::SetPhase(int word) {
    if (out_.Mode == SigGenMode::CW && !out_.Entries.empty())
        out_.Entries[0].PhaseDeg = word * PhaseScale(cwFreq_) * kWordDegrees;
}

void SigGenPlayer::StartList(SigGenMode mode, uint32_t word, int count, int dwellField) {
    const uint32_t stride = mode == SigGenMode::FreqList    ? kFreqStride
                            : mode == SigGenMode::LevelList ? kLevelStride
                                                            : kComplexStride;
    const int fixed = mode == SigGenMode::ComplexList ? 15 : 26;
    out_.Mode = mode;
    out_.Running = true;
    ++out_.Starts;
    out_.DwellUs = dwellField + fixed;
    out_.Entries.clear();
    for (int i = 0; i < count; ++i)
        out_.Entries.push_back(Decode(WriteAt(word + stride * static_cast<uint32_t>(i)), mode, cwFreq_));
    out_.BandChanges = mode == SigGenMode::FreqList ? BandTable() : std::vector<int>{};
}

void SigGenPlayer::StartPhaseHop(int startWord, int stepWord, int dwellField) {
    out_.Mode = SigGenMode::PhaseHop;
    out_.Running = true;
    ++out_.Starts;
    SigGenEntry e;
    e.Freq = cwFreq_;
    e.PhaseDeg = startWord * kWordDegrees;
    e.Valid = true;
    out_.Entries = {e};
    out_.PhaseStepDeg = stepWord * kWordDegrees;
    out_.DwellUs = dwellField + 7;
    out_.BandChanges.clear();
}

void SigGenPlayer::StopList() {
    if (out_.Mode == SigGenMode::FreqList || out_.Mode == SigGenMode::LevelList ||
        out_.Mode == SigGenMode::ComplexList)
        out_.Running = false;
}

void SigGenPlayer::StopPhaseHop() {
    if (out_.Mode == SigGenMode::PhaseHop)
        out_.Running = false;
}

std::shared_ptr<SigGenPlayer> InstallSigGenPlayer(VirtualInstrument& vi) {
    auto p = std::make_shared<SigGenPlayer>();
    using VI = VirtualInstrument;
    // Writes keep their old meaning (plan memory, the measurement plan) and are logged as well.
    for (const char* letters : {"W", "B"}) {
        const VI::Command* old = vi.FindCommand(letters);
        if (!old)
            continue;
        VI::Command c = *old;
        const auto run = old->Run;
        const char kind = letters[0];
        c.Run = [p, run, kind](VI& v, const Bytes& a) {
            if (a.size() >= 4)
                p->Log(kind, BE(a, 1, 3), Bytes(a.begin() + 4, a.end()));
            run(v, a);
        };
        vi.AddCommand(c);
    }
    for (const char* letters : {"YA", "Q"}) {
        const VI::Command* old = vi.FindCommand(letters);
        if (!old)
            continue;
        VI::Command c = *old;
        const auto run = old->Run;
        const bool ya = letters[0] == 'Y';
        c.Run = [p, run, ya](VI& v, const Bytes& a) {
            run(v, a);
            if (!ya)
                p->StopPhaseHop();
            else if (!a.empty() && a[0] == 0)
                p->StopList();
        };
        vi.AddCommand(c);
    }
    auto fixed = [](size_t n) { return [n](const Bytes&) { return n; }; };
    vi.AddCommand({"YI", fixed(3), [p](VI&, const Bytes& a) { p->PlayCW(BE(a, 0, 3)); }});
    vi.AddCommand({"YQ", fixed(2), [p](VI&, const Bytes& a) { p->SetPhase(static_cast<int>(BE(a, 0, 2))); }});
    auto list = [p](SigGenMode mode) {
        return [p, mode](VI&, const Bytes& a) {
            p->StartList(mode, BE(a, 0, 3), static_cast<int>(BE(a, 3, 2)), static_cast<int>(BE(a, 5, 2)));
        };
    };
    vi.AddCommand({"YB", fixed(7), list(SigGenMode::FreqList)});
    vi.AddCommand({"X", fixed(7), list(SigGenMode::LevelList)});
    vi.AddCommand({"YD", fixed(7), list(SigGenMode::ComplexList)});
    // The start-up reference word follows the reset "H" (8 bytes); the phase hop takes 6.
    vi.AddCommand({"YR",
                   [&vi](const Bytes&) {
                       const auto& cmds = vi.Commands();
                       return size_t(!cmds.empty() && cmds.back() == Bytes{'H'} ? 8 : 6);
                   },
                   [p](VI&, const Bytes& a) {
                       if (a.size() == 6)
                           p->StartPhaseHop(static_cast<int>(BE(a, 0, 2)), static_cast<int>(BE(a, 2, 2)),
                                            static_cast<int>(BE(a, 4, 2)));
                   }});
    return p;
}

} // namespace tam::sim

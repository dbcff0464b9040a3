/*
 * Simulates the instrument on the far side of a USB backend. Incoming bytes are parsed against a
 * table of registered commands, and each command runs once its arguments are complete. Replies and
 * sweep points go through Emit into an output queue that Available and Take drain; Emit can drop,
 * corrupt or insert bytes at scheduled positions. A sweep waits for a trigger when its mode needs
 * one. After release, Pump emits one point per MsPerPoint as the clock advances, each point built
 * by PointBytes. Unplugging purges the queue and aborts the sweep.
 */
#include "sim/virtual_instrument.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "sim/plan_player.h"

namespace tam::sim {

std::unique_ptr<FtdiBackend> MakeSimBackend(VirtualInstrument& vi); // sim_usb.cpp

namespace {

constexpr double kPi = 3.141592653589793;
constexpr size_t kPlanMemoryBytes = 2 * 0x80000; // 512 Ki words

// The receivers accumulate longer at narrower bandwidths: the word of a value v is v x 32000 x N
// with N the divider of the bandwidth index, so that the PC's division by N restores the scale.
constexpr std::array<double, 11> kBandwidthHz = {140e3, 70e3, 35e3, 15e3, 10e3, 5e3, 1e3, 500, 100, 50, 10};
// Entry i pairs with kBandwidthHz[i]. For example, index 6 (1 kHz) scales values by 32000 x 120 =
// 3,840,000.
constexpr std::array<double, 11> kAccumulation = {1, 2, 4, 8, 12, 24, 120, 240, 1200, 2400, 12000};

// Out-of-range indices use the nearest end of the bandwidth tables instead of reading past them.
int ClampBw(int bw) { return std::clamp(bw, 0, 10); }

void PutLE32(Bytes& out, double v) {
    // Rounds and then saturates to the int32 range before the cast, since converting an
    // out-of-range double to an integer is undefined. The bytes go out little-endian.
    const double r = std::nearbyint(v);
    const double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const auto w = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(r, lo, hi)));
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(w >> (8 * b)));
}

// The PC filters a raw-sample block with a 17-tap windowed sinc and demodulates a tone of period
// 8 samples: a tone z e^(j pi n / 4) decodes to K conj(z H), with H the filter's response at that
// frequency and K = 4 (1 - j (1 + sqrt 2)) from the fold and the quadrature sums.
cdouble RawToneGain() {
    cdouble weighted = 0;
    double total = 0;
    // Each tap is a sinc times a Blackman window. The taps are summed against a phasor turning
    // -pi/4 per tap and divided by their plain sum, giving H at the tone with unit gain at DC.
    for (int i = 0; i <= 16; ++i) {
        const int c = i - 8;
        const double tap = (c == 0 ? 0.816814089 : std::sin(0.816814089 * c) / c) *
                           (0.42 - 0.5 * std::cos(6.2831853 * i / 16) + 0.08 * std::cos(12.5663706 * i / 16));
        weighted += tap * std::polar(1.0, -kPi / 4 * i);
        total += tap;
    }
    return weighted / total;
}

// Made as the simulator loads (in the library too, where a static made at first use would be made
// under the compiler's guard, which a child forked meanwhile would find taken for good).
const cdouble kRawToneGain = RawToneGain();
const cdouble kToneFold = 4.0 * cdouble(1.0, -(1.0 + std::sqrt(2.0)));

} // namespace

VirtualInstrument::VirtualInstrument(Clock& clock)
    : Store(BuildStoredMemory()), PlanMemory(kPlanMemoryBytes, 0), clock_(clock) {
    backend_ = MakeSimBackend(*this);
    RegisterCommands();
    RegisterIdentityQuery(*this);
    InstallPlanPlayer(*this);
}

VirtualInstrument::~VirtualInstrument() = default;

FtdiBackend& VirtualInstrument::Backend() { return *backend_; }

void VirtualInstrument::SetPlanFrequencies(const std::vector<double>& freqs) {
    Plan.clear();
    for (double f : freqs) Plan.push_back({f, f <= 900e3});
}

// ---- Commands and parsing

void VirtualInstrument::AddCommand(Command c) {
    // Letters stay unique in the table: re-adding them replaces the entry in place, keeping its
    // position.
    for (auto& t : table_)
        if (t.Letters == c.Letters) {
            t = std::move(c);
            return;
        }
    table_.push_back(std::move(c));
}

const VirtualInstrument::Command* VirtualInstrument::FindCommand(const std::string& letters) const {
    for (const auto& t : table_)
        if (t.Letters == letters) return &t;
    return nullptr;
}

void VirtualInstrument::Receive(const uint8_t* data, size_t n) {
    if (KeepTranscript) received_.insert(received_.end(), data, data + n);
    for (size_t i = 0; i < n; ++i) Feed(data[i]);
}

void VirtualInstrument::Feed(uint8_t b) {
    if (current_ < 0) {
        pending_.push_back(b);
        // Letters that start no command are dropped from the front until something fits again.
        while (!pending_.empty()) {
            // A command is chosen only when the pending letters match it exactly and no longer
            // command starts with them. If they are a prefix of a longer command, the parser waits
            // for more bytes. Otherwise the front letter is dropped; for example, X followed by AB
            // keeps AB.
            const std::string letters(pending_.begin(), pending_.end());
            int exact = -1;
            bool longer = false;
            for (size_t k = 0; k < table_.size(); ++k) {
                const std::string& l = table_[k].Letters;
                if (l == letters) exact = static_cast<int>(k);
                else if (l.size() > letters.size() && l.compare(0, letters.size(), letters) == 0) longer = true;
            }
            if (exact >= 0 && !longer) {
                current_ = exact;
                args_.clear();
                break;
            }
            if (longer) return; // more letters to come
            pending_.erase(pending_.begin());
        }
        if (current_ < 0) return;
    } else {
        args_.push_back(b);
    }
    const Command& c = table_[static_cast<size_t>(current_)];
    // ArgLength sees the argument bytes received so far, so the length can depend on earlier
    // arguments. A command needing none runs on its last letter.
    if (args_.size() < c.ArgLength(args_)) return;
    if (KeepTranscript) {
        Bytes whole = pending_;
        whole.insert(whole.end(), args_.begin(), args_.end());
        commands_.push_back(std::move(whole));
    }
    // The arguments are moved out and the parser reset before Run, so the next byte starts a new
    // command whatever Run does.
    const Bytes args = std::move(args_);
    pending_.clear();
    args_.clear();
    current_ = -1;
    c.Run(*this, args);
}

std::vector<std::string> VirtualInstrument::CommandLetters() const {
    std::vector<std::string> out;
    for (const Bytes& c : commands_) {
        size_t n = 0;
        while (n < c.size() && n < 3 && std::isalpha(c[n])) ++n;
        out.emplace_back(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

void VirtualInstrument::ClearTranscript() {
    received_.clear();
    commands_.clear();
}

void VirtualInstrument::WritePlanMemory(uint32_t wordAddress, const uint8_t* data, size_t n) {
    // Addresses are in two-byte words. A write starting past the end is ignored, and one running
    // past the end is cut there.
    const size_t at = 2 * static_cast<size_t>(wordAddress);
    if (at >= PlanMemory.size()) return;
    std::memcpy(PlanMemory.data() + at, data, std::min(n, PlanMemory.size() - at));
}

// ---- Output and faults

void VirtualInstrument::Reply(const Bytes& bytes) { Emit(bytes.data(), bytes.size()); }

void VirtualInstrument::Emit(const uint8_t* data, size_t n) {
    // Silent output does not advance produced_, so fault positions scheduled later refer only to
    // output that is not silent.
    if (Silent) return;
    if (capture_) capture_->insert(capture_->end(), data, data + n);
    // While unplugged, bytes still count toward produced_ but are not queued.
    if (faults_.empty()) {
        if (!unplugged_) out_.insert(out_.end(), data, data + n);
        produced_ += n;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint64_t pos = produced_++;
        uint8_t b = data[i];
        bool keep = true;
        for (auto it = faults_.begin(); it != faults_.end();) {
            const OutputFault& f = *it;
            bool done = false;
            // Faults are keyed to absolute output positions. Insert adds its extra bytes before
            // the byte at its position. Drop and Corrupt affect at least one byte, and count bytes
            // from there, and are removed after their last byte.
            if (pos >= f.at) {
                switch (f.kind) {
                case OutputFault::Insert:
                    if (!unplugged_) out_.insert(out_.end(), f.extra.begin(), f.extra.end());
                    done = true;
                    break;
                case OutputFault::Drop:
                    keep = false;
                    done = pos + 1 >= f.at + f.count;
                    break;
                case OutputFault::Corrupt:
                    b = static_cast<uint8_t>(rng_() | 0x80); // never a valid acknowledge or letter
                    done = pos + 1 >= f.at + f.count;
                    break;
                }
            }
            it = done ? faults_.erase(it) : it + 1;
        }
        if (keep && !unplugged_) out_.push_back(b);
    }
}

void VirtualInstrument::DropOutput(size_t after, size_t count) {
    // after counts from the bytes already produced. For example, DropOutput(3, 2) on fresh output
    // removes the 4th and 5th bytes.
    faults_.push_back({OutputFault::Drop, produced_ + after, count, {}});
}
void VirtualInstrument::CorruptOutput(size_t after, size_t count) {
    faults_.push_back({OutputFault::Corrupt, produced_ + after, count, {}});
}
void VirtualInstrument::InsertOutput(size_t after, const Bytes& extra) {
    faults_.push_back({OutputFault::Insert, produced_ + after, 0, extra});
}
void VirtualInstrument::UnplugAfterOutput(size_t after, uint32_t forMs) {
    // Counts bytes the reader takes, not bytes produced. Take stops exactly there and then
    // unplugs.
    unplugAtTaken_ = taken_ + after;
    unplugAtTakenFor_ = forMs;
}

void VirtualInstrument::Unplug(uint32_t forMs) {
    unplugged_ = true;
    unplugAt_ = clock_.timeGetTime();
    unplugFor_ = forMs;
    ++generation_;
    // Pending output is discarded and the sweep ends. The time is noted so that Plugged can replug
    // after forMs.
    PurgeOutput();
    AbortSweep();
}

void VirtualInstrument::Replug() { unplugged_ = false; }

bool VirtualInstrument::Plugged() {
    // Replugging happens only when Plugged is called after forMs has elapsed; kForever never
    // replugs by time.
    if (unplugged_ && unplugFor_ != kForever && Clock::Elapsed(unplugAt_, clock_.timeGetTime()) >= unplugFor_)
        Replug();
    return !unplugged_;
}

size_t VirtualInstrument::Available() {
    // Pump runs first, so points already due are queued before the count is taken.
    Pump();
    return out_.size() - outHead_;
}

size_t VirtualInstrument::Take(uint8_t* out, size_t n) {
    if (unplugged_) return 0;
    size_t k = std::min(n, out_.size() - outHead_);
    // k is cut so that a read never passes the unplug position.
    if (unplugAtTaken_) k = static_cast<size_t>(std::min<uint64_t>(k, *unplugAtTaken_ - taken_));
    if (k > 0) std::memcpy(out, out_.data() + outHead_, k);
    outHead_ += k;
    taken_ += k;
    if (unplugAtTaken_ && taken_ == *unplugAtTaken_) {
        unplugAtTaken_.reset();
        Unplug(unplugAtTakenFor_);
    } else if (outHead_ == out_.size()) {
        out_.clear();
        outHead_ = 0;
    } else if (outHead_ > 65536 && outHead_ * 2 > out_.size()) {
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outHead_));
        outHead_ = 0;
    }
    return k;
}

void VirtualInstrument::PurgeOutput() {
    out_.clear();
    outHead_ = 0;
}

// ---- Sweeps

void VirtualInstrument::StartSweep(bool twoPort) {
    // Any non-zero TriggerMode waits for a release. With MsPerPoint at 0 or less, the whole plan
    // is emitted here at once.
    sweep_ = Sweep{true, settings.TriggerMode != 0, twoPort, 0, clock_.timeGetTime()};
    Pump();
}

void VirtualInstrument::AbortSweep() { sweep_.active = false; }

// Trigger releases only in modes 1 and 2, and ManualTrigger only in mode 4; every other call is
// ignored.
void VirtualInstrument::Trigger() { Release(settings.TriggerMode == 1 || settings.TriggerMode == 2); }

void VirtualInstrument::ManualTrigger() { Release(settings.TriggerMode == 4); }

void VirtualInstrument::Release(bool allowed) {
    if (!allowed || !sweep_.active || !sweep_.waiting) return;
    sweep_.waiting = false;
    // Point timing restarts from the release time.
    sweep_.start = clock_.timeGetTime();
    Pump();
}

void VirtualInstrument::Pump() {
    if (!sweep_.active || sweep_.waiting) return;
    size_t due = Plan.size();
    if (MsPerPoint > 0) {
        const double elapsed = Clock::Elapsed(sweep_.start, clock_.timeGetTime());
        // Points become due one per MsPerPoint. For example, 2.5 ms per point and 10 ms elapsed
        // make 4 points due.
        due = std::min(due, static_cast<size_t>(elapsed / MsPerPoint));
    }
    for (; sweep_.next < due && sweep_.active; ++sweep_.next) {
        const Bytes b = PointBytes(Plan[sweep_.next], sweep_.twoPort, true);
        Emit(b.data(), b.size());
    }
    if (sweep_.next >= Plan.size()) sweep_.active = false;
}

std::optional<uint32_t> VirtualInstrument::NextOutputDueIn() {
    if (!sweep_.active || sweep_.waiting || MsPerPoint <= 0 || sweep_.next >= Plan.size()) return std::nullopt;
    // Point next is due at (next + 1) x MsPerPoint, rounded up. For example, point 3 at 2.5 ms per
    // point is due at 10 ms, matching Pump.
    const double dueAt = std::ceil((static_cast<double>(sweep_.next) + 1) * MsPerPoint);
    const double elapsed = Clock::Elapsed(sweep_.start, clock_.timeGetTime());
    return static_cast<uint32_t>(std::max(0.0, dueAt - elapsed));
}

// ---- Point records

cdouble VirtualInstrument::Noisy(cdouble v) {
    // Noise scales with the square root of bandwidth from NoiseAt140k, so 10 kHz gives about 0.27
    // of it. The noise is split equally over the real and imaginary parts.
    const double sigma = NoiseAt140k * std::sqrt(kBandwidthHz[static_cast<size_t>(ClampBw(settings.BWIndex))] / 140e3);
    if (sigma <= 0) return v;
    std::normal_distribution<double> n(0.0, sigma / std::sqrt(2.0));
    return v + cdouble(n(rng_), n(rng_));
}

void VirtualInstrument::EncodeRecord(const Receivers& r, int bw, Bytes& out) const {
    // The four receivers are written in order, each as real then imaginary int32, for 32 bytes per
    // direction.
    const double scale = 32000.0 * kAccumulation[static_cast<size_t>(ClampBw(bw))];
    for (cdouble v : {r.a0, r.a3, r.b0, r.b3}) {
        PutLE32(out, v.real() * scale);
        PutLE32(out, v.imag() * scale);
    }
}

void VirtualInstrument::EncodeBlock(cdouble v, int bw, Bytes& out) const {
    const double scale = 32000.0 * kAccumulation[static_cast<size_t>(std::max(2, ClampBw(bw)))];
    // Inverting the decode makes K conj(z H) return v, since conj(conj(v / K) / H x H) x K = v.
    // Raw blocks use at least the accumulation of index 2.
    const cdouble z = std::conj(v / kToneFold) / kRawToneGain;
    for (int n = 0; n < 32; ++n) PutLE32(out, scale * (z * std::polar(1.0, kPi / 4 * n)).real());
}

double VirtualInstrument::Port2Gain(double freqHz) const {
    cdouble tracking = Errors(freqHz).ETT;
    if (HiBandPaths) tracking *= HiBandFactor(freqHz);
    // Only the magnitude is used: the receiver gain times |ETT|, with the high-band factor
    // included when it is enabled.
    return (ReceiverGain ? ReceiverGain(freqHz) : 1.0) * std::abs(tracking);
}

Bytes VirtualInstrument::PointBytes(const PlanPoint& p, bool twoPort, bool allowRaw) {
    TwelveTerms e = Errors(p.Freq);
    e.EX *= LeakageScale;
    e.EXRev *= LeakageScale;
    Receivers fwd, rev;
    const double amplitude = SourceAmplitude * p.Amplitude;
    // LevelDut gets the drive level in dB relative to unit amplitude, so 0.1 gives -20. The
    // amplitude is floored at 1e-15 to avoid the log of zero.
    const SParams dut = LevelDut ? LevelDut(p.Freq, 20 * std::log10(std::max(amplitude, 1e-15))) : Dut(p.Freq);
    SParams raw = RawSParams(dut, e);
    if (HiBandPaths) {
        // The transmission paths' factor as the PC's unknown-thru correction models it: on the
        // switch-corrected S21 and S12 alike (see HiBandFactor).
        const cdouble h = HiBandFactor(p.Freq);
        raw.S21 *= h;
        raw.S12 *= h;
    }
    ReceiversFor(raw, e, amplitude, fwd, rev);
    // ReceiverGain scales all four receivers in both directions equally, after the high-band
    // factor has been applied to the transmissions.
    if (ReceiverGain) {
        const double g = ReceiverGain(p.Freq);
        for (Receivers* r : {&fwd, &rev}) r->a0 *= g, r->a3 *= g, r->b0 *= g, r->b3 *= g;
    }
    Bytes out;
    out.reserve(twoPort ? 1024 : 512);
    const int bw = settings.BWIndex;
    // Forward comes first, and reverse is written only for two-port sweeps. Noise is added after
    // all gains, and a raw point gives four sample blocks instead of one record.
    for (Receivers* r : {&fwd, &rev}) {
        if (r == &rev && !twoPort) break;
        Receivers noisy{Noisy(r->a0), Noisy(r->a3), Noisy(r->b0), Noisy(r->b3)};
        if (allowRaw && p.Raw) {
            for (cdouble v : {noisy.a0, noisy.a3, noisy.b0, noisy.b3}) EncodeBlock(v, bw, out);
        } else {
            EncodeRecord(noisy, bw, out);
        }
    }
    return out;
}

} // namespace tam::sim

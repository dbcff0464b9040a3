/*
 * Reads sweep points off the link and turns receiver readings into S-parameter ratios.
 * ReadDirection reads one direction in stream order, either as eight 4-byte words decoded by
 * DecodeRecord or as four 128-byte raw blocks decoded by DecodeRawBlock. The raw blocks use the
 * session's RawFilterCoef, so InitRawFilter must run before any raw point is read. The sweep
 * readers combine one or two directions through FwdRatios, RevRatios or FullRatios and raise
 * overload warnings. PointReady holds processors back until enough bytes are queued.
 */
#include "instrument/point_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/complex_math.h"

namespace tam {
namespace {

// Compared with CMag of b3 in forward reads and of b0 in reverse reads.
constexpr double kOverloadMag = 4.99; // |b| of a forward or reverse reading
// Used by the two-port reader with the |Re|+|Im| sum, which is at least the magnitude and at most
// about 1.414 times it.
constexpr double kOverloadSum = 4.5;  // |Re b| + |Im b| in a two-port reading

// Status-bar warning of the program: panel 3, a beep unless one is already shown, then Timer2,
// whose tick restores the calibration state.
void Warn(Session& s, const char* text) {
    // The library build shows no warnings and leaves the timer alone.
    if (s.IsLibrary()) return;
    ShellServices& shell = s.shell();
    shell.SetStatusPanel(3, text);
    shell.RefreshStatusBar();
    // A running Timer2 means a warning is already up, so only a first warning beeps; StartTimer2
    // restarts it every time.
    if (!shell.Timer2Enabled()) shell.Beep();
    shell.StartTimer2();
}

double Manhattan(cdouble z) { return std::abs(z.real()) + std::abs(z.imag()); }

// One direction of a point, read in stream order: eight words, or four blocks, each through the
// link's time-outs. complete is false when any of them came back short (the instrument stopped
// sending): the missing bytes read as zeros.
RxValues ReadDirection(Session& s, int bwIndex, int rawFlag, bool& complete) {
    complete = true;
    if (rawFlag != 0) {
        std::array<cdouble, 4> v{};
        for (cdouble& x : v) {
            const std::string block = ReadBlock128(s);
            x = DecodeRawBlock({reinterpret_cast<const uint8_t*>(block.data()), block.size()}, bwIndex,
                               s.m().Inst.RawFilterCoef);
            // The block is still decoded when short; DecodeRawBlock pads it with zeros.
            complete = complete && block.size() == kBlockBytes;
        }
        return {v[0], v[1], v[2], v[3]};
    }
    std::array<uint8_t, kRecordBytes> rec{};
    for (size_t k = 0; k < 8; ++k) {
        const std::string w = ReadBytes(s, 4);
        // Copies only the bytes that arrived; rec starts zeroed, so a short word leaves zeros
        // behind.
        std::memcpy(rec.data() + 4 * k, w.data(), std::min<size_t>(w.size(), 4));
        complete = complete && w.size() == 4;
    }
    return DecodeRecord(rec, bwIndex);
}

RxValues ReadSinglePoint(Session& s, bool& complete) {
    SendCommand(s, "YU");
    return ReadDirection(s, s.m().Enh.BWIndex, 0, complete);
}

} // namespace

std::array<double, 17> RawFilterCoefficients() {
    std::array<double, 17> h;
    double sum = 0;
    // Taps are centred on c = i - 8; at c = 0 the sinc takes its limit, the constant itself. The
    // factor is a Blackman window over 16 intervals.
    for (int i = 0; i <= 16; ++i) {
        const int c = i - 8;
        const double sinc = c == 0 ? 0.816814089 : std::sin(0.816814089 * c) / c;
        h[static_cast<size_t>(i)] =
            sinc * (0.42 - 0.5 * std::cos(6.2831853 * i / 16) + 0.08 * std::cos(12.5663706 * i / 16));
        sum += h[static_cast<size_t>(i)];
    }
    // Normalising the sum to 1 gives the filter a DC gain of 1.
    for (double& x : h) x /= sum;
    return h;
}

void InitRawFilter(Session& s) { s.m().Inst.RawFilterCoef = RawFilterCoefficients(); }

cdouble DecodeRawBlock(std::span<const uint8_t> block, int bwIndex, const std::array<double, 17>& h) {
    std::array<uint8_t, kBlockBytes> b{};
    std::memcpy(b.data(), block.data(), std::min(block.size(), b.size()));
    // A bandwidth index of 0 or 1 decodes as 2; 5 stays 5.
    const int bw = std::max(bwIndex, 2);
    double x[32];
    // Each 8-byte pair gives one complex sample, laid out interleaved as 32 reals: x[2k] is real
    // and x[2k+1] is imaginary.
    for (size_t k = 0; k < 16; ++k) {
        const cdouble v = DecodeRxPair(std::span(b).subspan(8 * k, 4), std::span(b).subspan(8 * k + 4, 4), bw);
        x[2 * k] = v.real();
        x[2 * k + 1] = v.imag();
    }
    double y[32];
    // Outputs start at 16 so every tap reads x[i-j] with i - j ≥ 0; the first 16 outputs would
    // reach before the block.
    for (int i = 16; i < 32; ++i) {
        double acc = 0;
        for (int j = 0; j <= 16; ++j) acc += x[i - j] * h[static_cast<size_t>(j)];
        y[i] = acc;
    }
    // Folds outputs 24..31 onto 16..23 before the final combination.
    for (int i = 16; i < 24; ++i) y[i] += y[i + 8];
    const double a = y[16] + y[17], bb = y[18] + y[19], c = y[20] + y[21], d = y[22] + y[23];
    // Example: a = 1 and bb = c = d = 0 give (1, -1); bb = 1 alone gives (1, 1).
    return {(bb - d) + (a - c), (bb - d) - (a - c)};
}

RxValues DecodeRecord(std::span<const uint8_t> record, int bwIndex) {
    std::array<uint8_t, kRecordBytes> r{};
    std::memcpy(r.data(), record.data(), std::min(record.size(), r.size()));
    const std::span<const uint8_t> w(r);
    return {DecodeRxPair(w.subspan(0, 4), w.subspan(4, 4), bwIndex),
            DecodeRxPair(w.subspan(8, 4), w.subspan(12, 4), bwIndex),
            DecodeRxPair(w.subspan(16, 4), w.subspan(20, 4), bwIndex),
            DecodeRxPair(w.subspan(24, 4), w.subspan(28, 4), bwIndex)};
}

RxValues DecodeRawDirection(std::span<const uint8_t> blocks, int bwIndex, const std::array<double, 17>& coef) {
    std::array<cdouble, 4> v;
    for (size_t k = 0; k < 4; ++k) {
        // from is clamped so short input yields short or empty spans. For 300 bytes, block 2 gets
        // 44 bytes and block 3 gets none, and both decode zero-padded.
        const size_t from = std::min(blocks.size(), k * kBlockBytes);
        v[k] = DecodeRawBlock(blocks.subspan(from, std::min(kBlockBytes, blocks.size() - from)), bwIndex, coef);
    }
    return {v[0], v[1], v[2], v[3]};
}

void FwdRatios(const RxValues& f, cdouble& s11, cdouble& s21) {
    s11 = CDiv(f.b0, f.a0);
    s21 = CDiv(f.b3, f.a0);
}

void RevRatios(const RxValues& r, cdouble& s22, cdouble& s12) {
    s22 = CDiv(r.b3, r.a3);
    s12 = CDiv(r.b0, r.a3);
}

void FullRatios(const RxValues& f, const RxValues& r, cdouble& s11, cdouble& s21, cdouble& s12, cdouble& s22) {
    // Switch terms are sw = a3/a0 forward and swRev = a0/a3 reverse. When both are zero, d = 1 and
    // the results equal the plain ratios.
    const cdouble sw = CDiv(f.a3, f.a0), swRev = CDiv(r.a0, r.a3);
    const cdouble d = 1.0 - CMul(swRev, sw);
    cdouble m11, m21, m22, m12;
    FwdRatios(f, m11, m21);
    RevRatios(r, m22, m12);
    s11 = CDiv(m11 - CMul(m12, sw), d);
    s21 = CDiv(m21 - CMul(m22, sw), d);
    s12 = CDiv(m12 - CMul(m11, swRev), d);
    s22 = CDiv(m22 - CMul(m21, swRev), d);
}

bool PointReady(Session& s, int counter, bool twoPort) {
    const SweepPlan& plan = s.m().Plan;
    // Counters past the plan, or past kMaxPoints, never read.
    if (counter < 0 || counter >= std::min<int>(plan.NumPoints, kMaxPoints)) return false;
    const bool raw = plan.RawPointFlag[static_cast<size_t>(counter)] != 0;
    // Half a point's bytes: a plain forward point needs 16, a raw two-port point 512/2·2 = 512.
    const int32_t half = static_cast<int32_t>((raw ? kRawDirectionBytes : kRecordBytes) / 2) * (twoPort ? 2 : 1);
    return RxQueueCount(s) >= half;
}

bool ReadFwdPoint(Session& s, cdouble& s11, cdouble& s21, int bwIndex, int rawFlag) {
    bool complete;
    const RxValues f = ReadDirection(s, bwIndex, rawFlag, complete);
    FwdRatios(f, s11, s21);
    if (CMag(f.b3) > kOverloadMag) Warn(s, "Port 2 Overload!");
    return complete;
}

bool ReadRevPoint(Session& s, cdouble& s22, cdouble& s12, int bwIndex, int rawFlag) {
    bool complete;
    const RxValues r = ReadDirection(s, bwIndex, rawFlag, complete);
    RevRatios(r, s22, s12);
    if (CMag(r.b0) > kOverloadMag) Warn(s, "Port 1 Overload!");
    return complete;
}

bool ReadFullPoint(Session& s, cdouble& s11, cdouble& s21, cdouble& s12, cdouble& s22, int bwIndex, int rawFlag) {
    bool fwdComplete, revComplete;
    const RxValues f = ReadDirection(s, bwIndex, rawFlag, fwdComplete);
    // Forward before reverse, matching the order the instrument sends them.
    const RxValues r = ReadDirection(s, bwIndex, rawFlag, revComplete);
    FullRatios(f, r, s11, s21, s12, s22);
    if (Manhattan(f.b3) > kOverloadSum) Warn(s, "Port 2 Overload!");
    if (Manhattan(f.b0) > kOverloadSum) Warn(s, "Port 1 Overload!");
    return fwdComplete && revComplete;
}

bool ReadRawPoint(Session& s, RxValues& fwd, RxValues& rev, int bwIndex, int rawFlag) {
    bool fwdComplete, revComplete;
    fwd = ReadDirection(s, bwIndex, rawFlag, fwdComplete);
    rev = ReadDirection(s, bwIndex, rawFlag, revComplete);
    return fwdComplete && revComplete;
}

void ReadRefLevel(Session& s, cdouble& a0) {
    bool complete;
    // A short read is not reported here; a0 then holds whatever the zero padding decodes to.
    a0 = ReadSinglePoint(s, complete).a0;
}

bool ReadPort2Level(Session& s, cdouble& b3) {
    bool complete;
    b3 = ReadSinglePoint(s, complete).b3;
    return complete;
}

bool ReadS21Now(Session& s, cdouble& s21, double& magnitude) {
    bool complete;
    const RxValues f = ReadSinglePoint(s, complete);
    s21 = CDiv(f.b3, f.a0);
    // The magnitude is of b3 alone, not of the ratio.
    magnitude = CMag(f.b3);
    return complete;
}

} // namespace tam

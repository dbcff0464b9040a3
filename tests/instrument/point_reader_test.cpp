/*
 * Tests the layer that turns the instrument's byte stream into complex receiver values and
 * S-parameters. The helpers write little-endian 32-bit words into records of four complex receiver
 * values and into 32-sample raw blocks, which DecodeRecord and DecodeRawBlock (with the filter
 * from RawFilterCoefficients) turn back into values. The tests check the filter's shape and a
 * block decoded by hand, then the decoders' scaling and their handling of short input, then the
 * ratio functions with and without switch terms. Last come the readers against a SimRig virtual
 * instrument: whole sweeps, silence, points cut short, overload warnings and PointReady's byte
 * thresholds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/point_reader.h"
#include "instrument/sim_rig.h"
#include "model/complex_math.h"

using namespace tam;
using test::SimRig;

namespace {

// Computed once and shared by every test: 17 taps, indexed 0 to 16, which the tests compare
// against and decode with.
const auto kCoef = RawFilterCoefficients();

// Least significant byte first. Casting to uint32_t before shifting keeps negative words well
// defined, so -1 comes out as four 0xff bytes.
void PutWord(sim::Bytes& out, int32_t w) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * b)));
}

// A record of decoded values at bandwidth index 0 (a word of 32000 is 1.0).
sim::Bytes Record(cdouble a0, cdouble a3, cdouble b0, cdouble b3) {
    // Each value adds two words, real part then imaginary, in the order a0, a3, b0, b3, so one
    // record is 32 bytes. lround rounds to the nearest word, so 0.25 becomes 8000.
    sim::Bytes r;
    for (cdouble v : {a0, a3, b0, b3}) {
        PutWord(r, static_cast<int32_t>(std::lround(v.real() * 32000)));
        PutWord(r, static_cast<int32_t>(std::lround(v.imag() * 32000)));
    }
    return r;
}

// One 4-byte word per sample, so the usual 32 samples give a 128-byte block.
sim::Bytes Block(const std::vector<int32_t>& samples) {
    sim::Bytes b;
    for (int32_t x : samples) PutWord(b, x);
    return b;
}

// The default bandwidth index 2 is the one at which the hand-decoded block below treats word
// 128000 as 1.0.
cdouble Decode(const std::vector<int32_t>& samples, int bw = 2) { return DecodeRawBlock(Block(samples), bw, kCoef); }

// A cosine of pi/4 rad per sample, so its period is eight samples. advance shifts it by whole
// samples, so an advance of 2 is a quarter period. The amplitude is in word units.
std::vector<int32_t> Tone(double amplitude, double phase, int advance = 0) {
    std::vector<int32_t> x(32);
    for (int n = 0; n < 32; ++n)
        x[n] = static_cast<int32_t>(std::lround(amplitude * std::cos(3.14159265358979 / 4 * (n + advance) + phase)));
    return x;
}

// The real and imaginary parts are checked separately, so the complex error can reach tol times
// sqrt 2.
void ExpectNear(cdouble got, cdouble want, double tol) {
    EXPECT_NEAR(got.real(), want.real(), tol);
    EXPECT_NEAR(got.imag(), want.imag(), tol);
}

} // namespace

TEST(RawFilter, CoefficientsAreASymmetricLowPassOfUnitSum) {
    double sum = 0;
    for (int i = 0; i <= 16; ++i) {
        sum += kCoef[i];
        EXPECT_NEAR(kCoef[i], kCoef[16 - i], 1e-7); // the literal 6.2831853 is not quite 2 pi
    }
    EXPECT_NEAR(sum, 1.0, 1e-15);
    // max_element returns the first largest tap, so this also requires that no earlier tap equals
    // the centre tap 8 of the 17.
    EXPECT_EQ(std::max_element(kCoef.begin(), kCoef.end()) - kCoef.begin(), 8);
    test::TestSession ts;
    // InitRawFilter must store exactly the same table in the session's model that the tests decode
    // with.
    InitRawFilter(ts.s);
    EXPECT_EQ(ts.m().Inst.RawFilterCoef, kCoef);
}

// The coefficients written out to six places, and one block decoded by hand from them: a single
// sample of 1.0 (word 128000 at bandwidth index 2) at x(16), the first word of pair 8. Filtered,
// y(i) = h(i - 16); folded, y(16 + k) = h(k) + h(k + 8). So A = h0 + h8 + h1 + h9 = 0.485089,
// B = h2 + h10 + h3 + h11 = 0.150447, C = h4 + h12 + h5 + h13 = 0.022226,
// D = h6 + h14 + h7 + h15 = 0.342238, and the value is (B - D) + (A - C) = 0.271072 plus
// j ((B - D) - (A - C)) = -0.654654 j.
TEST(RawFilter, PinnedCoefficientsAndAHandDecodedBlock) {
    const double h[17] = {0.000000,  -0.000362, -0.003518, -0.009006, -0.003446, 0.038124,
                          0.124847,  0.221271,  0.264180,  0.221271,  0.124847,  0.038124,
                          -0.003446, -0.009006, -0.003518, -0.000362, 0.000000};
    // 5e-7 is half a unit in the sixth decimal place, the precision of the table.
    for (int i = 0; i <= 16; ++i) EXPECT_NEAR(kCoef[i], h[i], 5e-7) << "h" << i;

    std::vector<int32_t> x(32, 0);
    x[16] = 128000;
    ExpectNear(Decode(x), cdouble(0.271072, -0.654654), 5e-6);
    // -256000 is -2 times the single sample above, so by linearity the expected value is -2 times
    // the first, and the tolerance is doubled to match.
    x[16] = -256000;
    ExpectNear(Decode(x), cdouble(-0.542144, 1.309308), 1e-5);
}

TEST(DecodeRawBlock, RejectsConstantsIsLinearAndTurnsWithTheSignal) {
    // The decoded value is built from differences of the folded sums, and a constant input makes
    // those sums equal, so the result should vanish.
    ExpectNear(Decode(std::vector<int32_t>(32, 123456)), 0, 1e-12);

    const auto x = Tone(1e6, 0.3), y = Tone(4e5, -1.1);
    std::vector<int32_t> mix(32);
    // The words stay well inside int32: at most 2e6 + 1.2e6.
    for (int n = 0; n < 32; ++n) mix[n] = 2 * x[n] - 3 * y[n];
    ExpectNear(Decode(mix), 2.0 * Decode(x) - 3.0 * Decode(y), 1e-9);

    // The same tone two samples earlier: a quarter period, the result times -j.
    const cdouble base = Decode(Tone(1e6, 0.3)), early = Decode(Tone(1e6, 0.3, 2));
    // The tone must decode to something clearly non-zero, or the relative tolerance in the next
    // check would test nothing.
    EXPECT_GT(std::abs(base), 1.0);
    ExpectNear(early, cdouble(0, -1) * base, 1e-5 * std::abs(base));
}

TEST(DecodeRawBlock, UsesBandwidthIndexTwoAtLeastAndReadsShortBlocksAsZeros) {
    const auto x = Tone(1e6, 0.7);
    // Indices below 2 are treated as 2, so the results are bit-identical.
    EXPECT_EQ(Decode(x, 0), Decode(x, 2));
    EXPECT_EQ(Decode(x, 1), Decode(x, 2));
    // Index 3 halves the scale: the same words decode to half the value.
    ExpectNear(Decode(x, 3), 0.5 * Decode(x, 2), 1e-12);
    sim::Bytes b = Block(x);
    // 64 bytes keep the first 16 of the 32 words. The result must equal the block whose last 16
    // samples are zero.
    b.resize(64);
    auto padded = x;
    std::fill(padded.begin() + 16, padded.end(), 0);
    EXPECT_EQ(DecodeRawBlock(b, 2, kCoef), Decode(padded));
}

TEST(DecodeRecord, WordsScaleWithTheBandwidthIndex) {
    const sim::Bytes r = Record({1, 0}, {0, -1}, {0.5, 0.25}, {-2, 3});
    // The chosen values are exact in binary and land on whole words at index 0, so exact equality
    // holds.
    const RxValues v = DecodeRecord(r, 0);
    EXPECT_EQ(v.a0, cdouble(1, 0));
    EXPECT_EQ(v.a3, cdouble(0, -1));
    EXPECT_EQ(v.b0, cdouble(0.5, 0.25));
    EXPECT_EQ(v.b3, cdouble(-2, 3));
    // The same word 32000 reads as 0.25 at index 2, a quarter of its index-0 value.
    EXPECT_EQ(DecodeRecord(r, 2).a0, cdouble(0.25, 0));
    // The first 8 bytes hold only a0's two words, so b3 has no bytes and reads as zero.
    EXPECT_EQ(DecodeRecord(sim::Bytes(r.begin(), r.begin() + 8), 0).b3, cdouble(0, 0)); // short: zeros
}

TEST(FullRatios, TakeTheSwitchTermsOut) {
    // Without switch terms the full point gives the plain ratios.
    const RxValues f{{0.8, 0.1}, 0, {0.2, -0.3}, {0.5, 0.5}}, r{0, {0.9, -0.2}, {0.1, 0.4}, {-0.3, 0.2}};
    cdouble s11, s21, s12, s22, p11, p21, p22, p12;
    FullRatios(f, r, s11, s21, s12, s22);
    FwdRatios(f, p11, p21);
    RevRatios(r, p22, p12);
    EXPECT_EQ(s11, p11);
    EXPECT_EQ(s21, p21);
    EXPECT_EQ(s12, p12);
    EXPECT_EQ(s22, p22);
    EXPECT_EQ(p11, CDiv(f.b0, f.a0));

    // With switch terms, the receivers of a known raw matrix give it back.
    const sim::SParams raw{{0.3, -0.2}, {0.6, 0.1}, {0.55, 0.12}, {-0.1, 0.25}};
    const sim::TwelveTerms e = sim::DefaultErrorModel()(3e9);
    sim::Receivers fwd, rev;
    // The receiver readings that the box with this error model would give for raw. FullRatios must
    // recover raw to rounding error.
    sim::ReceiversFor(raw, e, 1.0, fwd, rev);
    FullRatios({fwd.a0, fwd.a3, fwd.b0, fwd.b3}, {rev.a0, rev.a3, rev.b0, rev.b3}, s11, s21, s12, s22);
    ExpectNear(s11, raw.S11, 1e-14);
    ExpectNear(s21, raw.S21, 1e-14);
    ExpectNear(s12, raw.S12, 1e-14);
    ExpectNear(s22, raw.S22, 1e-14);
}

TEST(ReadPoints, SweepThroughTheVirtualInstrumentGivesTheDevice) {
    // Each bandwidth index gets its own fresh rig.
    for (int bw : {0, 4, 10}) {
        SCOPED_TRACE(bw);
        SimRig r;
        InitRawFilter(r.s());
        // With an ideal box the ratios read are the device's own parameters.
        r.vi.Errors = sim::IdealErrorModel();
        r.vi.Dut = sim::Lowpass(2e9);
        r.vi.settings.BWIndex = bw;
        const std::vector<double> freqs = {300e3, 1e9, 2e9, 4e9};
        r.vi.SetPlanFrequencies(freqs);
        SendCommand(r.s(), "A");
        for (double f : freqs) {
            cdouble s11, s21, s12, s22;
            // The last argument picks raw-sample reading for points at or below 900 kHz, so the
            // 300 kHz point goes through DecodeRawBlock and the others through records.
            ReadFullPoint(r.s(), s11, s21, s12, s22, bw, f <= 900e3 ? 1 : 0);
            const sim::SParams d = r.vi.Dut(f);
            const double tol = 1e-4; // word quantisation
            ExpectNear(s11, d.S11, tol);
            ExpectNear(s21, d.S21, tol);
            ExpectNear(s12, d.S12, tol);
            ExpectNear(s22, d.S22, tol);
        }
        // Each point read consumed exactly its bytes, and the clock never moved, so no read had to
        // wait.
        EXPECT_EQ(RxQueueCount(r.s()), 0);
        EXPECT_EQ(r.Now(), 0u);
    }
}

TEST(ReadPoints, ForwardSweepAndSinglePointReads) {
    SimRig r;
    InitRawFilter(r.s());
    r.vi.Errors = sim::IdealErrorModel();
    r.vi.Dut = sim::Attenuator(6, 1e-9);
    r.vi.SourceAmplitude = 0.8;
    r.vi.SetPlanFrequencies({500e3, 1.5e9});
    SendCommand(r.s(), "F");
    cdouble s11, s21;
    // The 500 kHz point is read from raw samples and the 1.5 GHz point from a record.
    for (int raw : {1, 0}) {
        ReadFwdPoint(r.s(), s11, s21, 0, raw);
        // The attenuation of 6 dB gives a magnitude of 10^(-6/20), about 0.501.
        EXPECT_NEAR(std::abs(s21), std::pow(10, -6.0 / 20), 1e-4);
        EXPECT_NEAR(std::abs(s11), 0, 1e-4);
    }
    SendCommand(r.s(), std::string("YN\x00\x02", 4));
    cdouble a0, b3;
    double mag;
    ReadRefLevel(r.s(), a0);
    // The reference receiver reads the source amplitude set above.
    ExpectNear(a0, 0.8, 1e-4);
    ReadPort2Level(r.s(), b3);
    ReadS21Now(r.s(), s21, mag);
    // ReadS21Now reports the port-2 magnitude that ReadPort2Level read just before.
    EXPECT_NEAR(mag, std::abs(b3), 1e-12);
    ExpectNear(s21, r.vi.Dut(1.5e9).S21, 1e-4);
    // Each of the three single reads sends its own YU command.
    EXPECT_EQ(r.vi.CommandLetters(), (std::vector<std::string>{"F", "YN", "YU", "YU", "YU"}));
}

TEST(ReadPoints, SilentInstrumentIsReportedAfterEveryWordsTimeOuts) {
    SimRig r;
    r.vi.Silent = true;
    cdouble s11, s21;
    // On failure the reader returns false and leaves both outputs at zero.
    EXPECT_FALSE(ReadFwdPoint(r.s(), s11, s21, 0, 0));
    EXPECT_EQ(s11, cdouble(0, 0));
    EXPECT_EQ(s21, cdouble(0, 0));
    // Each of the record's eight words is read through its time-out, a recovery and a second pass.
    EXPECT_EQ(r.Now(), 8 * (4000u + 101 + 2001 + 4000));
}

TEST(ReadPoints, ReadersReportWhetherTheWholePointArrived) {
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw-sample point" : "plain point");
        SimRig r;
        InitRawFilter(r.s());
        r.vi.SetPlanFrequencies({raw ? 500e3 : 1e9, raw ? 800e3 : 2e9});
        // How many bytes one direction of a point takes in this case's format.
        const size_t direction = raw ? kRawDirectionBytes : kRecordBytes;
        // Three whole directions (forward and reverse of point 1, forward of point 2) plus 6 bytes
        // get through. All output after that is dropped.
        r.vi.DropOutput(3 * direction + 6, 1u << 30); // the second point's reverse direction stops short
        SendCommand(r.s(), "A");
        cdouble s11, s21, s12, s22;
        EXPECT_TRUE(ReadFwdPoint(r.s(), s11, s21, 0, raw));
        EXPECT_TRUE(ReadRevPoint(r.s(), s22, s12, 0, raw));
        EXPECT_TRUE(ReadFwdPoint(r.s(), s11, s21, 0, raw));
        EXPECT_FALSE(ReadRevPoint(r.s(), s22, s12, 0, raw));
        SendCommand(r.s(), "A");
        // The drop count is far larger than any sweep, so the new sweep's bytes are lost too.
        EXPECT_FALSE(ReadFullPoint(r.s(), s11, s21, s12, s22, 0, raw)); // nothing arrives any more
    }
}

// The cases show the forward reader judging b3 by magnitude: 2.3+2.3j has a magnitude of about
// 3.25 and raises no warning. The two-port reader warns on the same value, whose parts sum to 4.6.
// When both ports exceed, only the Port 1 text and a single beep remain.
TEST(ReadPoints, OverloadWarnings) {
    const cdouble ok = {1, 0};
    struct Case {
        const char* name;
        char reader; // 'F' forward, 'R' reverse, 'A' two-port
        cdouble b0, b3;
        const char* panel3; // "" for none
        int beeps;
    } cases[] = {
        {"forward |b3| 4.99", 'F', ok, {4.99, 0}, "", 0},
        {"forward |b3| 4.991", 'F', ok, {4.991, 0}, "Port 2 Overload!", 1},
        {"forward |b3| 4.6 by the sum only", 'F', ok, {2.3, 2.3}, "", 0},
        {"two-port sum 4.6", 'A', ok, {2.3, 2.3}, "Port 2 Overload!", 1},
        {"two-port both ports", 'A', {3, -2}, {2.3, 2.3}, "Port 1 Overload!", 1},
        {"reverse |b0'| 5", 'R', {0, 5}, ok, "Port 1 Overload!", 1},
    };
    for (const Case& c : cases) {
        // The library profile must stay quiet: no panel text, no beep, no timer.
        for (Profile p : {Profile::Program, Profile::Library}) {
            SCOPED_TRACE(std::string(c.name) + (p == Profile::Library ? " (library)" : ""));
            SimRig r(p);
            // Only the first record carries the case's values. The two-port reader needs a second,
            // plain record for its reverse direction.
            const sim::Bytes rec = Record(ok, ok, c.b0, c.b3);
            r.vi.Reply(rec);
            if (c.reader == 'A') r.vi.Reply(Record(ok, ok, ok, ok));
            cdouble x1, x2, x3, x4;
            if (c.reader == 'F') ReadFwdPoint(r.s(), x1, x2, 0, 0);
            if (c.reader == 'R') ReadRevPoint(r.s(), x1, x2, 0, 0);
            if (c.reader == 'A') ReadFullPoint(r.s(), x1, x2, x3, x4, 0, 0);
            const bool program = p == Profile::Program;
            EXPECT_EQ(r.ts.shell.StatusPanel(3), program ? c.panel3 : "");
            EXPECT_EQ(r.ts.shell.beeps, program ? c.beeps : 0);
            // timer2 runs only when a warning actually beeped.
            EXPECT_EQ(r.ts.shell.timer2, program && c.beeps > 0);
        }
    }
}

// Readiness needs half a point's bytes. For a record point that is 32 of a two-port point's 64, or
// 16 for one port. Point 1 is flagged raw and needs 512 for two ports or 256 for one. A counter at
// NumPoints, or a negative one, is never ready, however much is queued.
TEST(PointReady, WaitsForHalfAPointAndNeverPassesNumPoints) {
    SimRig r;
    r.m().Plan.NumPoints = 2;
    r.m().Plan.RawPointFlag[1] = 1;
    struct Case {
        int counter;
        bool twoPort;
        size_t queued;
        bool ready;
    } cases[] = {{0, true, 31, false}, {0, true, 32, true}, {0, false, 16, true}, {0, false, 15, false},
                 {1, true, 511, false}, {1, true, 512, true}, {1, false, 256, true}, {2, true, 5000, false},
                 {-1, true, 5000, false}};
    for (const Case& c : cases) {
        // Emptying the queue first stops each case's bytes from adding to the previous case's.
        PurgeUSB(r.s());
        r.vi.Reply(sim::Bytes(c.queued, 0));
        EXPECT_EQ(PointReady(r.s(), c.counter, c.twoPort), c.ready) << c.counter << " " << c.queued;
    }

    // A sweep with surplus points: the reads stop at NumPoints and leave the rest queued.
    PurgeUSB(r.s());
    r.m().Plan.RawPointFlag[1] = 0;
    r.m().Plan.NumPoints = kMaxPoints;
    // The instrument's plan has three points more than NumPoints allows.
    r.vi.SetPlanFrequencies(std::vector<double>(kMaxPoints + 3, 1e9));
    SendCommand(r.s(), "A");
    int counter = 0;
    cdouble s11, s21, s12, s22;
    while (PointReady(r.s(), counter, true)) {
        ++counter;
        ReadFullPoint(r.s(), s11, s21, s12, s22, 0, 0);
    }
    EXPECT_EQ(counter, kMaxPoints);
    // The three surplus two-port points stay queued at 64 bytes each.
    EXPECT_EQ(RxQueueCount(r.s()), 3 * 64);
}

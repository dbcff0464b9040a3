/*
 * Models the measured set-up as functions of frequency: devices are cascaded chain matrices turned
 * into S-parameters, error models give the twelve terms and switch terms, RawSParams passes a
 * device through them, and ReceiversFor turns the raw result into receiver waves. Each model is a
 * lambda that holds its parameters by value and can be called at any frequency in any order.
 */
#include "sim/rf_model.h"

#include <array>
#include <cmath>

namespace tam::sim {
namespace {

constexpr double kTwoPi = 6.283185307179586;
const cdouble kJ(0, 1);

// exp(-j 2 pi f delay) times a magnitude that grows gently with frequency.
cdouble Term(double f, double mag, double delay, double slope = 0.3) {
    // Magnitude runs from mag at 0 Hz to mag (1 + slope) at 6 GHz, e.g. 0.90 with slope -0.2 gives
    // 0.72; a 0.5 ns delay lags half a turn at 1 GHz.
    return mag * (1 + slope * f / 6e9) * std::exp(-kJ * (kTwoPi * f * delay));
}

// Chain (ABCD) matrix of a two-port, normalised to 50 ohm.
using Abcd = std::array<cdouble, 4>;

Abcd Mul(const Abcd& x, const Abcd& y) {
    return {x[0] * y[0] + x[1] * y[2], x[0] * y[1] + x[1] * y[3], x[2] * y[0] + x[3] * y[2],
            x[2] * y[1] + x[3] * y[3]};
}
Abcd Series(cdouble z) { return {1.0, z, 0.0, 1.0}; }
Abcd Shunt(cdouble y) { return {1.0, 0.0, y, 1.0}; }
Abcd Line(double zc, double f, double delay) {
    const double bl = kTwoPi * f * delay;
    return {std::cos(bl), kJ * zc * std::sin(bl), kJ * std::sin(bl) / zc, std::cos(bl)};
}
// Unit (50-ohm) reference, filled in SParams order S11, S21, S12, S22; for a series z, den = 2 + z
// so S21 = 2/(2 + z), and a reciprocal matrix (AD - BC = 1) gives S12 = S21.
SParams ToS(const Abcd& t) {
    const cdouble den = t[0] + t[1] + t[2] + t[3];
    return {(t[0] + t[1] - t[2] - t[3]) / den, 2.0 / den, 2.0 * (t[0] * t[3] - t[1] * t[2]) / den,
            (-t[0] + t[1] - t[2] + t[3]) / den};
}

} // namespace

ErrorModel DefaultErrorModel() {
    return [](double f) {
        TwelveTerms e;
        e.ED = Term(f, 0.05, 0.3e-9);
        e.ES = Term(f, 0.08, 0.5e-9);
        e.ERT = Term(f, 0.90, 2.0e-9, -0.2);
        e.EX = Term(f, 2e-4, 1.1e-9);
        e.ETT = Term(f, 0.85, 4.0e-9, -0.25);
        e.EDRev = Term(f, 0.045, 0.35e-9);
        e.ESRev = Term(f, 0.07, 0.45e-9);
        e.ERTRev = Term(f, 0.88, 2.2e-9, -0.2);
        e.EXRev = Term(f, 1.5e-4, 1.3e-9);
        // Four receivers: once the switch terms are out, each load match is the other port's
        // source match and the tracking products agree (the eight-term box), plus leakage.
        e.EL = e.ESRev;
        e.ELRev = e.ES;
        // This keeps ETT ETTRev equal to ERT ERTRev, the tracking condition of the eight-term box.
        e.ETTRev = e.ERT * e.ERTRev / e.ETT;
        e.GammaF = Term(f, 0.10, 0.7e-9);
        e.GammaR = Term(f, 0.12, 0.8e-9);
        return e;
    };
}

std::function<double(double freqHz)> NominalReceiverGain(const ErrorModel& e) {
    return [e](double f) {
        struct Nominal {
            double f, ref, port2;
        };
        static constexpr std::array<Nominal, 4> kNominal{{
            {1e6, -6.1, -2.3}, {1e9, -2.4, 0.7}, {3e9, -2.4, -0.4}, {6e9, -0.5, 0.9}}};
        // At or below the first frequency the first entry holds, and above the last the last one
        // does; in between the loop interpolates, e.g. 2 GHz gives t = 0.5, reference -2.4 dB and
        // port 2 +0.15 dB.
        Nominal n = f <= kNominal.front().f ? kNominal.front() : kNominal.back();
        for (size_t i = 1; i < kNominal.size(); ++i) {
            const Nominal& lo = kNominal[i - 1];
            const Nominal& hi = kNominal[i];
            if (f > lo.f && f <= hi.f) {
                const double t = (f - lo.f) / (hi.f - lo.f);
                n = {f, lo.ref + t * (hi.ref - lo.ref), lo.port2 + t * (hi.port2 - lo.port2)};
            }
        }
        const double trackingDb = 20 * std::log10(std::abs(e(f).ETT));
        // Halving the dB sum and dividing by 20 makes an amplitude gain, e.g. a -4 dB sum gives
        // 10^(-0.1), about 0.794.
        return std::pow(10.0, (n.ref + n.port2 - trackingDb) / 2 / 20);
    };
}

ErrorModel IdealErrorModel() {
    return [](double) {
        TwelveTerms e{};
        e.ERT = e.ETT = e.ERTRev = e.ETTRev = 1.0;
        return e;
    };
}

SParams RawSParams(const SParams& d, const TwelveTerms& e) {
    const cdouble det = d.S11 * d.S22 - d.S12 * d.S21;
    const cdouble denF = 1.0 - e.ES * d.S11 - e.EL * d.S22 + e.ES * e.EL * det;
    const cdouble denR = 1.0 - e.ESRev * d.S22 - e.ELRev * d.S11 + e.ESRev * e.ELRev * det;
    SParams m;
    m.S11 = e.ED + e.ERT * (d.S11 - e.EL * det) / denF;
    m.S21 = e.EX + e.ETT * d.S21 / denF;
    m.S22 = e.EDRev + e.ERTRev * (d.S22 - e.ELRev * det) / denR;
    m.S12 = e.EXRev + e.ETTRev * d.S12 / denR;
    return m;
}

void ReceiversFor(const SParams& raw, const TwelveTerms& e, double amplitude, Receivers& fwd, Receivers& rev) {
    fwd.a0 = amplitude;
    // Port 2's outgoing wave returns as a3 = GammaF b3, so b3 = S21 a0 + S22 a3 is solved for b3;
    // the reverse lines mirror this with GammaR.
    fwd.b3 = raw.S21 * amplitude / (1.0 - raw.S22 * e.GammaF);
    fwd.a3 = e.GammaF * fwd.b3;
    fwd.b0 = raw.S11 * amplitude + raw.S12 * fwd.a3;
    rev.a3 = amplitude;
    rev.b0 = raw.S12 * amplitude / (1.0 - raw.S11 * e.GammaR);
    rev.a0 = e.GammaR * rev.b0;
    rev.b3 = raw.S22 * amplitude + raw.S21 * rev.a0;
}

DutModel Thru() {
    return [](double) { return SParams{0.0, 1.0, 1.0, 0.0}; };
}

DutModel Attenuator(double lossDb, double delaySec) {
    return [=](double f) {
        const cdouble t = std::pow(10.0, -lossDb / 20) * std::exp(-kJ * (kTwoPi * f * delaySec));
        return SParams{0.0, t, t, 0.0};
    };
}

DutModel MismatchedAttenuator(double lossDb) {
    return [=](double f) {
        const cdouble t = std::pow(10.0, -lossDb / 20) * std::exp(-kJ * (kTwoPi * f * 100e-12));
        return SParams{0.12 * std::exp(-kJ * (kTwoPi * f * 60e-12)), t, t,
                       0.09 * std::exp(kJ * (0.5 - kTwoPi * f * 80e-12))};
    };
}

DutModel Reflects(cdouble gamma1, cdouble gamma2) {
    return [=](double) { return SParams{gamma1, 0.0, 0.0, gamma2}; };
}

DutModel Bandpass(double centreHz, double bandwidthHz) {
    // A series resonator between the ports: its normalised reactance reaches +-2 at the band edges.
    return [=](double f) {
        const double q = centreHz / bandwidthHz;
        // Zero at the centre, so S21 = 1; at a band edge |z| = 2, so S21 = 2/(2 + 2j), magnitude
        // 1/sqrt(2), the 3 dB point.
        const cdouble z = kJ * (2 * q * (f / centreHz - centreHz / f));
        return ToS(Series(z));
    };
}

DutModel Lowpass(double cutoffHz) {
    // Butterworth ladder, shunt capacitor first: g = 0.618, 1.618, 2, 1.618, 0.618.
    return [=](double f) {
        const double w = f / cutoffHz;
        const double g[5] = {0.618, 1.618, 2.0, 1.618, 0.618};
        Abcd t = {1.0, 0.0, 0.0, 1.0};
        // Even k are shunt capacitors and odd k series inductors, each j w g; at w = 0 every
        // section is the identity and the ladder is a thru.
        for (int k = 0; k < 5; ++k) t = Mul(t, k % 2 == 0 ? Shunt(kJ * (w * g[k])) : Series(kJ * (w * g[k])));
        return ToS(t);
    };
}

DutModel SteppedLine(double zSection, double delayIn, double delaySection, double delayOut) {
    return [=](double f) {
        const double zc = zSection / 50.0;
        return ToS(Mul(Mul(Line(1.0, f, delayIn), Line(zc, f, delaySection)), Line(1.0, f, delayOut)));
    };
}

} // namespace tam::sim

#pragma once
// What the virtual instrument measures: a device under test given as S-parameters over
// frequency, seen through a known 12-term error box with switch terms.

#include <complex>
#include <functional>

namespace tam::sim {

using cdouble = std::complex<double>;

struct SParams {
    cdouble S11, S21, S12, S22;
};
using DutModel = std::function<SParams(double freqHz)>;

// The twelve error terms (forward, then reverse with a prime in the usual notation) and the
// switch terms: GammaF = a3/b3 while port 1 drives, GammaR = a0/b0 while port 2 drives.
struct TwelveTerms {
    cdouble ED, ES, ERT, EX, EL, ETT;
    cdouble EDRev, ESRev, ERTRev, EXRev, ELRev, ETTRev;
    cdouble GammaF, GammaR;
};
using ErrorModel = std::function<TwelveTerms(double freqHz)>;

// A smooth, plausible error box: small mismatches and leakage, tracking with cable delay; with the
// switch terms corrected it is an eight-term box plus leakage, as a four-receiver instrument's.
ErrorModel DefaultErrorModel();
// No errors at all: the raw ratios are the device's S-parameters.
ErrorModel IdealErrorModel();

// A common gain of an instrument's receivers (receiver units per unit wave, all four alike, so no
// ratio and no calibration sees it), for an instrument with this error box whose receivers are to
// read a 0 dBm wave through a thru as near its nominal receiver levels as the box's forward
// transmission tracking allows: midway between the nominal reference level and the nominal port 2
// level less the tracking. Nominal levels (dB): reference -6.1, -2.4, -2.4, -0.5 and port 2 -2.3,
// +0.7, -0.4, +0.9 at 1 MHz, 1 GHz, 3 GHz and 6 GHz; linear in frequency between, constant outside.
std::function<double(double freqHz)> NominalReceiverGain(const ErrorModel& e);

// The switch-corrected raw S-parameters that the 12-term model gives for a device.
SParams RawSParams(const SParams& dut, const TwelveTerms& e);

// The four receiver values of one direction.
struct Receivers {
    cdouble a0, a3, b0, b3;
};
// Receiver values of both directions whose switch-term correction gives raw exactly, for a
// source wave of the given amplitude.
void ReceiversFor(const SParams& raw, const TwelveTerms& e, double amplitude, Receivers& fwd, Receivers& rev);

// Devices under test.
DutModel Thru();
// A matched attenuator of the given loss (dB) with a delay (s).
DutModel Attenuator(double lossDb, double delaySec = 0);
// An attenuator of the given loss (dB) whose ends are mismatched (return loss about 18 and 21 dB),
// with some delay: every error term shows in its four S-parameters.
DutModel MismatchedAttenuator(double lossDb);
// Two one-ports: reflection gamma1 at port 1 and gamma2 at port 2, no transmission.
DutModel Reflects(cdouble gamma1, cdouble gamma2);
// Coupled-resonator band-pass (centre, 3 dB bandwidth) and a 5th-order low-pass (cut-off).
DutModel Bandpass(double centreHz, double bandwidthHz);
DutModel Lowpass(double cutoffHz);
// A 50-ohm line with a section of another impedance in the middle (lengths in seconds of delay).
DutModel SteppedLine(double zSection, double delayIn, double delaySection, double delayOut);

} // namespace tam::sim

#pragma once
// A test session on the virtual instrument with a sweep plan on both sides and the data model
// holding the error terms of the instrument's error box, for the point processors and sweep loops.

#include <functional>
#include <string>
#include <vector>

#include "instrument/point_reader.h"
#include "instrument/sim_rig.h"
#include "model/twoport.h"
#include "sim/stored_memory.h"

namespace tam::test {

// Networks in a chain, from the signal-flow graph (independent of the cascade matrices).
inline sim::SParams Chain(const sim::SParams& a, const sim::SParams& b) {
    const cdouble loop = 1.0 - a.S22 * b.S11;
    return {a.S11 + a.S12 * a.S21 * b.S11 / loop, a.S21 * b.S21 / loop, a.S12 * b.S12 / loop,
            b.S22 + b.S21 * b.S12 * a.S22 / loop};
}

// An error box of two port adapters X (port 1) and Y (port 2, its port 1 facing the device), with
// leakage: consistent with the switch-corrected (8-term) view as well as the 12-term one.
inline sim::TwelveTerms AdapterBox(const sim::SParams& x, const sim::SParams& y, cdouble leakF,
                                   cdouble leakR) {
    sim::TwelveTerms e{};
    e.ED = x.S11, e.ES = x.S22, e.ERT = x.S12 * x.S21;
    e.EDRev = y.S22, e.ESRev = y.S11, e.ERTRev = y.S12 * y.S21;
    e.ETT = x.S21 * y.S21, e.ETTRev = y.S12 * x.S12;
    e.EL = y.S11, e.ELRev = x.S22;
    e.EX = leakF, e.EXRev = leakR;
    return e;
}

struct SweepRig : SimRig {
    explicit SweepRig(Profile p = Profile::Program) : SimRig(p) {
        s().SetGraph(&ts.graph);
        s().SetShell(&ts.shell);
        s().SetSettings(&ts.settings);
        InitRawFilter(s());
        m().Enh.NumAverages = 1;
        m().Emb.SysZo = 50;
        // A resolution of 1 / (32000 x 120) per word keeps quantisation far below the tolerances.
        SetBandwidthIndex(6);
    }

    void SetBandwidthIndex(int bw) {
        m().Enh.BWIndex = static_cast<int16_t>(bw);
        vi.settings.BWIndex = bw;
    }

    // n points from start in steps of step, on the PC and in the instrument.
    void Plan(int n, double start, double step) {
        SweepPlan& p = m().Plan;
        p.NumPoints = n, p.StartFreq = start, p.StepFreq = step, p.StopFreq = start + (n - 1) * step;
        p.SweepSet = true;
        std::vector<double> f(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            f[static_cast<size_t>(i)] = start + i * step;
            if (i < kMaxPoints)
                p.RawPointFlag[static_cast<size_t>(i)] = f[static_cast<size_t>(i)] <= 900e3 ? 1 : 0;
        }
        vi.SetPlanFrequencies(f);
    }
    double Freq(int k) const { return vi.Plan[static_cast<size_t>(k)].Freq; }

    // The instrument's high-band factor on its transmissions at plan point k (1 below 2 GHz).
    cdouble HiBand(int k) const { return vi.HiBandPaths ? sim::HiBandFactor(Freq(k)) : 1.0; }

    // The instrument's error box, and the same terms in the data model at every plan point (the
    // transmission paths' high-band factor is part of the box's transmission terms).
    void Box(const sim::ErrorModel& box) {
        vi.Errors = box;
        ErrorTermSet& t = m().Terms;
        for (int k = 0; k < m().Plan.NumPoints; ++k) {
            sim::TwelveTerms e = box(Freq(k));
            const cdouble h = HiBand(k);
            e.EX *= h, e.ETT *= h, e.EXRev *= h, e.ETTRev *= h;
            t.ED[k] = e.ED, t.ERT[k] = e.ERT, t.ES[k] = e.ES, t.EX[k] = e.EX, t.ETT[k] = e.ETT,
            t.EL[k] = e.EL;
            t.EDRev[k] = e.EDRev, t.ERTRev[k] = e.ERTRev, t.ESRev[k] = e.ESRev, t.EXRev[k] = e.EXRev;
            t.ETTRev[k] = e.ETTRev, t.ELRev[k] = e.ELRev;
            // The load-step leakage of an insertable calibration is the isolation of the box.
            t.IsoFwd0[k] = e.EX, t.IsoRev0[k] = e.EXRev;
        }
    }

    // Unknown-thru terms for a box of port adapters: A = a Tx and B = b Ty^-1 with root b / a, so
    // that A^-1 Tm B / root = Tx^-1 Tm Ty^-1, the device.
    void UnknownThruTerms(const std::function<std::pair<sim::SParams, sim::SParams>(double)>& adapters) {
        const cdouble a{0.8, 0.3}, b{-0.4, 1.1};
        ErrorTermSet& t = m().Terms;
        for (int k = 0; k < m().Plan.NumPoints; ++k) {
            const auto [x, y] = adapters(Freq(k));
            const Mat2 tx = SToT({x.S11, x.S12, x.S21, x.S22});
            const Mat2 tyInv = Mat2Inverse(SToT({y.S11, y.S12, y.S21, y.S22}));
            t.UTFwd1[k] = a * tx.m11, t.UTFwd4[k] = a * tx.m12, t.UTFwd2[k] = a * tx.m21,
            t.UTFwd3[k] = a * tx.m22;
            t.UTRev1[k] = b * tyInv.m11, t.UTRev4[k] = b * tyInv.m12, t.UTRev2[k] = b * tyInv.m21;
            t.UTRev3[k] = b * tyInv.m22;
            t.UTRoot[k] = b / a;
            t.HiBandCorrFwd[k] = t.HiBandCorrRev[k] = HiBand(k); // as the instrument's tables give
        }
    }

    // The device's parameters at plan point k (0-based).
    sim::SParams Device(int k) const { return vi.Dut(Freq(k)); }
};

using Processor = std::string (*)(Session&);

// Starts one sweep and hands it to the processor until the counter reaches the plan's end.
inline int RunSweep(SweepRig& r, const char* command, Processor process, int16_t& counter) {
    counter = 0;
    SendCommand(r.s(), command);
    int calls = 0;
    while (counter < r.m().Plan.NumPoints && calls < 100000) {
        process(r.s());
        ++calls;
    }
    return calls;
}

// A box without switch terms: the plain ratios of a two-port sweep are then the 12-term readings.
inline sim::ErrorModel WithoutSwitchTerms(sim::ErrorModel box) {
    return [box](double f) {
        sim::TwelveTerms e = box(f);
        e.GammaF = e.GammaR = 0;
        return e;
    };
}

} // namespace tam::test

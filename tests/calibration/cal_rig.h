#pragma once
// A calibration rig on paper: a known error box, kits with non-ideal standards, thrus and a device,
// and the raw readings the instrument would give of each through the box (the virtual instrument's
// 12-term forward model). The standards' true reflections come from the bench's physics model,
// independently of the solvers and of the kit model they use. Shared by the calibration tests and
// the solver benchmark.

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

#include "calibration/cal_engine.h"
#include "model/twoport.h"
#include "sim/kit_standards.h"
#include "sim/rf_model.h"
#include "sim/standards.h"
#include "sim/virtual_instrument.h"

namespace tam::calrig {

inline constexpr double kTwoPi = 2 * std::numbers::pi;
inline constexpr double kC0 = 299792458;

// The twelve terms of the box at one frequency (the switch terms stay 0: the readings are the
// switch-corrected ratios).
using Box = sim::TwelveTerms;

// Terms that wander smoothly in magnitude and phase over 0 to 6 GHz. With eightTerm the box has no
// switch terms (EL = ES', EL' = ES, ETT ETT' = ERT ERT'), as an unknown-thru calibration needs.
inline Box BoxAt(double f, bool eightTerm = false) {
    const double x = f / 6e9;
    auto line = [&](double mag, double phase0, double delay) { return std::polar(mag, phase0 - kTwoPi * f * delay); };
    const cdouble e00 = std::polar(0.05 + 0.02 * x, 0.3 + 2 * x), e11 = std::polar(0.12 - 0.03 * x, -1.1 + 3 * x);
    const cdouble e33 = std::polar(0.07 - 0.01 * x, 2.1 - 1.5 * x), e22 = std::polar(0.09 + 0.04 * x, 0.4 + 2.5 * x);
    const cdouble e10 = line(0.9 - 0.2 * x, 0.2, 0.8e-9), e01 = line(0.95 - 0.1 * x, -0.1, 0.7e-9);
    const cdouble e23 = line(0.85 - 0.15 * x, 0.5, 0.9e-9), e32 = line(0.92 - 0.12 * x, -0.3, 0.6e-9);
    Box b{};
    b.ED = e00;
    b.ES = e11;
    b.ERT = e10 * e01;
    b.EDRev = e33;
    b.ESRev = e22;
    b.ERTRev = e23 * e32;
    b.ETT = e10 * e32;
    b.ETTRev = e23 * e01;
    b.EL = e22;
    b.ELRev = e11;
    if (!eightTerm) {
        b.EL += cdouble(0.01, -0.02 * x);
        b.ELRev += cdouble(-0.015, 0.01 * x);
    }
    b.EX = std::polar(1e-4, 1.0 + x);
    b.EXRev = std::polar(2e-4, -0.5 + 2 * x);
    return b;
}

// What the instrument reads of a reflection g at port 1 (or, with the reverse terms, port 2).
inline cdouble Reflect(cdouble ed, cdouble ert, cdouble es, cdouble g) { return ed + ert * g / (1.0 - es * g); }

// All four readings of a two-port device through the box (each direction with the far port
// terminated by its load match).
inline SParams Measure(const Box& b, const SParams& s) {
    const sim::SParams r = sim::RawSParams({s.m11, s.m21, s.m12, s.m22}, b);
    return {r.S11, r.S12, r.S21, r.S22};
}

// A matched-ish load whose measured data the kit carries.
inline cdouble LoadTruth(double f) { return {0.02 - 0.01 * f / 6e9, 0.015 * f / 6e9}; }

// The defined open and short as the bench's physics model has them, fed with the kit's numbers only.
inline cdouble OpenTruth(const CalKitPort& kit, double f, double zo) {
    return sim::OpenReflection(sim::KitDefinitionOf(kit), f, zo);
}

inline cdouble ShortTruth(const CalKitPort& kit, double f, double zo) {
    return sim::ShortReflection(sim::KitDefinitionOf(kit), f, zo);
}

inline double KitRowFreq(int row) { return 300000.0 + row * 30e6; }

// A kit with the capacitance polynomial and lossy offsets of a real one, and measured load data.
inline void MakeKit(CalKitPort& k, double scale) {
    k.OpenC = {2.5e-15 * scale, 2.9e-25, -1e-35, 2.4e-46};
    k.ShortL = 5e-12 * scale;
    k.OpenDelay = 30e-12 * scale;
    k.OpenLoss = 2.0;
    k.ShortDelay = 25e-12 * scale;
    k.ShortLoss = 1.5;
    k.ShortOpenOn = false;
    k.LoadAvail = true;
    for (int r = 0; r < kKitRows; ++r) {
        const double f = KitRowFreq(r);
        const cdouble g = LoadTruth(f);
        k.LoadData[r] = {static_cast<float>(f), static_cast<float>(g.real()), static_cast<float>(g.imag())};
    }
}

// A kit whose standards are exactly load 0, short -1 and open +1: the short and open given as
// measured data, the load as ideal.
inline void MakeIdealKit(CalKitPort& k) {
    k.LoadAvail = false;
    k.ShortOpenOn = true;
    for (int r = 0; r < kKitRows; ++r) {
        const auto f = static_cast<float>(KitRowFreq(r));
        k.ShortData[r] = {f, -1, 0};
        k.OpenData[r] = {f, 1, 0};
    }
}

// A short line with some mismatch at each end: the kit's defined (non-flush) thru.
inline SParams DefinedThru(double f) {
    const cdouble t = std::polar(0.98 - 0.01 * f / 6e9, -kTwoPi * f * 70e-12);
    return {std::polar(0.03, 0.5 + kTwoPi * f * 40e-12), t, t * cdouble(1.0, 0.002),
            std::polar(0.02, -0.7 + kTwoPi * f * 30e-12)};
}

inline void SetThruData(DataModel& m, const std::function<SParams(double)>& thru) {
    m.ThruAvail = true;
    for (int r = 0; r < kKitRows; ++r) {
        const double f = KitRowFreq(r);
        const SParams s = thru(f);
        auto& row = m.ThruData[r];
        row[0] = static_cast<float>(f);
        const cdouble v[4] = {s.m11, s.m21, s.m12, s.m22};
        for (int j = 0; j < 4; ++j) {
            row[1 + 2 * j] = static_cast<float>(v[j].real());
            row[2 + 2 * j] = static_cast<float>(v[j].imag());
        }
    }
}

// A reciprocal line of the given length (mm) in air with small loss and mismatch: an unknown thru.
inline SParams LineThru(double f, double lengthMm) {
    const sim::SParams s = sim::AirLine(f, lengthMm);
    return {s.S11, s.S21, s.S12, s.S22};
}

// A device to measure after the calibration.
inline SParams Device(double f) {
    const double x = f / 6e9;
    return {std::polar(0.3 + 0.1 * x, 1.0 - 4 * x), std::polar(0.5, -kTwoPi * f * 250e-12),
            std::polar(0.4 - 0.1 * x, 0.2 - kTwoPi * f * 250e-12), cdouble(-0.2 + 0.05 * x, 0.1)};
}

inline double PlanFreq(const SweepPlan& p, int k) { return p.StartFreq + k * p.StepFreq; }

// The plan on the kit grid: 201 points from 300 kHz in steps of 30 MHz.
inline void KitGridPlan(SweepPlan& p, int points = kKitRows) {
    p.NumPoints = points;
    p.StartFreq = 300000;
    p.StepFreq = 30e6;
    p.StopFreq = p.StartFreq + (points - 1) * p.StepFreq;
    p.CWMode = false;
}

// Readings of the load, short and open on each port: port 1 with kit1's standards, port 2 with
// kit2's.
inline void MeasureReflections(CalibrationEngine& e, const CalKitPort& kit1, const CalKitPort& kit2, bool eightTerm) {
    const DataModel& m = e.session().m();
    const double zo = m.Emb.SysZo;
    const sim::KitStandards std1 = sim::KitStandardsOf(kit1), std2 = sim::KitStandardsOf(kit2);
    for (int k = 0; k < m.Plan.NumPoints; ++k) {
        const double f = PlanFreq(m.Plan, k);
        const Box b = BoxAt(f, eightTerm);
        auto p1 = [&](cdouble g) { return Reflect(b.ED, b.ERT, b.ES, g); };
        auto p2 = [&](cdouble g) { return Reflect(b.EDRev, b.ERTRev, b.ESRev, g); };
        e.LoadP1[k] = p1(sim::LoadReflection(std1, f));
        e.ShortP1[k] = p1(sim::ShortReflection(std1, f, zo));
        e.OpenP1[k] = p1(sim::OpenReflection(std1, f, zo));
        e.LoadP2[k] = p2(sim::LoadReflection(std2, f));
        e.ShortP2[k] = p2(sim::ShortReflection(std2, f, zo));
        e.OpenP2[k] = p2(sim::OpenReflection(std2, f, zo));
    }
}

// The thru step: reflections into the window's members, transmissions into ThruS21 and ThruS12,
// and into ETT and ETT' too, as "Apply Cal" hands them to a solver.
inline void MeasureThru(CalibrationEngine& e, const std::function<SParams(double)>& thru, bool eightTerm) {
    DataModel& m = e.session().m();
    for (int k = 0; k < m.Plan.NumPoints; ++k) {
        const double f = PlanFreq(m.Plan, k);
        const SParams r = Measure(BoxAt(f, eightTerm), thru(f));
        e.ThruS11[k] = r.m11;
        e.ThruS22[k] = r.m22;
        m.Terms.ETT[k] = e.ThruS21[k] = r.m21;
        m.Terms.ETTRev[k] = e.ThruS12[k] = r.m12;
    }
}

// The isolation step: the leakage alone, with the ports terminated; kept and applied as above.
inline void MeasureIsolation(CalibrationEngine& e, bool eightTerm) {
    DataModel& m = e.session().m();
    for (int k = 0; k < m.Plan.NumPoints; ++k) {
        const Box b = BoxAt(PlanFreq(m.Plan, k), eightTerm);
        m.Terms.EX[k] = e.IsoS21[k] = b.EX;
        m.Terms.EXRev[k] = e.IsoS12[k] = b.EXRev;
    }
    m.Cal.IsoCalDone = e.IsoMeasured = true;
}

// Two 12-term calibrations on an instrument whose leakage differs between them, the first with its
// isolation step and the second without (calibrate(isolation) measures and applies one): true
// when the second takes its isolation from its own load steps' leakage (the intercepts) at every
// point of the plan, with IsoCalDone clear, and none from the first one's isolation reading.
inline bool SecondCalibrationTakesItsOwnIsolation(sim::VirtualInstrument& vi, const DataModel& m,
                                                  const std::function<void(bool isolation)>& calibrate) {
    vi.LeakageScale = 3;
    calibrate(true);
    if (!m.Cal.IsoCalDone) return false;
    const CVec first = m.Terms.EX;
    vi.LeakageScale = 1;
    calibrate(false);
    const ErrorTermSet& t = m.Terms;
    for (int k = 0; k < m.Plan.NumPoints; ++k)
        if (t.EX[k] != t.IsoFwd0[k] || t.EXRev[k] != t.IsoRev0[k] ||
            std::abs(t.EX[k] - first[k]) < 0.5 * std::abs(t.EX[k]))
            return false;
    return !m.Cal.IsoCalDone;
}

} // namespace tam::calrig

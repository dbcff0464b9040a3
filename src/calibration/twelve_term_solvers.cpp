#include <optional>

#include "calibration/cal_engine.h"
#include "instrument/error_correction.h"
#include "calibration/solver_common.h"
#include "instrument/point_processing.h"
#include "model/complex_math.h"

namespace tam {

// Insertable device: each port calibrated with its own kit, then a flush thru. With the ports
// connected the port 1 reading is ED + ERT EL / (1 - ES EL) and the forward transmission
// EX + ETT / (1 - ES EL); the reverse direction mirrors it.
void CalibrationEngine::Calc12Terms() {
    DataModel& m = s_.m();
    ErrorTermSet& t = m.Terms;
    const KitStandardModel kit1(s_, m.P1), kit2(s_, m.P2);
    m.Cal.NonInsCalOn = false;
    // The model is fitted from the short/open leakage of the enhanced isolation step: without that
    // step in this calibration, an EnhIso left at 1 by an earlier one or a file would fit, and then
    // apply, leakage this calibration never measured.
    m.Cal.EnhIso = IsoDone && EnhIsoMeasured ? 1 : 0;
    for (int i = 1; i <= m.Plan.NumPoints; ++i) {
        const int k = i - 1;
        const double f = SolverFreq(m.Plan, i);
        const OnePortTerms p1 = SolvePort(1, kit1.At(i, f, kOpenCFloorTwelveTerm), k);
        t.EL[k] = CorrectOnePort(p1.ED, p1.ERT, p1.ES, ThruS11[k]);
        if (m.Cal.EnhIso == 1) IsoModelIns(i);
        UpdateIsolation2(s_, ThruS11[k], ThruS22[k], i);
        t.ETT[k] = CMul(t.ETT[k] - t.EX[k], 1.0 - CMul(p1.ES, t.EL[k]));

        const OnePortTerms p2 = SolvePort(2, kit2.At(i, f, kOpenCFloorTwelveTerm), k);
        t.ELRev[k] = CorrectOnePort(p2.ED, p2.ERT, p2.ES, ThruS22[k]);
        t.ETTRev[k] = CMul(t.ETTRev[k] - t.EXRev[k], 1.0 - CMul(p2.ES, t.ELRev[k]));
    }
    m.Cal.CalOn = true;
}

void CalibrationEngine::NonInsertableIsolation(int point) {
    const int k = point - 1;
    if (s_.m().Cal.EnhIso == 1) IsoModelNonIns(point);
    UpdateIsolation2(s_, ThruS11[k], ThruS22[k], point);
}

// Non-insertable device with the kit's defined thru: the port 1 kit's standards on both ports, the
// thru known by its measured S-parameters. The load match follows from inverting
// M = ED + ERT G / (1 - ES G), G = S11t + S21t S12t EL / (1 - S22t EL), and the tracking from
// S21m = ETT S21t / ((1 - ES S11t)(1 - EL S22t) - ES EL S21t S12t).
void CalibrationEngine::Calc12TermsN() {
    DataModel& m = s_.m();
    ErrorTermSet& t = m.Terms;
    const KitStandardModel kit(s_, m.P1);
    std::optional<KitSplinePair> s11t, s21t, s12t, s22t;
    if (m.ThruAvail) {
        s11t.emplace(m.ThruData, 1, &s_.dialogs());
        s21t.emplace(m.ThruData, 3, &s_.dialogs());
        s12t.emplace(m.ThruData, 5, &s_.dialogs());
        s22t.emplace(m.ThruData, 7, &s_.dialogs());
    }
    m.Cal.EnhIso = s_.calWindow().Check3Value() == 1 ? 1 : 0;
    m.Cal.NonInsCalOn = true;
    for (int i = 1; i <= m.Plan.NumPoints; ++i) {
        const int k = i - 1;
        const double f = SolverFreq(m.Plan, i);
        const StandardReflections g = kit.At(i, f, kOpenCFloorTwelveTerm);
        const OnePortTerms p1 = SolvePort(1, g, k);
        NonInsertableIsolation(i);
        const cdouble s21m = t.ETT[k] - t.EX[k];
        const OnePortTerms p2 = SolvePort(2, g, k);
        const cdouble s12m = t.ETTRev[k] - t.EXRev[k];

        cdouble S11t, S21t, S12t, S22t;
        if (m.ThruAvail) {
            S11t = s11t->At(f);
            S21t = s21t->At(f);
            S12t = s12t->At(f);
            S22t = s22t->At(f);
        }
        // Forward: port 1's box extended by the thru; port 2's termination is the unknown EL.
        const cdouble a = 1.0 - CMul(p1.ES, S11t);
        const cdouble d1 = ThruS11[k] - (p1.ED + CDiv(CMul(p1.ERT, S11t), a));
        const cdouble r2 = S22t + CDiv(CMul(CMul(p1.ES, S21t), S12t), a);
        const cdouble fwdTrack = CMul(CDiv(S21t, a), CDiv(CMul(p1.ERT, S12t), a));
        t.EL[k] = CDiv(d1, CMul(r2, d1) + fwdTrack);
        // Reverse, symmetrically.
        const cdouble b = 1.0 - CMul(p2.ES, S22t);
        const cdouble d2 = ThruS22[k] - (p2.ED + CDiv(CMul(p2.ERT, S22t), b));
        const cdouble r1 = S11t + CDiv(CMul(CMul(p2.ES, S21t), S12t), b);
        const cdouble revTrack = CMul(CDiv(CMul(p2.ERT, S21t), b), CDiv(S12t, b));
        t.ELRev[k] = CDiv(d2, CMul(r1, d2) + revTrack);

        t.ETT[k] = CDiv(CMul(s21m, 1.0 - CMul(t.EL[k], r2)), CDiv(S21t, a));
        t.ETTRev[k] = CDiv(CMul(s12m, 1.0 - CMul(t.ELRev[k], r1)), CDiv(S12t, b));
    }
    m.Cal.CalOn = true;
}

} // namespace tam

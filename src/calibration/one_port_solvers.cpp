/*
 * Solves each port's one-port error terms from its load, short and open readings and the kit's
 * modelled reflections, then finishes the transmission tracking of the S21 and S11+S21
 * calibrations. SolvePort writes port 1's or port 2's terms into the shared ErrorTermSet, and
 * CalcS11S21Terms reads port 1's ED, ERT and ES from there to correct the thru reading.
 */
#include "calibration/cal_engine.h"
#include "instrument/error_correction.h"
#include "calibration/solver_common.h"
#include "instrument/point_processing.h"
#include "model/complex_math.h"
#include "model/twoport.h"

namespace tam {

CalibrationEngine::CalibrationEngine(Session& s) : s_(s) {}

OnePortTerms SolveOnePort(const StandardReflections& g, cdouble ml, cdouble ms, cdouble mo) {
    const cdouble one(1, 0);
    const cdouble gml = CMul(g.Load, ml), gms = CMul(g.Short, ms), gmo = CMul(g.Open, mo);
    // d is the system determinant; d1, d2 and d3 each replace its first, second or third column by
    // the three readings.
    const cdouble d = Mat3Det({one, gml, -g.Load, one, gms, -g.Short, one, gmo, -g.Open});
    const cdouble d1 = Mat3Det({ml, gml, -g.Load, ms, gms, -g.Short, mo, gmo, -g.Open});
    const cdouble d2 = Mat3Det({one, ml, -g.Load, one, ms, -g.Short, one, mo, -g.Open});
    const cdouble d3 = Mat3Det({one, gml, ml, one, gms, ms, one, gmo, mo});
    OnePortTerms t;
    t.ED = CDiv(d1, d);
    t.ES = CDiv(d2, d);
    // The third unknown is ED ES - ERT.
    t.ERT = CMul(t.ED, t.ES) - CDiv(d3, d);
    return t;
}

OnePortTerms CalibrationEngine::SolvePort(int port, const StandardReflections& g, int k) {
    ErrorTermSet& t = s_.m().Terms;
    const bool p2 = port == 2;
    const OnePortTerms p =
        SolveOnePort(g, (p2 ? LoadP2 : LoadP1)[k], (p2 ? ShortP2 : ShortP1)[k], (p2 ? OpenP2 : OpenP1)[k]);
    (p2 ? t.EDRev : t.ED)[k] = p.ED;
    (p2 ? t.ESRev : t.ES)[k] = p.ES;
    (p2 ? t.ERTRev : t.ERT)[k] = p.ERT;
    return p;
}

void CalibrationEngine::CalcS11Terms() {
    DataModel& m = s_.m();
    const KitStandardModel kit(s_, m.P1);
    // Points are 1-based for the kit and SolverFreq but 0-based in the term arrays, hence i - 1.
    for (int i = 1; i <= m.Plan.NumPoints; ++i) SolvePort(1, kit.At(i, SolverFreq(m.Plan, i), kOpenCFloorOnePort), i - 1);
    m.Cal.CalOn = true;
}

void CalibrationEngine::CalcS21Terms() {
    DataModel& m = s_.m();
    ErrorTermSet& t = m.Terms;
    for (int k = 0; k < m.Plan.NumPoints; ++k) {
        // Without an isolation step EX is zeroed first, so ETT is left unchanged.
        if (!IsoDone) t.EX[k] = 0;
        t.ETT[k] -= t.EX[k];
    }
}

void CalibrationEngine::CalcS11S21Terms() {
    DataModel& m = s_.m();
    ErrorTermSet& t = m.Terms;
    // EnhIso is 1 only when the window's third check value is 1.
    m.Cal.EnhIso = s_.calWindow().Check3Value() == 1 ? 1 : 0;
    for (int k = 0; k < m.Plan.NumPoints; ++k) {
        if (m.Cal.EnhIso == 1) IsoModelS11S21(k + 1);
        UpdateIsolation1(s_, ThruS11[k], k + 1);
        t.ETT[k] -= t.EX[k];
        // The thru's far end seen from port 1, corrected; the tracking carries its mismatch.
        const cdouble g2 = CorrectOnePort(t.ED[k], t.ERT[k], t.ES[k], ThruS11[k]);
        // ThruS11 is overwritten with the corrected reflection, so from here on it no longer holds
        // the raw thru reading.
        ThruS11[k] = g2;
        t.ETT[k] = CDiv(t.ETT[k], 1.0 + CMul(g2, t.ES[k]));
    }
}

} // namespace tam

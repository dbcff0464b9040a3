#include "instrument/point_processing.h"

#include "model/complex_math.h"

namespace tam {

namespace {

bool InRange(int point) { return point >= 1 && point <= kMaxPoints; }

} // namespace

void UpdateIsolation1(Session& s, cdouble g1, int point) {
    if (!InRange(point)) return;
    ErrorTermSet& t = s.m().Terms;
    const int k = point - 1;
    t.EX[k] = s.m().Cal.EnhIso == 1 ? t.IsoFwd0[k] + CMul(g1, t.IsoFwdP1[k]) : t.IsoFwd0[k];
}

void UpdateIsolation2(Session& s, cdouble g1, cdouble g2, int point) {
    if (!InRange(point)) return;
    const CalState& c = s.m().Cal;
    ErrorTermSet& t = s.m().Terms;
    const int k = point - 1;
    if (c.EnhIso == 1) {
        t.EX[k] = CMul(t.IsoFwdP1[k], g1) + t.IsoFwd0[k] + CMul(t.IsoFwdP2[k], g2);
        t.EXRev[k] = CMul(t.IsoRevP1[k], g1) + t.IsoRev0[k] + CMul(t.IsoRevP2[k], g2);
    } else if (!c.IsoCalDone) {
        // The intercepts hold load-step leakage only after an insertable calibration; what a
        // non-insertable one finds there belongs to an earlier calibration. Clearing them also
        // keeps a saved calibration free of it.
        if (c.NonInsCalOn) t.IsoFwd0[k] = t.IsoRev0[k] = 0;
        t.EX[k] = t.IsoFwd0[k];
        t.EXRev[k] = t.IsoRev0[k];
    }
}

} // namespace tam

/*
 * Applies solved error terms to raw readings, from the single-value one-port, response and
 * enhanced-response formulas to the four-parameter twelve-term and unknown-thru solutions. The
 * point-wise functions read every term array at the same index k.
 */
#include "instrument/error_correction.h"

#include "model/complex_math.h"

namespace tam {

cdouble CorrectOnePort(cdouble ed, cdouble ert, cdouble es, cdouble m) {
    const cdouble d = m - ed;
    return CDiv(d, CMul(es, d) + ert);
}

cdouble CorrectResponse(cdouble ex, cdouble ett, cdouble m) {
    return CDiv(m - ex, ett);
}

cdouble CorrectEnhancedResponse(cdouble ex, cdouble es, cdouble ett, cdouble s11c, cdouble m) {
    const cdouble t = CDiv(m - ex, 1.0 + CMul(es, s11c));
    return CDiv(t, ett);
}

// Each raw reading is first normalised. Reflections lose directivity and are divided by ERT;
// transmissions lose isolation and are divided by ETT. All four results then share one denominator
// built from the source and load matches.
SParams Correct12Term(const ErrorTermSet& t, int k, const SParams& raw) {
    const cdouble a = CDiv(raw.m11 - t.ED[k], t.ERT[k]);
    const cdouble b = CDiv(raw.m21 - t.EX[k], t.ETT[k]);
    const cdouble c = CDiv(raw.m12 - t.EXRev[k], t.ETTRev[k]);
    const cdouble d = CDiv(raw.m22 - t.EDRev[k], t.ERTRev[k]);
    const cdouble es = t.ES[k], esRev = t.ESRev[k], el = t.EL[k], elRev = t.ELRev[k];
    const cdouble bEl = CMul(b, el), bElRev = CMul(b, elRev);
    const cdouble den = CMul(1.0 + CMul(a, es), 1.0 + CMul(d, esRev)) - CMul(CMul(bEl, elRev), c);
    SParams s;
    s.m21 = CDiv(CMul(b, 1.0 + CMul(d, esRev - el)), den);
    s.m11 = CDiv(CMul(a, 1.0 + CMul(d, esRev)) - CMul(bEl, c), den);
    s.m12 = CDiv(CMul(c, 1.0 + CMul(a, es - elRev)), den);
    s.m22 = CDiv(CMul(d, 1.0 + CMul(a, es)) - CMul(bElRev, c), den);
    return s;
}

Mat2 UTErrorBoxA(const ErrorTermSet& t, int k) {
    return {t.UTFwd1[k], t.UTFwd4[k], t.UTFwd2[k], t.UTFwd3[k]};
}

Mat2 UTErrorBoxB(const ErrorTermSet& t, int k) {
    return {t.UTRev1[k], t.UTRev4[k], t.UTRev2[k], t.UTRev3[k]};
}

SParams CorrectUnknownThru(const ErrorTermSet& t, int k, const SParams& m) {
    // The reading's cascade matrix takes B on the right first, then A's inverse on the left, as
    // the device's matrix A^-1 Tm B requires.
    const Mat2 x = Mat2Mul(SToT(m), UTErrorBoxB(t, k));
    const Mat2 y = Mat2Mul(Mat2Inverse(UTErrorBoxA(t, k)), x);
    const cdouble root = t.UTRoot[k];
    return TToS({CDiv(y.m11, root), CDiv(y.m12, root), CDiv(y.m21, root), CDiv(y.m22, root)});
}

} // namespace tam

#include "model/deembed.h"

#include "model/twoport.h"

namespace tam {

namespace {

bool InRange(int k) { return k >= 0 && k < kMaxPoints; }

// The measured set with the networks that are on taken off both sides, through the cascade form.
// Without any network the set still makes the round trip (and meets the floors of CDiv).
SParams Strip(const DataModel& m, int k, const SParams& measured, bool usePort2) {
    const EmbeddingNetworks& e = m.Emb;
    TParams tm = SToT(measured);
    if (e.Port1NetOn) {
        const TParams t1 = SToT({e.Port1NetS11[k], e.Port1NetS12[k], e.Port1NetS21[k], e.Port1NetS22[k]});
        tm = Mat2Mul(Mat2Inverse(t1), tm);
    }
    if (usePort2 && e.Port2NetOn) {
        const TParams t2 = SToT({e.Port2NetS11[k], e.Port2NetS12[k], e.Port2NetS21[k], e.Port2NetS22[k]});
        tm = Mat2Mul(tm, Mat2Inverse(t2));
    }
    return TToS(tm);
}

} // namespace

void DeEmbedS21(DataModel& m, int k) {
    if (!InRange(k)) return;
    m.Meas.S21[k] = Strip(m, k, {0, 0, m.Meas.S21[k], 0}, true).m21;
}

void DeEmbedS11(DataModel& m, int k) {
    if (!InRange(k) || !m.Emb.Port1NetOn) return;
    m.Meas.S11[k] = Strip(m, k, {m.Meas.S11[k], 0, 1, 0}, false).m11;
}

void DeEmbedS11S21(DataModel& m, int k) {
    if (!InRange(k)) return;
    const SParams s = Strip(m, k, {m.Meas.S11[k], 0, m.Meas.S21[k], 0}, true);
    m.Meas.S11[k] = s.m11;
    m.Meas.S21[k] = s.m21;
}

void DeEmbedAll(DataModel& m, int k) {
    if (!InRange(k)) return;
    MeasuredData& d = m.Meas;
    const SParams s = Strip(m, k, {d.S11[k], d.S12[k], d.S21[k], d.S22[k]}, true);
    d.S11[k] = s.m11;
    d.S12[k] = s.m12;
    d.S21[k] = s.m21;
    d.S22[k] = s.m22;
}

} // namespace tam

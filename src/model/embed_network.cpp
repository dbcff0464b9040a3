/*
 * Brings each port's fixture-network table onto the frequency points of the sweep plan, so that
 * de-embedding can read the per-point arrays by index. RegridNetworks drives this before a sweep.
 * For each port in use whose table grid differs from the plan, ResampleNetwork checks that the
 * rows rise strictly. ResampleTable then fits natural splines to the real and imaginary parts of
 * each parameter the table carries and evaluates them at every plan point. The plan is recorded as
 * the table's grid, so the next call skips that port. NetworkCoversPlan tells whether the plan
 * reaches past the table, where the values come from extrapolation.
 */
#include "model/embed_network.h"

#include "model/spline2.h"

namespace tam {

// The order must match the index k of t.Has and t.S, because ResampleTable writes t.S[k] through
// the k-th pointer.
std::array<CVec*, 4> NetworkArrays(EmbeddingNetworks& e, int port) {
    if (port == 0)
        return {&e.Port1NetS11, &e.Port1NetS21, &e.Port1NetS12, &e.Port1NetS22};
    return {&e.Port2NetS11, &e.Port2NetS21, &e.Port2NetS12, &e.Port2NetS22};
}

namespace {

double PlanFreq(const SweepPlan& plan, int p) {
    // Points are 1-based, so p = 1 gives StartFreq; with StartFreq 1e6 and StepFreq 1e5, point 3
    // is 1.2e6.
    return plan.StartFreq + plan.StepFreq * (p - 1);
}

bool OnGrid(const EmbedNetworkTable& t, const SweepPlan& plan) {
    // Exact comparison: any change in count, start or step counts as a new grid and causes
    // resampling.
    return t.GridPoints == plan.NumPoints && t.GridStart == plan.StartFreq && t.GridStep == plan.StepFreq;
}

} // namespace

bool NetworkCoversPlan(const EmbedNetworkTable& t, const SweepPlan& plan) {
    if (t.Freq.size() < 2 || plan.NumPoints < 1)
        return false;
    // Only the first and last points are tested, because the plan's frequencies are linear in p
    // and so lie between them. Both sides are rounded to single precision, so a plan end that
    // equals a table end in float still counts as covered.
    const float lo = static_cast<float>(t.Freq.front()), hi = static_cast<float>(t.Freq.back());
    for (int p : {1, static_cast<int>(plan.NumPoints)}) {
        const float f = static_cast<float>(PlanFreq(plan, p));
        if (f < lo || f > hi)
            return false;
    }
    return true;
}

void ResampleTable(const EmbedNetworkTable& t, const SweepPlan& plan, const std::array<CVec*, 4>& dest) {
    const size_t rows = t.Freq.size();
    // Clamped to 0..kMaxPoints, so at most kMaxPoints values are written into each destination.
    const int n = plan.NumPoints < 0 ? 0 : (plan.NumPoints > kMaxPoints ? kMaxPoints : plan.NumPoints);
    Spline2 re, im;
    re.x = t.Freq;
    im.x = t.Freq;
    for (int k = 0; k < 4; ++k) {
        // A parameter the table lacks leaves its array as it was.
        if (!t.Has[k])
            continue;
        // The abscissae stay shared across parameters; only y is refilled, and spline2 recomputes
        // y2 for each part.
        re.y.resize(rows);
        im.y.resize(rows);
        for (size_t i = 0; i < rows; ++i)
            re.y[i] = t.S[k][i].real(), im.y[i] = t.S[k][i].imag();
        spline2(re);
        spline2(im);
        CVec& out = *dest[k];
        for (int p = 1; p <= n; ++p) {
            const double f = PlanFreq(plan, p);
            // Points beyond the table get the end intervals' cubics. A point where splint2 yields
            // nothing is written as 0.
            out[p - 1] = {splint2(re, f).value_or(0), splint2(im, f).value_or(0)};
        }
    }
}

bool ResampleNetwork(EmbeddingNetworks& e, int port, const SweepPlan& plan) {
    EmbedNetworkTable& t = e.NetTables[port];
    const size_t rows = t.Freq.size();
    if (rows < 2)
        return false;
    // The negated comparison also rejects a NaN frequency, since every comparison with NaN is
    // false.
    for (size_t i = 1; i < rows; ++i)
        if (!(t.Freq[i] > t.Freq[i - 1]))
            return false;
    ResampleTable(t, plan, NetworkArrays(e, port));
    // Recording the plan makes OnGrid true on the next RegridNetworks with the same plan, so the
    // table is not resampled again.
    t.GridPoints = plan.NumPoints;
    t.GridStart = plan.StartFreq;
    t.GridStep = plan.StepFreq;
    return true;
}

std::array<bool, 2> RegridNetworks(EmbeddingNetworks& e, const SweepPlan& plan) {
    std::array<bool, 2> beyond{};
    bool* on[2] = {&e.Port1NetOn, &e.Port2NetOn};
    bool dropped = false;
    for (int port = 0; port < 2; ++port) {
        // Arrays filled without a table are left as they are.
        if (!*on[port] || e.NetTables[port].Freq.empty() || OnGrid(e.NetTables[port], plan))
            continue;
        if (!ResampleNetwork(e, port, plan)) {
            *on[port] = false;
            dropped = true;
        } else {
            // Only ports resampled in this call are reported; a port already on the grid reports
            // false even if the plan exceeds its table.
            beyond[port] = !NetworkCoversPlan(e.NetTables[port], plan);
        }
    }
    // Off only where this re-grid took the last network away. The library's switch may be on
    // before any network is loaded: turned off by a sweep, the network loaded next was never
    // taken out, while every answer said "OK".
    if (dropped && !e.Port1NetOn && !e.Port2NetOn)
        e.DeEmbedOn = false;
    return beyond;
}

} // namespace tam

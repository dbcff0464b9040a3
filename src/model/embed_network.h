#pragma once
// Fixture networks on the sweep grid: each port's table as read from its file is resampled with
// the natural spline onto the points of the plan in force; beyond the table's frequencies the end
// intervals' cubics carry on.

#include <array>

#include "model/data_model.h"

namespace tam {

// The per-point arrays of a port (0: port 1, 1: port 2) in the order S11, S21, S12, S22.
std::array<CVec*, 4> NetworkArrays(EmbeddingNetworks& e, int port);

// Whether every point of the plan lies within the table's frequencies (compared in single
// precision, as the table holds them).
bool NetworkCoversPlan(const EmbedNetworkTable& t, const SweepPlan& plan);

// Resamples a table onto the plan's points 1 to NumPoints, into the arrays (S11, S21, S12, S22)
// of the parameters it carries; its rows rise in frequency, at least two of them.
void ResampleTable(const EmbedNetworkTable& t, const SweepPlan& plan, const std::array<CVec*, 4>& dest);

// Resamples the port's table onto the plan's points 1 to NumPoints, into the arrays of the
// parameters it carries, and records that plan as its grid. False, with the arrays unchanged,
// when two rows share a frequency or the table has fewer than two rows.
bool ResampleNetwork(EmbeddingNetworks& e, int port, const SweepPlan& plan);

// Before a sweep: every port in use with a table whose grid is not the plan is resampled onto it. One whose
// table cannot be resampled (fewer than two rising rows) is taken out of use, and de-embedding ends when no
// port is left. Returns, per port, whether it was resampled onto a plan reaching beyond its table.
std::array<bool, 2> RegridNetworks(EmbeddingNetworks& e, const SweepPlan& plan);

} // namespace tam

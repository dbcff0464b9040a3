#pragma once
// Removal of the fixture networks (EmbeddingNetworks) from the corrected data of one point, after the
// reference-plane rotation and before the impedance conversion. Each procedure reads and writes the
// corrected arrays of MeasuredData at index k (point k + 1); an index outside the arrays is ignored.

#include "model/data_model.h"

namespace tam {

void DeEmbedS21(DataModel& m, int k);
// Does nothing while the port 1 network is off; the port 2 network never applies.
void DeEmbedS11(DataModel& m, int k);
void DeEmbedS11S21(DataModel& m, int k);
void DeEmbedAll(DataModel& m, int k);

} // namespace tam

#pragma once
// The bench's view of a kit held in the data model: its definition and the measured data it uses,
// taken over as numbers only (no kit model of the PC's is involved).

#include "model/data_model.h"
#include "sim/standards.h"

namespace tam::sim {

// The standards of one port's kit: the load data when the kit uses it (LoadAvail), the short and
// open data when it uses them (ShortOpenOn), the definition otherwise.
KitStandards KitStandardsOf(const CalKitPort& kit);
// Its definition alone, whatever data it carries.
KitStandards KitDefinitionOf(const CalKitPort& kit);
// The kit's thru standard data (Hz, then S11, S21, S12, S22).
ThruTable ThruTableOf(const KitTable<9>& data);

} // namespace tam::sim

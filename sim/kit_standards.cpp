/*
 * Copies a data-model kit into the bench's standards. The six definition numbers are always
 * copied. The load table is added when LoadAvail is set, and the short and open tables together
 * when ShortOpenOn is set. Each measured row is split into a frequency and real and imaginary
 * parts, and each thru row into four complex S-parameters.
 */
#include "sim/kit_standards.h"

namespace tam::sim {
namespace {

ReflectionTable TableOf(const KitTable<3>& data) {
    ReflectionTable t;
    for (const auto& row : data) {
        t.Freq.push_back(row[0]);
        // Columns 1 and 2 become the real and imaginary parts of the reflection coefficient.
        t.Gamma.emplace_back(row[1], row[2]);
    }
    return t;
}

} // namespace

KitStandards KitDefinitionOf(const CalKitPort& kit) {
    KitStandards k;
    k.OpenC = kit.OpenC;
    k.ShortL = kit.ShortL;
    k.OpenDelay = kit.OpenDelay;
    k.ShortDelay = kit.ShortDelay;
    k.OpenLoss = kit.OpenLoss;
    k.ShortLoss = kit.ShortLoss;
    return k;
}

KitStandards KitStandardsOf(const CalKitPort& kit) {
    KitStandards k = KitDefinitionOf(kit);
    if (kit.LoadAvail) k.Load = TableOf(kit.LoadData);
    if (kit.ShortOpenOn) {
        k.Short = TableOf(kit.ShortData);
        k.Open = TableOf(kit.OpenData);
    }
    return k;
}

ThruTable ThruTableOf(const KitTable<9>& data) {
    ThruTable t;
    for (const auto& row : data) {
        t.Freq.push_back(row[0]);
        t.S.push_back({{row[1], row[2]}, {row[3], row[4]}, {row[5], row[6]}, {row[7], row[8]}});
    }
    return t;
}

} // namespace tam::sim

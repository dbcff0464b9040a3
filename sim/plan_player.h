#pragma once
// The virtual instrument plays what the PC wrote into its plan memory: the segment table and
// point records, read back by the plan decoder into the frequencies and levels its sweeps measure.

namespace tam::sim {

class VirtualInstrument;

// Installs "W" and "B" (store, then re-read the points they touched), "N" (a level for every
// plan point) and "YK" (the level of one point).
void InstallPlanPlayer(VirtualInstrument& vi);

struct PlanPoint;
struct PlanRecordSetup;
// The point a decoded record plays: its frequency, raw-sample flag and source wave.
PlanPoint PlanPointOf(const PlanRecordSetup& r);

// Rebuilds the sweep's points from the whole plan memory.
void PlayPlanMemory(VirtualInstrument& vi);

} // namespace tam::sim

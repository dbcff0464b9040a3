#pragma once
// Writing sweep plans into the instrument's plan memory: the segment table ("W") and one 60-byte
// record per point ("B"), which the instrument then plays on its own.

#include <cstdint>
#include <string>

#include "instrument/synth_regs.h"

namespace tam {

class Session;

// Plan-memory word addresses: measurement records from 256 on, 30 words per point; the signal
// generator's stored point and the diagnostics' test point.
inline constexpr int32_t kPlanBaseAddr = 256;
inline constexpr int32_t kPlanRecordWords = 30;
inline constexpr int32_t kSigGenPointAddr = 130064;
inline constexpr int32_t kDiagPointAddr = 523968;
inline constexpr double kMeasIFOffset = 1337500;
// Level that switches the source off.
inline constexpr float kSourceOffLevel = -100.0f;

// Values 1..14 as 32-bit words and 15, 16 as 16-bit words, most significant byte first.
std::string EncodePlanRecord(const SynthRegs& regs);

// Segment `index` (1..128) gets (points, cwByte, bandwidth); the table holds `count` segments.
void SetPlanSegment(DataModel& m, int16_t count, int16_t index, int32_t points, int16_t cwByte,
                    int16_t bandwidth);
// Sends the segment table (at most 16 segments). True when acknowledged or nothing to send.
bool SendPlanSegments(Session& s);

// Whether every point (and its LO) of such a plan lies within the synthesisers' range.
bool PlanInRange(int32_t points, double fStart, double fStep, double ifOffset);

// The records of one upload, point by point: StartPlanRecords resets the trackers, then
// ComputePlanRecord gives point i (0-based, in order) at source f with its level; false when f or
// its LO lies below the synthesisers' range. Also sets the point's RawPointFlag.
void StartPlanRecords(DataModel& m);
bool ComputePlanRecord(Session& s, int32_t i, double f, double ifOffset, float level, SynthRegs& regs);

// Writes `points` records from word `address` on: source i x fStep + fStart, LO offset by
// ifOffset, port 1 level in dBm (kSourceOffLevel for no output). Returns false, and stops, when a
// frequency lies below the instrument's range, the instrument's tables were read short, or a
// record is not acknowledged. A write anywhere but the measurement area marks the measurement
// plan for reloading.
bool SendFreqPlan(Session& s, int32_t address, int32_t points, double fStart, double fStep, double ifOffset,
                  float level);

// Uploads the current sweep plan; SweepSet tells whether the instrument holds it. A plan below
// the instrument's range is not sent and reports "Sweep Not Set"; an unacknowledged upload
// reports "No Response". A silent instrument is sent nothing: SweepSet stays, with the plan
// marked for reloading before anything plays it.
void LoadFreqSweep(Session& s);

// Before a sweep or calibration step: uploads the plan again when a single-point write may have
// overwritten it. True when the instrument holds the plan; an upload that fails has said why.
bool EnsurePlanLoaded(Session& s);
// The same for a command titled `title`, which without any plan loaded says "Sweep Not Set".
bool EnsurePlanLoaded(Session& s, const std::string& title);

// Calibration state in status panel 3, marked "?" while the test level differs from the
// calibration level or a kept calibration is in force.
void ShowCalStatePanel(Session& s);

} // namespace tam

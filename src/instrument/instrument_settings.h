#pragma once
// The user's measurement settings carried to the instrument: trigger mode, IF bandwidth with the
// extra settling time, CW mode and its time per point, signal direction, the rest point between
// sweeps and the restart of averaging. While a sweep runs, requests wait for its end.

#include <cstdint>
#include <string>

namespace tam {

class Session;
struct SweepPlan;

// Text of a bandwidth index in status panel 8 ("BW: 140kHz" ...); empty outside 0..10.
std::string BandwidthText(int index);
// Text of the plan's step in status panel 6: " CW", or the step in MHz above 100 kHz, else in kHz.
std::string StepPanelText(const SweepPlan& plan);

void SetTriggerMode(Session& s);
void SetBandwidth(Session& s);
void SetCWMode(Session& s, bool on, float ms);
void ForceCWTime(Session& s);
void RestoreCWTime(Session& s);
void SetDirection(Session& s, const std::string& direction);
void SendYNWord(Session& s);
void RestartAveraging(Session& s);

// Requests of the panels and the main window: carried out at once when no sweep runs, otherwise
// recorded for the end of the sweep.
void RequestTriggerMode(Session& s, int16_t mode);
void RequestBandwidth(Session& s, int16_t index);
void RequestCWTime(Session& s, float ms);
void RequestPort1Level(Session& s);

// The sweep loop's after-sweep steps that reach the instrument: trigger mode and CW time first,
// bandwidth and port 1 level after the limit test.
void ApplyPendingTriggerAndCWTime(Session& s);
void ApplyPendingBandwidthAndLevel(Session& s);

// The library's settings routines: no sweep runs in the background, so every setting takes effect
// at once; no status text, no timer. Failures show their box and come back as the status: "OK",
// "No Response" (also, without a box, for no reply to "V" and for a setting not acknowledged; the
// setting in force then stays recorded) or (for an index outside 0..10) "Error". A bandwidth
// acknowledged whose plan segment is not is "No Response" too: the instrument measures at the new
// bandwidth, which is recorded, and the plan is marked for reloading.
std::string RemoteRestartAver(Session& s);
std::string RemoteSetSynthDwell(Session& s, int16_t ms);
std::string RemoteSetBandwidth(Session& s, int16_t index);
std::string RemoteSetTrigger(Session& s);

} // namespace tam

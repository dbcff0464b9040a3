#pragma once
// Port 1 level changes without a new plan upload: a level table for every plan point ("N") or
// the level of one point ("YK").

#include <cstdint>
#include <string>

namespace tam {

class Session;

// The three level bytes of a point at frequency f for `level` dBm (+3 dBm at most above 4 GHz):
// the low byte of value 15, then value 16 most significant byte first.
std::string PointLevelBytes(Session& s, double f, float level);

// Programs TestLevel into every point of the loaded plan; callers pass LevelMode.
void SetPort1Level(Session& s, int16_t mode);
// Programs TestLevel into one point (0-based index of the plan point).
void SetPointLevel(Session& s, int16_t point);

// The library's twins: no timer, no status panel; the status is "OK", "Sweep Not Set" or
// "No Response" (after the same boxes).
std::string RemoteSetPort1Level(Session& s, int16_t mode);
std::string RemoteSetPointLevel(Session& s, int16_t point);

} // namespace tam

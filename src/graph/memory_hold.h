#pragma once
// Memory max/min hold: whether the newest corrected data beat the held memory at one point, in
// the measure of the channel's display format.

#include <string>

namespace tam {

class Session;

// True when the memory point (memRe, memIm) is to be replaced by the newest corrected data of the
// parameter at that point: under Max hold when the newest measure is at least the memory's, under
// Min hold when it is at most. Formats without a measure (group delay, polar, time domain) never
// replace.
bool HoldTest(Session& s, int point, const std::string& parameter, const std::string& format, double memRe,
              double memIm);

} // namespace tam

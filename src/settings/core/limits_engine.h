#pragma once
// The four-segment limit window's logic on plain data. Its boxes also hold limit items of the
// calibration and status files, which read and write them through the settings services. The
// window LimitsSet mirrors the controls.

#include <array>
#include <string>

#include "services/session.h"

namespace tam {

struct LimitsSetControls {
    std::array<std::string, 17> Text; // Text1..Text16 at 1..16 (start, stop, upper, lower per segment)
    std::array<bool, 20> Check{};     // Check1..Check19 at 1..19; Check5 is "Show Limits"
    LimitsSetControls() {
        for (int i = 1; i <= 16; ++i)
            Text[i] = "Text" + std::to_string(i);
    }
};

// The channel boxes of segment 1 to 4.
inline constexpr std::array<std::array<int, 4>, 5> kSegmentChecks = {
    std::array<int, 4>{0, 0, 0, 0}, {1, 2, 3, 4}, {6, 7, 8, 9}, {11, 12, 13, 14}, {16, 17, 18, 19}};

class LimitsEngine {
  public:
    explicit LimitsEngine(Session& s) : s_(s) {}
    LimitsSetControls c;

    void FormLoad();
    // Command5 "Apply" (UpLimits). True when applied and the window is to hide; false when a
    // segment was refused and the window stays open.
    bool Apply();
    bool UpLimits() { return Apply(); } // the same steps, public for other code
    void SetLimitSegment(int channel, int first, int last, float upper, float lower);
    const std::array<bool, 5>& SegmentOn() const { return segmentOn_; }

  private:
    void ResetLimits();
    Session& s_;
    std::array<bool, 5> segmentOn_{}; // segments 1 to 4
};

} // namespace tam

#pragma once
// The limit-lines panel NewLimitsSet as plain data, and its handlers: the tab Apply that writes
// a channel's six segments into LimitValues, the "Show Limits" boxes, "Apply and Close", the
// close request, and LimitsReLoad, which rebuilds the segments from the table after a file load.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "services/session.h"

namespace tam {

struct NewLimitsSetControls {
    // Text boxes by control number (Text1-24, Text33-56, Text65-88, Text97-120 in use).
    std::array<std::string, 121> Text{};
    // Check boxes by control number: "Show Limits" Check1, Check3, Check11, Check28;
    // Check37 "Enable Limits", Check38 "Alarm". Values 0, 1 (or 2, greyed).
    std::array<int, 39> Check{};
    std::array<bool, 5> TabHasLimits{}; // channels 1 to 4
    int Tab = 1;                        // the channel whose tab is in front
    bool Visible = false;
};

// Control numbers of a channel's (1 to 4) "Show Limits" box and of segment i's (1 to 6) boxes:
// field 0 start, 1 stop, 2 upper, 3 lower.
int ShowLimitsBox(int channel);
constexpr int SegmentText(int channel, int segment, int field) {
    return (channel - 1) * 32 + 4 * segment - 3 + field;
}

class LimitPanel {
  public:
    explicit LimitPanel(Session& session);

    NewLimitsSetControls c;

    // The window's Load.
    void Load();
    // Sets a check box; unticking a "Show Limits" box clears its channel.
    void SetCheck(int checkNo, int value);
    // A tab's Apply. False when a message ended it.
    bool TabApply(int channel);
    // Switches the applied tabs on and hides the panel. It applies no segment and reports nothing;
    // a tab whose table was written for another sweep plan gets the segments it last wrote placed
    // on the plan in force.
    void ApplyAndClose();
    // The close box: hidden, nothing else changes.
    void QueryUnload();
    void SetLimitSegment(int channel, int first, int last, float upper, float lower);
    void LimitsReLoad();

  private:
    // The sweep plan a channel's table was last written for, and the segments written into it
    // (the frequencies of their first and last points, in the order written): a table of another
    // plan gets these segments placed on the plan in force before it is switched on.
    struct TablePlan {
        double start = 0, step = 0;
        int32_t points = 0;
        bool operator==(const TablePlan&) const = default;
    };
    struct WrittenSegment {
        int frame; // 1 to 6: the first frame snaps its start to the nearest point
        double start, stop;
        float upper, lower;
    };
    TablePlan PlanInForce() const;
    std::array<TablePlan, 5> tablePlan_{};
    std::array<std::vector<WrittenSegment>, 5> written_{};
    // The points of the plan in force that a segment of the frame from start to stop (Hz) covers.
    void SnapToPoints(int frame, double start, double stop, int& first, int& last) const;
    double PointHz(int point) const;
    void ResetTable(int channel);
    void ClearChannel(int channel);
    void PlaceWritten(int channel);
    void Hide();
    Session& s;
};

} // namespace tam

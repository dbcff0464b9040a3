#pragma once
// The display set-up panel's logic on plain data: the four channels' parameter, format and
// vertical axis, the layout, the active channel, the axis values and the impedance read-out,
// with Apply's checks and the Autoscale suggestion. The window DisplayPara mirrors the controls.

#include <array>
#include <optional>
#include <string>

#include "services/session.h"

namespace tam {

inline constexpr std::array<const char*, 4> kDisplayParams = {"S11", "S21", "S12", "S22"};
inline constexpr std::array<const char*, 10> kGraphTypes = {
    "LogMag", "Phase", "Smith (S11, S22)", "SWR", "Group Delay", "LinMag", "Real",
    "Imag",   "TD",    "Polar linear"};
inline constexpr std::array<const char*, 7> kDisplayUnits = {"ps", "ns", "us", "U", "mU", "dB", "deg"};
// The layout options Option1 to Option4 and the layouts they select.
inline constexpr std::array<const char*, 5> kLayoutOfOption = {"", "all", "one", "one-two", "three-four"};

// The panel's controls. List positions are indexes into the tables above; -1 selects nothing.
struct DisplayParaControls {
    int ChannelSel = 0; // CH1Select..CH4Select as 1..4; 0 none
    int ListParameters = 0;
    int ListGraphType = 0;
    int ListUnits = 5;
    std::string REFinput, SensInput;
    int ListRefPos = 4; // "1".."10" at 0..9
    bool Check1 = false;
    bool Check2 = false, Check2Enabled = false;
    int Layout = 0;   // Option1..Option4 as 1..4; 0 none
    int ActChSel = 0; // "1".."4" at 0..3
};

// What Autoscale proposes for a trace between lo and hi on a graph of gridDivs divisions whose
// record shows `units`.
struct AutoscaleSuggestion {
    double Scale = 0, Ref = 0;
    std::string Units;
    int16_t RefPos = 0;
    std::string ScaleText, RefText; // as the boxes show them
};
// Nothing for a flat trace (hi equal to lo) or an empty scan.
std::optional<AutoscaleSuggestion> AutoscaleFor(double lo, double hi, int gridDivs, const std::string& units);

class DisplayEngine {
  public:
    explicit DisplayEngine(Session& s) : s_(s) {}
    DisplayParaControls c;

    void FormLoad();
    void ChannelClick(int channel);   // CH1Select..CH4Select
    void RestoreDisplay(int channel); // entries from GraphSet(channel); runs no list handler
    // The main window's filler: the lists, boxes and layout option as RestoreDisplay sets them;
    // the check boxes are left as they are.
    void ShowDisplaySettings(int channel);
    void GraphTypeClick();            // ListGraphType chosen by the user
    void ParameterClick();            // ListParameters chosen by the user
    void Check1Click();
    void Check2Click();
    void Apply();
    void Autoscale();
    void Close(); // the window hides itself
    bool Loaded() const { return loaded_; }

  private:
    void ZReadoutRule();
    int Channel() const { return c.ChannelSel >= 1 && c.ChannelSel <= 4 ? c.ChannelSel : 1; }
    Session& s_;
    bool loaded_ = false;
    bool userAction_ = true;
};

} // namespace tam

#pragma once
#include <string>

namespace tam {

// What the engines use of the settings panels.
class SettingsServices {
public:
    virtual ~SettingsServices() = default;
    virtual void SetEnhanceCWTimeText(const std::string& text) {}      // EnhancePara.Text3
    virtual void SetEnhanceSettleText(const std::string& text) {}      // EnhancePara.Text5
    virtual bool TraceHoldOffSelected() const { return true; }         // MemoryPara.Holdoff
    virtual bool TraceHoldMaxSelected() const { return false; }        // MemoryPara.Holdmax
    // The four-segment limit window LimitsSet: texts Text3 to Text16 and ticks (0/1) of its
    // check boxes, by control number.
    virtual std::string LimitsSetText(int textNo) const { return ""; }
    virtual void SetLimitsSetText(int textNo, const std::string& text) {}
    virtual int LimitsSetCheck(int checkNo) const { return 0; }
    virtual void SetLimitsSetCheck(int checkNo, int tick) {}
    // NewLimitsSet: Check1, Check3, Check11, Check28 ("Show Limits"), Check37 ("Enable Limits"),
    // Check38 ("Alarm"), by control number.
    virtual int NewLimitsSetCheck(int checkNo) const { return 0; }
    virtual void SetNewLimitsSetCheck(int checkNo, int tick) {}
    // DisplayPara.Check1 ("Display values on graph").
    virtual void SetDisplayValuesCheck(int tick) {}
    // EnhancePara: the reference-plane box TimeInput and the port 1 level box Text2.
    virtual void SetEnhanceTimeInputText(const std::string& text) {}
    virtual void SetEnhanceLevelText(const std::string& text) {}
    // MemoryPara: select the hold option "Off". The limit window: untick "Show Limits".
    virtual void SelectHoldOff() {}
    virtual void ClearShowLimits() {}
    // The display panel DisplayPara shows GraphSet(channel) and DisplayLayout, as RestoreDisplay
    // fills it.
    virtual void ShowDisplaySettings(int channel) {}
};

} // namespace tam

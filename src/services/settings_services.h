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
    // MemoryPara: select the hold option "Off"; show the math operation in force by its option
    // (none for an operation it has no option for). The limit window: untick "Show Limits".
    virtual void SelectHoldOff() {}
    virtual void ShowMemoryMath() {}
    virtual void ClearShowLimits() {}
    // DisplayPara: its entries loaded from a channel's record (RestoreDisplay), the same without
    // its check boxes (the main window's ShowDisplaySettings), and its active-channel list ActChSel
    // (index 0 to 3).
    virtual void RestoreDisplay(int channel) {}
    virtual void ShowDisplaySettings(int channel) {}
    virtual void SetDisplayActiveChannelList(int index) {}
    // EnhancePara: the reference-plane unit list ListRefPlaneInput (0 "cm" to 3 "ps"), the
    // active-channel caption Label4, and its network boxes and de-embedding options brought into
    // line with the flags after a network was taken out of use outside the panel.
    virtual void SelectEnhanceRefPlaneUnits(int index) {}
    virtual void SetEnhanceChannelCaption(const std::string& text) {}
    virtual void EmbeddingStateChanged() {}
    // The marker panel re-reads the marker records (MarkersSet.Form_Load).
    virtual void MarkersSetFormLoad() {}
    // The limit-lines panel rebuilds its segments from LimitValues after a file load.
    virtual void LimitsReLoad() {}
    // Channel captions: MarkersSet.Label2 and EnhancePara.Label4.
    virtual void SetMarkerChannelCaption(const std::string& text) {}
    // EnhancePara's reference-plane input: the entry of ListRefPlaneInput (0-based) and TimeInput.
    void SelectRefPlaneInput(int index) { SelectEnhanceRefPlaneUnits(index); }
    virtual std::string TimeInputText() const { return ""; }
    void SetTimeInputText(const std::string& text) { SetEnhanceTimeInputText(text); }
    // EnhancePara's dielectric box Text4 and velocity-factor box Text6.
    virtual void SetEnhanceErTexts(const std::string& er, const std::string& velocity) {}
    // DisplayPara: the active-channel list ActChSel (0-based entry), whether the option
    // CH1Select..CH4Select of channel n is selected, and RestoreDisplay(n).
    void SelectActChSel(int index) { SetDisplayActiveChannelList(index); }
    virtual bool DisplayChannelSelected(int channel) const { return false; }
    // DisplayPara's entries reloaded from the channel its option selects, so that they match it
    // after the records or the entries changed behind its back.
    void RestoreSelectedDisplay() {
        for (int n = 1; n <= 4; ++n)
            if (DisplayChannelSelected(n)) RestoreDisplay(n);
    }
    // EnhancePara's boxes as a file load shows them: the smoothing box InputSmoothing, the
    // averaging box InputAverages, the smoothing aperture SmoothAper, the bandwidth list ListDwell
    // (entry 0 to 10), "Convert to System Zo" Check3 with the impedance box Text1, and "External
    // Zo match" Check4 (ticks 0/1).
    virtual void SetEnhanceSmoothingText(const std::string& text) {}
    virtual void SetEnhanceAveragesText(const std::string& text) {}
    virtual void SetEnhanceSmoothAperText(const std::string& text) {}
    virtual void SelectEnhanceBandwidth(int index) {}
    virtual void SetEnhanceConvertZoCheck(int tick) {}
    virtual void SetEnhanceZoText(const std::string& text) {}
    virtual void SetEnhanceExtZoMatchCheck(int tick) {}
};

} // namespace tam

#pragma once
// The marker and limit-lines panels' state, held for the whole session, and the settings
// services that act on it (the check boxes the file reader sets, the marker re-read, the limit
// reload, the marker panel's channel caption). Every other settings call goes on to `next`, the
// other panels' implementation, so one chain serves the session.

#include <functional>

#include "settings/core/limit_panel.h"
#include "settings/core/marker_panel.h"

namespace tam {

class MarkerLimitSettings : public SettingsServices {
  public:
    // next: the implementation of the other panels; null for their harmless defaults.
    MarkerLimitSettings(Session& session, SettingsServices* next = nullptr);

    MarkerPanel markers;
    LimitPanel limits;
    // The windows' refresh after these calls changed the panels behind their backs.
    std::function<void()> markersChanged, limitsChanged;

    int NewLimitsSetCheck(int checkNo) const override;
    void SetNewLimitsSetCheck(int checkNo, int tick) override;
    void MarkersSetFormLoad() override;
    void LimitsReLoad() override;
    void SetMarkerChannelCaption(const std::string& text) override;

    // Passed on.
    void SetEnhanceCWTimeText(const std::string& t) override { next_->SetEnhanceCWTimeText(t); }
    void SetEnhanceSettleText(const std::string& t) override { next_->SetEnhanceSettleText(t); }
    bool TraceHoldOffSelected() const override { return next_->TraceHoldOffSelected(); }
    bool TraceHoldMaxSelected() const override { return next_->TraceHoldMaxSelected(); }
    std::string LimitsSetText(int n) const override { return next_->LimitsSetText(n); }
    void SetLimitsSetText(int n, const std::string& t) override { next_->SetLimitsSetText(n, t); }
    int LimitsSetCheck(int n) const override { return next_->LimitsSetCheck(n); }
    void SetLimitsSetCheck(int n, int tick) override { next_->SetLimitsSetCheck(n, tick); }
    void SetDisplayValuesCheck(int tick) override { next_->SetDisplayValuesCheck(tick); }
    void SetEnhanceChannelCaption(const std::string& t) override { next_->SetEnhanceChannelCaption(t); }
    void SetEnhanceTimeInputText(const std::string& t) override { next_->SetEnhanceTimeInputText(t); }
    void SetEnhanceLevelText(const std::string& t) override { next_->SetEnhanceLevelText(t); }
    void SelectHoldOff() override { next_->SelectHoldOff(); }
    void ShowMemoryMath() override { next_->ShowMemoryMath(); }
    void ClearShowLimits() override { next_->ClearShowLimits(); }
    void SetDisplayActiveChannelList(int index) override { next_->SetDisplayActiveChannelList(index); }
    void SelectEnhanceRefPlaneUnits(int index) override { next_->SelectEnhanceRefPlaneUnits(index); }
    void EmbeddingStateChanged() override { next_->EmbeddingStateChanged(); }
    std::string TimeInputText() const override { return next_->TimeInputText(); }
    void SetEnhanceErTexts(const std::string& er, const std::string& v) override {
        next_->SetEnhanceErTexts(er, v);
    }
    bool DisplayChannelSelected(int ch) const override { return next_->DisplayChannelSelected(ch); }
    void RestoreDisplay(int ch) override { next_->RestoreDisplay(ch); }
    void ShowDisplaySettings(int ch) override { next_->ShowDisplaySettings(ch); }
    void SetEnhanceSmoothingText(const std::string& t) override { next_->SetEnhanceSmoothingText(t); }
    void SetEnhanceAveragesText(const std::string& t) override { next_->SetEnhanceAveragesText(t); }
    void SetEnhanceSmoothAperText(const std::string& t) override { next_->SetEnhanceSmoothAperText(t); }
    void SelectEnhanceBandwidth(int index) override { next_->SelectEnhanceBandwidth(index); }
    void SetEnhanceConvertZoCheck(int tick) override { next_->SetEnhanceConvertZoCheck(tick); }
    void SetEnhanceZoText(const std::string& t) override { next_->SetEnhanceZoText(t); }
    void SetEnhanceExtZoMatchCheck(int tick) override { next_->SetEnhanceExtZoMatchCheck(tick); }

  private:
    SettingsServices fallback_;
    SettingsServices* next_;
};

} // namespace tam

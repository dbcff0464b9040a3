#pragma once
// The window "TDR Sweep settings" (TDR_Freq_settings): a sweep suited to the time-domain
// transform, its range, distance and resolution. Logic in graph/td_settings.h.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <functional>

#include "graph/td_settings.h"
#include "platform/qt/window_registry.h"

namespace tam {

class TDR_Freq_settings : public QWidget, public ShowsSettings {
  public:
    TDR_Freq_settings(Session& session, QWidget* parent = nullptr);
    void Sync();
    void ShowAsCreated() override;
    // A change made by code: controls -> c, the change, c -> controls.
    void Edit(const std::function<void(TDRFreqControls&)>& change);

    TDRFreqControls c;
    std::array<QRadioButton*, 7> Option{}; // Option1 to Option6
    std::array<QLineEdit*, 8> Text{};      // Text1 to Text7
    QPushButton* Command1 = nullptr;       // Calculate range
    QPushButton* Command2 = nullptr;       // Apply parameters to calibration window
    QPushButton* Command3 = nullptr;       // Close

  private:
    void Pull();
    Session& s;
};

} // namespace tam

#pragma once
// The window "Time Domain Options" (TDR_Opts): displayed time range, dc termination and window
// function of the transform. Logic in graph/td_settings.h.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <functional>

#include "graph/td_settings.h"
#include "platform/qt/window_registry.h"

namespace tam {

class TDR_Opts : public QWidget, public ShowsSettings {
  public:
    TDR_Opts(Session& session, QWidget* parent = nullptr);
    void Sync();
    void ShowAsCreated() override;
    // T1 and T2 written by the file refresh or the sweep-plan editor: edits, as typing would be.
    void SetRangeTexts(const std::string& t1, const std::string& t2);
    // A change made by code: controls -> c, the change, c -> controls.
    void Edit(const std::function<void(TDROptsControls&)>& change);

    TDROptsControls c;
    std::array<QRadioButton*, 10> Option{}; // Option1 to Option9
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr;
    QPushButton* Command1 = nullptr; // Apply
    QPushButton* Command2 = nullptr; // Close

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void Pull();
    Session& s;
};

} // namespace tam

#pragma once
// The limit-lines panel "Limit Lines Set Up": a tab per display channel with six segments each.
// Its logic and state are the session's LimitPanel; the window shows the controls and passes the
// user's edits and clicks on.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <array>

#include "settings/core/limit_panel.h"

namespace tam {

class NewLimitsSet : public QWidget {
  public:
    NewLimitsSet(LimitPanel& panel, QWidget* parent = nullptr);

    // The controls from the panel's state.
    void Sync();
    // A backdrop label of the colour (red + 256 green + 65536 blue) behind every tab page.
    void SetSSTabBackColor(QTabWidget* SSTbCntrl, int32_t lColor);

    QTabWidget* SSTab1 = nullptr;
    std::array<QLineEdit*, 121> Text{};     // by control number
    std::array<QCheckBox*, 39> Check{};     // by control number
    QPushButton* Command1 = nullptr;        // "Apply and Close"
    std::array<QPushButton*, 5> TabApply{}; // Command2, Command3, Command6, Command8 by channel

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    LimitPanel& p;
};

} // namespace tam

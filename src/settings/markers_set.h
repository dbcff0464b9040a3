#pragma once
// The marker set-up panel "Markers Set Up". Its logic and state are the session's MarkerPanel;
// the window shows the controls and passes the user's clicks on.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>

#include "settings/core/marker_panel.h"

namespace tam {

class MarkersSet : public QWidget {
  public:
    MarkersSet(MarkerPanel& panel, QWidget* parent = nullptr);

    // Re-reads the marker records (MarkersSet.Form_Load) and shows them.
    void Form_Load();
    // The controls from the panel's state.
    void Sync();

    // Controls by their numbers (unused numbers null).
    std::array<QCheckBox*, 21> Check{};
    std::array<QRadioButton*, 15> Option{};
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr; // Close
    QPushButton* Command2 = nullptr; // Apply
    QPushButton* Command3 = nullptr; // peak Find
    QPushButton* Command4 = nullptr; // minimum Find
    QLabel* Label2 = nullptr;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    template <class F> void Act(F f);
    MarkerPanel& p;
};

} // namespace tam

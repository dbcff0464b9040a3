#pragma once
// The stored-data backup and restore windows over their engines. A transfer pumps events while
// the link recovers: its window takes no other click, Esc or close meanwhile (the restore says
// so).

#include "service/core/eeprom.h"
#include "service/service_window_base.h"

class QProgressBar;
class QPushButton;

namespace tam {

class Session;

class EepromBk : public ServiceWindowBase {
    Q_OBJECT
  public:
    explicit EepromBk(Session& s, QWidget* parent = nullptr);
    EepromBkControls c;
    QProgressBar* ProgressBar1;
    QPushButton* Command1; // "Back Up"
    QPushButton* Command2; // "Close / Abort"

  protected:
    void Push() override;
    void reject() override;

  private:
    Session& s_;
};

class EepromRest : public ServiceWindowBase {
    Q_OBJECT
  public:
    explicit EepromRest(Session& s, QWidget* parent = nullptr);
    EepromRestControls c;
    QProgressBar* ProgressBar1;
    QPushButton* Command1; // "Start"
    QPushButton* Command2; // "Close / Abort"

  protected:
    void Push() override;
    void closeEvent(QCloseEvent* e) override; // refused while writing, like "Close / Abort"
    void reject() override;

  private:
    bool Close(); // true when the window closed
    Session& s_;
};

} // namespace tam

#pragma once
// The identity window and the diagnostics window over their engines. Their read-out and tests
// pump events while they run: the window takes no other click, Esc or close meanwhile.

#include <QDialog>

#include "service/core/diagnostics.h"
#include "service/core/hardware_info.h"
#include "service/service_window_base.h"

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tam {

class Session;

class HardwareInfo : public ServiceWindowBase {
    Q_OBJECT
  public:
    explicit HardwareInfo(Session& s, QWidget* parent = nullptr);
    HardwareInfoControls c;
    QPlainTextEdit* Text1;
    QPushButton* Command2; // "Refresh"
    QPushButton* Command1; // "Close"
    // The read-out written from outside (the start-up's identity read in demo mode).
    void SetReadout(const std::string& text);

  protected:
    void Push() override;
    void showEvent(QShowEvent* e) override;
    void reject() override; // Esc and the close box: not while the read-out runs

  private:
    void ReadOut();
    Session& s_;
    bool loaded_ = false;
};

class DiagnosticsTests : public ServiceWindowBase {
    Q_OBJECT
  public:
    explicit DiagnosticsTests(Session& s, QWidget* parent = nullptr);
    DiagnosticsControls c;
    // Whether the last "Start Tests" reached its end (the library's DiagTestsDone).
    bool TestsDone = false;
    QLineEdit *Text1, *Text3, *Text4, *Text5;
    QProgressBar* ProgressBar1;
    QRadioButton *Option1, *Option2, *Option3, *Option4;
    QPushButton *Command1, *Command2, *Command3, *Command4;

  protected:
    void Push() override;
    void showEvent(QShowEvent* e) override;
    void reject() override; // Esc: "Close"

  private:
    Session& s_;
    bool loaded_ = false;
};

} // namespace tam

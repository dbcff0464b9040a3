#pragma once
// The gain-compression and AM-to-PM windows over their engines, with their XY graphs.

#include <memory>

#include "service/core/ampm.h"
#include "service/core/p1db.h"
#include "service/service_window_base.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tam {

class Session;

class P1dBForm : public ServiceWindowBase {
    Q_OBJECT
  public:
    P1dBForm(Session& s, WindowPrinter printer = {}, QWidget* parent = nullptr);
    ~P1dBForm() override;
    P1dBTest& engine() { return *engine_; }

    XYGraph* NTGraph1;
    QGroupBox* Frame1;
    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5, *Text6, *Text7;
    QCheckBox *Check1, *Check2, *Check3;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5;
    QProgressBar* ProgressBar1;

  protected:
    void Push() override;
    void reject() override;

  private:
    void Pull();
    void Run(void (P1dBTest::*handler)());
    std::unique_ptr<P1dBTest> engine_;
};

class AMtoPM : public ServiceWindowBase {
    Q_OBJECT
  public:
    AMtoPM(Session& s, WindowPrinter printer = {}, QWidget* parent = nullptr);
    ~AMtoPM() override;
    AmPmTest& engine() { return *engine_; }

    XYGraph* NTGraph1;
    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text6, *Text7;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5;

  protected:
    void Push() override;
    void reject() override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override; // the title-bar close unloads: the next showing loads

  private:
    void Pull();
    void Run(void (AmPmTest::*handler)());
    Session& s_;
    std::unique_ptr<AmPmTest> engine_;
    bool unloaded_ = false;
};

} // namespace tam

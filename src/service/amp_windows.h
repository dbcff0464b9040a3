#pragma once
// The gain-compression and AM-to-PM windows over their engines, with their XY graphs. A test
// pumps events while it runs: its window takes no other click, Esc or close meanwhile.

#include <functional>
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
    // The face of a test kept elsewhere (the library's, which its operations run too).
    P1dBForm(Session& s, P1dBTest& shared, WindowPrinter printer = {}, QWidget* parent = nullptr);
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
    void showEvent(QShowEvent* e) override;

  private:
    void Pull();
    void Run(const std::function<void(P1dBTest&)>& handler);
    void Build(Session& s);
    std::unique_ptr<P1dBTest> owned_;
    P1dBTest* engine_ = nullptr;
    ServiceWindowServices* before_ = nullptr; // a shared test's window before this one
};

class AMtoPM : public ServiceWindowBase {
    Q_OBJECT
  public:
    AMtoPM(Session& s, WindowPrinter printer = {}, QWidget* parent = nullptr);
    // The face of a test kept elsewhere (the library's, which its operations run too).
    AMtoPM(Session& s, AmPmTest& shared, WindowPrinter printer = {}, QWidget* parent = nullptr);
    ~AMtoPM() override;
    AmPmTest& engine() { return *engine_; }

    XYGraph* NTGraph1;
    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text6, *Text7;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5;

  protected:
    void Push() override;
    void reject() override;
    void showEvent(QShowEvent* e) override;
    // The title-bar close unloads: the next showing loads. Not while a handler runs: it uses the test.
    void closeEvent(QCloseEvent* e) override;

  private:
    void Pull();
    void Run(const std::function<void(AmPmTest&)>& handler);
    void Build();
    Session& s_;
    std::unique_ptr<AmPmTest> owned_;
    AmPmTest* engine_ = nullptr;
    ServiceWindowServices* before_ = nullptr; // a shared test's window before this one
    bool unloaded_ = false;
};

} // namespace tam

#pragma once
// The CW window "Signal Generator" over its engine: Apply, ON/OFF and Close. Its title-bar close
// unloads it: the next showing starts afresh. Apply and ON/OFF pump events while a slow link
// recovers: one handler runs at a time, and a close asked for meanwhile waits for it to return.

#include <QDialog>
#include <memory>

#include "platform/events.h"
#include "platform/operation_guard.h"
#include "siggen/core/freq_gen.h"

class QLineEdit;
class QPushButton;

namespace tam {

class Session;

class FreqGen : public QDialog {
    Q_OBJECT
  public:
    explicit FreqGen(Session& s, QWidget* parent = nullptr);
    ~FreqGen() override;

    FreqGenEngine& engine() { return *engine_; }

    QLineEdit* Text1;
    QLineEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override; // Esc: the Close button

  private:
    void Run(void (FreqGenEngine::*handler)());
    void Close(); // the Close button and Esc
    void Push();
    Session& s_;
    std::unique_ptr<FreqGenEngine> engine_;
    // A handler runs: the engine must outlive it. Clicks queued while a handler pumped nothing
    // come in before it ends and are refused likewise.
    OperationGuard busy_{DoEvents};
};

} // namespace tam

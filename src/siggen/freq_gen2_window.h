#pragma once
// The generator utility window "Signal generator utility" over its engine. No menu opens it;
// it is registered like every window. Its title-bar close hides it after the close steps.

#include <QDialog>
#include <array>
#include <memory>

#include "siggen/core/freq_gen2.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace tam {

class Session;

class FreqGen2 : public QDialog {
    Q_OBJECT
  public:
    explicit FreqGen2(Session& s, QWidget* parent = nullptr);
    ~FreqGen2() override;

    FreqGen2Engine& engine() { return *engine_; }

    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5, *Text6, *Text7, *Text8, *Text9, *Text10, *Text11,
        *Text12, *Text13, *Text14, *Text15, *Text16, *Text17, *Text18, *Text19, *Text20, *Text21, *Text22,
        *Text23, *Text24;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command6, *Command7, *Command8,
        *Command9, *Command10, *Command11, *Command12, *Command13, *Command14, *Command15, *Command16,
        *Command17, *Command18, *Command19, *Command20, *Command21, *Command22;
    QRadioButton *Option1, *Option2, *Option3, *Option4, *Option5, *Option6, *Option7, *Option8, *Option9,
        *Option10, *Option11, *Option12;
    QCheckBox *Check1, *Check2, *Check3;
    QStatusBar* StatusBar1;
    QLabel *Panel1, *Panel2;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override; // Esc does nothing: the window has no cancel button

  private:
    template <class F> void Run(F handler);
    void Pull();
    void Push();
    QLineEdit* Box(int n) const;
    GenBox& EngineBox(int n);

    std::unique_ptr<FreqGen2Engine> engine_;
    // The same controls by number.
    std::array<QLineEdit*, 25> boxes_{};
    std::array<QPushButton*, 23> buttons_{};
    std::array<QRadioButton*, 13> options_{};
    std::array<QCheckBox*, 4> checks_{};
};

} // namespace tam

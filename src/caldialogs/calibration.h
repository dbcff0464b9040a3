#pragma once
// The calibration window "Calibration": a thin Qt face over CalWindowEngine. Every control event
// goes to the engine's handler; the window then mirrors the engine's control state.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "caldialogs/core/cal_window_engine.h"

namespace tam {

class Calibration : public QDialog, public CalWindowView {
public:
    Calibration(CalWindowEngine& engine, QWidget* parent = nullptr);
    ~Calibration() override;

    void Sync() override;
    void ProcessEvents() override;

    QGroupBox *Sweep_Range, *Frame4, *Frame3, *Frame1, *Frame2;
    QCheckBox *Check1, *Check2, *Check3;
    QLabel *Label9, *Label1, *Label2, *Label3, *Label4, *Label6, *Label11, *Label12, *Label13, *Label10;
    QRadioButton *Option8, *Option1, *Option2;
    QLineEdit *Text1, *Text2, *Text3, *Text6, *Text7, *Text4, *Text5;
    QComboBox* PntsCombo;
    QPushButton *Command2, *Command1, *Command3;
    QLabel *Label5, *Label7, *Label8;
    QRadioButton *Option3, *Option4, *Option6, *Option5, *Option7, *Option9;
    QPushButton *M_Cal, *S_Cal, *O_Cal, *Iso_Cal, *Thru_Cal;
    QProgressBar* ProgressBar1;
    QPushButton *App_Cal, *Cls_Cal;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override; // Esc presses "Close"

private:
    QRadioButton* OptionOf(CalKind k) const;
    CalWindowEngine& e_;
    QButtonGroup units_, types_;
    bool syncing_ = false;
};

} // namespace tam

#pragma once
// The modal step dialogs of the non-insertable types (MatchCal, ShortCal, OpenCal, ThruCalForm),
// the isolation-method and kit-port choosers (IsoMethod, SaveKit) and the enhanced-isolation note
// (Iso_Info). Thin Qt faces over CalWindowEngine.

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>
#include <vector>

#include "caldialogs/core/cal_window_engine.h"

namespace tam {

// A step dialog: two measure buttons (ThruCalForm one) in "Click to Measure" and a close button.
class StepDialogWindow : public QDialog {
public:
    StepDialogWindow(CalWindowEngine& engine, StepDialogState& state, QWidget* parent);
    void Sync();

    QGroupBox* Frame1;
    QPushButton *Command1, *Command2 = nullptr, *Command3 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    QPushButton* CloseButton() const { return Command3 ? Command3 : Command2; }
    CalWindowEngine& e_;
    StepDialogState& d_;
};

class MatchCal : public StepDialogWindow {
public:
    MatchCal(CalWindowEngine& e, QWidget* parent = nullptr) : StepDialogWindow(e, e.MatchCal, parent) {}
};
class ShortCal : public StepDialogWindow {
public:
    ShortCal(CalWindowEngine& e, QWidget* parent = nullptr) : StepDialogWindow(e, e.ShortCal, parent) {}
};
class OpenCal : public StepDialogWindow {
public:
    OpenCal(CalWindowEngine& e, QWidget* parent = nullptr) : StepDialogWindow(e, e.OpenCal, parent) {}
};
class ThruCalForm : public StepDialogWindow {
public:
    ThruCalForm(CalWindowEngine& e, QWidget* parent = nullptr);
    // The library's unknown-thru estimates; null in the program.
    QGroupBox* Frame2 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr;
};

// The explanatory picture of an isolation method: the two test ports with the standard on each,
// one row per measuring step.
class IsoPicture : public QWidget {
public:
    enum class Standard { Load, Short, Open };
    using Step = std::pair<Standard, Standard>; // port 1, port 2
    IsoPicture(std::vector<Step> steps, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<Step> steps_;
};

class IsoMethod : public QDialog {
public:
    IsoMethod(CalWindowEngine& e, QWidget* parent = nullptr);
    QGroupBox *Frame1, *Frame2, *Frame3;
    QPushButton *Command4, *Command1, *Command2 = nullptr;
    // The method frames' pictures, in the order of the frames.
    std::vector<IsoPicture*> Pictures;

protected:
    void showEvent(QShowEvent* ev) override;
    CalWindowEngine& e_;
};

class SaveKit : public QDialog {
public:
    SaveKit(CalWindowEngine& e, QWidget* parent = nullptr);
    void Sync();
    QGroupBox* Frame1;
    QRadioButton *Option1, *Option2;
    QPushButton *Command1, *Command2;

protected:
    void showEvent(QShowEvent* ev) override;
    CalWindowEngine& e_;
};

// The picture of Iso_Info: the two test ports, each terminated by an impedance, and the crosstalk
// between them inside the instrument, which depends on those terminations.
class IsolationPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

class Iso_Info : public QDialog {
public:
    explicit Iso_Info(QWidget* parent = nullptr);
    IsolationPicture* Picture1;
    QLabel* Label1;
};

} // namespace tam

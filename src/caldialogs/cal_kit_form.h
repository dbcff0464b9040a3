#pragma once
// The kit window: the kits of port 1 and port 2, loaded from kit files, edited and applied.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>
#include <vector>

#include "caldialogs/core/cal_kit_form_engine.h"

namespace tam {

class CalKitForm : public QDialog {
public:
    explicit CalKitForm(Session& s, QWidget* parent = nullptr);

    CalKitFormEngine& engine() { return engine_; }
    // The display of a port's kit (also the shell's kit display at start-up).
    void ShowPortKit(int port, const char* lossFormat = "#0.0");
    // Kit boxes that the file readers set through the calibration window's services.
    void SetCalKitCheck(int checkNo, int tick);

    // Port 1
    QLineEdit *Text1, *Text2, *Text16, *Text18, *Text19, *Text4, *Text5, *Text6, *Text7, *Text13, *Text15;
    QRadioButton *Option1, *Option2;
    QCheckBox *Check1, *Check3, *Check4;
    // Port 2
    QLineEdit *Text3, *Text8, *Text17, *Text21, *Text20, *Text9, *Text10, *Text11, *Text12, *Text14;
    QRadioButton *Option3, *Option4;
    QCheckBox *Check2, *Check5;
    QPushButton *Command1, *Command5, *Command4, *Command3, *Command2;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::vector<std::pair<QLineEdit*, std::string*>> TextBoxes();
    std::vector<std::pair<QCheckBox*, bool*>> CheckBoxes();
    void ToEngine();
    void FromEngine();
    QWidget* PortPanel(int port);

    CalKitFormEngine engine_;
};

} // namespace tam

#pragma once
// The kit editor: makes and changes kit files, with measured standard data or an ideal thru.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>
#include <vector>

#include "caldialogs/core/new_cal_kit_engine.h"
#include "platform/qt/xy_graph.h"

namespace tam {

class NewCalKit : public QDialog {
public:
    explicit NewCalKit(Session& s, QWidget* parent = nullptr);

    NewCalKitEngine& engine() { return engine_; }

    QLineEdit *Text1, *Text2, *Text11, *Text12, *Text13, *Text4, *Text5, *Text6, *Text7, *Text3, *Text8, *Text9,
        *Text10;
    QRadioButton *Option1, *Option2;
    QCheckBox *Check1, *Check2, *Check3, *Check4;
    XYGraph* NTGraph1;
    QPushButton *Command4, *Command1, *Command2, *Command3, *Command5;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::vector<std::pair<QLineEdit*, std::string*>> TextBoxes();
    std::vector<std::pair<QCheckBox*, bool*>> CheckBoxes();
    void ToEngine();
    void FromEngine();
    // The loss plot's fixed settings, without points.
    void SetUpPlot();
    void Calculate();

    NewCalKitEngine engine_;
};

} // namespace tam

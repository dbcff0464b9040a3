#pragma once
// The window "Add Label": the label's history, its options and the preview. Its state is the
// main window engine's LabelGraphicsEngine, so it outlives the widgets and reaches the files.

#include <QDialog>

#include "app/core/form1_engine.h"
#include "platform/qt/window_registry.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tam {

class LabelGraphics : public QDialog, public ShowsSettings {
    Q_OBJECT
public:
    LabelGraphics(Form1Engine& main, QWidget* parent = nullptr);

    // Widgets from the engine's state.
    void Mirror();
    // The label history in force (its engine's list is refilled at Re-Start).
    void ShowAsCreated() override { Mirror(); }

    QGroupBox* Frame1 = nullptr;
    QComboBox* LabList = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check3 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr;

private:
    Form1Engine& main_;
    bool mirroring_ = false;
};

} // namespace tam

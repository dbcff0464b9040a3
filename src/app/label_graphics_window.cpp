/*
 * Builds the "Add Label" dialog and keeps its widgets and the main engine's LabelGraphicsEngine
 * controls in step both ways. Edits to the check boxes and the combo text are written straight
 * into the engine's control fields; Mirror copies the engine's state back into the widgets, with
 * mirroring_ set so those copies are not written back. Add passes status panels and today's date
 * to the engine, then mirrors the result.
 */
#include "app/label_graphics_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace tam {

LabelGraphics::LabelGraphics(Form1Engine& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName("LabelGraphics");
    setWindowTitle("Add Label");
    auto* outer = new QVBoxLayout(this);
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName("Frame1");
    outer->addWidget(Frame1);
    auto* g = new QGridLayout(Frame1);
    g->addWidget(new QLabel("Enter measurement label below", Frame1), 0, 0, 1, 3);
    LabList = new QComboBox(Frame1);
    LabList->setObjectName("LabList");
    LabList->setEditable(true);
    LabList->setToolTip("Label for printing & saving graphics");
    LabList->setMinimumWidth(320);
    g->addWidget(LabList, 1, 0, 1, 3);
    g->addWidget(new QLabel("Label options", Frame1), 2, 0, 1, 3);
    Check1 = new QCheckBox("Date", Frame1);
    Check1->setObjectName("Check1");
    Check1->setToolTip("Add today's date");
    Check2 = new QCheckBox("Status", Frame1);
    Check2->setObjectName("Check2");
    Check2->setToolTip("Add instrument status");
    Check3 = new QCheckBox("Show", Frame1);
    Check3->setObjectName("Check3");
    Check3->setToolTip("Enable label");
    g->addWidget(Check1, 3, 0);
    g->addWidget(Check2, 3, 1);
    g->addWidget(Check3, 3, 2);
    g->addWidget(new QLabel("Preview", Frame1), 4, 0, 1, 3);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName("Text1");
    Text1->setReadOnly(true);
    Text1->setToolTip("Actual label to be used");
    g->addWidget(Text1, 5, 0, 1, 3);
    Command1 = new QPushButton("Add", Frame1);
    Command1->setObjectName("Command1");
    Command1->setToolTip("Click to add text with options (see preview)");
    Command1->setAutoDefault(false);
    Command2 = new QPushButton("Close", Frame1);
    Command2->setObjectName("Command2");
    Command2->setAutoDefault(false);
    g->addWidget(Command1, 6, 0);
    g->addWidget(Command2, 6, 2);

    LabelGraphicsEngine& e = main_.label;
    // Each box is bound to a member pointer of LabelGraphicsControls, so one handler shape writes
    // the matching field.
    auto box = [this, &e](QCheckBox* b, bool LabelGraphicsControls::*field) {
        connect(b, &QCheckBox::toggled, this, [this, &e, field](bool on) {
            if (!mirroring_) e.c.*field = on;
        });
    };
    box(Check1, &LabelGraphicsControls::Check1);
    box(Check2, &LabelGraphicsControls::Check2);
    box(Check3, &LabelGraphicsControls::Check3);
    connect(LabList, &QComboBox::currentTextChanged, this, [this, &e](const QString& t) {
        if (!mirroring_) e.c.LabListText = t.toStdString();
    });
    connect(Command1, &QPushButton::clicked, this, [this, &e] {
        // Panels 3, 4 and 5 of the main status bar are the status text the engine may add to the
        // label.
        const std::array<std::string, 3> panels = {main_.StatusPanel(3), main_.StatusPanel(4), main_.StatusPanel(5)};
        // Today's date in the system locale's short format.
        const std::string date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
        e.Command1_Click(panels, date);
        // The click changes the history and preview in the engine, so the widgets are refreshed
        // from it.
        Mirror();
    });
    connect(Command2, &QPushButton::clicked, this, &QWidget::hide);
    // The widgets start from the engine's current state.
    Mirror();
}

void LabelGraphics::Mirror() {
    const LabelGraphicsControls& c = main_.label.c;
    mirroring_ = true;
    // Clearing and refilling the list fires currentTextChanged; mirroring_ keeps that from
    // overwriting LabListText, which setEditText then restores.
    LabList->clear();
    for (const std::string& t : c.LabList) LabList->addItem(QString::fromStdString(t));
    LabList->setEditText(QString::fromStdString(c.LabListText));
    Check1->setChecked(c.Check1);
    Check2->setChecked(c.Check2);
    Check3->setChecked(c.Check3);
    Text1->setText(QString::fromStdString(c.Text1));
    mirroring_ = false;
}

} // namespace tam

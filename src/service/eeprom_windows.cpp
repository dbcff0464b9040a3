#include "service/eeprom_windows.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/session.h"

namespace tam {

namespace {

void Lay(QDialog* d, QProgressBar*& bar, QPushButton* a, QPushButton* b) {
    bar = new QProgressBar(d);
    bar->setRange(0, 100);
    bar->setMinimumWidth(Tw(4500));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(a);
    buttons->addWidget(b);
    auto* layout = new QVBoxLayout(d);
    layout->addWidget(bar);
    layout->addLayout(buttons);
}

} // namespace

EepromBk::EepromBk(Session& s, QWidget* parent) : ServiceWindowBase({}, parent), s_(s) {
    setWindowTitle("EEPROM Back Up");
    Command1 = new QPushButton("Back Up", this);
    Command1->setToolTip("Click to save internal EEPROM data to disk");
    Command2 = new QPushButton("Close / Abort", this);
    Lay(this, ProgressBar1, Command1, Command2);
    connect(Command1, &QPushButton::clicked, this, [this] { EepromBackUp(s_, c, *this); });
    connect(Command2, &QPushButton::clicked, this, [this] { hide(); });
    Push();
}

void EepromBk::Push() {
    ProgressBar1->setValue(c.ProgressBar1);
}

EepromRest::EepromRest(Session& s, QWidget* parent) : ServiceWindowBase({}, parent), s_(s) {
    setWindowTitle("Restore EEPROM");
    Command1 = new QPushButton("Start", this);
    Command1->setToolTip("Click to restore EEPROM data from disk");
    Command2 = new QPushButton("Close / Abort", this);
    Lay(this, ProgressBar1, Command1, Command2);
    connect(Command1, &QPushButton::clicked, this, [this] { EepromRestore(s_, c, *this); });
    connect(Command2, &QPushButton::clicked, this, [this] { EepromRestClose(s_, c, *this); });
    Push();
}

void EepromRest::Push() {
    ProgressBar1->setValue(c.ProgressBar1);
}

void EepromRest::closeEvent(QCloseEvent* e) {
    if (EepromRestClose(s_, c, *this))
        e->accept();
    else
        e->ignore();
}

void EepromRest::reject() {
    EepromRestClose(s_, c, *this);
}

} // namespace tam

/*
 * Builds the backup and restore windows over their engines. Each lays out a progress bar above two
 * buttons, copies the engine's percentage from `c` into the bar in Push, and sends every click,
 * Esc and close through RunExclusive, so only one transfer runs at a time. The restore answers a
 * refused input with RefuseWhileWriting. Its close goes through EepromRestClose, whose answer
 * decides whether the window actually closes.
 */
#include "service/eeprom_windows.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/session.h"

namespace tam {

namespace {

// The bar runs 0 to 100 for the percentage the engines put in ProgressBar1. The outer layout is
// set on `d`, so the dialog owns the bar, the buttons and both layouts.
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
    // A second "Back Up" while one runs is refused with no `refused` handler, so the controls are
    // only pushed back.
    connect(Command1, &QPushButton::clicked, this, [this] { RunExclusive([this] { EepromBackUp(s_, c, *this); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });
    Push();
}

void EepromBk::Push() {
    ProgressBar1->setValue(c.ProgressBar1);
}

// Esc and the close box during a backup are refused the same way, so the dialog stays open until
// the transfer ends.
void EepromBk::reject() {
    RunExclusive([this] { QDialog::reject(); });
}

EepromRest::EepromRest(Session& s, QWidget* parent) : ServiceWindowBase({}, parent), s_(s) {
    setWindowTitle("Restore EEPROM");
    Command1 = new QPushButton("Start", this);
    Command1->setToolTip("Click to restore EEPROM data from disk");
    Command2 = new QPushButton("Close / Abort", this);
    Lay(this, ProgressBar1, Command1, Command2);
    connect(Command1, &QPushButton::clicked, this, [this] {
        RunExclusive([this] { EepromRestore(s_, c, *this); }, [this] { RefuseWhileWriting(s_); });
    });
    connect(Command2, &QPushButton::clicked, this, [this] { Close(); });
    Push();
}

void EepromRest::Push() {
    ProgressBar1->setValue(c.ProgressBar1);
}

bool EepromRest::Close() {
    bool closed = false;
    // `closed` stays false when the close is refused, so a close event is then ignored and the
    // window remains.
    RunExclusive([this, &closed] { closed = EepromRestClose(s_, c, *this); }, [this] { RefuseWhileWriting(s_); });
    return closed;
}

void EepromRest::closeEvent(QCloseEvent* e) {
    e->setAccepted(Close());
}

void EepromRest::reject() {
    Close();
}

} // namespace tam

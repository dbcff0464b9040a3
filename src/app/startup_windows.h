#pragma once
// The code-less windows of the program's start and end: the demonstration chooser, the start-up
// splash and the shut-down notice.

#include <QDialog>
#include <array>

#include "instrument/demo_sim.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tam {

class Session;
class WindowRegistry;

// "Select Demo": four choices, the second ticked on loading; the button stores the choice.
class DemoSelectWindow : public QDialog {
    Q_OBJECT
public:
    DemoSelectWindow(Session& s, QWidget* parent = nullptr);
    QGroupBox* Frame1 = nullptr;
    std::array<QRadioButton*, 4> Options{}; // Option1 to Option4
    QPushButton* Command1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Session& s_;
    DemoSelect logic_;
};

// The splash "Initialising" with its progress bar.
class EEPROMdata : public QDialog {
    Q_OBJECT
public:
    explicit EEPROMdata(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
};

// "Closing": shown by Exit and never hidden, the program ends behind it.
class ShuttingDown : public QDialog {
    Q_OBJECT
public:
    explicit ShuttingDown(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
};

// Registers "DemoSelect", "EEPROMdata" and "ShuttingDown".
void RegisterStartupWindows(WindowRegistry& registry, Session& s);

} // namespace tam

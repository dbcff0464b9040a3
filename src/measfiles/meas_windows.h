#pragma once
// The measurement-file windows: thin Qt halves over the engines in measfiles/core. Controls carry
// the windows' own names; every rule lives in the engine, the window mirrors its state.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "measfiles/core/compare.h"
#include "measfiles/core/load_meas.h"
#include "measfiles/core/save_meas.h"

namespace tam {

class SaveMeas : public QDialog {
    Q_OBJECT
public:
    explicit SaveMeas(Session& s, QWidget* parent = nullptr);
    SaveMeasEngine& engine() { return eng_; }
    // The main window's display mode enables "Apply memory math" ("Memory+") or disables it.
    void SetApplyMemoryMathEnabled(bool on);
    // Mirrors the engine's state into the controls.
    void Sync();
    void SaveClick();

    QGroupBox* Frame1;
    QCheckBox *Check1, *Check2, *Check3, *Check4, *Check5, *Check6;
    QGroupBox* Frame2;
    QRadioButton *Option1, *Option2, *Option3, *Option4, *Option5;
    QLabel* Label1;
    QComboBox* Tcomment;
    QPushButton *Command1, *Command2;

private:
    Session& s_;
    SaveMeasEngine eng_;
    bool syncing_ = false;
};

class LoadMeas : public QDialog {
    Q_OBJECT
public:
    explicit LoadMeas(Session& s, QWidget* parent = nullptr);
    LoadMeasEngine& engine() { return eng_; }

    QGroupBox* Frame1;
    QRadioButton *Option1, *Option2;
    QPushButton *Command1, *Command2;

private:
    LoadMeasEngine eng_;
};

class CompareDataForm : public QDialog {
    Q_OBJECT
public:
    explicit CompareDataForm(Session& s, QWidget* parent = nullptr);
    CompareDataEngine& engine() { return eng_; }
    void Sync();

    QGroupBox* Frame1;
    QLabel *Label1, *Label2;
    QFrame *Line1, *Line2;
    QPushButton *Command1, *Command2;
    QCheckBox* Check1;
    QGroupBox* Frame2;
    QPlainTextEdit* Text2;
    QPushButton *Command3, *Command6, *Command4, *Command5, *Command7;
    QPlainTextEdit* Text1;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Reload();
    Session& s_;
    CompareDataEngine eng_;
    bool unloaded_ = true; // the load handler runs at the next showing
    bool syncing_ = false;
};

} // namespace tam

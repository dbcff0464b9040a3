#pragma once
// "Save / Load calibration": the library's own window for calibration files, shown by
// Tambrex.SaveCal("?") and Tambrex.LoadCal("?").

#include <QDialog>
#include <QGroupBox>
#include <QPushButton>

namespace tam::automation {

class LibraryState;

class SaveLoad : public QDialog {
public:
    explicit SaveLoad(LibraryState& st, QWidget* parent = nullptr);

    QGroupBox* Frame1;
    QPushButton *Command1, *Command2, *Command3;

private:
    void LoadClick();
    void SaveClick();
    LibraryState& st_;
};

} // namespace tam::automation

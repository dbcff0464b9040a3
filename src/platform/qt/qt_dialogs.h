#pragma once
#include <QWidget>

#include "platform/dialogs.h"

namespace tam {

// The program's dialogs, shown with Qt over the window that asks (the main window when none is
// in front).
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* p) { parent_ = p; }
    MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    std::string FileOpen(const std::string& title, const std::string& filter, const std::string& initialDir,
                         const std::string& fileName) override;
    std::string FileSave(const std::string& title, const std::string& filter, const std::string& initialDir,
                         const std::string& fileName) override;
    std::optional<int32_t> ChooseColour(int32_t initial) override;
    bool ChoosePrinter() override;
    PrinterChoice ChoosePrinterSetup() override;
    std::string ChooseFileToOpen(const FileRequest& r) override;
    std::string ChooseFileToSave(const FileRequest& r, int* chosenFilter) override;

    // "Cal files (*.cal)|*.cal|All (*.*)|*.*" -> "Cal files (*.cal);;All (*.*)"
    static QString ToQtFilter(const std::string& filter);

private:
    QWidget* Owner() const;
    QWidget* parent_;
};

} // namespace tam

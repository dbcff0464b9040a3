#include "platform/dialogs.h"

namespace tam {

static MsgResult FirstButton(MsgButtons b) {
    switch (b) {
    case MsgButtons::OK:
    case MsgButtons::OKCancel: return MsgResult::OK;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::YesNoCancel:
    case MsgButtons::YesNo: return MsgResult::Yes;
    case MsgButtons::RetryCancel: return MsgResult::Retry;
    }
    return MsgResult::OK;
}

MsgResult ScriptedDialogs::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                  const std::string& title) {
    shown.push_back({"MsgBox", title, text, buttons, icon});
    if (onShow) onShow(shown.back());
    if (msgAnswers.empty()) return FirstButton(buttons);
    MsgResult r = msgAnswers.front();
    msgAnswers.pop_front();
    return r;
}

std::string ScriptedDialogs::InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) {
    shown.push_back({"InputBox", title, prompt});
    if (onShow) onShow(shown.back());
    if (inputAnswers.empty()) return "";
    std::string r = inputAnswers.front();
    inputAnswers.pop_front();
    return r;
}

std::string ScriptedDialogs::FileOpen(const std::string& title, const std::string& filter,
                                      const std::string&, const std::string&) {
    shown.push_back({"FileOpen", title, filter});
    if (fileAnswers.empty()) return "";
    std::string r = fileAnswers.front();
    fileAnswers.pop_front();
    return r;
}

std::string ScriptedDialogs::FileSave(const std::string& title, const std::string& filter,
                                      const std::string&, const std::string&) {
    shown.push_back({"FileSave", title, filter});
    if (fileAnswers.empty()) return "";
    std::string r = fileAnswers.front();
    fileAnswers.pop_front();
    return r;
}

std::string ScriptedDialogs::ChooseFileToOpen(const FileRequest& r) {
    std::string answer = FileOpen(r.title, r.filter, r.initialDir, r.fileName);
    ShownDialog& d = shown.back();
    d.initialDir = r.initialDir;
    d.fileName = r.fileName;
    d.filterIndex = r.filterIndex;
    return answer;
}

std::string ScriptedDialogs::ChooseFileToSave(const FileRequest& r, int* chosenFilter) {
    std::string answer = FileSave(r.title, r.filter, r.initialDir, r.fileName);
    ShownDialog& d = shown.back();
    d.initialDir = r.initialDir;
    d.fileName = r.fileName;
    d.filterIndex = r.filterIndex;
    d.confirmOverwrite = r.confirmOverwrite;
    int chosen = r.filterIndex;
    if (!filterAnswers.empty()) {
        chosen = filterAnswers.front();
        filterAnswers.pop_front();
    }
    if (chosenFilter) *chosenFilter = chosen;
    return answer;
}

std::optional<int32_t> ScriptedDialogs::ChooseColour(int32_t) {
    shown.push_back({"Colour", "", ""});
    if (colourAnswers.empty()) return std::nullopt;
    auto r = colourAnswers.front();
    colourAnswers.pop_front();
    return r;
}

bool ScriptedDialogs::ChoosePrinter() {
    shown.push_back({"Printer", "", ""});
    if (printerAnswers.empty()) return false;
    bool r = printerAnswers.front();
    printerAnswers.pop_front();
    return r;
}

Dialogs::PrinterChoice ScriptedDialogs::ChoosePrinterSetup() {
    if (printerChoices.empty()) return Dialogs::ChoosePrinterSetup();
    shown.push_back({"Printer", "", ""});
    PrinterChoice c = printerChoices.front();
    printerChoices.pop_front();
    return c;
}

std::vector<std::string> ScriptedDialogs::MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& d : shown)
        if (d.kind == "MsgBox") out.push_back(d.text);
    return out;
}

} // namespace tam

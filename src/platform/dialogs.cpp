/*
 * Implements the filter-list helpers shared by the dialog implementations, and ScriptedDialogs,
 * which answers from queues. Each scripted dialog appends a ShownDialog to shown, then pops the
 * front of its own answer queue, falling back to a cancel-like answer or a message box's first
 * button when that queue is empty. The file-request forms call the plain file dialogs and then
 * complete the record those just appended; the save form passes the chosen filter entry through
 * WithExtension.
 */
#include "platform/dialogs.h"

namespace tam {

// "Cal files (*.cal)|*.cal|All files (*.*)|*.*" splits into four parts and entry index sits at
// part 2*index-1: index 1 reads "*.cal" and gives "cal", index 2 reads "*.*" whose "*" is
// rejected, and index 3 is past the end.
std::string Dialogs::FilterExtension(const std::string& filter, int index) {
    // Entries come in pairs: description|pattern|description|pattern|
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t bar; (bar = filter.find('|', from)) != std::string::npos; from = bar + 1)
        parts.push_back(filter.substr(from, bar - from));
    parts.push_back(filter.substr(from));
    const size_t at = 2 * static_cast<size_t>(index) - 1;
    if (index < 1 || at >= parts.size()) return "";
    const std::string& pattern = parts[at];
    // At least one character must follow "*.", and that rest must hold no wildcard, list
    // separator, dot or space.
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return "";
    const std::string ext = pattern.substr(2);
    return ext.find_first_of("*?;. ") == std::string::npos ? ext : "";
}

std::string Dialogs::ExtensionToAdd(const FileRequest& r, int index) {
    if (!r.addExtension) return "";
    const std::string ext = FilterExtension(r.filter, index);
    return ext.empty() ? r.defaultExtension : ext;
}

// Only the part after the last slash or backslash is checked for a dot, so "out.v2/photo" with
// "jpg" becomes "out.v2/photo.jpg" while "photo.tar" stays.
std::string Dialogs::WithExtension(const std::string& name, const FileRequest& r, int index) {
    const std::string ext = ExtensionToAdd(r, index);
    if (name.empty() || ext.empty()) return name;
    const size_t slash = name.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    return file.find('.') == std::string::npos ? name + "." + ext : name;
}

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
    // onShow runs before the queue is read, so a handler can still push the answer this box takes.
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
    // FileOpen has just appended the record, so back() is this dialog's entry.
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
    // With addExtension set, an answer "photo" under a chosen entry whose pattern is "*.png" comes
    // back as "photo.png"; an empty, cancelled answer stays empty.
    int chosen = r.filterIndex;
    if (!filterAnswers.empty()) {
        chosen = filterAnswers.front();
        filterAnswers.pop_front();
    }
    if (chosenFilter) *chosenFilter = chosen;
    return WithExtension(answer, r, chosen);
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
    // The base form calls ChoosePrinter, which records the dialog itself, so recording here too
    // would record it twice.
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

#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tam {

// Buttons and answers of a message box.
enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgResult { OK, Cancel, Abort, Retry, Ignore, Yes, No };

// The dialogs the system shows: message and input boxes, file, colour and printer choice.
// The program uses the Qt implementation; tests script the answers and read what was shown.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MsgResult MsgBox(const std::string& text, MsgButtons buttons = MsgButtons::OK,
                             MsgIcon icon = MsgIcon::None, const std::string& title = "") = 0;
    // Returns the text entered; empty when cancelled (as the system's input box does).
    virtual std::string InputBox(const std::string& prompt, const std::string& title = "",
                                 const std::string& defaultText = "") = 0;
    // Filters in the system's form "Cal files (*.cal)|*.cal|All files (*.*)|*.*".
    // An empty result means the user cancelled.
    virtual std::string FileOpen(const std::string& title, const std::string& filter,
                                 const std::string& initialDir = "", const std::string& fileName = "") = 0;
    virtual std::string FileSave(const std::string& title, const std::string& filter,
                                 const std::string& initialDir = "", const std::string& fileName = "") = 0;
    // Colour as red + 256 green + 65536 blue; nullopt when cancelled.
    virtual std::optional<int32_t> ChooseColour(int32_t initial) = 0;
    // True when a printer was chosen.
    virtual bool ChoosePrinter() = 0;

    // File dialogs with the entry of the filter list to preselect (counted from 1); the save
    // dialog also asks before replacing an existing file when told, and reports the entry the
    // user left selected in `chosenFilter`. Without their own form they fall back to the plain
    // dialogs above (the preselected entry then counts as chosen).
    struct FileRequest {
        std::string title{}, filter{}, initialDir{}, fileName{};
        int filterIndex = 1;
        bool confirmOverwrite = true; // saves only
        // Saves: a name typed without an extension gets the one of the filter entry left
        // selected ("*.jpg"), or `defaultExtension` under an entry that names none ("*.*"),
        // inside the dialog, so that the question before overwriting names the file written.
        bool addExtension = false;
        std::string defaultExtension{};
    };
    virtual std::string ChooseFileToOpen(const FileRequest& r) {
        return FileOpen(r.title, r.filter, r.initialDir, r.fileName);
    }
    virtual std::string ChooseFileToSave(const FileRequest& r, int* chosenFilter = nullptr) {
        if (chosenFilter) *chosenFilter = r.filterIndex;
        return WithExtension(FileSave(r.title, r.filter, r.initialDir, r.fileName), r, r.filterIndex);
    }

    // The extension ("jpg") of filter entry `index` (counted from 1) when the entry names exactly
    // one ("*.jpg"); empty for "*.*", "*.s?p" or a missing entry.
    static std::string FilterExtension(const std::string& filter, int index);
    // The extension a save of `r` adds under filter entry `index` ("" adds none).
    static std::string ExtensionToAdd(const FileRequest& r, int index);
    // `name` with that extension when its file name has none; an empty name stays empty.
    static std::string WithExtension(const std::string& name, const FileRequest& r, int index);

    // The printer dialog with its set-up form (printer, paper, orientation), no page ranges.
    struct PrinterChoice {
        enum class Result { Chosen, Cancelled, Failed };
        Result result = Result::Cancelled;
        std::string error;       // the failure's description
        std::string printerName; // the chosen printer ("" the default one)
        std::string outputFile;  // printing into a PDF file: its name ("" prints on the printer)
        bool landscape = false;
        int copies = 1;
        // The paper chosen, in millimetres portrait; 0 leaves the printer's own paper.
        double paperWidthMm = 0, paperHeightMm = 0;
    };
    virtual PrinterChoice ChoosePrinterSetup() {
        PrinterChoice c;
        if (ChoosePrinter()) c.result = PrinterChoice::Result::Chosen;
        return c;
    }

    // False where nobody can answer an input box (a library thread without a host): a question
    // asked again until it is answered would never end there.
    virtual bool CanAnswer() const { return true; }
};

// One shown dialog, as a test reads it back.
struct ShownDialog {
    std::string kind; // "MsgBox", "InputBox", "FileOpen", "FileSave", "Colour", "Printer"
    std::string title;
    std::string text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    // File dialogs: where they start, the name offered, the preselected filter entry and, for
    // saves, whether an existing file is to be confirmed.
    std::string initialDir{}, fileName{};
    int filterIndex = 0;
    bool confirmOverwrite = false;
};

// Answers from queues and records every dialog shown. A message box with nothing queued answers
// with its first button (OK, Abort, Yes, Retry); other dialogs answer as if cancelled.
class ScriptedDialogs final : public Dialogs {
public:
    MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                     const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    std::string FileOpen(const std::string& title, const std::string& filter, const std::string& initialDir,
                         const std::string& fileName) override;
    std::string FileSave(const std::string& title, const std::string& filter, const std::string& initialDir,
                         const std::string& fileName) override;
    std::optional<int32_t> ChooseColour(int32_t initial) override;
    bool ChoosePrinter() override;
    std::string ChooseFileToOpen(const FileRequest& r) override;
    std::string ChooseFileToSave(const FileRequest& r, int* chosenFilter) override;
    PrinterChoice ChoosePrinterSetup() override;
    bool CanAnswer() const override { return canAnswer; }

    std::deque<MsgResult> msgAnswers;
    std::deque<std::string> inputAnswers;
    std::deque<std::string> fileAnswers;
    std::deque<std::optional<int32_t>> colourAnswers;
    std::deque<bool> printerAnswers;
    // Filter entry the user leaves selected in a save dialog; the preselected one when empty.
    std::deque<int> filterAnswers;
    // Answers of the printer set-up dialog; when empty, printerAnswers decide (portrait).
    std::deque<PrinterChoice> printerChoices;
    std::vector<ShownDialog> shown;
    bool canAnswer = true; // false: like a library thread without a host

    // Run as each message or input box shows, before its answer is taken: a test connects what
    // a prompt names, or queues the answer.
    std::function<void(const ShownDialog&)> onShow;

    // Texts of the message boxes shown, in order.
    std::vector<std::string> MessageTexts() const;
    void Clear() { shown.clear(); }
};

} // namespace tam

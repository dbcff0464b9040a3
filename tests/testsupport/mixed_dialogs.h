#pragma once
// Real Qt dialogs for the kinds a test drives by hand (see modal_answer.h), scripted answers for
// every other kind, so that an unexpected box never waits for a user who is not there.

#include <QSettings>
#include <QTemporaryDir>

#include "platform/dialogs.h"
#include "platform/qt/qt_dialogs.h"
#include "services/session.h"

namespace tam::test {

// A real file dialog remembers its folder in the user's Qt settings: in a test process those are
// kept in a scratch folder, removed at exit, never in the user's configuration.
inline void KeepQtSettingsAside() {
    static QTemporaryDir scratch;
    [[maybe_unused]] static const bool set = [] {
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(f, QSettings::UserScope, scratch.path());
        return true;
    }();
}

// The session's dialogs while it lives; the scripted ones again afterwards.
class MixedDialogs final : public Dialogs {
public:
    MixedDialogs(Session& s, ScriptedDialogs& scripted, QWidget* parent) : s_(s), scripted_(scripted), real_(parent) {
        KeepQtSettingsAside();
        s_.SetDialogs(this);
    }
    ~MixedDialogs() override { s_.SetDialogs(&scripted_); }
    bool realPrinter = false, realFiles = false, realMessages = false;

    MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) override {
        if (!realMessages) return scripted_.MsgBox(text, buttons, icon, title);
        scripted_.shown.push_back({"MsgBox", title, text, buttons, icon});
        return real_.MsgBox(text, buttons, icon, title);
    }
    std::string InputBox(const std::string& prompt, const std::string& title, const std::string& def) override {
        return scripted_.InputBox(prompt, title, def);
    }
    std::string FileOpen(const std::string& title, const std::string& filter, const std::string& dir,
                         const std::string& name) override {
        return realFiles ? real_.FileOpen(title, filter, dir, name) : scripted_.FileOpen(title, filter, dir, name);
    }
    std::string FileSave(const std::string& title, const std::string& filter, const std::string& dir,
                         const std::string& name) override {
        return realFiles ? real_.FileSave(title, filter, dir, name) : scripted_.FileSave(title, filter, dir, name);
    }
    std::string ChooseFileToOpen(const FileRequest& r) override {
        return realFiles ? real_.ChooseFileToOpen(r) : scripted_.ChooseFileToOpen(r);
    }
    std::string ChooseFileToSave(const FileRequest& r, int* chosen) override {
        return realFiles ? real_.ChooseFileToSave(r, chosen) : scripted_.ChooseFileToSave(r, chosen);
    }
    std::optional<int32_t> ChooseColour(int32_t initial) override { return scripted_.ChooseColour(initial); }
    bool ChoosePrinter() override { return realPrinter ? real_.ChoosePrinter() : scripted_.ChoosePrinter(); }
    PrinterChoice ChoosePrinterSetup() override {
        return realPrinter ? real_.ChoosePrinterSetup() : scripted_.ChoosePrinterSetup();
    }

private:
    Session& s_;
    ScriptedDialogs& scripted_;
    QtDialogs real_;
};

} // namespace tam::test

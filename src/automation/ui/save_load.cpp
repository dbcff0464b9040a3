#include "automation/ui/save_load.h"

#include "automation/core/tambrex.h"
#include "platform/docs_folder.h"

namespace tam::automation {
namespace {

// Design sizes in twips, as the rest of the windows scale them.
int Tw(int twips) { return twips / 15; }

constexpr const char* kFilter = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";

Dialogs::FileRequest Request() {
    Dialogs::FileRequest r;
    r.filter = kFilter;
    r.filterIndex = 2; // the *.cal entry
    // There is no process-wide current drive here: the dialogs start in the documents folder.
    r.initialDir = DocsFolder();
    return r;
}

} // namespace

SaveLoad::SaveLoad(LibraryState& st, QWidget* parent) : QDialog(parent), st_(st) {
    setWindowTitle("Save / Load calibration");
    Frame1 = new QGroupBox("Select", this);
    Command1 = new QPushButton("Load Calibration", Frame1);
    Command2 = new QPushButton("Save Calibration", Frame1);
    Command3 = new QPushButton("Exit", Frame1);
    int top = 360;
    for (QPushButton* b : {Command1, Command2, Command3}) {
        b->setGeometry(Tw(600), Tw(top), Tw(1935), Tw(495));
        b->setAutoDefault(false);
        top += 600;
    }
    Frame1->setGeometry(Tw(240), Tw(120), Tw(3135), Tw(2280));
    setFixedSize(Tw(3615), Tw(2640));
    connect(Command1, &QPushButton::clicked, this, [this] { LoadClick(); });
    connect(Command2, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(Command3, &QPushButton::clicked, this, [this] { hide(); });
}

// A cancelled dialog reads and writes nothing and shows no box; neither button uploads the plan.
void SaveLoad::LoadClick() {
    Session& s = st_.s();
    const std::string name = s.dialogs().ChooseFileToOpen(Request());
    if (name.empty()) return;
    const std::string answer = Tambrex(st_).RemoteReadCalFile(name);
    if (answer != "OK") s.dialogs().MsgBox(answer, MsgButtons::OK, MsgIcon::Exclamation, "Load Cal1");
}

void SaveLoad::SaveClick() {
    Session& s = st_.s();
    Dialogs::FileRequest r = Request();
    r.confirmOverwrite = true;
    const std::string name = s.dialogs().ChooseFileToSave(r);
    if (name.empty()) return;
    const std::string answer = Tambrex(st_).RemoteWriteCalFile(name);
    if (answer != "OK") s.dialogs().MsgBox(answer, MsgButtons::OK, MsgIcon::Exclamation, "Save Cal");
}

} // namespace tam::automation

/*
 * The kit editor's engine keeps the form's state in `c`, the working kit in `kit`, and three marks
 * saying whether a load, thru or Short/Open table is already in the working kit. LoadExistingKit
 * replaces the working kit only after a successful read, then sets ticks and marks from the file's
 * flags and shows its values. WriteKitFile asks for the standard data file of every ticked box
 * without a mark, reads the boxes back into the kit, and writes the editor layout. Tick routes
 * through CheckClick, so unticking a box clears its mark, and the next save asks for that data
 * again. Failures are reported in message boxes.
 */
#include "caldialogs/core/new_cal_kit_engine.h"

#include <cfloat>
#include <cmath>

#include "caldialogs/core/cal_kit_form_engine.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"
#include "platform/text_file.h"

namespace tam {
namespace {

// Units of the C0 to C3 boxes: a box value times its scale gives the model coefficient, so a C0
// box of 12.5 becomes 12.5e-15, and showing divides by the same scale.
constexpr std::array<double, 4> kCScale = {1e-15, 1e-27, 1e-36, 1e-45};
constexpr const char* kEditorTitle = "Cal Kit Editor";

} // namespace

// Index 0 is null so that checkNo indexes the array directly; the range check guards the
// dereference.
void NewCalKitEngine::Tick(int checkNo, bool tick) {
    bool* box[] = {nullptr, &c.Check1, &c.Check2, &c.Check3, &c.Check4};
    if (checkNo < 1 || checkNo > 4) return;
    *box[checkNo] = tick;
    CheckClick(checkNo);
}

// Only unticking clears a mark; ticking leaves the mark false, so the save asks for a file. Check3
// has no mark.
void NewCalKitEngine::CheckClick(int checkNo) {
    if (checkNo == 1 && !c.Check1) LoadPresent = false;
    if (checkNo == 2 && !c.Check2) ThruPresent = false;
    if (checkNo == 4 && !c.Check4) ShortOpenPresent = false;
}

// Shows the open values of the port 1 kit in use, with the offset in mm to two decimals: 0.0123 m
// shows as "12.30".
void NewCalKitEngine::FormLoad() {
    const CalKitPort& p1 = s_.m().P1;
    c.Text1 = "New kit";
    c.Option2 = true;
    Tick(1, false);
    Tick(2, false);
    LoadPresent = false;
    ThruPresent = false;
    c.Text2 = Format(static_cast<float>(p1.OpenOffset * 1000.0f), "#0.00");
    std::string* boxes[] = {&c.Text4, &c.Text5, &c.Text6, &c.Text7};
    for (int i = 0; i < 4; ++i) *boxes[i] = Format(p1.OpenC[i] / kCScale[i], "#0.00");
}

// Unticking through Tick also clears LoadPresent and ThruPresent via CheckClick. The tables in
// `kit` and ShortOpenPresent are left as they are.
void NewCalKitEngine::NewKit() {
    c.Text1 = "New kit";
    c.Option2 = true;
    Tick(1, false);
    Tick(2, false);
    LoadPresent = false;
    for (std::string* box : {&c.Text2, &c.Text11, &c.Text12, &c.Text13, &c.Text4, &c.Text5, &c.Text6, &c.Text7, &c.Text3})
        *box = "0.0";
}

void NewCalKitEngine::LoadExistingKit() {
    Dialogs::FileRequest req;
    req.filter = CalKitFormEngine::kKitFilter;
    req.initialDir = CalKitsFolder();
    req.filterIndex = 2;
    const std::string path = s_.dialogs().ChooseFileToOpen(req);
    // A cancelled dialog changes nothing.
    if (path.empty()) return;
    // The library's editor also reads the kit files of its older layout.
    ReadOutcome<KitFile> r =
        LoadKitFile(path, ThruBlock::Read, s_.IsLibrary() ? KitLayouts::AlsoOlder : KitLayouts::Current);
    if (!r) {
        // The working kit and the kits in use stay as they were.
        s_.dialogs().MsgBox(r.error, MsgButtons::OK, MsgIcon::Exclamation, "Check kit data. P1 Load kit");
        return;
    }
    // The working kit is replaced only here, after a successful read.
    kit = std::move(*r.value);
    // Each box is first unticked, clearing its mark, then ticked again only if the file carries
    // that data, so the marks match the file.
    Tick(1, false);
    LoadPresent = ThruPresent = ShortOpenPresent = false;
    if (kit.port.LoadAvail) {
        Tick(1, true);
        LoadPresent = true;
    }
    Tick(2, false);
    if (kit.thru) {
        Tick(2, true);
        ThruPresent = true;
    }
    // The Short/Open box exists only outside the library.
    if (HasShortOpen()) {
        Tick(4, false);
        if (kit.port.ShortOpenAvail) {
            Tick(4, true);
            ShortOpenPresent = true;
        }
    }
    c.Text1 = kit.port.KitName;
    c.Option2 = kit.port.KitMale;
    // With Short/Open data ticked, the open capacitances and short inductance are zeroed before
    // showing, so their boxes read 0.
    if (c.Check4) {
        kit.port.OpenC = {0, 0, 0, 0};
        kit.port.ShortL = 0;
    }
    ShowKitValues();

    // The first matching combination picks the message; a kit with neither load nor thru data
    // shows none.
    const char* text = nullptr;
    if (kit.thru && kit.port.LoadAvail && c.Check4)
        text = "This kit has Short/Open, Load and Thru data. If the new kit is to have different data, uncheck and "
               "then re-check the data boxes, else leave boxes unchecked.";
    else if (kit.thru && kit.port.LoadAvail)
        text = "This kit has Load and Thru data. If the new kit is to have different data, uncheck and then "
               "re-check the data boxes, else leave boxes unchecked.";
    else if (kit.thru)
        text = "This kit has Thru data. If the new kit is to have different data, uncheck and then re-check the "
               "thru data box, else leave box unchecked.";
    else if (kit.port.LoadAvail)
        text = "This kit has Load data. If the new kit is to have different data, uncheck and then re-check the "
               "load data box, else leave box unchecked.";
    if (text) s_.dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Information, kEditorTitle);
}

// Offsets in metres show as mm to three decimals. L in henries shows in pH: 2.5e-12 shows as
// "2.50".
void NewCalKitEngine::ShowKitValues() {
    const CalKitPort& k = kit.port;
    c.Text11 = Format(static_cast<float>(k.ShortOffset * 1000.0f), "#0.000");
    c.Text2 = Format(static_cast<float>(k.OpenOffset * 1000.0f), "#0.000");
    std::string* boxes[] = {&c.Text4, &c.Text5, &c.Text6, &c.Text7};
    for (int i = 0; i < 4; ++i) *boxes[i] = Format(k.OpenC[i] / kCScale[i], "#0.00");
    c.Text3 = Format(k.ShortL / 1e-12, "#0.00");
    c.Text13 = Format(k.ShortLoss, "#0.0");
    c.Text12 = Format(k.OpenLoss, "#0.0");
}

// Returns 1 on a cancelled dialog, an unreadable file or a parse failure, leaving `table`
// unchanged. Returns 0 after copying the table.
template <int Cols>
int NewCalKitEngine::ReadStdFile(KitTable<Cols>& table, const char* title) {
    Dialogs::FileRequest req;
    req.filter = kDatFilter;
    req.initialDir = DocsFolder();
    req.filterIndex = 2;
    const std::string path = s_.dialogs().ChooseFileToOpen(req);
    if (path.empty()) return 1;
    std::string content, error;
    ReadOutcome<KitTable<Cols>> r;
    // The column count picks the reader at compile time.
    if (!ReadTextFile(path, content, error))
        r.error = error;
    else if constexpr (Cols == 3)
        r = ReadStandardData3(content);
    else
        r = ReadStandardData9(content);
    if (!r) {
        s_.dialogs().MsgBox(r.error, MsgButtons::OK, MsgIcon::Exclamation, title);
        return 1;
    }
    table = *r.value;
    return 0;
}

int NewCalKitEngine::ReadLoadStdFile() { return ReadStdFile<3>(kit.port.LoadData, "P1 Load Cal"); }
// The thru reader reports failures under the same title as the load reader.
int NewCalKitEngine::ReadThruStdFile() { return ReadStdFile<9>(kit.thruData, "P1 Load Cal"); }
int NewCalKitEngine::ReadShortStdFile() { return ReadStdFile<3>(kit.port.ShortData, "P1 Short Cal"); }
int NewCalKitEngine::ReadOpenStdFile() { return ReadStdFile<3>(kit.port.OpenData, "P1 Open Cal"); }

// The box order follows IdealThruInput: length in mm, loss, then reference frequency in GHz.
IdealThruInput NewCalKitEngine::ThruInput() const {
    return {BoxValue(c.Text8), BoxValue(c.Text9), BoxValue(c.Text10)};
}

// The thru table is replaced only when the model succeeds.
int NewCalKitEngine::CalcIdealThru() {
    ReadOutcome<KitTable<9>> r = tam::CalcIdealThru(ThruInput());
    if (!r) {
        s_.dialogs().MsgBox(r.error, MsgButtons::OK, MsgIcon::Exclamation, "Thru model error");
        return 1;
    }
    kit.thruData = *r.value;
    return 0;
}

// The steps run in order. Cancelling any question ends the save with false before a file is
// written. A failed read unticks its box and asks whether to go on.
bool NewCalKitEngine::WriteKitFile() {
    Dialogs& d = s_.dialogs();
    auto ask = [&](const char* text) { return d.MsgBox(text, MsgButtons::OKCancel, MsgIcon::None, "Save Kit") == MsgResult::OK; };
    auto carryOn = [&](const char* text) { return d.MsgBox(text, MsgButtons::YesNo, MsgIcon::None, "Load data") == MsgResult::Yes; };

    if (c.Check1 && !LoadPresent) {
        if (!ask("Select file holding Match Load data")) return false;
        if (ReadLoadStdFile() != 0) {
            Tick(1, false);
            LoadPresent = false;
            if (!carryOn("Error reading Load data. Continue?")) return false;
        }
    }
    if (c.Check2 && !ThruPresent) {
        if (!ask("Select file holding Thru Standard data")) return false;
        if (ReadThruStdFile() != 0) {
            Tick(2, false);
            ThruPresent = false;
            if (!carryOn("Error reading Thru data. Continue?")) return false;
        }
    }
    // When Check3 is ticked, the ideal thru is computed at every save and replaces any thru table
    // read above.
    if (c.Check3 && CalcIdealThru() != 0) {
        Tick(3, false);
        ThruPresent = false;
        if (!carryOn("Error computing Thru data. Continue?")) return false;
    }
    // The open file is asked for even when the short file failed.
    if (HasShortOpen() && c.Check4 && !ShortOpenPresent) {
        if (!ask("Select file holding Short Standard data")) return false;
        if (ReadShortStdFile() != 0) {
            Tick(4, false);
            ShortOpenPresent = false;
            if (!carryOn("Error reading Short data. Continue?")) return false;
        }
        if (!ask("Now select file holding Open Standard data")) return false;
        if (ReadOpenStdFile() != 0) {
            Tick(4, false);
            ShortOpenPresent = false;
            if (!carryOn("Error reading Open data. Continue?")) return false;
        }
    }

    // The boxes into the working kit; offsets are single-precision fields.
    if (!OffsetBoxFits(c.Text11) || !OffsetBoxFits(c.Text2)) {
        d.MsgBox("Overflow: offset out of range", MsgButtons::OK, MsgIcon::Exclamation, "Save Kit");
        return false;
    }
    CalKitPort& k = kit.port;
    const std::string* boxes[] = {&c.Text4, &c.Text5, &c.Text6, &c.Text7};
    // Box values times their scale become the model's capacitances.
    for (int i = 0; i < 4; ++i) k.OpenC[i] = BoxValue(*boxes[i]) * kCScale[i];
    // The offset goes from mm to m and is narrowed to float; the delay is the offset over the
    // speed of light. For example, 10 mm gives 0.01 m and about 33.36 ps.
    k.ShortOffset = static_cast<float>(BoxValue(c.Text11) / 1000);
    k.ShortDelay = k.ShortOffset / kLightSpeed;
    // The box's pH become henries.
    k.ShortL = BoxValue(c.Text3) * 1e-12;
    k.OpenOffset = static_cast<float>(BoxValue(c.Text2) / 1000);
    k.OpenDelay = k.OpenOffset / kLightSpeed;
    // The losses go into the file and, in the program, into the port 1 kit in use. Beyond
    // single precision no kit reader takes them back, so such a loss ends the save.
    k.OpenLoss = BoxValue(c.Text12);
    k.ShortLoss = BoxValue(c.Text13);
    // The losses are checked only after they are stored in the working kit.
    if (std::fabs(k.OpenLoss) > FLT_MAX || std::fabs(k.ShortLoss) > FLT_MAX) {
        d.MsgBox("Overflow: loss out of range", MsgButtons::OK, MsgIcon::Exclamation, "Save Kit");
        return false;
    }
    // Only the program updates the port 1 kit in use; the library leaves it alone.
    if (!s_.IsLibrary()) {
        s_.m().P1.OpenLoss = k.OpenLoss;
        s_.m().P1.ShortLoss = k.ShortLoss;
    }

    Dialogs::FileRequest req;
    req.filter = CalKitFormEngine::kKitFilter;
    req.initialDir = CalKitsFolder();
    // The proposed file name is the kit name.
    req.fileName = c.Text1;
    req.filterIndex = 2;
    req.confirmOverwrite = true;
    // Only ".kit" files show in the kit lists.
    req.addExtension = true;
    req.defaultExtension = "kit";
    const std::string path = d.ChooseFileToSave(req);
    if (path.empty()) return false;

    // Name, sex and data flags come from the controls at save time. The thru flag is set by either
    // the thru box or the ideal model.
    KitFile out = kit;
    out.port.KitName = c.Text1;
    out.port.KitMale = c.Option2;
    out.port.LoadAvail = c.Check1;
    out.thru = c.Check2 || c.Check3;
    out.port.ShortOpenAvail = HasShortOpen() && c.Check4;
    // The library's editor writes this layout too: a kit saved in its older layout, without the
    // losses item, would be lost to the kit window's loaders and the library's own kit reader,
    // which expect the losses after L and fail on the load flag there.
    const SaveOutcome saved = SaveTextFile(path, tam::WriteKitFile(out, KitLayout::Editor));
    // A non-empty error means the file was not written.
    if (!saved.error.empty()) {
        d.MsgBox(saved.error, MsgButtons::OK, MsgIcon::Exclamation, "Load Cal");
        return false;
    }
    return true;
}

// Returns an empty curve after showing the model's error.
std::vector<PlotPoint2> NewCalKitEngine::Calculate() {
    ReadOutcome<std::vector<PlotPoint2>> r = ThruLossCurve(ThruInput());
    if (!r) {
        s_.dialogs().MsgBox(r.error, MsgButtons::OK, MsgIcon::Exclamation, "Thru model error");
        return {};
    }
    return std::move(*r.value);
}

} // namespace tam

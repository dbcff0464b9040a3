#include "caldialogs/core/cal_kit_form_engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "caldialogs/core/kit_file.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"

namespace tam {

bool OffsetBoxFits(const std::string& text) { return std::fabs(BoxValue(text)) <= FLT_MAX; }

namespace {

// Load data a port holds: a table that was never filled has every frequency 0.
bool HoldsLoadData(const CalKitPort& k) {
    return std::any_of(k.LoadData.begin(), k.LoadData.end(), [](const auto& row) { return row[0] != 0; });
}

} // namespace

KitPortBoxes CalKitFormEngine::Port(int port) {
    if (port == 2)
        return {c.Text3, c.Option4, c.Text8, c.Text17, c.Text21, c.Text20,
                {&c.Text9, &c.Text10, &c.Text11, &c.Text12}, c.Text14, c.Check2, c.Check5};
    return {c.Text1, c.Option2, c.Text2, c.Text16, c.Text18, c.Text19,
            {&c.Text4, &c.Text5, &c.Text6, &c.Text7}, c.Text13, c.Check1, c.Check4};
}

static constexpr std::array<double, 4> kCScale = {1e-15, 1e-27, 1e-36, 1e-45};

void CalKitFormEngine::FormLoad() {
    ShowPortKit(1);
    ShowPortKit(2);
}

void CalKitFormEngine::ShowPortKit(int port, const char* lossFormat) {
    DataModel& m = s_.m();
    const CalKitPort& k = port == 2 ? m.P2 : m.P1;
    KitPortBoxes b = Port(port);
    b.name = k.KitName;
    b.male = k.KitMale;
    b.openOffset = Format(static_cast<float>(k.OpenOffset * 1000.0f), "#0.000");
    b.shortOffset = Format(static_cast<float>(k.ShortOffset * 1000.0f), "#0.000");
    b.openLoss = Format(k.OpenLoss, lossFormat);
    b.shortLoss = Format(k.ShortLoss, lossFormat);
    for (int i = 0; i < 4; ++i) *b.c[i] = Format(k.OpenC[i] / kCScale[i], "#0.00");
    b.l = Format(k.ShortL / 1e-12, "#0.00");
    b.load = k.LoadRead && k.LoadAvail;
    b.shortOpen = k.ShortOpenOn;
    if (port == 2) return;
    c.Check3 = m.ThruAvail;
    c.Text15 = "No data";
    if (m.ThruAvail) {
        // S12 of the last two grid points, by the deliverable's phase (the library has its own pi).
        if (const auto len = PhaseSlopeLength(m.ThruData, 200, 5, kSlopeOneWay, s_.profile()))
            c.Text15 = Format(std::fabs(*len) * 1000, "#0.00");
    }
}

bool CalKitFormEngine::LoadKit(int port) {
    Dialogs::FileRequest req;
    req.filter = kKitFilter;
    req.initialDir = CalKitsFolder();
    req.filterIndex = 2;
    const std::string path = s_.dialogs().ChooseFileToOpen(req);
    if (path.empty()) return false;

    const std::string title = port == 2 ? "Check kit data. P2 Load kit" : "Check kit data. P1 Load kit";
    ReadOutcome<KitFile> r = LoadKitFile(path, port == 2 ? ThruBlock::SkipLines : ThruBlock::Read);
    // The phase-slope lengths the load derives (the offsets from short and open data, port 1's
    // thru length) are computed before anything is taken: one that divides by zero or leaves
    // its single-precision field fails the load. The phases are the deliverable's (the library has
    // its own pi).
    ReadOutcome<KitSlopes> slopes;
    if (r) slopes = KitDataSlopes(*r.value, port == 2 ? 2 : 1, s_.profile());
    if (!r || !slopes) {
        s_.dialogs().MsgBox(r ? slopes.error : r.error, MsgButtons::OK, MsgIcon::Exclamation, title);
        return false;
    }
    const float shortOffset = slopes.value->shortOffset, openOffset = slopes.value->openOffset;

    DataModel& m = s_.m();
    CalKitPort& k = port == 2 ? m.P2 : m.P1;
    const KitFile& f = *r.value;
    k.KitName = f.port.KitName;
    k.KitMale = f.port.KitMale;
    k.ShortOffset = f.port.ShortOffset;
    k.ShortDelay = f.port.ShortDelay;
    k.OpenOffset = f.port.OpenOffset;
    k.OpenDelay = f.port.OpenDelay;
    k.OpenC = f.port.OpenC;
    k.ShortL = f.port.ShortL;
    k.ShortLoss = f.port.ShortLoss;
    k.OpenLoss = f.port.OpenLoss;
    k.LoadAvail = f.port.LoadAvail;
    if (k.LoadAvail) {
        k.LoadData = f.port.LoadData;
        k.LoadRead = true;
    }
    if (port == 1) {
        m.ThruAvail = f.thru;
        if (f.thru) m.ThruData = f.thruData;
        // The one-kit non-insertable type needs the kit's thru: the insertable type is selected
        // instead, its handler starting the steps afresh.
        if (!f.thru && s_.calWindow().SelectedCalType() == "Option7") s_.calWindow().ClickCalType("Option5");
    }
    k.ShortOpenOn = false;
    if (f.shortOpenFlag) {
        k.ShortOpenAvail = f.port.ShortOpenAvail;
        if (k.ShortOpenAvail) {
            k.ShortData = f.port.ShortData;
            k.OpenData = f.port.OpenData;
            k.ShortOpenOn = true;
            k.ShortOffset = shortOffset;
            k.ShortLoss = 0;
            k.ShortL = 0;
            k.OpenOffset = openOffset;
            k.OpenLoss = 0;
            k.OpenC = {0, 0, 0, 0};
        }
    }
    ShowPortKit(port);
    return true;
}

bool CalKitFormEngine::Apply() {
    DataModel& m = s_.m();
    // Offsets are single-precision fields shown in mm: refuse a box beyond that range before
    // anything changes.
    for (int port = 1; port <= 2; ++port) {
        KitPortBoxes b = Port(port);
        for (const std::string* box : {&b.shortOffset, &b.openOffset})
            if (!OffsetBoxFits(*box)) {
                s_.dialogs().MsgBox("Offset of the port " + std::to_string(port) + " kit out of range: " + *box,
                                    MsgButtons::OK, MsgIcon::Exclamation, "Calibration Kit Parameters");
                return false;
            }
    }
    for (int port = 1; port <= 2; ++port) {
        KitPortBoxes b = Port(port);
        CalKitPort& k = port == 2 ? m.P2 : m.P1;
        // A tick over a port that never held load data would put the zero table in use: the
        // solvers would take a load of no frequency at all, and splining it meets nothing but
        // intervals of no width.
        if (b.load && !HoldsLoadData(k)) {
            b.load = false;
            s_.dialogs().MsgBox("The port " + std::to_string(port) +
                                    " kit holds no load data: \"Load data available\" unticked.",
                                MsgButtons::OK, MsgIcon::Exclamation, "Calibration Kit Parameters");
        }
        k.LoadRead = b.load;
        k.LoadAvail = b.load;
        if (port == 1 && !c.Check3) m.ThruAvail = false;
        k.KitName = b.name;
        k.ShortOffset = static_cast<float>(BoxValue(b.shortOffset) / 1000);
        k.ShortDelay = k.ShortOffset / kLightSpeed;
        k.OpenOffset = static_cast<float>(BoxValue(b.openOffset) / 1000);
        k.OpenDelay = k.OpenOffset / kLightSpeed;
        k.KitMale = b.male;
        for (int i = 0; i < 4; ++i) k.OpenC[i] = BoxValue(*b.c[i]) * kCScale[i];
        k.ShortL = BoxValue(b.l) * 1e-12;
    }
    s_.calWindow().SetKitNames(m.P1.KitName, m.P2.KitName);
    return true;
}

void CalKitFormEngine::OpenEditor() { s_.shell().ShowForm("NewCalKit", s_.IsLibrary()); }

void CalKitFormEngine::SetCheck(int checkNo, bool tick) {
    switch (checkNo) {
    case 1: c.Check1 = tick; break;
    case 2: c.Check2 = tick; break;
    case 3: c.Check3 = tick; break;
    case 4: c.Check4 = tick; break;
    case 5: c.Check5 = tick; break;
    default: break;
    }
}

} // namespace tam

// Calibration kits of the library: defined from numbers and standard data files, loaded from
// and stored to kit files through the hidden kit window. A kit is taken whole or not at all.

#include <cmath>

#include "automation/core/tambrex.h"
#include "caldialogs/core/kit_file.h"
#include "model/textfmt.h"
#include "platform/text_file.h"

namespace tam::automation {

namespace {

// The kit window's boxes of one port.
struct KitBoxes {
    int name, shortOff, openOff, openLoss, shortLoss, c0, inductance, loadCheck;
};
constexpr KitBoxes kBoxes[2] = {{1, 16, 2, 18, 19, 4, 13, 1}, {3, 17, 8, 21, 20, 9, 14, 2}};

CalKitPort& PortOf(DataModel& m, int16_t port) { return port == 1 ? m.P1 : m.P2; }

// A flag given as text: "True", "False" or a number (0 false); run-time error 13 otherwise.
bool FlagText(const std::string& t) {
    const std::string u = AsciiUpper(t);
    if (u == "TRUE") return true;
    if (u == "FALSE") return false;
    return FieldNumber(t) != 0;
}

float Single(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38) com::Raise(6);
    return static_cast<float>(v);
}

// A kit value that is no number (or endless) would reach every calibration made with the kit.
double Finite(double v) {
    if (!std::isfinite(v)) com::Raise(6);
    return v;
}

} // namespace

void ShowKitPort(KitWindowState& w, const CalKitPort& k, int port, const char* lossFormat) {
    const KitBoxes& b = kBoxes[port == 1 ? 0 : 1];
    w.Text[b.name] = k.KitName;
    (port == 1 ? w.P1Male : w.P2Male) = k.KitMale;
    w.Text[b.shortOff] = Format(static_cast<double>(k.ShortOffset) * 1000, "#0.000");
    w.Text[b.openOff] = Format(static_cast<double>(k.OpenOffset) * 1000, "#0.000");
    w.Text[b.openLoss] = Format(k.OpenLoss, lossFormat);
    w.Text[b.shortLoss] = Format(k.ShortLoss, lossFormat);
    constexpr double kScale[] = {1e-15, 1e-27, 1e-36, 1e-45};
    for (int j = 0; j < 4; ++j) w.Text[b.c0 + j] = Format(k.OpenC[j] / kScale[j], "#0.00");
    w.Text[b.inductance] = Format(k.ShortL / 1e-12, "#0.00");
    w.Check[b.loadCheck] = (k.LoadRead && k.LoadAvail) ? 1 : 0;
}

std::string Tambrex::SetKit(const std::string& name, const std::string& Ksex, const Var& Koff, const Var& Koff2,
                            const Var& CF0, const Var& CF1, const Var& CF2, const Var& CF3, const Var& ShortL,
                            const Var& OffLoss1, const Var& OffLoss2, int16_t port, const std::string& MData,
                            const std::string& FileName, const std::string& TData, const std::string& FileName2) {
    DataModel& m = st_.m();
    const bool p1 = port == 1;
    // Everything is converted and read first; the kit changes only when all of it is sound.
    CalKitPort k = PortOf(m, port);
    bool thruAvail = m.ThruAvail;
    KitTable<9> thru = m.ThruData;
    try {
        const bool readMatch = FlagText(MData);
        const bool readThru = p1 && FlagText(TData);
        if (p1) k.LoadAvail = k.LoadRead = false;
        if (readMatch) {
            std::string text, error;
            if (!ReadTextFile(FileName, text, error)) return "Error";
            const auto load = ReadStandardData3(text);
            if (!load) return "Error";
            k.LoadData = *load.value;
            k.LoadAvail = k.LoadRead = true;
        }
        if (readThru) {
            std::string text, error;
            if (!ReadTextFile(FileName2, text, error)) return "Error";
            const auto t = ReadStandardData9(text);
            if (!t) return "Error";
            thru = *t.value;
            thruAvail = true;
        }
        k.KitMale = AsciiUpper(Ksex) == "MALE";
        k.KitName = name;
        k.ShortOffset = Single(com::VarDouble(Koff) / 1000);
        k.ShortDelay = static_cast<float>(k.ShortOffset / kLightSpeed);
        k.OpenOffset = Single(com::VarDouble(Koff2) / 1000);
        k.OpenDelay = static_cast<float>(k.OpenOffset / kLightSpeed);
        k.OpenC = {Finite(com::VarDouble(CF0)), Finite(com::VarDouble(CF1)), Finite(com::VarDouble(CF2)),
                   Finite(com::VarDouble(CF3))};
        k.ShortL = Finite(com::VarDouble(ShortL)) * 1e-12;
        k.ShortLoss = Single(com::VarDouble(OffLoss1));
        k.OpenLoss = Single(com::VarDouble(OffLoss2));
    } catch (const com::RunTimeError&) {
        return "Error";
    }
    PortOf(m, port) = k;
    m.ThruAvail = thruAvail;
    m.ThruData = thru;
    // Only the kit name reaches the calibration window.
    CalibrationControls& c = st_.CalWindow().c;
    (p1 ? c.Text4 : c.Text5).Text = name;
    return "OK";
}

std::string Tambrex::SelectKit(const std::string& FileName, int16_t port) {
    if (FileName != "?") return RemLoadKit(FileName, port);
    if (st_.m().Inst.SerialNo == 0) return "Error";
    return st_.host().ShowWindow("CalKitForm") ? "OK" : "Error";
}

std::string Tambrex::RemLoadKit(const std::string& file, int16_t port) {
    DataModel& m = st_.m();
    KitWindowState& w = st_.kitWindow;
    const bool p1 = port == 1;
    const auto read = LoadKitFile(file, p1 ? ThruBlock::Read : ThruBlock::SkipLines);
    if (!read) return "Error";
    const KitFile& f = *read.value;
    // Data rows at one frequency where an offset or the thru's length is taken divide by zero:
    // taken as 0, they gave the short or the open an offset that no data holds. The kit is
    // refused whole, as the program's kit window refuses it.
    const auto slopes = KitDataSlopes(f, p1 ? 1 : 2, Profile::Library);
    if (!slopes) return "Error";
    CalKitPort& k = PortOf(m, port);
    const CalKitPort& r = f.port;
    k.KitName = r.KitName;
    k.KitMale = r.KitMale;
    k.ShortOffset = r.ShortOffset;
    k.ShortDelay = static_cast<float>(r.ShortDelay);
    k.OpenOffset = r.OpenOffset;
    k.OpenDelay = static_cast<float>(r.OpenDelay);
    k.OpenC = r.OpenC;
    k.ShortL = r.ShortL;
    k.ShortLoss = static_cast<float>(r.ShortLoss);
    k.OpenLoss = static_cast<float>(r.OpenLoss);
    k.LoadAvail = r.LoadAvail;
    k.LoadRead = r.LoadAvail;
    if (r.LoadAvail) k.LoadData = r.LoadData;
    if (p1) {
        m.ThruAvail = f.thru;
        if (f.thru) m.ThruData = f.thruData;
        w.Check[3] = f.thru ? 1 : 0;
        // The single-kit non-insertable type needs the kit's thru: the insertable type is selected
        // instead, its handler starting the steps afresh.
        if (!f.thru) {
            CalWindowEngine& cw = st_.CalWindow();
            if (cw.c.Type == CalKind::NonInsertable) cw.SelectType(CalKind::Insertable);
        }
    }
    w.Check[p1 ? 4 : 5] = 0;
    k.ShortOpenOn = false;
    if (f.shortOpenFlag) {
        k.ShortOpenAvail = r.ShortOpenAvail;
        if (r.ShortOpenAvail) {
            w.Check[p1 ? 4 : 5] = 1;
            k.ShortData = r.ShortData;
            k.OpenData = r.OpenData;
            k.ShortOpenOn = true;
            // The standards follow from the data's phase slopes (the library's phase); the delays stay
            // as read.
            k.ShortOffset = slopes.value->shortOffset;
            k.ShortLoss = 0;
            k.ShortL = 0;
            k.OpenOffset = slopes.value->openOffset;
            k.OpenLoss = 0;
            k.OpenC = {0, 0, 0, 0};
        }
    }
    ShowKitPort(w, k, p1 ? 1 : 2, "#0.0");
    if (p1) {
        const auto& len = slopes.value->thruLength;
        w.Text[15] = len ? Format(std::fabs(*len) * 1000, "#0.00") : std::string("No data");
    }
    return "OK";
}

std::string Tambrex::SaveKit(const Var& FileName, int16_t port) { return StoreKit(com::VarText(FileName), port); }

// No error trapping: a file that cannot be written ends the call as an automation error.
std::string Tambrex::StoreKit(const std::string& file, int16_t port) {
    DataModel& m = st_.m();
    const bool p1 = port == 1;
    KitFile kit = KitFromPort(m, p1 ? 1 : 2);
    KitWindowState& w = st_.kitWindow;
    if (kit.port.LoadAvail) w.Check[p1 ? 1 : 2] = 1;
    if (p1) w.Check[3] = m.ThruAvail ? 1 : 0;
    if (file == "?" || !SaveTextFile(file, WriteKitFile(kit, KitLayout::Store)).error.empty()) com::Raise(75);
    return "OK";
}

} // namespace tam::automation

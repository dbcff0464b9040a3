// Settings and state read back by keyword.

#include <cmath>

#include "automation/core/tambrex.h"
#include "instrument/identity_reader.h"
#include "instrument/usb_link.h"
#include "model/textfmt.h"

namespace tam::automation {

namespace {

// Hz by bandwidth index, as the setter's table holds them: BWSET answers index 6 as 1000.
constexpr int32_t kBandwidthHz[11] = {140000, 70000, 35000, 15000, 10000, 5000, 1000, 500, 100, 50, 10};

// The library holds kit delays and losses in single precision.
std::string Single(double v) { return NumText(static_cast<float>(v)); }

// Items are separated by commas with none before the first, so an empty list gives an empty
// string.
std::string Join(std::initializer_list<std::string> items) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += ',';
        out += i;
    }
    return out;
}

std::string KitAnswer(const DataModel& m, const std::string& key, int port) {
    // Port 1 reads the first port's kit and any other number the second's.
    const CalKitPort& k = port == 1 ? m.P1 : m.P2;
    if (key == "CALKIT") return k.KitName;
    if (key == "KITSEX") return k.KitMale ? "Male" : "Female";
    if (key == "KITC")
        return Join({NumText(k.OpenC[0]), NumText(k.OpenC[1]), NumText(k.OpenC[2]), NumText(k.OpenC[3])});
    if (key == "KITIND") return NumText(k.ShortL);
    if (key == "KITOPENOFF") return Join({NumText(k.OpenOffset), Single(k.OpenDelay)});
    if (key == "KITSHORTOFF") return Join({NumText(k.ShortOffset), Single(k.ShortDelay)});
    if (key == "KITOPENOFFLOSS") return Single(k.OpenLoss);
    if (key == "KITSHORTOFFLOSS") return Single(k.ShortLoss);
    if (key == "KITL") return k.LoadRead ? "1" : "0";
    if (key == "KITD") {
        // The answer starts with the fixed count 201, followed by three fields for each load row,
        // with the frequency in MHz: a row at 2e9 gives "2000".
        std::string out = "201";
        for (const auto& row : k.LoadData)
            out += "," + NumText(static_cast<double>(row[0]) / 1e6) + "," + NumText(row[1]) + "," + NumText(row[2]);
        return out;
    }
    // A key this helper does not know answers "Error".
    return "Error";
}

} // namespace

std::string Tambrex::GetInfo(const std::string& para) {
    DataModel& m = st_.m();
    Session& s = st_.s();
    const std::string k = AsciiUpper(para);
    const auto& e = m.Enh;
    const auto& c = m.Cal;
    const auto& p = m.Plan;
    if (k == "AVERSET") return NumText(e.NumAverages);
    if (k == "SMOOSET") return NumText(e.SmoothPercent);
    // The index is checked before use, so a stored index outside 0 to 10 answers "Error" instead
    // of reading past the table.
    if (k == "BWSET") return e.BWIndex >= 0 && e.BWIndex <= 10 ? NumText(kBandwidthHz[e.BWIndex]) : "Error";
    if (k == "REFP") {
        // The stored length is the given length times the root of the dielectric constant, so
        // dividing recovers it: 0.3 stored under a constant of 4 reads back as 0.15. A constant of
        // 0 raises error 11; a negative or NaN one raises error 5.
        if (!(m.Ref.EffEr > 0)) com::Raise(m.Ref.EffEr == 0 ? 11 : 5);
        const double len = m.Ref.RefPlaneLen / std::sqrt(static_cast<double>(m.Ref.EffEr));
        return StrNum(len) + ", " + StrNum(m.Ref.EffEr);
    }
    if (k == "CALTYPE") {
        // Each later test overwrites the earlier ones, so if several flags are set, S21 wins over
        // S11, then S11+S21, then the full calibration.
        std::string t = "UnCal";
        if (c.FullCalOn && !c.UTCalOn) t = "12 Term";
        if (c.FullCalOn && c.UTCalOn) t = "12 Term (U/T)";
        if (c.S11S21CalOn) t = "S11+S21";
        if (c.S11CalOn) t = "S11";
        if (c.S21CalOn) t = "S21";
        return t;
    }
    if (k == "CALPOWER") return NumText(p.CalLevel);
    if (k == "CALAVER") return NumText(p.CalAverages);
    // Kit keys carry the port as a last digit, so "KITC2" is the key KITC for port 2; no other
    // suffix matches.
    for (const char* key : {"CALKIT", "KITSEX", "KITC", "KITIND", "KITOPENOFF", "KITSHORTOFF", "KITOPENOFFLOSS",
                            "KITSHORTOFFLOSS", "KITL", "KITD"}) {
        const std::string base = key;
        if (k == base + "1") return KitAnswer(m, base, 1);
        if (k == base + "2") return KitAnswer(m, base, 2);
    }
    if (k == "KIT1T") return m.ThruAvail ? "1" : "0";
    if (k == "KIT1TD") {
        // Each thru row gives its frequency in MHz, then eight values.
        std::string out = "201";
        for (const auto& row : m.ThruData) {
            out += "," + NumText(static_cast<double>(row[0]) / 1e6);
            for (int j = 1; j < 9; ++j) out += "," + NumText(row[j]);
        }
        return out;
    }
    if (k == "SYSZO") return NumText(m.Emb.SysZo);
    if (k == "EXMATCH") return m.Emb.ExtZoMatch ? "1" : "0";
    if (k == "DEM1") return m.Emb.Port1NetOn ? "Loaded" : "Not loaded";
    if (k == "DEM2") return m.Emb.Port2NetOn ? "Loaded" : "Not loaded";
    if (k == "APPLYDEM") return m.Emb.DeEmbedOn ? "On" : "Off";
    if (k == "FREQPLAN") {
        if (p.CWMode)
            return Join({NumText(p.StartFreq), NumText(p.NumPoints), NumText(p.TestLevel), NumText(p.CWTime)});
        return Join({NumText(p.StartFreq), NumText(p.StopFreq), NumText(p.StepFreq), NumText(p.NumPoints),
                     NumText(p.TestLevel)});
    }
    if (k == "CFREQPLAN") {
        const auto& t = m.Terms;
        return Join({NumText(t.SavedStartFreq), NumText(t.SavedStopFreq), NumText(t.SavedStepFreq),
                     NumText(t.SavedNumPoints), NumText(p.CalLevel)});
    }
    if (k == "INTERPOL") return c.KeepCal ? "Yes" : "No";
    // substr keeps the whole identity when it is shorter than ten characters.
    if (k == "MODEL") return QueryIdentity(s).substr(0, 10);
    if (k == "SN") {
        std::string sn;
        RemoteHardwareSN(s, sn);
        return sn;
    }
    if (k == "HWSN") {
        std::string t;
        RemoteSerialText(s, t);
        return t;
    }
    if (k == "STAT") return CheckInstrument(s);
    if (k == "ERRFLAG") return st_.ErrorFlag ? "Error" : "OK";
    if (k == "TDP") {
        const auto& td = m.TD;
        // The fields follow the setter's order after start, stop and step: the resistance appears
        // only for the Res termination and the order only for the KaiserB window.
        std::string out = Join({NumText(td.TDStart), NumText(td.TDStop), NumText(td.TDStep), td.TDTermination});
        if (td.TDTermination == "Res") out += "," + NumText(td.TDTermRes);
        out += "," + td.TDWindow;
        if (td.TDWindow == "KaiserB") out += "," + NumText(td.KaiserOrder);
        return out;
    }
    if (k == "TRIG") return NumText(e.TriggerModeReq);
    if (k == "CWMODE") return p.CWMode ? "True" : "False";
    // Unknown keywords answer "Error" rather than raising.
    return "Error";
}

} // namespace tam::automation

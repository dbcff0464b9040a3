// Remote calibration through the hidden calibration window: one standard per MeasCal, then
// AppCal solves the type and puts it in force. Every step mark records the type it was taken
// for, so standards of one type are never solved as another.

#include <functional>

#include "automation/core/tambrex.h"
#include "instrument/instrument_tables.h"
#include "model/byte_pack.h"

namespace tam::automation {

namespace {

enum Mark { kLoad, kShort, kOpen, kIso, kThru };
enum TwoStep { kLoadP1, kLoadP2, kOpenP1, kOpenP2, kShortP1, kShortP2 };

bool& MarkOf(CalibrationEngine& cal, int mark) {
    switch (mark) {
    case kLoad: return cal.LoadDone;
    case kShort: return cal.ShortDone;
    case kOpen: return cal.OpenDone;
    case kIso: return cal.IsoDone;
    default: return cal.ThruDone;
    }
}

} // namespace

std::string Tambrex::MeasCal(const std::string& caltype, const std::string& Standard) {
    if (st_.m().Inst.SerialNo == 0) return "Error";
    const std::string type = Upper(caltype), standard = Upper(Standard);
    if ((type == "S11" && (standard == "THRU" || standard == "ISOLATION")) ||
        (type == "S21" && (standard == "OPEN" || standard == "SHORT" || standard == "LOAD")))
        return "Invalid request";
    return RemoteMCal(type, standard);
}

std::string Tambrex::RemoteMCal(const std::string& type, const std::string& standard) {
    DataModel& m = st_.m();
    CalibrationEngine& cal = st_.Calibration();
    HiddenCalWindow& w = st_.calWindow;
    w.Check3 = 1;
    const bool nonIns = type == "ALLN" || type == "ALLUT";
    if (nonIns) {
        if (type == "ALLN" && !m.ThruAvail) return "Error";
        m.Cal.EnhIso = 1;
        w.Check3 = 1;
    }
    auto mark = [&](int which) {
        MarkOf(cal, which) = true;
        st_.markType[which] = type;
    };
    auto two = [&](int which) { st_.twoStep[which] = {true, type}; };
    auto twoDone = [&](int which) { return st_.twoStep[which].done && st_.twoStep[which].type == type; };
    // A step that the engine abandoned (no plan, no answer, a refused step) marks nothing.
    auto run = [&](bool measured, const std::function<void()>& marks) {
        if (!measured) return std::string("Error");
        marks();
        st_.MarkTablesStale();
        return std::string("OK");
    };

    if (type == "S11" || type == "S11+S21" || type == "ALL") {
        const bool s11 = type == "S11", both = type == "S11+S21";
        if (standard == "OPEN")
            return run(s11 ? cal.Open_Cal() : both ? cal.Open_Cal3() : cal.Open_Cal2(), [&] { mark(kOpen); });
        if (standard == "SHORT")
            return run(s11 ? cal.Short_Cal() : both ? cal.Short_Cal3() : cal.Short_Cal2(), [&] { mark(kShort); });
        if (standard == "LOAD")
            return run(s11 ? cal.Match_Cal() : both ? cal.Match_Cal3() : cal.Match_Cal2(), [&] { mark(kLoad); });
        if (s11) return "Error";
        if (standard == "THRU") return run(both ? cal.ThruCal3() : cal.ThruCal2(), [&] { mark(kThru); });
        if (both && standard == "ISOLATION") return run(cal.IsoCal3(), [&] { mark(kIso); });
        if (type == "ALL" && (standard == "ISOLATION0" || standard == "ISOLATION1")) {
            const bool enhanced = standard == "ISOLATION1";
            w.Check3 = enhanced ? 1 : 0;
            m.Cal.EnhIso = enhanced ? 1 : 0;
            return run(cal.IsoCal2(), [&] { mark(kIso); });
        }
        return "Error";
    }
    if (type == "S21") {
        if (standard == "THRU") return run(cal.ThruCal(), [&] { mark(kThru); });
        if (standard == "ISOLATION") return run(cal.IsoCal(), [&] { mark(kIso); });
        return "Error";
    }
    if (!nonIns) return "Error";
    const bool ut = type == "ALLUT";
    if (standard == "SHORTP1OPENP2")
        return run(cal.ShortOpen_Cal(true), [&] {
            two(kShortP1);
            two(kOpenP2);
            if (twoDone(kShortP2)) mark(kShort);
            if (twoDone(kOpenP1)) mark(kOpen);
        });
    if (standard == "OPENP1SHORTP2")
        return run(cal.ShortOpen_Cal(false), [&] {
            two(kShortP2);
            two(kOpenP1);
            if (twoDone(kShortP1)) mark(kShort);
            if (twoDone(kOpenP2)) mark(kOpen);
        });
    if (standard == "LOADP1SHORTP2" || standard == "LOADP2SHORTP1") {
        const bool port1 = standard == "LOADP1SHORTP2";
        return run(ut ? cal.Match_Cal5(port1) : cal.Match_Cal4(port1), [&] {
            two(port1 ? kLoadP1 : kLoadP2);
            if (twoDone(port1 ? kLoadP2 : kLoadP1)) {
                mark(kLoad);
                mark(kIso);
            }
        });
    }
    if (standard == "THRU") return run(ut ? cal.ThruCal5() : cal.ThruCal4(), [&] { mark(kThru); });
    return "Error";
}

std::string Tambrex::AppCal(const std::string& caltype) { return RemoteApp(Upper(caltype)); }

std::string Tambrex::RemoteApp(const std::string& type) {
    CalibrationEngine& cal = st_.Calibration();
    DataModel& m = st_.m();
    HiddenCalWindow& w = st_.calWindow;
    auto done = [&](int mark) { return MarkOf(cal, mark) && st_.markType[mark] == type; };
    const bool full = type == "ALL" || type == "ALLN" || type == "ALLUT";
    if (type == "S11") {
        if (!done(kLoad) || !done(kShort) || !done(kOpen)) return "Error (incomplete cal)";
    } else if (full || type == "S11+S21") {
        if (!done(kLoad) || !done(kShort) || !done(kOpen) || !done(kThru)) return "Error (incomplete cal)";
    } else if (type == "S21") {
        if (!done(kThru)) return "Error (incomplete cal)";
    } else {
        return "Error"; // no such type: nothing is changed
    }

    auto& c = m.Cal;
    if (type == "S11" || type == "S11+S21") {
        cal.CalcS11Terms();
        c.UTCalOn = false;
        if (type == "S11+S21") {
            c.EnhIso = 1;
            w.Check3 = 1;
        }
    } else if (type == "ALL") {
        cal.Calc12Terms();
        c.UTCalOn = false;
    } else if (type == "ALLN" || type == "ALLUT") {
        c.EnhIso = w.Check3 == 1 ? 1 : 0;
        c.UTCalOn = type == "ALLUT";
        if (type == "ALLN") {
            cal.Calc12TermsN();
        } else {
            cal.Calc12TermsUT();
            if (!m.Enh.MiscCorrOff)
                CalcHiBandCorrections(m, m.Plan.StartFreq, m.Plan.StepFreq, static_cast<int16_t>(m.Plan.NumPoints));
        }
    }
    c.CalOn = true;
    c.S11CalOn = type == "S11";
    c.S21CalOn = type == "S21";
    c.S11S21CalOn = type == "S11+S21";
    c.FullCalOn = full;
    c.CalType = type == "S11" ? "S11" : type == "S21" ? "S21" : type == "ALL" ? "All" : full ? "Alln" : "both";
    if (type == "S21") cal.CalcS21Terms();
    if (type == "S11+S21") cal.CalcS11S21Terms();

    // The window's steps start over: every mark is cleared, the two-step ones with the rest.
    w.IsoCalEnabled = true;
    for (int k = kLoad; k <= kThru; ++k) {
        MarkOf(cal, k) = false;
        st_.markType[k].clear();
    }
    st_.twoStep = {};
    auto& r = m.Ref;
    r.RefPlaneLen = r.RefPlaneDelay = 0;
    r.RefLenS11 = r.RefLenS21 = r.RefLenS12 = r.RefLenS22 = 0;
    r.RefDelayS11 = r.RefDelayS21 = r.RefDelayS12 = r.RefDelayS22 = 0;
    m.Plan.CalLevel = static_cast<int16_t>(RoundHalfEven(static_cast<double>(m.Plan.TestLevel)));
    cal.CopyTerms();
    c.KeepCal = false;
    TracesChanged();
    return "OK";
}

} // namespace tam::automation

// Remote calibration through the hidden calibration window: one standard per MeasCal, then
// AppCal solves the type and puts it in force. Every step mark records the type it was taken
// for: solving a type from readings that another type's procedures took (or that were never
// taken) would put a wrong calibration in force and answer "OK".

#include <algorithm>
#include <functional>
#include <iterator>

#include "automation/core/tambrex.h"
#include "instrument/instrument_tables.h"
#include "model/byte_pack.h"
#include "model/textfmt.h"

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

// The client's keyword of a type.
const char* KeywordOf(CalKind k) {
    switch (k) {
    case CalKind::S11: return "S11";
    case CalKind::S21: return "S21";
    case CalKind::S11S21: return "S11+S21";
    case CalKind::Insertable: return "ALL";
    case CalKind::NonInsertable: return "ALLN";
    case CalKind::UnknownThru: return "ALLUT";
    }
    return "";
}

} // namespace

std::string Tambrex::MeasCal(const std::string& caltype, const std::string& Standard) {
    if (st_.m().Inst.SerialNo == 0) return "Error";
    const std::string type = AsciiUpper(caltype), standard = AsciiUpper(Standard);
    if ((type == "S11" && (standard == "THRU" || standard == "ISOLATION")) ||
        (type == "S21" && (standard == "OPEN" || standard == "SHORT" || standard == "LOAD")))
        return "Invalid request";
    return RemoteMCal(type, standard);
}

std::string Tambrex::RemoteMCal(const std::string& type, const std::string& standard) {
    DataModel& m = st_.m();
    CalWindowEngine& w = st_.CalWindow();
    CalibrationEngine& cal = w.cal();
    // A step that did not complete leaves its abort request set for its caller to read; like the
    // window's step button, the call then takes it back, so that the next step starts free.
    struct AbortEnds {
        CalibrationEngine& cal;
        ~AbortEnds() { cal.CalAbortReq = false; }
    } abortEnds{cal};
    // Every call ticks "Enhanced isolation" first, its handler running as for a click.
    w.SetCheck3(true);
    const bool nonIns = type == "ALLN" || type == "ALLUT";
    if (nonIns) {
        if (type == "ALLN" && !m.ThruAvail) return "Error";
        m.Cal.EnhIso = 1;
        w.SetCheck3(true);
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
            w.SetCheck3(enhanced);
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

std::string Tambrex::AppCal(const std::string& caltype) { return RemoteApp(AsciiUpper(caltype)); }

std::string Tambrex::RemoteApp(const std::string& type) {
    CalWindowEngine& w = st_.CalWindow();
    CalibrationEngine& cal = w.cal();
    // A mark taken by the window's own step button belongs to the type selected there.
    auto done = [&](int mark) {
        const std::string& taken = st_.markType[mark];
        return MarkOf(cal, mark) && (taken == type || (taken.empty() && type == KeywordOf(w.c.Type)));
    };
    static const CalKind kKinds[] = {CalKind::S11,        CalKind::S21,           CalKind::S11S21,
                                     CalKind::Insertable, CalKind::NonInsertable, CalKind::UnknownThru};
    const CalKind* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                       [&](CalKind k) { return type == KeywordOf(k); });
    // An unknown type applies no calibration: answering "OK" would report a failure as success,
    // and clearing the marks would lose the standards measured so far. Nothing is changed.
    if (kind == std::end(kKinds)) return "Error";
    const CalKind k = *kind;
    if (k == CalKind::S11) {
        if (!done(kLoad) || !done(kShort) || !done(kOpen)) return "Error (incomplete cal)";
    } else if (k == CalKind::S21) {
        if (!done(kThru)) return "Error (incomplete cal)";
    } else if (!done(kLoad) || !done(kShort) || !done(kOpen) || !done(kThru)) {
        return "Error (incomplete cal)";
    }

    // The isolation readings are one pair for every type: they count only when this type's own
    // isolation step took them, not when another type's did.
    if (!done(kIso)) cal.IsoDone = cal.IsoMeasured = cal.EnhIsoMeasured = false;
    // The window's "Apply Cal" for the type: solvers, flags, the steps started afresh (every mark
    // cleared, the two-step ones with the rest), planes zeroed, level and terms kept.
    w.ApplyType(k);
    // The remote apply leaves the isolation step enabled for the non-insertable types.
    if (k == CalKind::NonInsertable || k == CalKind::UnknownThru) w.c.Iso_Cal.Enabled = true;
    TracesChanged();
    return "OK";
}

} // namespace tam::automation

// Remote calibration through the hidden calibration window: one standard per MeasCal, then
// AppCal solves the type and puts it in force. Every step mark records the type it was taken
// for, and a type takes another type's step only where that step measured the same standard and
// its procedure filled, read the same way, every array its solver reads of it: solving readings
// that were never taken (or were read otherwise, or of another standard) would put a wrong
// calibration in force and answer "OK".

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

// What a step's procedure leaves for the solvers: the arrays it fills, how it read them and which
// standard was connected.
constexpr unsigned kPort1 = 1;             // the standard's port 1 reflection (OpenP1, ShortP1, LoadP1)
constexpr unsigned kPort2Kit2 = 2;         // its port 2 reflection, of port 2's kit ("ALL")
constexpr unsigned kLeakFwd = 4;           // the forward leakage beside the standard (LeakFwdOpen, ...)
constexpr unsigned kLeakRev = 8;           // the reverse leakage beside it
constexpr unsigned kLeakMixed = 16;        // both leakages of the mixed pairs (SO, OS, LS, SL)
constexpr unsigned kThruFwd = 32;          // ThruS11, ThruS21
constexpr unsigned kThruRev = 64;          // ThruS22, ThruS12
constexpr unsigned kSwitchCorrected = 128; // read as whole two-port records, the switch terms taken out
// A reading holds what a solver needs only of the standard that solver models. The arrays alone
// do not tell: "ALLN"'s thru step fills the flush thru's arrays with the kit's defined thru (a
// line of 200 ps read as a flush thru put 1.9 dB and 43 degrees into every transmission), and the
// non-insertable types put port 1's kit on port 2, where "ALL" models port 2's.
constexpr unsigned kPort2Kit1 = 256; // its port 2 reflection, of port 1's kit (non-insertable types)
constexpr unsigned kFlushThru = 512; // the thru arrays hold a flush thru
constexpr unsigned kKitThru = 1024;  // the thru arrays hold the port 1 kit's defined thru

bool IsReflection(int mark) { return mark == kLoad || mark == kShort || mark == kOpen; }

// What the step of one of the four required marks, taken for a type, filled.
unsigned FilledBy(const std::string& type, int mark) {
    const bool refl = IsReflection(mark);
    if (type == "S11") return refl ? kPort1 : 0;
    if (type == "S21") return refl ? 0 : kThruFwd | kFlushThru;
    if (type == "S11+S21") return refl ? kPort1 | kLeakFwd : kThruFwd | kFlushThru;
    if (type == "ALL")
        return refl ? kPort1 | kPort2Kit2 | kLeakFwd | kLeakRev : kThruFwd | kThruRev | kFlushThru;
    // The non-insertable types: the unknown thru reads its loads and thru as whole records.
    const bool ut = type == "ALLUT";
    const unsigned whole = ut && mark != kShort && mark != kOpen ? kSwitchCorrected : 0;
    return (refl ? kPort1 | kPort2Kit1 | kLeakMixed : kThruFwd | kThruRev | (ut ? 0 : kKitThru)) | whole;
}

// What a type's solver reads of one of the four required marks; `enhanced`: its isolation model
// runs, reading the leakages beside the reflections.
unsigned ReadBy(CalKind k, int mark, bool enhanced) {
    const bool refl = IsReflection(mark);
    switch (k) {
    case CalKind::S11: return refl ? kPort1 : 0;
    case CalKind::S21: return refl ? 0 : kThruFwd | kFlushThru;
    case CalKind::S11S21: return refl ? kPort1 | kLeakFwd : kThruFwd | kFlushThru;
    case CalKind::Insertable:
        // The load's leakage is the isolation when no isolation step replaces it.
        if (refl) return kPort1 | kPort2Kit2 | (mark == kLoad || enhanced ? kLeakFwd | kLeakRev : 0);
        return kThruFwd | kThruRev | kFlushThru;
    case CalKind::NonInsertable:
    case CalKind::UnknownThru: {
        const bool ut = k == CalKind::UnknownThru;
        const bool whole = ut && mark != kShort && mark != kOpen;
        return (refl ? kPort1 | kPort2Kit1 | (enhanced ? kLeakMixed : 0)
                     : kThruFwd | kThruRev | (ut ? 0 : kKitThru)) |
               (whole ? kSwitchCorrected : 0);
    }
    }
    return 0;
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
    // A call that answers "Error" (a pair not listed, the defined thru without the kit's thru
    // data, a step the engine abandoned) leaves "Enhanced isolation" as it was: the box chooses
    // the isolation model of the next non-insertable AppCal.
    struct Check3Back {
        CalWindowEngine& w;
        const bool ticked = w.c.Check3.Value, isoEnabled = w.c.Iso_Cal.Enabled;
        bool keep = false;
        ~Check3Back() {
            if (keep) return;
            w.SetCheck3(ticked);
            w.c.Iso_Cal.Enabled = isoEnabled;
        }
    } check3Back{w};
    // Every call ticks "Enhanced isolation" first, its handler running as for a click. The
    // isolation model in force (EnhIso, which the sweeps correct with) changes only at AppCal,
    // whose solvers take it from the box and the isolation step: set here, it switched the
    // calibration in force to a model it was not solved with (a calibrated 70 dB pad read
    // several dB off before any AppCal).
    w.SetCheck3(true);
    const bool nonIns = type == "ALLN" || type == "ALLUT";
    if (type == "ALLN" && !m.ThruAvail) return "Error";
    auto mark = [&](int which) {
        MarkOf(cal, which) = true;
        st_.markType[which] = type;
    };
    auto two = [&](int which) { st_.twoStep[which] = {true, type}; };
    // Halves of a pair complete each other where one procedure took both: the short/open halves
    // of either non-insertable type, the load halves of one type only (the unknown thru reads
    // them as whole records).
    auto twoDone = [&](int which) {
        const auto& half = st_.twoStep[which];
        return half.done && (half.type == type || (which != kLoadP1 && which != kLoadP2));
    };
    // A step that the engine abandoned (no plan, no answer, a refused step) marks nothing.
    auto run = [&](bool measured, const std::function<void()>& marks) {
        if (!measured) return std::string("Error");
        check3Back.keep = true;
        marks();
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
            w.SetCheck3(standard == "ISOLATION1");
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
    static const CalKind kKinds[] = {CalKind::S11,        CalKind::S21,           CalKind::S11S21,
                                     CalKind::Insertable, CalKind::NonInsertable, CalKind::UnknownThru};
    const CalKind* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                       [&](CalKind k) { return type == KeywordOf(k); });
    // An unknown type applies no calibration: answering "OK" would report a failure as success,
    // and clearing the marks would lose the standards measured so far. Nothing is changed.
    if (kind == std::end(kKinds)) return "Error";
    const CalKind k = *kind;
    // A mark of this type's own step; a mark taken by the window's own step button belongs to the
    // type selected there.
    auto own = [&](int mark) {
        const std::string& taken = st_.markType[mark];
        return MarkOf(cal, mark) && (taken == type || (taken.empty() && type == KeywordOf(w.c.Type)));
    };
    const bool nonIns = k == CalKind::NonInsertable || k == CalKind::UnknownThru;
    const bool enhanced =
        k == CalKind::Insertable ? own(kIso) && cal.EnhIsoMeasured : nonIns && w.c.Check3.Value;
    // A required mark: this type's own, or another type's step of the same standard that filled,
    // read the same way, everything this type's solver reads of it.
    auto done = [&](int mark) {
        if (own(mark)) return true;
        const std::string& taken = st_.markType[mark];
        if (!MarkOf(cal, mark) || taken.empty()) return false;
        const unsigned read = ReadBy(k, mark, enhanced), filled = FilledBy(taken, mark);
        return (filled & read) == read && ((filled ^ read) & kSwitchCorrected) == 0;
    };
    if (k == CalKind::S11) {
        if (!done(kLoad) || !done(kShort) || !done(kOpen)) return "Error (incomplete cal)";
    } else if (k == CalKind::S21) {
        if (!done(kThru)) return "Error (incomplete cal)";
    } else if (!done(kLoad) || !done(kShort) || !done(kOpen) || !done(kThru)) {
        return "Error (incomplete cal)";
    }
    // The defined thru is solved against the kit's thru data: without it (a kit without thru data
    // selected since the thru step) every transmission would read 0 under an "OK". The steps stay
    // for the kit's data to come back.
    if (k == CalKind::NonInsertable && !st_.m().ThruAvail) return "Error";

    // The isolation readings are one pair for every type: they count only when this type's own
    // isolation step took them, not when another type's did.
    const bool isoDone = cal.IsoDone, isoMeasured = cal.IsoMeasured, enhIsoMeasured = cal.EnhIsoMeasured;
    if (!own(kIso)) cal.IsoDone = cal.IsoMeasured = cal.EnhIsoMeasured = false;
    // The window's "Apply Cal" for the type: solvers, flags, the steps started afresh (every mark
    // cleared, the two-step ones with the rest), planes zeroed, level and terms kept.
    if (!w.ApplyType(k)) {
        // An unknown thru whose length nobody could give (no host to ask): a root chosen by the
        // length in force would turn the transmissions over. Nothing is put in force and the
        // steps stay measured, for an AppCal that can ask.
        cal.IsoDone = isoDone;
        cal.IsoMeasured = isoMeasured;
        cal.EnhIsoMeasured = enhIsoMeasured;
        return "Error";
    }
    // The remote apply leaves the isolation step enabled for the non-insertable types.
    if (nonIns) w.c.Iso_Cal.Enabled = true;
    return "OK";
}

} // namespace tam::automation

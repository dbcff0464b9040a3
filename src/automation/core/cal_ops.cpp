// Remote calibration through the hidden calibration window: the response (S21) type. The other
// types belong to the library's calibration part and answer "Error" here until it is wired in.

#include "automation/core/tambrex.h"
#include "model/byte_pack.h"

namespace tam::automation {

namespace {

bool NamedType(const std::string& t) {
    return t == "S11" || t == "S21" || t == "S11+S21" || t == "ALL" || t == "ALLN" || t == "ALLUT";
}

} // namespace

std::string Tambrex::MeasCal(const std::string& caltype, const std::string& Standard) {
    if (st_.m().Inst.SerialNo == 0) return "Error";
    const std::string type = Upper(caltype), standard = Upper(Standard);
    if ((type == "S11" && (standard == "THRU" || standard == "ISOLATION")) ||
        (type == "S21" && (standard == "OPEN" || standard == "SHORT" || standard == "LOAD")))
        return "Invalid request";
    CalibrationEngine& cal = st_.Calibration();
    st_.calWindow.Check3 = 1;
    if (type == "S21" && standard == "THRU") {
        cal.ThruCal();
        cal.ThruDone = true;
        return "OK";
    }
    if (type == "S21" && standard == "ISOLATION") {
        cal.IsoCal();
        cal.IsoDone = true;
        return "OK";
    }
    return "Error";
}

std::string Tambrex::AppCal(const std::string& caltype) {
    const std::string type = Upper(caltype);
    CalibrationEngine& cal = st_.Calibration();
    DataModel& m = st_.m();
    if (type == "S21") {
        if (!cal.ThruDone) return "Error (incomplete cal)";
        auto& c = m.Cal;
        c.S21CalOn = c.CalOn = true;
        c.S11S21CalOn = c.S11CalOn = c.FullCalOn = false;
        c.CalType = "S21";
        cal.CalcS21Terms();
    } else if (NamedType(type)) {
        return "Error";
    }
    cal.LoadDone = cal.ShortDone = cal.OpenDone = cal.IsoDone = cal.ThruDone = false;
    auto& r = m.Ref;
    r.RefPlaneLen = r.RefPlaneDelay = 0;
    r.RefLenS11 = r.RefLenS21 = r.RefLenS12 = r.RefLenS22 = 0;
    r.RefDelayS11 = r.RefDelayS21 = r.RefDelayS12 = r.RefDelayS22 = 0;
    m.Plan.CalLevel = static_cast<int16_t>(RoundHalfEven(static_cast<double>(m.Plan.TestLevel)));
    cal.CopyTerms();
    m.Cal.KeepCal = false;
    return "OK";
}

} // namespace tam::automation

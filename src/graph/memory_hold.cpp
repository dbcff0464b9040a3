/*
 * Decides, for memory max/min hold, whether one point of the held memory trace should be replaced
 * by the newest measurement. It takes the newest S-parameter value at the point and compares both
 * values in the measure of the display format: dB, linear magnitude, SWR, real, imaginary or
 * phase. Which way the comparison goes depends on the Max hold setting.
 */
#include "graph/memory_hold.h"

#include "model/complex_math.h"
#include "services/session.h"

namespace tam {

bool HoldTest(Session& s, int point, const std::string& parameter, const std::string& format, double memRe,
              double memIm) {
    // Points are numbered from 1; the vector is read at point − 1.
    if (point < 1 || point > kMaxPoints) return false;
    const auto& meas = s.m().Meas;
    const CVec* newest = parameter == "S11"   ? &meas.S11
                         : parameter == "S22" ? &meas.S22
                         : parameter == "S21" ? &meas.S21
                         : parameter == "S12" ? &meas.S12
                                              : nullptr;
    if (!newest) return false;
    const cdouble n = (*newest)[point - 1];
    const cdouble mem{memRe, memIm};
    const bool reflection = parameter == "S11" || parameter == "S22";

    double nv, mv;
    if (format == "LogMag") {
        nv = MagdB(n), mv = MagdB(mem);
    } else if (format == "LinMag") {
        nv = CMag(n), mv = CMag(mem);
    } else if (format == "Smith" || format == "SWR") {
        // SWR exists only for S11 and S22, so a transmission parameter never replaces.
        if (!reflection) return false;
        nv = CalcSWR(n), mv = CalcSWR(mem);
    } else if (format == "Real") {
        nv = n.real(), mv = mem.real();
    } else if (format == "Imag") {
        nv = n.imag(), mv = mem.imag();
    } else if (format == "Phase") {
        nv = PhaseDeg(n), mv = PhaseDeg(mem); // single precision, as PhaseDeg gives them
    } else {
        return false;
    }
    // Ties replace under both Max and Min. Example: Max hold with 3 dB new and 2 dB held replaces;
    // Min hold keeps.
    return s.settings().TraceHoldMaxSelected() ? nv >= mv : nv <= mv;
}

} // namespace tam

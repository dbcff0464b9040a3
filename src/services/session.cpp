#include "services/session.h"

#include "model/cal_state_text.h"
#include "platform/events.h"

namespace tam {

Session::Session(Profile profile, Clock* clock, Dialogs* dialogs)
    : profile_(profile), model_(std::make_unique<DataModel>()) {
    SetClock(clock);
    SetDialogs(dialogs);
}

Session::~Session() = default;

void Session::InitGlobals() {
    InitGlobalsData(*model_, profile_);
    // The defaults put a plan of their own in force. Steps measured on the one before would stay
    // marked done, and Apply Cal would solve terms from standards taken at other frequencies: a
    // wrong calibration. They start afresh.
    calWindow().StartStepsAfresh();
    if (!IsLibrary()) {
        shell().SelectSmoothOff();
        shell().SelectDisplayData();
        shell().SetupGraphPicture();
        shell().ShowCalKitValues();
    }
    // In the library the caller computes the raw-sample filter coefficients next (InitRawFilter).
    DoEvents();
}

void StopLimitAlarm(Session& s) {
    LimitState& lim = s.m().Lim;
    if (!lim.LimitAlarm && !lim.LimitFailAny) return;
    lim.LimitAlarm = false;
    if (lim.LimitFailAny && s.shell().StatusPanel(3) == LimitFailText(lim)) {
        s.graph().ClearLimitFail(); // the flags, the calibration state back into panel 3, the beeper
        return;
    }
    // Panel 3 no longer shows a failure (a plan Apply that deleted the calibration has written
    // "UnCal" there): it keeps what its last writer put.
    lim.LimitFailAny = false;
    lim.LimitFail.fill(false);
    s.shell().SetTimer3Enabled(false);
}

} // namespace tam

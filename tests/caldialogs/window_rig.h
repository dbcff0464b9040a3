#pragma once
// The calibration window's engine on a session that reaches the virtual instrument, whose PC side
// has read the instrument's tables as start-up does, so a plan applied in the window is uploaded
// and played.

#include <string>

#include "caldialogs/core/cal_window_engine.h"
#include "instrument/instrument_tables.h"
#include "instrument/sweep_rig.h"

namespace tam::test {

struct WindowRig {
    explicit WindowRig(Profile p = Profile::Program) : rig(p) {
        ts.s.InitGlobals();
        m().Inst.InstrumentOpen = true;
        m().Inst.SerialNo = 12;
        ReadVCOTables(ts.s);
        ReadLevelTables(ts.s);
        m().Plan.LevelMode = 1;
        m().Enh.NumAverages = 1;
        vi.NoiseAt140k = 0;
        rig.SetBandwidthIndex(4);
        vi.ClearTranscript();
        w.logClock = [] { return QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7)); };
    }
    DataModel& m() { return ts.m(); }

    // Types the plan into the frame (MHz) and presses "Apply".
    void ApplyPlan(const std::string& start, const std::string& stop, int listIndex) {
        w.c.Text1.Text = start;
        w.c.Text2.Text = stop;
        w.c.PntsComboIndex = listIndex;
        w.Command1_Click();
    }

    TempDocs docs;
    SweepRig rig;
    TestSession& ts = rig.ts;
    sim::VirtualInstrument& vi = rig.vi;
    CalWindowEngine w{ts.s};
};

} // namespace tam::test

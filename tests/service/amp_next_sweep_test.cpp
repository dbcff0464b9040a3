// What the amplifier test windows leave in the instrument for the next measurement sweep when their
// level sweep fails part-way.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "instrument/sweep_loops.h"
#include "service/core/ampm.h"
#include "service/core/p1db.h"
#include "service_rig.h"

using namespace tam;
using test::ServiceRig;

namespace {

// The port 1 level (dBm) the instrument played at each frequency of a sweep.
using PlayedLevels = std::map<double, double>;

struct NextSweepRig : ServiceRig {
    NextSweepRig() {
        ReceiverScaleTable();
        LoadPlan(1e9, 2e9, 11);
        m().Cal.ThruCalDone = true; // START's loop of an S21 calibration
        p1db = std::make_unique<P1dBTest>(s(), w);
        ampm = std::make_unique<AmPmTest>(s(), w);
        p1db->c.Text1 = ampm->c.Text1 = "1500"; // point 6
    }
    // START's S21 loop, stopped after its first sweep.
    PlayedLevels NextSweep() {
        PlayedLevels played;
        vi.LevelDut = [this, &played](double f, double inputDbm) {
            played[f] = inputDbm;
            if (played.size() == 11)
                m().Run.SweepRunning = false;
            sim::SParams thru{};
            thru.S21 = thru.S12 = 1;
            return thru;
        };
        m().Run.SweepStopped = false;
        MeasureS21(s());
        vi.LevelDut = nullptr;
        return played;
    }
    std::unique_ptr<P1dBTest> p1db;
    std::unique_ptr<AmPmTest> ampm;
};

} // namespace

TEST(AmplifierTestWindows, LevelSweepThatFailsLeavesTheNextSweepAtThePlanLevel) {
    // The plan plays at 0 dBm. A calibration or start of either test fails at the level step of
    // -3 dBm (P1dB: +3 down) or -6 dBm (AM to PM: 0 down): the instrument falls silent there and
    // answers again afterwards, or the step's reading comes cut short while it answers. The next
    // sweep plays every point at 0 dBm, and the test level is 0 dBm again.
    auto silentAt = [](int yn) {
        return [yn](NextSweepRig& r) { test::SilentAfter(r.vi, "YN", sim::Bytes{0, 6}, yn); };
    };
    auto cutShortAt = [](int reading) {
        return [reading](NextSweepRig& r) { test::CutShortAt(r.vi, "YU", reading, 16, 16); };
    };
    struct Case {
        const char* what;
        bool p1db, start;
        std::function<void(NextSweepRig&)> fault;
    };
    // The "YN" before the sweep, then one a level: the n-th at level step n - 1.
    const Case cases[] = {
        {"P1dB calibration lost", true, false, silentAt(8)},
        {"P1dB calibration cut short", true, false, cutShortAt(7)},
        {"P1dB start lost", true, true, silentAt(8)},
        {"P1dB start cut short", true, true, cutShortAt(7)},
        {"AM to PM calibration lost", false, false, silentAt(8)},
        {"AM to PM calibration cut short", false, false, cutShortAt(7)},
        {"AM to PM start lost", false, true, silentAt(8)},
        {"AM to PM start cut short", false, true, cutShortAt(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextSweepRig r;
        auto calibrate = [&r, &c] { c.p1db ? r.p1db->CalibrateClick() : r.ampm->CalibrateClick(); };
        if (c.start) {
            calibrate();
            ASSERT_TRUE(c.p1db ? r.p1db->CalDone : r.ampm->CalDone);
        }
        r.OnBox(c.start ? "Connect DUT" : "Connect through (exclude DUT and IN/OUT attenuators)",
                [&r, &c] { c.fault(r); });
        r.ts.dialogs.Clear();
        if (c.start)
            c.p1db ? r.p1db->StartClick() : r.ampm->StartClick();
        else
            calibrate();
        ASSERT_EQ(r.ts.dialogs.MessageTexts().back(), "No Response");
        r.vi.Silent = false;
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);

        const PlayedLevels played = r.NextSweep();
        ASSERT_EQ(played.size(), 11u);
        for (auto [f, dbm] : played)
            EXPECT_NEAR(dbm, 0, 0.1) << f / 1e6 << " MHz";
    }
}

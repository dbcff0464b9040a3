/*
 * Checks that the port 1 level commands send the right bytes, that the virtual instrument then
 * plays the requested level at each planned point, and that both commands refuse and report when
 * there is no plan or no answer. Each test builds a LevelRig, which uploads a 101-point plan first
 * so the commands have points to act on. It then calls SetPort1Level or SetPointLevel and compares
 * the command transcript, the dialogs and status panel 3.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/level_control.h"
#include "instrument/plan_upload.h"
#include "upload_rig.h"

using namespace tam;
using test::UploadRig;

namespace {

struct LevelRig : UploadRig {
    // Uploads a 101-point plan from 300 kHz to the given stop, then clears the transcript and the
    // dialogs so a test sees only what the level call sends and shows. The default stop of 6 GHz
    // puts the top points above 4 GHz.
    explicit LevelRig(double stop = 6e9) {
        Plan(300e3, stop, 101);
        LoadFreqSweep(s());
        vi.ClearTranscript();
        ts.dialogs.Clear();
    }
    // The level the instrument plays at point i, in dB: an amplitude of 1 gives 0, and about 1.41
    // gives 3.
    double LevelOf(int i) const { return 20 * std::log10(vi.Plan[i].Amplitude); }
};

} // namespace

TEST(SetPort1Level, ProgramsEveryPointWithTheLimitAboveFourGigahertz) {
    LevelRig r;
    r.m().Plan.TestLevel = 5;
    SetPort1Level(r.s(), r.m().Plan.LevelMode);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Note: Max test power above 4GHz is +3 dBm"});
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "Port 1 Test Level Set");
    EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Information);
    // "N" with its mode, then one triple per point (the instrument takes them as one command).
    std::string expected("N\x01", 2);
    for (int i = 0; i < 101; ++i) expected += PointLevelBytes(r.s(), 300e3 + i * r.m().Plan.StepFreq, 5.0f);
    EXPECT_EQ(test::Str(r.vi.Commands().at(1)), expected);
    EXPECT_EQ(r.vi.Commands().size(), 2u);
    // The instrument plays the level bytes at the plan's points.
    for (int i = 0; i < 101; ++i) {
        const double f = 300e3 + i * r.m().Plan.StepFreq;
        // Points above 4 GHz play at 3 dBm and the rest at the asked 5 dBm.
        ASSERT_NEAR(r.LevelOf(i), f > 4e9 ? 3.0 : 5.0, 0.1) << i;
        ASSERT_NEAR(r.vi.Plan[i].Freq, f, 1.5) << i;
    }
    EXPECT_TRUE(r.ts.shell.timer1);
}

TEST(SetPort1Level, PlanEndingAtFourGigahertzNeedsNoNote) {
    LevelRig r(4e9);
    r.m().Plan.TestLevel = 5;
    SetPort1Level(r.s(), 1);
    // The last point sits at 4 GHz exactly, which is not above the limit, so no note is shown and
    // every point keeps 5 dBm.
    EXPECT_TRUE(r.ts.dialogs.shown.empty());
    for (int i = 0; i < 101; ++i) ASSERT_NEAR(r.LevelOf(i), 5.0, 0.1) << i;
}

TEST(SetPointLevel, ProgramsOnePoint) {
    LevelRig r;
    r.m().Plan.TestLevel = -7;
    SetPointLevel(r.s(), 0);
    const auto& cmds = r.vi.Commands();
    ASSERT_EQ(cmds.size(), 2u);
    // The point index goes one-based in the fifth byte: point 0 sends 0x01, and point 50 below
    // sends 0x33, that is 51. Only the chosen point changes, so its neighbour still plays 0 dB.
    EXPECT_EQ(test::Str(cmds[1]), std::string("YK\x01\x00\x01", 5) + PointLevelBytes(r.s(), 300e3, -7.0f));
    EXPECT_NEAR(r.LevelOf(0), -7.0, 0.1);
    EXPECT_NEAR(r.LevelOf(1), 0.0, 0.1);
    SetPointLevel(r.s(), 50);
    EXPECT_EQ(test::Str(r.vi.Commands()[3]).substr(0, 5), std::string("YK\x01\x00\x33", 5));
    EXPECT_NEAR(r.LevelOf(50), -7.0, 0.1);
}

TEST(LevelSetting, RefusedWithoutAPlanOrAnInstrument) {
    for (bool onePoint : {false, true}) {
        SCOPED_TRACE(onePoint);
        LevelRig r;
        r.m().Plan.SweepSet = false;
        onePoint ? SetPointLevel(r.s(), 0) : SetPort1Level(r.s(), 1);
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Sweep Not Set"});
        EXPECT_EQ(r.ts.dialogs.shown[0].title, "Port1 Level Set");
        EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Exclamation);
        EXPECT_TRUE(r.vi.Commands().empty()); // returns after the message, also for one point

        r.ts.dialogs.Clear();
        r.m().Plan.SweepSet = true;
        r.vi.Silent = true;
        // With the plan set but a silent instrument, only Q commands go out. The title differs
        // from the refusal's by a space.
        onePoint ? SetPointLevel(r.s(), 0) : SetPort1Level(r.s(), 1);
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
        EXPECT_EQ(r.ts.dialogs.shown[0].title, "Port 1 Level Set");
        EXPECT_FALSE(r.ts.shell.timer1);
        for (const auto& l : r.vi.CommandLetters()) EXPECT_EQ(l, "Q");
    }
}

TEST(LevelSetting, PanelThreeFollowsTheLevel) {
    LevelRig r;
    r.m().Cal.S11CalOn = true;
    r.m().Plan.CalLevel = 0;
    SetPort1Level(r.s(), 1);
    // Before TestLevel is changed the panel has no question mark; at -3 against a CalLevel of 0 it
    // gets one.
    EXPECT_EQ(r.ts.shell.StatusPanel(3), "S11 Cal");
    r.m().Plan.TestLevel = -3;
    SetPort1Level(r.s(), 1);
    EXPECT_EQ(r.ts.shell.StatusPanel(3), "S11 Cal ?");
}

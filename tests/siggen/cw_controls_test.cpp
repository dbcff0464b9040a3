/*
 * Exercises the CW controls of FreqGen2Engine through UtilRig. The controls are the set and step
 * handlers for frequency (Command1-3), phase (Command4-6) and level (Command7-9), plus RestoreCW,
 * Close (Command10) and the title-bar close. The handlers read the frame's text boxes, correct
 * them to the allowed range and shown precision, and check that the instrument answers. They then
 * play one CW point, switching any modulation off. The tests read back the corrected text, message
 * boxes, the played point, the sent command arguments and the shared measurement plan, whose
 * TestLevel and points must survive generator use.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gen_utility_rig.h"
#include "siggen/core/siggen_common.h"

using namespace tam;
using test::UtilRig;

TEST(GenUtilityCW, SetFrequencyLimitsToTheWindowsRange) {
    UtilRig r;
    // TestLevel belongs to the measurement plan; the CW write plays the box level but must leave
    // -7 in the plan once the point has played.
    r.m().Plan.TestLevel = -7;
    r.gen.c.Text1.Text = "9000";
    r.gen.c.Text5.Text = "2.25";
    // 9000 MHz is above the 8192 MHz ceiling, so the box is reset with a "Signal Gen" message. The
    // 2.25 dBm entry is shown as 2.2 and played within 0.3 dB of it.
    r.gen.Command1_Click();
    EXPECT_EQ(r.Boxes(), std::vector<std::string>{"Value > 8.192GHz not allowed"});
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "Signal Gen");
    EXPECT_EQ(r.gen.c.Text1.Text, "8192.00000");
    EXPECT_EQ(r.gen.c.Text5.Text, "2.2");
    EXPECT_NEAR(r.cw().Freq, 8192e6, 1e-3);
    EXPECT_NEAR(r.cw().LevelDbm, 2.2, 0.3);
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -7); // back once the point plays

    // RestoreCW takes the same entry without a message.
    r.ts.dialogs.Clear();
    r.gen.c.Text1.Text = "9000";
    // RestoreCW applies the same frequency ceiling to the box but raises no message.
    r.gen.RestoreCW();
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_EQ(r.gen.c.Text1.Text, "8192.00000");
}

TEST(GenUtilityCW, FrequencyStepsRoundToTenHertz) {
    struct Case {
        const char* f;
        const char* step;
        bool up;
        const char* shown;
        const char* box;
    };
    // Frequencies show five decimals of MHz, that is 10 Hz. A 4 Hz step leaves 1000.00000, while
    // 1000.000004 plus 6 Hz reaches 10 Hz and shows 1000.00001. Steps past 0.3 MHz or 8192 MHz
    // stop at the limit with the set handler's messages.
    const Case cases[] = {
        {"1000.00", "0.000004", true, "1000.00000", ""},
        {"1000.00", "10", false, "990.00000", ""},
        {"1000.000004", "0.000006", true, "1000.00001", ""},
        {"0.35", "0.1", false, "0.30000", "Value < 0.3MHz not allowed"},
        {"8190", "5", true, "8192.00000", "Value > 8.192GHz not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.f) + (c.up ? " up " : " down ") + c.step);
        UtilRig r;
        r.gen.c.Text1.Text = c.f;
        r.gen.c.Text2.Text = c.step;
        r.gen.c.Command12Bold = true;
        // Command2 steps up and Command3 down; either one clears the frequency sweep's bold Stop
        // and leaves timer1 off.
        c.up ? r.gen.Command2_Click() : r.gen.Command3_Click();
        EXPECT_EQ(r.gen.c.Text1.Text, c.shown);
        EXPECT_EQ(r.Boxes(), *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_NEAR(r.cw().Freq, BoxValue(c.shown) * 1e6, 1e-3);
        EXPECT_FALSE(r.gen.c.Command12Bold);
        EXPECT_FALSE(r.ts.shell.timer1);
    }
}

TEST(GenUtilityCW, LevelStepsAndLimits) {
    struct Case {
        const char* f;
        const char* level;
        const char* step;
        bool up;
        const char* shownLevel;
        const char* shownStep;
        bool box;
    };
    // The level step is held to 10 dB and shown to one decimal, so 0.75 becomes 0.8. Up to 4 GHz,
    // levels stop at 6 and -20 dBm without a message. At 5000 MHz, 5.5 + 0.5 is cut to 3 dBm with
    // the "+3 dBm" message.
    const Case cases[] = {
        {"1000", "-5.0", "12", true, "5.0", "10.0", false},
        {"5000", "5.5", "0.5", true, "3.0", "0.5", true},
        {"1000", "-19.5", "0.75", false, "-20.0", "0.8", false},
        {"1000", "5.5", "1", true, "6.0", "1.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " step " + c.step);
        UtilRig r;
        r.gen.c.Text1.Text = c.f;
        r.gen.c.Text5.Text = c.level;
        r.gen.c.Text6.Text = c.step;
        c.up ? r.gen.Command8_Click() : r.gen.Command9_Click();
        EXPECT_EQ(r.gen.c.Text5.Text, c.shownLevel);
        EXPECT_EQ(r.gen.c.Text6.Text, c.shownStep);
        EXPECT_EQ(r.Boxes(), c.box ? std::vector<std::string>{"Maximum level is +3 dBm above 4GHz"}
                                   : std::vector<std::string>{});
        EXPECT_NEAR(r.cw().LevelDbm, BoxValue(c.shownLevel), 0.3);
    }
}

TEST(GenUtilityCW, RestoreHoldsTheLevelToItsOwnRangeSilently) {
    struct Case {
        const char* f;
        const char* level;
        const char* shown;
        double dbm; // played; the plan writer itself gives at most +3 dBm above 4 GHz
    };
    // -15..+17 dBm, without the +3 dBm rule above 4 GHz and its message.
    const Case cases[] = {{"1000", "12", "12.0", 12},    {"5000", "5", "5.0", 3},
                          {"1000", "18", "17.0", NAN},   {"1000", "-18", "-15.0", -15},
                          {"1000", "-30", "-15.0", -15}, {"1000", "2.25", "2.2", 2.2}};
    // The 18 dBm row shows 17.0, but its played level is not compared; the NAN in dbm marks that.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.f) + " " + c.level);
        UtilRig r;
        r.gen.c.Text1.Text = c.f;
        r.gen.c.Text5.Text = c.level;
        // timer1 is set beforehand because RestoreCW must leave it running.
        r.ts.shell.timer1 = true;
        r.gen.RestoreCW();
        EXPECT_TRUE(r.Boxes().empty());
        EXPECT_EQ(r.gen.c.Text5.Text, c.shown);
        EXPECT_TRUE(r.cw().Valid);
        if (!std::isnan(c.dbm)) {
            EXPECT_NEAR(r.cw().LevelDbm, c.dbm, 0.3);
        }
        EXPECT_TRUE(r.ts.shell.timer1);
    }
}

TEST(GenUtilityCW, PhaseWordsAndSteps) {
    struct Case {
        const char* f;
        const char* phase;
        const char* step;
        int dir; // 0 set, 1 up, -1 down
        const char* shown;
        const char* shownStep;
        uint8_t hi, lo;
    };
    // The phase goes out as a two-byte "YQ" word, 16384 per turn, divided by a factor that depends
    // on frequency. That factor is 50 at 1000 MHz, 100 at 3000 MHz (4096 / 100 = 40.96 sends 41),
    // and 1 at 100 and 125 MHz. Typed 400 is held to 360, and steps wrap: 350 + 20 gives 10 and 5
    // - 10 gives 355. A step of 200 is shown as 180.00, and -90 with it ends at 270.
    const Case cases[] = {
        {"1000", "400", "10.00", 0, "360.00", "10.00", 0x01, 0x48}, // 16384 / 50 = 327.68
        {"125", "400", "10.00", 0, "360.00", "10.00", 0x40, 0x00},
        {"3000", "90", "10.00", 0, "90.00", "10.00", 0x00, 41},
        {"100", "350", "20", 1, "10.00", "20.00", 0x01, 0xC7}, // 10 degrees: 455.1
        {"100", "5", "10", -1, "355.00", "10.00", 0x3F, 0x1C}, // 355 degrees: 16156.4
        {"100", "-90", "200", 1, "270.00", "180.00", 0x30, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.f) + " " + c.phase);
        UtilRig r;
        r.gen.c.Text1.Text = c.f;
        r.gen.c.Text3.Text = c.phase;
        r.gen.c.Text4.Text = c.step;
        c.dir == 0 ? r.gen.Command4_Click() : c.dir > 0 ? r.gen.Command5_Click() : r.gen.Command6_Click();
        EXPECT_EQ(r.gen.c.Text3.Text, c.shown);
        EXPECT_EQ(r.gen.c.Text4.Text, c.shownStep);
        ASSERT_EQ(r.ArgsOf("YQ"), (std::vector<sim::Bytes>{{c.hi, c.lo}}));
    }
}

TEST(GenUtilityCW, PhaseIsPlayedOnTheCWOutput) {
    UtilRig r;
    r.gen.c.Text1.Text = "1000";
    r.gen.Command1_Click();
    r.gen.c.Text3.Text = "90";
    r.gen.Command4_Click();
    // 4096 / 50 = 81.92 goes out as 82: the output turns by 82 x 50 words.
    EXPECT_NEAR(r.cw().PhaseDeg, 82 * 50 * 360.0 / 16384, 1e-9);
}

TEST(GenUtilityCW, SetHandlersSwitchModulationOffAndClearTheStops) {
    // Set frequency, set phase and set level each check both Off options, clear ModulationOn and
    // the bold Stops 20 and 14, show CW, and send "YA" 0 as their last "YA".
    for (int handler : {1, 4, 7}) {
        SCOPED_TRACE(handler);
        UtilRig r;
        // Option[1] and Option[10] start unchecked, as while a modulation plays, so the handlers
        // must check them.
        r.gen.c.Option = {false, false, true,  false, true, false, false,
                          true,  false, false, false, true, false};
        r.gen.ModulationOn = true;
        r.gen.c.Command20Bold = r.gen.c.Command14Bold = true;
        r.gen.c.Panel1 = "Status: AM 1kHz";
        handler == 1   ? r.gen.Command1_Click()
        : handler == 4 ? r.gen.Command4_Click()
                       : r.gen.Command7_Click();
        EXPECT_TRUE(r.gen.c.Option[1]);
        EXPECT_TRUE(r.gen.c.Option[10]);
        EXPECT_FALSE(r.gen.ModulationOn);
        EXPECT_FALSE(r.gen.c.Command20Bold || r.gen.c.Command14Bold);
        EXPECT_EQ(r.gen.c.Panel1, "Status: CW");
        EXPECT_EQ(r.ArgsOf("YA").back(), sim::Bytes{0});
    }
}

TEST(GenUtilityCW, NoResponseSendsNoPlayAndLeavesTheSweepLevel) {
    struct Case {
        void (FreqGen2Engine::*handler)();
        bool boldKept; // the level buttons clear the sweep's bold Stop only after a play
    };
    const Case cases[] = {
        {&FreqGen2Engine::Command1_Click, false}, {&FreqGen2Engine::Command2_Click, false},
        {&FreqGen2Engine::Command3_Click, false}, {&FreqGen2Engine::Command7_Click, false},
        {&FreqGen2Engine::Command8_Click, true},  {&FreqGen2Engine::Command9_Click, true},
        {&FreqGen2Engine::RestoreCW, true},
    };
    for (const Case& c : cases) {
        // &c - cases is the row index, which names the failing handler.
        SCOPED_TRACE(&c - cases);
        UtilRig r;
        r.m().Plan.TestLevel = -3;
        // An AliveReply of "?" makes the instrument seem silent. Every handler must then show a
        // critical "No Response", send no "YI" and leave the plan's TestLevel at -3.
        r.vi.AliveReply = "?";
        r.gen.c.Text5.Text = "4";
        r.gen.c.Command12Bold = true;
        (r.gen.*c.handler)();
        ASSERT_EQ(r.Boxes(), std::vector<std::string>{"No Response"});
        EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(r.CommandsOf("YI").empty());
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -3);
        EXPECT_EQ(r.gen.c.Command12Bold, c.boldKept);
    }
}

TEST(GenUtilityCW, SweepAfterASilentCWWritePlaysAtItsOwnLevel) {
    struct Case {
        const char* name;
        const char* level; // "Output level"
        void (FreqGen2Engine::*handler)();
    };
    const Case cases[] = {
        {"Set level", "-15", &FreqGen2Engine::Command7_Click},
        {"Stop of the frequency sweep, through RestoreCW", "12", &FreqGen2Engine::Command12_Click},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtilRig r;
        // The 201-point plan plays at 0 dBm. The failed CW write must not leave the box level (-15
        // or 12) in TestLevel, or the plan resent by Close would play every point at that level.
        r.LoadMeasurement(201);
        r.gen.c.Text5.Text = c.level;
        r.vi.AliveReply = "?";
        (r.gen.*c.handler)();
        ASSERT_EQ(r.Boxes(), std::vector<std::string>{"No Response"});
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);
        r.vi.AliveReply = "R"; // the instrument answers again
        r.gen.Command10_Click();
        EXPECT_EQ(r.WrongPoints(), std::vector<int>{}); // every point at amplitude 1 (0 dBm)
    }
}

TEST(GenUtilityCW, CloseAfterModulationResendsThePlanAndFreesTheTrigger) {
    UtilRig r;
    r.LoadMeasurement(201);
    r.gen.ModulationOn = true;
    r.gen.ListWritten = true;
    // Options 1, 4 and 7 start unchecked so Close can be seen checking them again; 4 and 7 are the
    // two frames' Free run options.
    r.gen.c.Option = {false, false, true, false, false, true, false, false, true, false, true, false, false};
    r.vi.ClearTranscript();
    r.ts.shell.timer1 = false;
    // Because a list was written, Close resends the 201-point plan after "Q" and the FM Off "YA".
    // It sends one "YN", clears ListWritten and ModulationOn, clears SigGenActive, restarts timer1
    // and asks to hide.
    r.gen.Command10_Click();
    const auto letters = r.vi.CommandLetters();
    ASSERT_GE(letters.size(), 3u);
    EXPECT_EQ(letters[0], "Q");
    EXPECT_EQ(letters[1], "YA"); // FM "Off"
    EXPECT_EQ(r.CommandsOf("B").size(), 201u);
    EXPECT_EQ(r.ArgsOf("YN").size(), 1u);
    // Close's own free run, then the two frames' "Free run" options, each with its own exchange.
    EXPECT_EQ(r.ArgsOf("YT"), (std::vector<sim::Bytes>{{0}, {0}, {0}}));
    EXPECT_EQ(r.vi.settings.TriggerMode, 0);
    EXPECT_TRUE(r.gen.c.Option[4] && r.gen.c.Option[7] && r.gen.c.Option[1] && r.gen.c.Option[10]);
    EXPECT_EQ(r.gen.c.Panel1, "Status: CW");
    EXPECT_FALSE(r.gen.ListWritten);
    EXPECT_FALSE(r.gen.ModulationOn);
    EXPECT_FALSE(r.m().Inst.SigGenActive);
    EXPECT_TRUE(r.ts.shell.timer1);
    EXPECT_TRUE(r.gen.HideRequested);
}

TEST(GenUtilityCW, TitleBarCloseAlsoDropsTheFileSweeps) {
    UtilRig r;
    // Form_QueryUnload drops the frequency and level file plans and Command16's bold but keeps the
    // complex plan and Command18's bold.
    r.gen.plan.FreqPlanLoaded = r.gen.plan.LevelPlanLoaded = r.gen.plan.ComplexPlanLoaded = true;
    r.gen.c.Command18Bold = r.gen.c.Command16Bold = true;
    r.gen.Form_QueryUnload();
    EXPECT_FALSE(r.gen.plan.FreqPlanLoaded || r.gen.plan.LevelPlanLoaded);
    EXPECT_TRUE(r.gen.plan.ComplexPlanLoaded);
    EXPECT_TRUE(r.gen.c.Command18Bold);
    EXPECT_FALSE(r.gen.c.Command16Bold);
    EXPECT_TRUE(r.CommandsOf("B").empty()); // nothing was listed, nothing re-sent
    EXPECT_TRUE(r.gen.HideRequested);
}

TEST(GenUtilityCW, MeasurementAfterCWUseIsRight) {
    UtilRig r;
    r.LoadMeasurement();
    // Set 3000 MHz and step the level up before Close; every measured point must still be right.
    r.gen.c.Text1.Text = "3000";
    r.gen.Command1_Click();
    r.gen.Command8_Click();
    r.gen.Command10_Click();
    EXPECT_EQ(r.WrongPoints(), std::vector<int>{});
}

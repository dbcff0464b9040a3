/*
 * Tests FreqGenEngine, the CW window driven through GenRig. Command1 applies the MHz in Text1 and
 * the dBm in Text2, and Command3 toggles the output and its caption between ON and OFF. Command2
 * closes the window. Each apply corrects the boxes, checks that the instrument answers and plays
 * one CW point on the simulated output. The tests also check that the shared plan's level and raw
 * flag survive, and how the Library profile and demo mode change the behaviour.
 */
#include <gtest/gtest.h>

#include "instrument/init_instrument.h"
#include "siggen/core/freq_gen.h"
#include "siggen_rig.h"

using namespace tam;
using test::GenRig;

namespace {

struct CWRig : GenRig {
    // Form_Load runs in the constructor, so every test starts with the window open and the output
    // counted as on.
    explicit CWRig(Profile p = Profile::Program) : GenRig(p), gen(s()) { gen.Form_Load(); }
    void Apply(const std::string& mhz, const std::string& dbm) {
        gen.c.Text1 = mhz;
        gen.c.Text2 = dbm;
        gen.Command1_Click();
    }
    FreqGenEngine gen;
};

} // namespace

TEST(FreqGen, FrequencyEntriesAreRoundedLimitedAndPlayed) {
    struct Case {
        const char* typed;
        const char* shown;
        const char* box; // "" for none
        double hz;
    };
    // Frequencies show four decimals of MHz. Anything below 0.3 MHz, a negative number or
    // non-numeric text becomes 0.3000 with a "Signal Gen" exclamation. 6010 MHz passes, while 6030
    // MHz falls back to 6000 with its own message.
    const Case cases[] = {
        {"1234.56789", "1234.5679", "", 1234.5679e6},
        {"0.25", "0.3000", "Value < 0.3MHz not allowed", 0.3e6},
        {"-5", "0.3000", "Value < 0.3MHz not allowed", 0.3e6},
        {"abc", "0.3000", "Value < 0.3MHz not allowed", 0.3e6},
        {"6010", "6010.0000", "", 6010e6},
        {"6030", "6000.0000", "Value > maximum allowed", 6000e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CWRig r;
        r.Apply(c.typed, "0");
        EXPECT_EQ(r.gen.c.Text1, c.shown);
        if (*c.box) {
            ASSERT_EQ(r.Boxes(), std::vector<std::string>{c.box});
            EXPECT_EQ(r.ts.dialogs.shown[0].title, "Signal Gen");
            EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Exclamation);
        } else {
            EXPECT_TRUE(r.Boxes().empty());
        }
        EXPECT_EQ(r.out().Mode, sim::SigGenMode::CW);
        EXPECT_NEAR(r.cw().Freq, c.hz, 1e-3);
        EXPECT_NEAR(r.cw().LevelDbm, 0, 0.3);
        // Applying leaves timer1 off and the output caption at ON.
        EXPECT_FALSE(r.ts.shell.timer1);
        EXPECT_EQ(r.gen.c.Command3, "ON");
    }
}

TEST(FreqGen, LevelsAreRoundedAndHeldToTheSourceRange) {
    struct Case {
        const char* mhz;
        const char* typed;
        const char* shown;
        bool box;
        double dbm;
    };
    // Levels are held to 6 and -20 dBm silently and shown to one decimal, so 2.25 shows 2.2 and
    // 2.35 shows 2.4. Exactly 4000 MHz still allows 5 dBm, but 4000.0001 MHz cuts it to 3 with an
    // untitled message.
    const Case cases[] = {
        {"1000", "7", "6", false, 6},        {"1000", "-25", "-20", false, -20},
        {"1000", "2.25", "2.2", false, 2.2}, {"1000", "2.35", "2.4", false, 2.4},
        {"4000", "5", "5", false, 5},        {"4000.0001", "5", "3", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mhz) + " " + c.typed);
        CWRig r;
        r.m().Plan.TestLevel = -7;
        r.Apply(c.mhz, c.typed);
        EXPECT_EQ(r.gen.c.Text2, c.shown);
        if (c.box) {
            ASSERT_EQ(r.Boxes(), std::vector<std::string>{"Maximum level is +3 dBm above 4GHz"});
            EXPECT_EQ(r.ts.dialogs.shown[0].title, "");
        } else {
            EXPECT_TRUE(r.Boxes().empty());
        }
        EXPECT_NEAR(r.cw().LevelDbm, c.dbm, 0.3);
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -7);
    }
}

TEST(FreqGen, LocalOscillatorStaysAwayFromTheOutput) {
    CWRig r;
    r.Apply("3000", "0");
    // Offset -2,990,000,000: the LO leaves the 6 GHz it has below 3 GHz for the bottom band.
    EXPECT_LT(r.cw().LOFreq, 1e9);
    r.Apply("2999.9999", "0");
    EXPECT_NEAR(r.cw().LOFreq, 6e9, 1); // offset 3,000,000,100
    EXPECT_NEAR(r.cw().Freq, 2999.9999e6, 1e-3);
}

TEST(FreqGen, OffWritesASilentPointAndOnAppliesAgain) {
    CWRig r;
    r.gen.c.Text1 = "1500";
    // Right after opening the output counts as on: the first press switches off.
    r.gen.Command3_Click();
    EXPECT_EQ(r.gen.c.Command3, "OFF");
    EXPECT_EQ(r.gen.OutputOn, 0);
    EXPECT_TRUE(r.cw().SourceOff);
    // With the source off, the point is written with its LO at 100 MHz. The next press plays the
    // 1500 MHz entry again, two starts in all.
    EXPECT_NEAR(r.cw().LOFreq, 100e6, 1);
    r.gen.Command3_Click();
    EXPECT_EQ(r.gen.c.Command3, "ON");
    EXPECT_EQ(r.gen.OutputOn, 1);
    EXPECT_FALSE(r.cw().SourceOff);
    EXPECT_NEAR(r.cw().Freq, 1500e6, 1e-3);
    EXPECT_EQ(r.out().Starts, 2);
}

TEST(FreqGen, NoResponsePlaysNothingAndKeepsTheSweepLevel) {
    // Both Apply and the Off press check for an answer first. On silence the caption keeps its
    // state and no "YI" is sent.
    for (bool off : {false, true}) {
        SCOPED_TRACE(off);
        CWRig r;
        r.m().Plan.TestLevel = -4;
        r.vi.AliveReply = "?";
        if (off)
            r.gen.Command3_Click();
        else
            r.Apply("1000", "5");
        ASSERT_EQ(r.Boxes(), std::vector<std::string>{"No Response"});
        EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Critical);
        EXPECT_EQ(r.ts.dialogs.shown[0].title, "Signal Gen");
        EXPECT_EQ(r.CommandsOf("YI").size(), 0u);
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -4); // the sweep's level, whatever the generator's
        EXPECT_EQ(r.gen.c.Command3, off ? "OFF" : "ON");
    }
}

TEST(FreqGen, TablesReadShortPlayNothing) {
    CWRig r;
    // The two reset acknowledgements, then item 2 of the first VCO table loses a byte.
    r.vi.DropOutput(2 + 3 + 1, 1);
    // InitInstrument fails on the short read. A later apply must then report "No Response", send
    // nothing and start nothing.
    ASSERT_FALSE(InitInstrument(r.s()));
    r.vi.ClearTranscript();
    r.Apply("1000", "0");
    EXPECT_EQ(r.Boxes(), std::vector<std::string>{"No Response"});
    EXPECT_TRUE(r.CommandsOf("B").empty());
    EXPECT_TRUE(r.CommandsOf("YI").empty());
    EXPECT_EQ(r.out().Starts, 0);
}

TEST(FreqGen, SweepAfterASilentApplyPlaysAtItsOwnLevel) {
    CWRig r;
    r.LoadMeasurement(201);
    r.vi.AliveReply = "?";
    // The failed apply must leave the 201-point plan's TestLevel at 0, so the points measured
    // after Close (Command2) are right.
    r.Apply("1000", "5");
    ASSERT_EQ(r.Boxes(), std::vector<std::string>{"No Response"});
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);
    r.vi.AliveReply = "R"; // the instrument answers again
    r.gen.Command2_Click();
    EXPECT_EQ(r.WrongPoints(), std::vector<int>{}); // every point at amplitude 1 (0 dBm)
}

TEST(FreqGen, KeepsTheFirstPointsRawFlag) {
    CWRig r;
    // Applying and switching off must leave the first point's raw flag as it was, whether 1 or 0.
    r.m().Plan.RawPointFlag[0] = 1;
    r.Apply("0.5", "0");
    EXPECT_EQ(r.m().Plan.RawPointFlag[0], 1);
    r.m().Plan.RawPointFlag[0] = 0;
    r.Apply("0.5", "0");
    r.gen.Command3_Click();
    EXPECT_EQ(r.m().Plan.RawPointFlag[0], 0);
}

TEST(FreqGen, DemoModeRefusesAndCloseHides) {
    CWRig r;
    // In demo mode, Apply and the ON/OFF press only show the demo message: nothing reaches the
    // instrument and OutputOn stays 1. Close still clears SigGenActive, restarts timer1 and hides.
    r.m().Inst.DemoActive = true;
    r.Apply("1000", "0");
    r.gen.Command3_Click();
    EXPECT_EQ(r.Boxes(), (std::vector<std::string>{"This function is not available in demo mode.",
                                                   "This function is not available in demo mode."}));
    EXPECT_EQ(r.gen.OutputOn, 1);
    EXPECT_TRUE(r.vi.Commands().empty());
    EXPECT_TRUE(r.m().Inst.SigGenActive);
    r.ts.shell.timer1 = false;
    r.gen.Command2_Click();
    EXPECT_FALSE(r.m().Inst.SigGenActive);
    EXPECT_TRUE(r.ts.shell.timer1);
    EXPECT_TRUE(r.gen.HideRequested);
}

TEST(FreqGen, LibraryLimitsToItsMaximum) {
    // The Library profile allows up to 6010 MHz and words its message differently.
    CWRig r(Profile::Library);
    r.Apply("6030", "0");
    EXPECT_EQ(r.Boxes(), std::vector<std::string>{"Freq exceeds maximum allowed."});
    EXPECT_EQ(r.gen.c.Text1, "6010.0000");
    EXPECT_NEAR(r.cw().Freq, 6010e6, 1e-3);
}

TEST(FreqGen, MeasurementAfterwardsIsRight) {
    CWRig r;
    r.LoadMeasurement();
    // Apply, switch off and close before the measured points are checked.
    r.Apply("2500", "0");
    r.gen.Command3_Click();
    r.gen.Command2_Click();
    EXPECT_EQ(r.WrongPoints(), std::vector<int>{});
}

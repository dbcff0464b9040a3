/*
 * Checks the generator utility window built for the library profile, with a 300 kHz floor and,
 * through GenRig, a 6010 MHz maximum frequency. Each test builds a fresh LibRig, types into the
 * window's text boxes and clicks its buttons. It then reads the message boxes, the reformatted
 * boxes and the commands the instrument received. The cases cover the CW limits, the clamping of
 * sweeps and hops, and list Stops that send only their stop command, with no CW restore.
 */
#include <gtest/gtest.h>

#include "gen_utility_rig.h"

using namespace tam;
using test::UtilRig;

namespace {

// Library-profile rig with a 300 kHz floor. timer1 starts true so a test can see that the
// library's window leaves it alone.
struct LibRig : UtilRig {
    LibRig() : UtilRig(Profile::Library) {
        m().Inst.MinFreq = 300e3;
        ts.shell.timer1 = true;
    }
};

} // namespace

TEST(GenUtilityLibrary, FrequencyLimitsOfTheCWControls) {
    LibRig r;
    r.gen.c.Text1.Text = "6500";
    r.gen.Command1_Click();
    // 6500 has already been refused as too high. With 6079 in Text1 and 5 in Text2, Command2 asks
    // for more than 6.08 GHz, and Text1 is left showing 6080.00000.
    r.gen.c.Text1.Text = "6079";
    r.gen.c.Text2.Text = "5";
    r.gen.Command2_Click();
    EXPECT_EQ(r.Boxes(),
              (std::vector<std::string>{"Max frequency exceeded", "Value > 6.08 GHz not allowed"}));
    EXPECT_EQ(r.gen.c.Text1.Text, "6080.00000");
    EXPECT_TRUE(r.ts.shell.timer1); // the library has no timer to switch
}

TEST(GenUtilityLibrary, SweepsAndHops) {
    LibRig r;
    // A start of 0.1 MHz is below the 300 kHz floor and is shown raised to 0.30000. The 7000 MHz
    // stop is shown as whole 10 MHz steps from that start.
    r.gen.c.Text8.Text = "0.1";
    r.gen.c.Text9.Text = "7000";
    r.gen.c.Text10.Text = "10";
    r.gen.c.Text5.Text = "8";
    r.gen.Command11_Click();
    EXPECT_EQ(r.gen.c.Text8.Text, "0.30000");
    EXPECT_EQ(r.gen.c.Text9.Text, "6010.30000"); // 601 steps of 10 MHz from 0.3 MHz
    EXPECT_EQ(r.gen.c.Text5.Text, "8.0");
    // Its Stop asks the alive check and leaves the output as it is.
    r.vi.ClearTranscript();
    r.gen.Command12_Click();
    EXPECT_EQ(r.vi.CommandLetters(), std::vector<std::string>{"Q"});

    // Frequency 2 at 6100 MHz is refused. At 3500 MHz the level hop holds its upper level at +6
    // dBm, so Text18 shows 6.0 while Text17's 5 is only reformatted.
    r.gen.c.Text12.Text = "1000";
    r.gen.c.Text13.Text = "6100";
    r.gen.Command13_Click();
    r.gen.c.Text1.Text = "3500";
    r.gen.c.Text17.Text = "5";
    r.gen.c.Text18.Text = "8";
    r.gen.Command17_Click();
    EXPECT_EQ(r.Boxes(),
              (std::vector<std::string>{"Invalid Frequency 2 value.", "Maximum level is +6 dBm above 3GHz"}));
    EXPECT_EQ(r.gen.c.Text17.Text, "5.0");
    EXPECT_EQ(r.gen.c.Text18.Text, "6.0");
}

TEST(GenUtilityLibrary, StopsLeaveTheOutputAsTheStopCommandLeftIt) {
    // The library's window has no CW restore: each Stop sends its stop command alone.
    struct Case {
        void (FreqGen2Engine::*start)();
        void (FreqGen2Engine::*stop)();
        std::vector<std::string> sent;
    };
    // Each row pairs a list start with its Stop and the only letters that Stop may send: the Q
    // alive check for the frequency sweep and YA for the others.
    const Case cases[] = {
        {&FreqGen2Engine::Command11_Click, &FreqGen2Engine::Command12_Click, {"Q"}},
        {&FreqGen2Engine::Command13_Click, &FreqGen2Engine::Command14_Click, {"YA"}},
        {&FreqGen2Engine::Command17_Click, &FreqGen2Engine::Command18_Click, {"YA"}},
        {&FreqGen2Engine::Command19_Click, &FreqGen2Engine::Command20_Click, {"YA"}},
    };
    for (const Case& c : cases) {
        // A fresh rig per case, so no earlier sweep's state reaches the next start.
        LibRig r;
        (r.gen.*c.start)();
        ASSERT_TRUE(r.out().Running);
        r.vi.ClearTranscript();
        (r.gen.*c.stop)();
        EXPECT_EQ(r.vi.CommandLetters(), c.sent);
    }
}

// Numbers that are no numbers (NaN) or endless ones, given to the operations with range checks:
// each is refused with the operation's own answer before anything is sent or stored.

#include <limits>

#include "lib_rig.h"
#include "sim/siggen_player.h"

namespace tam::test {
namespace {


// One call through the exports and the answer it must give.
struct Case {
    const char* name;
    // Runs one export on the rig's Tambrex and gives back its answer as text.
    std::function<std::string(Tambrex&)> call;
    const char* answer;
};

TEST(LibraryNonFinite, RefusedBeforeAnythingIsSentOrStored) {
    auto cw = [](Variant f, Variant u, Variant t) {
        // The second argument is held at 101 in every CW case; the answer comes back as a Variant
        // and VarText turns it into text.
        return [=](Tambrex& x) { return com::VarText(x.SetCWmode(f.get(), V(101).get(), u.get(), t.get()).get()); };
    };
    auto enh = [](const char* key, Variant k) { return [=](Tambrex& x) { return x.SetEnhance(V(key).get(), k.get()); }; };
    auto gen = [](Variant mhz, Variant dbm) {
        return [=](Tambrex& x) { return x.SetSigGen(V("CW").get(), mhz.get(), dbm.get()); };
    };
    // The CW refusals name the parameter that was refused; the other operations answer plain
    // "Error".
    const Case cases[] = {
        {"CW NaN frequency", cw(V(kNaN), V(0), V(2)), "Invalid Frq parameter"},
        {"CW NaN time", cw(V(1000), V(0), V(kNaN)), "Invalid time parameter"},
        {"CW NaN level", cw(V(1000), V(kNaN), V(2)), "Invalid power parameter"},
        {"CW endless level", cw(V(1000), V(-kInf), V(2)), "Invalid power parameter"},
        {"SMOO NaN", enh("SMOO", V(kNaN)), "Error"},
        {"POWR NaN", enh("POWR", V(kNaN)), "Error"},
        {"POWR endless", enh("POWR", V(kInf)), "Error"},
        {"generator NaN level", gen(V(1000), V(kNaN)), "Error"},
        {"generator NaN frequency", gen(V(kNaN), V(0)), "Error"},
        {"generator endless frequency", gen(V(kInf), V(0)), "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibRig r;
        // Installed so that any generator start by the call shows in Output().Starts.
        const auto player = sim::InstallSigGenPlayer(r.vi);
        r.Open(100, 10, 51);
        // Smoothing is set to 3 and on beforehand, so a refused SMOO or POWR call can be shown to
        // leave both as they were.
        ASSERT_EQ(r.t.SetEnhance(V("SMOO").get(), V(3).get()), "OK");
        // The plan as reported before the call, for comparison after it.
        const std::string plan = r.t.GetInfo("FREQPLAN");
        // Clearing after the set-up leaves in the transcript only what the call under test sends.
        r.vi.ClearTranscript();
        EXPECT_EQ(c.call(r.t), c.answer);
        // Nothing sent, the plan unchanged, not in CW mode, smoothing kept and no generator start:
        // the refusal touched nothing.
        EXPECT_TRUE(r.vi.Commands().empty());
        EXPECT_EQ(r.t.GetInfo("FREQPLAN"), plan);
        EXPECT_FALSE(r.m().Plan.CWMode);
        EXPECT_EQ(r.m().Enh.SmoothPercent, 3);
        EXPECT_TRUE(r.m().Enh.SmoothingOn);
        EXPECT_EQ(player->Output().Starts, 0);
    }
}

// A limit or an edge that is no number would let every value pass: refused, and the segment in
// force keeps judging.
TEST(LibraryNonFinite, LimitSegmentsRefuseAndKeepTheirValues) {
    LibRig r;
    // 20*log10(0.5012) is about -6 dB; 51 points of 10 MHz from 100 MHz end at 600 MHz, so the
    // segment set next covers the whole trace.
    r.SetTrace(51, 100e6, 10e6, r.m().Meas.S21, [](int) { return cdouble(0.5012, 0); }); // -6 dB
    ASSERT_EQ(r.t.SetLimits(1, "S21", V(100).get(), V(600).get(), V(-3).get(), V(3).get()), "OK");
    // -6 dB lies below the min of -3, so the answer lists failures; it is kept as the reference
    // for the refused calls.
    const std::string failures = r.t.TestLimits("S21", V(0).get(), V(0).get(), V("LOGMAG").get());
    ASSERT_NE(failures, "Pass");
    const struct {
        const char* name;
        double low, high, min, max;
    } cases[] = {
        {"NaN limits", 100, 600, kNaN, kNaN},  {"endless limits", 100, 600, -kInf, kInf},
        {"NaN min", 100, 600, kNaN, 3},        {"endless max", 100, 600, -3, kInf},
        {"NaN low edge", kNaN, 600, -3, 3},    {"endless high edge", 100, kInf, -3, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.t.SetLimits(1, "S21", V(c.low).get(), V(c.high).get(), V(c.min).get(), V(c.max).get()),
                  "Error")
            << c.name;
        // The query must still show the segment set before, not any field of the refused call.
        EXPECT_EQ(r.t.SetLimits(1, "S21", V("?").get(), V(0).get(), V(0).get(), V(0).get()),
                  "100000000,600000000,-3,3")
            << c.name;
        // The failure list stays the same, so the stored segment keeps judging after each refusal.
        EXPECT_EQ(r.t.TestLimits("S21", V(0).get(), V(0).get(), V("LOGMAG").get()), failures) << c.name;
    }
}

// Attenuations or a frequency that are no numbers: each amplifier test's calibration gives its own
// failure answer before it prompts, sends or stores anything.
TEST(LibraryNonFinite, AmplifierCalibrationsRefuseBeforeAnythingIsSent) {
    auto p1db = [](double l1, double l2, double f) {
        return [=](Tambrex& x) { return x.DoP1dBCal(V(l1).get(), V(l2).get(), V(f).get()); };
    };
    auto ampm = [](double l1, double l2, double f) {
        return [=](Tambrex& x) { return x.DoAMPMCal(V(l1).get(), V(l2).get(), V(f).get()); };
    };
    // Only the P1dB call with a NaN frequency names the cause; the others answer plain "Error".
    const Case cases[] = {
        {"P1dB NaN attenuations", p1db(kNaN, kNaN, 300), "Error"},
        {"P1dB endless output attenuation", p1db(0, kInf, 300), "Error"},
        {"P1dB NaN attenuation, every point", p1db(kNaN, 0, 0), "Error"},
        {"P1dB NaN frequency", p1db(0, 0, kNaN), "Error (invalid freq)"},
        {"AM-PM NaN input attenuation", ampm(kNaN, 0, 300), "Error"},
        {"AM-PM endless output attenuation", ampm(0, -kInf, 300), "Error"},
        {"AM-PM NaN frequency", ampm(0, 0, kNaN), "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibRig r;
        // A valid S21 calibration is in force, so a refusal can come only from the argument that
        // is no number.
        r.Open(100, 10, 51);
        r.CalibrateS21();
        r.vi.ClearTranscript();
        // Emptied so that any prompt shown by the call turns up in Boxes.
        r.host().shown.clear();
        EXPECT_EQ(c.call(r.t), c.answer);
        EXPECT_TRUE(r.vi.Commands().empty());
        EXPECT_TRUE(r.Boxes().empty());
        // Both measurements still answer that there is no calibration, so the refused call stored
        // none.
        EXPECT_EQ(r.t.DoP1dBMeas(), "No cal");
        EXPECT_EQ(r.t.DoAMPMMeas(V(0).get()), "No calibration (AM to PM)");
    }
}

} // namespace
} // namespace tam::test

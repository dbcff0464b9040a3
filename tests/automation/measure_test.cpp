// Blocking measurement: the gate, averaging passes, a silent instrument in mid-measurement and the
// receiver set-up.

#include "lib_rig.h"

namespace tam::test {
namespace {

// Counts transcript entries whose whole text equals the given command, so "F" matches only a bare
// F and not a longer command that starts with it.
int CountCommands(const sim::VirtualInstrument& vi, const std::string& whole) {
    int n = 0;
    for (const auto& c : vi.Commands()) n += Str(c) == whole;
    return n;
}

// Each case sets one calibration type in force, asks for a parameter and expects an answer and the
// sweep command that runs. The parameter match ignores case ("s11" passes under S11), a full
// calibration sweeps with "A" even for one parameter, and an S21 calibration measures "anything"
// with "F".
TEST(LibraryMeasure, GateFollowsTheCalibrationInForce) {
    enum Type { None, S11, S21, Both, Full };
    struct Case {
        Type cal;
        const char* para;
        const char* answer;
        const char* sweep; // command of the sweep that runs, or ""
    } cases[] = {
        {S11, "S21", "No valid cal", ""},  {S11, "s11", "OK", "F"},        {S11, "S22", "No valid cal", ""},
        {S21, "S11", "No valid cal", ""},  {S21, "S21", "OK", "F"},        {S21, "S11+S21", "No valid cal", ""},
        {Full, "s11", "OK", "A"},          {Full, "All", "OK", "A"},       {Both, "S12", "No valid cal", ""},
        {Both, "S11+S21", "OK", "F"},      {S21, "anything", "OK", "F"},   {None, "S11", "No cal", ""},
    };
    for (const auto& c : cases) {
        LibRig r;
        r.Open();
        auto& cal = r.m().Cal;
        // Only the case's own type flag is set; CalOn is false only for None, which gives "No
        // cal".
        cal.CalOn = c.cal != None;
        cal.S11CalOn = c.cal == S11;
        cal.S21CalOn = c.cal == S21;
        cal.S11S21CalOn = c.cal == Both;
        cal.FullCalOn = c.cal == Full;
        // Open sends commands too; clearing here leaves only what Measure sends.
        r.vi.ClearTranscript();
        EXPECT_EQ(r.t.Measure(V(c.para).get()), c.answer) << c.para;
        const std::string sweep = c.sweep;
        // F and A summed must be 0 on a refusal and 1 otherwise, so no case may run both sweeps or
        // two of one.
        EXPECT_EQ(CountCommands(r.vi, "F") + CountCommands(r.vi, "A"), sweep.empty() ? 0 : 1) << c.para;
        if (!sweep.empty()) {
            EXPECT_EQ(CountCommands(r.vi, sweep), 1) << c.para;
        }
        // Refused or measured, every case must leave the run flags stopped.
        EXPECT_TRUE(r.m().Run.SweepStopped);
        EXPECT_FALSE(r.m().Run.SweepRunning);
    }
}

TEST(LibraryMeasure, TypeFlagWithoutCalibrationAndSweepInProgress) {
    LibRig r;
    r.Open();
    r.m().Cal.S21CalOn = true;
    r.m().Cal.CalOn = false;
    // A type flag without CalOn set names the parameter in the refusal rather than answering "No
    // cal".
    EXPECT_EQ(r.t.Measure(V("S21").get()), "No Calibration (measure S21)");
    // The missing calibration is named also when the instrument holds no plan.
    r.m().Plan.SweepSet = false;
    EXPECT_EQ(r.t.Measure(V("S21").get()), "No Calibration (measure S21)");
    EXPECT_TRUE(r.m().Run.SweepStopped);
    r.m().Run.SweepRunning = true;
    // While a sweep is marked running, Measure gives an empty answer.
    EXPECT_EQ(r.t.Measure(V("S21").get()), "");
}

// Four averages are four sweeps; when the instrument falls silent halfway through the second,
// the measurement ends with the time-out text, stops the instrument's sweep and drains it, so the
// next measurement starts clean.
TEST(LibraryMeasure, SilenceInTheSecondOfFourPasses) {
    LibRig r;
    r.Open(100, 10, 51);
    r.CalibrateS21();
    sim::Bytes one;
    // Captures the instrument's output for one single-pass sweep to learn its size in bytes.
    r.vi.CaptureOutput(&one);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    r.vi.CaptureOutput(nullptr);
    const size_t perSweep = one.size();
    ASSERT_GT(perSweep, 0u);

    r.m().Enh.NumAverages = 4;
    r.vi.ClearTranscript();
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_EQ(CountCommands(r.vi, "F"), 4);

    r.vi.ClearTranscript();
    // Reading the arguments as offset and length, with perSweep 1000 the bytes from 1500 to 1999
    // are lost: the second half of the second pass.
    r.vi.DropOutput(perSweep + perSweep / 2, perSweep - perSweep / 2);
    EXPECT_EQ(r.t.Measure(V("S21").get()), "No Response (measure S21)");
    // Only the first two passes were started; the third and fourth never are.
    EXPECT_EQ(CountCommands(r.vi, "F"), 2);
    EXPECT_EQ(Str(r.vi.Commands().back()), "O");
    EXPECT_TRUE(r.m().Inst.NoResponse);
    EXPECT_TRUE(r.m().Run.SweepStopped);
    EXPECT_FALSE(r.m().Run.SweepRunning);
    EXPECT_EQ(r.m().Run.SweepStatusText, "Sweep Off");

    // With the silence gone, the same call runs all four passes and clears NoResponse.
    r.vi.ClearTranscript();
    EXPECT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_EQ(CountCommands(r.vi, "F"), 4);
    EXPECT_FALSE(r.m().Inst.NoResponse);
}

TEST(LibraryMeasure, ReceiverSetUp) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    EXPECT_EQ(r.t.SetRXQ(), "No sweep set");
    ASSERT_EQ(r.Plan(100, 10, 51), "OK");
    r.vi.ClearTranscript();
    EXPECT_EQ(r.t.SetRXQ(), "OK");
    // "Ye" goes out without a full calibration and "YE" with one.
    EXPECT_EQ(Str(r.vi.Commands().back()), "Ye");
    r.m().Cal.FullCalOn = true;
    EXPECT_EQ(r.t.SetRXQ(), "OK");
    EXPECT_EQ(Str(r.vi.Commands().back()), "YE");
    r.vi.Silent = true;
    EXPECT_EQ(r.t.SetRXQ(), "No Response");
}

} // namespace
} // namespace tam::test

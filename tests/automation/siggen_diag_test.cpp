// The generator's single point and the diagnostics window handed to the client's user.

#include "instrument/plan_upload.h"
#include "lib_rig.h"
#include "sim/service_player.h"
#include "sim/siggen_player.h"

namespace tam::test {
namespace {

TEST(LibrarySigGen, PointsLevelsAndRefusals) {
    struct Case {
        Variant mode, mhz, dbm;
        const char* answer;
        double freq; // written source frequency (Hz); 0: nothing written
        double level;
    } cases[] = {
        {V("cw"), V(1000.00004), V(0), "OK", 1000e6, 0},
        {V("CW"), V(0.3), V(-20), "OK", 300e3, -20},
        {V("CW"), V(6010), V(6), "OK", 6010e6, 3}, // the source gives 3 dBm at most above 4 GHz
        {V("CW"), V(0.2999), V(0), "Error", 0, 0},
        {V("CW"), V(6010.1), V(0), "Error", 0, 0},
        {V("CW"), V(1000), V(6.5), "Error", 0, 0},
        {V("CW"), V(1000), V(-21), "Error", 0, 0},
        {V("SWEEP"), V(1000), V(0), "Error", 0, 0},
        {V("CW"), V(-5), V(-100), "OK", 6e9, -200}, // off: no checks
    };
    for (const Case& c : cases) {
        LibRig r;
        const auto player = sim::InstallSigGenPlayer(r.vi);
        r.Open();
        EXPECT_EQ(r.t.SetSigGen(c.mode.get(), c.mhz.get(), c.dbm.get()), c.answer) << com::VarText(c.mhz.get());
        const sim::SigGenOutput& out = player->Output();
        EXPECT_EQ(out.Starts, c.freq != 0 ? 1 : 0) << com::VarText(c.mhz.get());
        if (c.freq == 0) continue;
        ASSERT_EQ(out.Mode, sim::SigGenMode::CW);
        ASSERT_EQ(out.Entries.size(), 1u);
        EXPECT_NEAR(out.Entries[0].Freq, c.freq, 1) << com::VarText(c.mhz.get());
        EXPECT_NEAR(out.Entries[0].LevelDbm, c.level, 0.6) << com::VarText(c.mhz.get());
    }
}

TEST(LibrarySigGen, LevelKeptAndTheSweepPlanComesBack) {
    LibRig r;
    EXPECT_EQ(r.t.SetSigGen(V("CW").get(), V(100).get(), V(0).get()), "Error"); // not opened
    r.t.SelectSigGen();
    EXPECT_TRUE(r.host().windowsShown.empty());
    r.Open(100, 10, 51);
    r.vi.Dut = sim::Attenuator(6);
    ASSERT_EQ(r.t.SetSigGen(V("CW").get(), V(2000).get(), V(-7.25).get()), "OK");
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -7.3f); // rounded to one decimal, the half away from zero
    EXPECT_EQ(r.t.GetInfo("FREQPLAN"), "100000000,600000000,10000000,51,-7.3");
    // A measurement after the generator sweeps the plan again.
    r.CalibrateS21();
    r.vi.Dut = sim::Attenuator(6);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_EQ(r.GetData("S21", "REAL", 26).substr(0, 9), "350000000");
    r.vi.Silent = true;
    EXPECT_EQ(r.t.SetSigGen(V("CW").get(), V(100).get(), V(0).get()), "Error");
    r.vi.Silent = false;
    r.t.SelectSigGen();
    EXPECT_EQ(r.host().windowsShown, std::vector<std::string>{"FreqGen"});
}

// An amplifier compressed at 0 dBm and linear at -15 dBm shows which level a sweep plays.
TEST(LibrarySigGen, CallThatFailsLeavesTheTestLevel) {
    struct Case {
        const char* what;
        bool silent; // else the point's record goes unacknowledged, the instrument answering on
        double dbm;
    } cases[] = {
        {"silent", true, -15},
        {"record lost", false, -15},
        {"output off, record lost", false, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibRig r;
        const auto player = sim::InstallSigGenPlayer(r.vi);
        r.Open(100, 10, 51);
        r.CalibrateS21();
        r.vi.LevelDut = sim::Amplifier(20, 12, 0);
        const auto gain = [&r] {
            EXPECT_EQ(r.t.Measure(V("S21").get()), "OK");
            return std::stod(Split(r.GetData("S21", "LOGMAG", 26)).at(1));
        };
        EXPECT_NEAR(gain(), 14.05, 0.05); // compressed at 0 dBm
        r.vi.Silent = c.silent;
        if (!c.silent) r.vi.DropOutput(0, 1);
        EXPECT_EQ(r.t.SetSigGen(V("CW").get(), V(1000).get(), V(c.dbm).get()), "Error");
        r.vi.Silent = false;
        EXPECT_EQ(player->Output().Starts, 0); // nothing played
        EXPECT_EQ(r.t.GetInfo("FREQPLAN"), "100000000,600000000,10000000,51,0");
        EXPECT_NEAR(gain(), 14.05, 0.05); // still 0 dBm, not the linear -15 dBm
        r.vi.LevelDut = nullptr;
        r.CalibrateS21();
        EXPECT_EQ(r.t.GetInfo("CALPOWER"), "0");
    }
}

struct DiagHost {
    LibraryState* st = nullptr;
    bool runTests = false;
    int shown = 0;
};

TEST(LibraryDiagnostics, AnswerFollowsTheWindowsRun) {
    LibRig r;
    EXPECT_EQ(r.t.InsDiag(), "Tests not performed"); // not opened: no window
    EXPECT_TRUE(r.host().windowsShown.empty());
    r.Open();
    DiagHost h{&r.st};
    TambrelinkUiHost host{};
    host.context = &h;
    host.ShowWindow = [](void* ctx, const char* name) {
        auto* d = static_cast<DiagHost*>(ctx);
        ++d->shown;
        // The window's run of its tests, when the user starts one, ends by setting the flag.
        if (std::string(name) == "DiagnosticsTests" && d->runTests) d->st->DiagTestsDone = true;
    };
    r.host().SetHost(&host);
    EXPECT_EQ(r.t.InsDiag(), "Tests not performed");
    h.runTests = true;
    EXPECT_EQ(r.t.InsDiag(), "Tests completed");
    h.runTests = false;
    EXPECT_EQ(r.t.InsDiag(), "Tests not performed"); // the flag is cleared before each showing
    EXPECT_EQ(h.shown, 3);
    r.host().SetHost(nullptr);
}

} // namespace
} // namespace tam::test

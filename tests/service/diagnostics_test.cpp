/*
 * Tests the diagnostics run, the hardware-information read-out and the option switches against a
 * simulated instrument. DiagRig loads a 1 to 2 GHz plan of 11 points, sets the source 3 dB down
 * and installs a handler that removes the through connection when the matching box appears. Each
 * test then injects a fault: silence, a synth status override, an extra gain chosen by frequency
 * and level, or a crosstalk term. It then calls Run and checks the per-test text boxes, the
 * command counts and the log file. Run uses a fixed clock so the logged entry line can be rebuilt
 * exactly.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>

#include "services/log_file.h"
#include "model/textfmt.h"
#include "platform/text_file.h"
#include "service/core/diagnostics.h"
#include "service/core/hardware_info.h"
#include "service_rig.h"

using namespace tam;
using test::ServiceRig;

namespace {

// 10^(-3/20) is about 0.70795, the amplitude of a wave 3 dB down.
constexpr double kMinus3dB = 0.70794578438413791; // reference waves 3 dB below the port 1 level

// A device that passes the test signal with an extra gain (dB) chosen by frequency and by the port
// 1 level (the input level 3 dB above the reference wave, rounded).
sim::SParams Extra(double db) {
    // Only the transmission terms are set; the value-initialised reflection terms stay zero. For
    // example, db = -6 gives an S21 of 10^(-0.3), about 0.501.
    sim::SParams sp{};
    sp.S21 = std::pow(10.0, db / 20);
    // The same gain applies in both directions.
    sp.S12 = sp.S21;
    return sp;
}

// The constructor installs the handler for the removal box, so every run ends its
// through-connected part with no device and zero reflections. Tests that add their own handler for
// that box replace or add to this step through OnBox.
struct DiagRig : ServiceRig {
    explicit DiagRig(Profile p = Profile::Program) : ServiceRig(p) {
        LoadPlan(1e9, 2e9, 11);
        vi.SourceAmplitude = kMinus3dB;
        OnBox("Remove Connection from Port1 to Port2", [this] {
            vi.LevelDut = nullptr;
            vi.Dut = sim::Reflects(0.0, 0.0);
        });
    }
    // The level passed to db is the device input plus 3 dB, rounded to a whole number. For
    // example, an input of -14.2 dBm gives level -11.
    void ExtraGain(std::function<double(double f, int level)> db) {
        vi.LevelDut = [db](double f, double in) {
            return Extra(db(f, static_cast<int>(std::lround(in + 3))));
        };
    }
    bool Run() {
        // The clock is fixed so that the log entry matches LogEntryLine built with the same time.
        return RunDiagnostics(s(), c, w, [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); });
    }
    DiagnosticsControls c;
    test::TempDocs docs;
};

} // namespace

TEST(HardwareInfo, ReadsTheIdentityBlockIntoTheText) {
    ServiceRig r;
    sim::Identity id;
    id.SerialPrefix = "ABCDE";
    id.SerialNumber = 1234;
    r.vi.Store = sim::BuildStoredMemory(id);
    r.vi.FirmwareVersion = "3.1";
    HardwareInfoControls c;
    // The identity block comes from BuildStoredMemory, so the model, drawing and issue texts come
    // from that identity. The serial number 1234 is shown zero-padded to five digits after the
    // prefix.
    ASSERT_TRUE(HardwareInfoReadOut(r.s(), c));
    const std::string lines[] = {" Model: \t\tGT58-72-61 ", " S/N: \t\tABCDE/01234",
                                 " DWG: \t\t58-72-100  Iss: C          "};
    for (const std::string& l : lines)
        EXPECT_NE(c.Text1.find(l + "\r\n"), std::string::npos) << l;
    EXPECT_NE(c.Text1.find(" Embedded S/W:\tV3.1\r\n"), std::string::npos);
    // The firmware in the store is 3.0, the reported firmware is 3.1, and only the reported one
    // appears.
    EXPECT_EQ(c.Text1.find("3.0"), std::string::npos); // record 10 is never shown
    EXPECT_TRUE(r.ts.shell.timer1);
    // Refresh reads again and shows the same.
    const std::string first = c.Text1;
    r.vi.ClearTranscript();
    ASSERT_TRUE(HardwareInfoReadOut(r.s(), c));
    EXPECT_EQ(c.Text1, first);
    // The second read-out sends one V command, since the transcript was cleared before it.
    EXPECT_EQ(r.CommandsOf("V").size(), 1u);
    // One alive check ahead of the records and one after each.
    const std::vector<std::string> letters = r.vi.CommandLetters();
    ASSERT_GE(letters.size(), 3u);
    EXPECT_EQ(letters[0], "Q");
    EXPECT_EQ(letters[1], "P");
    // A count of 16 together with Q first and P second pins the order of an alive check before the
    // first record and one after each record.
    EXPECT_EQ(r.CommandsOf("Q").size(), 16u);
}

TEST(HardwareInfo, SweepSilenceAndDemoLeaveTheText) {
    ServiceRig r;
    HardwareInfoControls c;
    c.Text1 = "old";
    // A sweep runs: refused as the menu entry refuses, nothing sent.
    r.m().Run.SweepStopped = false;
    // A running sweep is refused before any command, and the text is kept.
    EXPECT_FALSE(HardwareInfoReadOut(r.s(), c));
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Stop Sweep First"});
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "VNA Hardware Info");
    EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(r.vi.Commands().empty());
    EXPECT_EQ(c.Text1, "old");
    r.m().Run.SweepStopped = true;
    r.ts.dialogs.Clear();

    // A silent instrument leaves the text and the timer off, and shows one box titled Hardware
    // Info.
    r.vi.Silent = true;
    EXPECT_FALSE(HardwareInfoReadOut(r.s(), c));
    EXPECT_EQ(c.Text1, "old");
    EXPECT_FALSE(r.ts.shell.timer1);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "Hardware Info");

    r.vi.Silent = false;
    // Demo mode returns false with nothing sent and no box, even when a sweep is marked as
    // running.
    r.m().Inst.DemoActive = true;
    r.vi.ClearTranscript();
    EXPECT_FALSE(HardwareInfoReadOut(r.s(), c));
    EXPECT_EQ(c.Text1, "old");
    EXPECT_TRUE(r.vi.Commands().empty());
    // In demo mode a running demo sweep changes nothing: no refusal either.
    r.m().Run.SweepStopped = false;
    r.ts.dialogs.Clear();
    EXPECT_FALSE(HardwareInfoReadOut(r.s(), c));
    EXPECT_EQ(c.Text1, "old");
    EXPECT_TRUE(r.ts.dialogs.shown.empty());
    EXPECT_TRUE(r.vi.Commands().empty());
}

TEST(Diagnostics, SynthStatusCodesAndTexts) {
    // Each pair is a raw status byte and the code expected from it. 0 and 128 both give 3, and 1
    // and 255 both give 4.
    const std::pair<int, int> codes[] = {{7, 0}, {5, 1}, {2, 2}, {0, 3}, {128, 3}, {1, 4}, {255, 4}};
    for (auto [status, code] : codes)
        EXPECT_EQ(SynthStatusCode(static_cast<uint8_t>(status)), code) << status;
    EXPECT_EQ(SynthFailureText(2, 1750e6), "2: LO Lock Failure (1750MHz)");
    EXPECT_EQ(SynthFailureText(3, 150e6), "3: RF & LO Lock Failure (150MHz)");
}

TEST(Diagnostics, CleanRunPassesRestoresTheLevelAndLogs) {
    DiagRig r;
    r.m().Plan.TestLevel = -7.5f;
    // Panel 5 holds the sweep state text that appears in the logged start entry.
    r.ts.shell.panels[5] = "Sweep Off";
    EXPECT_TRUE(r.Run());
    EXPECT_EQ(r.c.Text1, "OK");
    EXPECT_EQ(r.c.Text3, " OK");
    EXPECT_EQ(r.c.Text4, " OK");
    EXPECT_EQ(r.c.Text5, " OK");
    EXPECT_EQ(r.c.ProgressBar1, 100);
    // The test level is restored to the user's value after the run changes it.
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -7.5f);
    // The instrument plays the last crosstalk point at the user's level.
    ASSERT_TRUE(r.player->Played);
    EXPECT_NEAR(r.player->Played->Source.Freq, 6e9, 1e3);
    EXPECT_NEAR(r.player->Played->LevelDbm, -7.5, 0.05);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{"Connect Port1 to Port2 with Low Loss Cable",
                                        "Remove Connection from Port1 to Port2"}));
    EXPECT_EQ(r.ts.shell.beeps, 2);
    // 118 status reads make up the full scan. The other tests compare against this count.
    EXPECT_EQ(r.CommandsOf("I").size(), 118u);
    std::string log, err;
    ASSERT_TRUE(ReadTextFile(LogFilePath(42), log, err));
    const std::string entry =
        LogEntryLine("Diagnostics Tests Started. Sweep Off. ", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(log.substr(0, entry.size()), entry);
    // The log holds the start entry followed by one line per test in run order. The second, third
    // and fourth lines carry two spaces before OK.
    EXPECT_EQ(log.substr(entry.size()),
              "Synth Range: OK\r\nTest Levels:  OK\r\nRX Levels:  OK\r\nRX xTalk:  OK\r\n");
}

TEST(Diagnostics, InjectedFaultsShowInTheirBoxes) {
    struct Case {
        const char* name;
        std::function<void(DiagRig&)> fault;
        const char* text1;
        const char* text3;
        const char* text4;
        const char* text5;
    };
    const std::vector<Case> cases = {
        {"lock failure at 1750 MHz", [](DiagRig& r) { r.player->StatusOverride[1750] = 2; },
         "2: LO Lock Failure (1750MHz)", " OK", " OK", " OK"},
        {"silent during the scan",
         [](DiagRig& r) {
             // The instrument is silent until the cable box appears. So the first scan point, 150
             // MHz, reports No Response, while the later tests run normally.
             r.vi.Silent = true;
             r.OnBox("Connect Port1 to Port2 with Low Loss Cable", [&r] { r.vi.Silent = false; });
         },
         "No Response (150MHz)", " OK", " OK", " OK"},
        {"level step 2.45 dB off passes",
         [](DiagRig& r) { r.ExtraGain([](double f, int l) { return f < 60e6 && l == -11 ? -2.45 : 0; }); },
         "OK", " OK", " OK", " OK"},
        {"level step 2.55 dB off fails, the later step shows",
         [](DiagRig& r) { r.ExtraGain([](double f, int l) { return f < 60e6 && l == -11 ? -2.55 : 0; }); },
         "OK", "> Limit (-8dBm)", " OK", " OK"},
        {"receiver 5.95 dB off passes",
         [](DiagRig& r) { r.ExtraGain([](double f, int) { return std::fabs(f - 1e9) < 1e6 ? -2.25 : 0; }); },
         "OK", " OK", " OK", " OK"},
        {"receiver 6.05 dB off fails",
         [](DiagRig& r) { r.ExtraGain([](double f, int) { return std::fabs(f - 1e9) < 1e6 ? -2.35 : 0; }); },
         "OK", " OK", "> Limit (1GHz)", " OK"},
        {"silent from the crosstalk checks on",
         [](DiagRig& r) { r.OnBox("Remove Connection from Port1 to Port2", [&r] { r.vi.Silent = true; }); },
         "OK", " OK", " OK", "No Response (6GHz)"}, // a later failure replaces an earlier one
        {"crosstalk at 3 MHz only",
         [](DiagRig& r) {
             r.vi.Errors = [](double f) {
                 sim::TwelveTerms e = sim::IdealErrorModel()(f);
                 // Only frequencies below 10 MHz get the leakage term, so the crosstalk failure
                 // names 3 MHz.
                 if (f < 10e6)
                     e.EX = 1e-3; // -60 dB, -63 dB at the reference level
                 return e;
             };
         },
         "OK", " OK", " OK", "> Limit (3MHz)"},
    };
    for (const Case& c : cases) {
        DiagRig r;
        c.fault(r);
        EXPECT_TRUE(r.Run()) << c.name;
        EXPECT_EQ(r.c.Text1, c.text1) << c.name;
        EXPECT_EQ(r.c.Text3, c.text3) << c.name;
        EXPECT_EQ(r.c.Text4, c.text4) << c.name;
        EXPECT_EQ(r.c.Text5, c.text5) << c.name;
    }
}

TEST(Diagnostics, LockFailureEndsTheScanThere) {
    DiagRig r;
    r.player->StatusOverride[1750] = 2;
    r.Run();
    // The scan stops at the first lock failure, so only the reads up to 1750 MHz are sent.
    EXPECT_EQ(r.CommandsOf("I").size(), 33u); // 150 to 1750 MHz
}

TEST(Diagnostics, ScanGoesOnPastSilenceWithoutPassing) {
    struct Case {
        const char* name;
        bool silentThroughout; // else silent at 150 MHz only
        int lockFailureMHz;    // 0: none
        const char* text1;
        size_t statusReads;
        size_t noResponseBoxes;
    };
    // The full scan is 118 reads. Losing 150 MHz to silence costs one read, giving 117, or 32
    // instead of 33 with the lock failure at 1750 MHz. Silent throughout gives one No Response box
    // per scan point (118) and no reads.
    const Case cases[] = {
        {"silent at 150 MHz", false, 0, "No Response (150MHz)", 117, 1},
        {"silent at 150 MHz, LO lock failure at 1750 MHz", false, 1750, "2: LO Lock Failure (1750MHz)", 32,
         1},
        {"silent through the scan", true, 0, "No Response (150MHz)", 0, 118},
    };
    for (const Case& c : cases) {
        DiagRig r;
        if (c.lockFailureMHz)
            r.player->StatusOverride[c.lockFailureMHz] = 2;
        r.vi.Silent = true;
        // The handler that restores the instrument is tied either to the first No Response box or
        // to the cable box after the scan.
        r.OnBox(c.silentThroughout ? "Connect Port1 to Port2 with Low Loss Cable" : "No Response",
                [&r] { r.vi.Silent = false; });
        EXPECT_TRUE(r.Run()) << c.name;
        EXPECT_EQ(r.c.Text1, c.text1) << c.name;
        EXPECT_EQ(r.CommandsOf("I").size(), c.statusReads) << c.name;
        size_t boxes = 0;
        for (const auto& d : r.ts.dialogs.shown)
            if (d.text == "No Response") {
                EXPECT_EQ(d.title, "Synth Test") << c.name;
                ++boxes;
            }
        EXPECT_EQ(boxes, c.noResponseBoxes) << c.name;
        // The later tests still ran.
        EXPECT_EQ(r.c.Text5, " OK") << c.name;
    }
}

TEST(Diagnostics, FiveDigitSerialLogsToTheInstrumentsOwnLog) {
    DiagRig r;
    r.m().Inst.SerialNo = 40000;
    EXPECT_TRUE(r.Run());
    std::string log, err;
    EXPECT_EQ(LogFileName(40000), "40000-log.txt"); // the log start-up, shut-down and View Log use
    ASSERT_TRUE(ReadTextFile(LogFilePath(40000), log, err)) << err;
    EXPECT_NE(log.find("Diagnostics Tests Started. "), std::string::npos);
    EXPECT_NE(log.find("RX xTalk:  OK\r\n"), std::string::npos);
    // 40000 narrowed to 16 bits is 40000 - 65536 = -25536. That file must not exist, which shows
    // the serial is kept whole.
    EXPECT_FALSE(ReadTextFile(LogFilePath(-25536), log, err)); // the serial narrowed to 16 bits
}

TEST(Diagnostics, SilentCrosstalkIsLoggedAsNoResponse) {
    DiagRig r;
    r.OnBox("Remove Connection from Port1 to Port2", [&r] { r.vi.Silent = true; });
    r.ts.shell.panels[5] = "Sweep Off";
    EXPECT_TRUE(r.Run());
    std::string log, err;
    ASSERT_TRUE(ReadTextFile(LogFilePath(42), log, err));
    EXPECT_NE(log.find("RX xTalk: No Response (6GHz)\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("RX xTalk:  OK"), std::string::npos);
}

TEST(Diagnostics, DemoRunShowsOkWithoutTheInstrument) {
    DiagRig r;
    r.m().Inst.DemoActive = true;
    r.c.Text1 = "old";
    // Demo mode returns false yet shows OK with no commands and moves the rig clock by at least
    // 2000.
    EXPECT_FALSE(r.Run());
    EXPECT_EQ(r.c.Text1, "OK");
    EXPECT_EQ(r.c.Text5, "OK");
    EXPECT_TRUE(r.vi.Commands().empty());
    EXPECT_GE(r.Now(), 2000u);
}

TEST(Diagnostics, LibraryRunsWithoutTimerOrLogAndReportsTheEnd) {
    DiagRig r(Profile::Library);
    // The timer is set beforehand, and it staying set shows that the library leaves the timer
    // alone.
    r.ts.shell.timer1 = true;
    r.m().Inst.DemoActive = true; // the library has no demo branch
    EXPECT_TRUE(r.Run());
    EXPECT_EQ(r.c.Text1, "OK");
    EXPECT_EQ(r.c.Text5, " OK");
    EXPECT_TRUE(r.ts.shell.timer1);
    EXPECT_EQ(r.ts.shell.beeps, 2); // before each of its two boxes, as the program's
    std::string log, err;
    EXPECT_FALSE(ReadTextFile(LogFilePath(42), log, err));
}

TEST(Diagnostics, OptionsSetTheSwitches) {
    ServiceRig r;
    DiagnosticsControls c;
    // Passing false turns the corrections off, and no box is shown.
    SelectMiscCorrections(r.s(), c, false);
    EXPECT_TRUE(r.m().Enh.MiscCorrOff);
    EXPECT_TRUE(r.ts.dialogs.shown.empty());
    // Return to start is stored as 1 or 0 and asks for the plan to be generated again.
    SelectReturnToStart(r.s(), c, true);
    EXPECT_EQ(r.m().Plan.ReturnToStart, 1);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              std::vector<std::string>{
                  "You will need to generate the sweep plan again for changes to take effect"});
    SelectReturnToStart(r.s(), c, false);
    EXPECT_EQ(r.m().Plan.ReturnToStart, 0);
}

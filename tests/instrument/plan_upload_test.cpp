/*
 * Exercises the upload of frequency plans to the virtual instrument: the bytes of single plan
 * records, the segment table sent with W, and the full LoadFreqSweep sequence with what the
 * instrument measures after it. It also covers the refusal of out-of-range plans and the reload
 * bookkeeping through SweepSet and PlanReloadPending that EnsurePlanLoaded relies on before a
 * step. Most tests make an UploadRig, call one upload function, and compare the command
 * transcript, the dialogs and the instrument's own decoding of the records. The last two tests
 * cover the calibration status panel and the reference word.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/instrument_tables.h"
#include "instrument/plan_upload.h"
#include "instrument/point_reader.h"
#include "sim/plan_decoder.h"
#include "upload_rig.h"

using namespace tam;

using test::UploadRig;

namespace {

// Turns pairs of hex digits into bytes, so "3c00" gives 0x3C then 0x00. A trailing odd digit is
// dropped by the i + 1 < size bound.
std::string Hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

} // namespace

TEST(PlanRecords, GoldenBytesOfWorkedPoints) {
    // First record of an upload with the source off, against the virtual instrument's VCO tables.
    struct Case {
        double f;
        const char* record;
    };
    const Case cases[] = {
        {1e9, "0000051000001d1849654a480008982800411028008a0028cd6500200000051000001d1849654a480008982800411028008a0028d7994e203f003e98"},
        {300e3, "0000051000002718479e3c48000898280004102800180028f6d840200000051000002718479e3c480008982800241028001a0028ce070820af003e9b"},
        {5e9, "0000081000003b184b2cd9480000182800e09028004400289aca00200000081000003b184b2cd9480000182800e09028004400289edeec200f003e98"},
        {4e9, "0000081000002f1849654a480000182800e09028008a0028af0800200000081000002f1849654a480000182800e09028008a0028b31cec201f003e9c"},
        {1337500, "0000051000002718479e3c480008982800041028001a0028d72ec8200000051000002718479e3c480008982800241028001a0028aef9d0209f003e99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        UploadRig r;
        // One record at f with the source-off level, written at kPlanBaseAddr. A single record
        // gives exactly three commands: the record itself, then YA and Y9.
        ASSERT_TRUE(SendFreqPlan(r.s(), kPlanBaseAddr, 1, c.f, 0, kMeasIFOffset, kSourceOffLevel));
        const auto& cmds = r.vi.Commands();
        ASSERT_EQ(cmds.size(), 3u);
        // The record follows B and the same four header bytes in every case, so a change in any
        // register word shows as a byte mismatch.
        EXPECT_EQ(test::Str(cmds[0]), "B" + Hex("3c000100") + Hex(c.record));
        EXPECT_EQ(test::Str(cmds[1]), std::string("YA\0", 3));
        EXPECT_EQ(test::Str(cmds[2]), std::string("Y9\0", 3));
        EXPECT_EQ(RxQueueCount(r.s()), 0); // both acknowledgements taken
    }
}

TEST(PlanRecords, SegmentTable) {
    UploadRig r;
    SetPlanSegment(r.m(), 1, 1, 101, 0, 3);
    EXPECT_TRUE(SendPlanSegments(r.s()));
    // The W command's second byte is seven per segment plus one: 8 for this single 101-point
    // segment, and 22 (0x16) for the three below.
    EXPECT_EQ(test::Str(r.vi.Commands().at(0)), std::string("W\x08\0\0\0\x01\0\x01\0\0\x65\0\x03", 13));
    // Three segments: each starts where the records of the ones before end.
    r.vi.ClearTranscript();
    SetPlanSegment(r.m(), 3, 1, 10, 0, 1);
    SetPlanSegment(r.m(), 3, 2, 20, 1, 2);
    SetPlanSegment(r.m(), 3, 3, 5, 0, 10);
    SendPlanSegments(r.s());
    EXPECT_EQ(test::Str(r.vi.Commands().at(0)),
              "W" + Hex("16000000" "03" "000100000a0001" "00022c00140102" "0004840005000a"));
    // 17 segments are cut to 16 (and stay so); none sends nothing.
    r.vi.ClearTranscript();
    // A count of 17 is stored as 16, so the length byte is 7 * 16 + 1 = 113. A count of 0 sends no
    // W at all and still returns true.
    SetPlanSegment(r.m(), 17, 1, 1, 0, 0);
    SendPlanSegments(r.s());
    EXPECT_EQ(r.m().Synth.PlanSegCount, 16);
    EXPECT_EQ(r.vi.Commands().at(0)[1], 7 * 16 + 1);
    r.vi.ClearTranscript();
    SetPlanSegment(r.m(), 0, 1, 1, 0, 0);
    EXPECT_TRUE(SendPlanSegments(r.s()));
    EXPECT_TRUE(r.vi.Commands().empty());
}

TEST(LoadFreqSweep, UploadsThePlanTheInstrumentThenMeasures) {
    UploadRig r;
    r.Plan(300e3, 6e9, 101);
    r.m().Enh.BWIndex = 3;
    r.m().Cal.S11CalOn = true;
    r.vi.Errors = sim::IdealErrorModel();
    r.vi.Dut = sim::Attenuator(3, 2.3e-9); // a steep phase: a wrong frequency shows at once
    LoadFreqSweep(r.s());
    EXPECT_TRUE(r.m().Plan.SweepSet);
    EXPECT_EQ(r.ts.shell.StatusPanel(3), "S11 Cal");
    const auto& cmds = r.vi.Commands();
    ASSERT_EQ(cmds.size(), 1u + 1 + 101 + 2); // Q, W, 101 records, YA, Y9
    EXPECT_EQ(test::Str(cmds[1]), std::string("W\x08\0\0\0\x01\0\x01\0\0\x65\0\x03", 13));
    for (int i = 0; i < 101; ++i) {
        // Bytes 2 to 4 of each B command form an address word that starts at 256 and steps by 30
        // per record, so record 2 goes to 316.
        const uint32_t word = (cmds[2 + i][2] << 16) | (cmds[2 + i][3] << 8) | cmds[2 + i][4];
        ASSERT_EQ(word, 256u + 30 * i);
        // Only the first point, 300 kHz, is marked raw; the second is already near 60 MHz.
        ASSERT_EQ(r.m().Plan.RawPointFlag[i], i == 0 ? 1 : 0);
    }
    // Progress runs from 0 to 99 while the records go out.
    EXPECT_EQ(r.ts.calWindow.progress.front(), 0);
    EXPECT_EQ(r.ts.calWindow.progress.back(), 99);

    // The instrument's own reading of the records: the plan's frequencies at 0 dBm.
    ASSERT_EQ(r.vi.Plan.size(), 101u);
    for (int i = 0; i < 101; ++i) {
        const double f = 300e3 + i * r.m().Plan.StepFreq;
        ASSERT_NEAR(r.vi.Plan[i].Freq, f, 1.5) << i;
        ASSERT_NEAR(20 * std::log10(r.vi.Plan[i].Amplitude), 0.0, 0.1) << i;
        ASSERT_EQ(r.vi.Plan[i].Raw, i == 0);
    }
    // A sweep after the upload measures the steep-phase attenuator. S21 within 1e-3 at every point
    // shows each record put the source at its planned frequency.
    const auto s21 = r.SweepS21();
    for (int i = 0; i < 101; ++i) {
        const double f = 300e3 + i * r.m().Plan.StepFreq;
        ASSERT_LT(std::abs(s21[i] - r.vi.Dut(f).S21), 1e-3) << i;
    }
}

TEST(LoadFreqSweep, LevelsAboveFourGigahertzAndSourceOff) {
    UploadRig r;
    r.Plan(300e3, 6e9, 101);
    r.m().Plan.TestLevel = 5;
    LoadFreqSweep(r.s());
    for (int i = 0; i < 101; ++i) {
        const double f = 300e3 + i * r.m().Plan.StepFreq;
        // With TestLevel 5 the upload itself holds the points above 4 GHz at 3 dBm.
        ASSERT_NEAR(20 * std::log10(r.vi.Plan[i].Amplitude), f > 4e9 ? 3.0 : 5.0, 0.1) << i;
    }
    // The source-off level: DAC field 1001, range code 0, the range mark on the first record only.
    r.vi.ClearTranscript();
    ASSERT_TRUE(SendFreqPlan(r.s(), kPlanBaseAddr, 101, 300e3, r.m().Plan.StepFreq, kMeasIFOffset, kSourceOffLevel));
    for (int i = 0; i < 101; ++i) {
        const auto& b = r.vi.Commands()[i];
        // The record starts at byte 5 of each B command, after the letter and the four header
        // bytes, so byte 62 lies inside the record.
        const sim::PlanRecordSetup p = sim::DecodePlanRecord(b.data() + 5);
        ASSERT_TRUE(p.SourceOff);
        ASSERT_EQ(b[62] & 0x3E, 0);
        ASSERT_EQ(p.RangeChanged, i == 0);
        ASSERT_EQ(r.vi.Plan[i].Amplitude, 0);
    }
}

TEST(LoadFreqSweep, UnacknowledgedUploadClearsSweepSet) {
    UploadRig r;
    r.Plan(1e6, 1e9, 51);
    LoadFreqSweep(r.s());
    ASSERT_TRUE(r.m().Plan.SweepSet);
    // A new plan whose sixth record gets no acknowledgement.
    r.Plan(2e6, 2e9, 51);
    r.vi.ClearTranscript();
    r.vi.DropOutput(7, 1); // Q's answer, W's and five records' acknowledgements arrive
    LoadFreqSweep(r.s());
    EXPECT_FALSE(r.m().Plan.SweepSet);
    // The failed upload leaves SweepSet false, so EnsurePlanLoaded refuses as well.
    EXPECT_FALSE(EnsurePlanLoaded(r.s()));
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
    EXPECT_EQ(r.ts.dialogs.shown.back().title, "Load Freq Sweep.");
    // The upload stopped at the record that went unanswered.
    EXPECT_EQ(r.CommandsOf("B").size(), 6u);
    for (const auto& l : r.vi.CommandLetters()) EXPECT_NE(l, "YA");
}

TEST(LoadFreqSweep, PlansBelowTheRangeAreRefused) {
    UploadRig r;
    r.Plan(250e3, 1e9, 11);
    r.m().Plan.SweepSet = true;
    LoadFreqSweep(r.s());
    EXPECT_FALSE(r.m().Plan.SweepSet);
    ASSERT_EQ(r.ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.ts.dialogs.shown[0].text, "Sweep Not Set");
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "Load Freq Sweep.");
    EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(r.CommandsOf("W").empty());
    EXPECT_TRUE(r.CommandsOf("B").empty());
    r.vi.ClearTranscript();
    EXPECT_FALSE(SendFreqPlan(r.s(), kPlanBaseAddr, 3, 1e6, -400e3, kMeasIFOffset, 0)); // reaches 200 kHz
    EXPECT_FALSE(SendFreqPlan(r.s(), kPlanBaseAddr, 1, 400e3, 0, -200e3, 0));         // LO at 200 kHz
    // A count of 10002 records is refused too; none of these three calls sends any command.
    EXPECT_FALSE(SendFreqPlan(r.s(), kPlanBaseAddr, 10002, 1e6, 1e3, kMeasIFOffset, 0));
    EXPECT_TRUE(r.vi.Commands().empty());
}

// Before a measurement or calibration step: no plan loaded is said in the caller's box; a reload
// that fails has said why itself, once, and the caller goes no further.
TEST(LoadFreqSweep, PlanCheckBeforeAStepSaysWhyItRefuses) {
    UploadRig r;
    r.Plan(1e6, 1e9, 51);
    // With no plan set, the refusal uses the caller's title "Load Cal" and sends nothing.
    EXPECT_FALSE(EnsurePlanLoaded(r.s(), "Load Cal"));
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Sweep Not Set"});
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "Load Cal");
    EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(r.vi.Commands().empty());

    r.ts.dialogs.Clear();
    r.m().Plan.SweepSet = true;
    r.m().Plan.PlanReloadPending = true;
    r.vi.Silent = true;
    // When the pending reload gets no answer, the message comes from the reload under its own
    // title, and EnsurePlanLoaded returns false.
    EXPECT_FALSE(EnsurePlanLoaded(r.s(), "Load Cal"));
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "Load Freq Sweep.");

    r.ts.dialogs.Clear();
    r.vi.Silent = false;
    // Once the instrument answers, the pending reload runs without a dialog and clears the flag.
    EXPECT_TRUE(EnsurePlanLoaded(r.s(), "Load Cal"));
    EXPECT_TRUE(r.ts.dialogs.shown.empty());
    EXPECT_FALSE(r.m().Plan.PlanReloadPending);
}

// The instrument keeps whatever plan it held: the new one is uploaded before anything sweeps.
TEST(LoadFreqSweep, NoResponseSendsNothingAndKeepsSweepSetWithTheReloadPending) {
    UploadRig r;
    r.Plan(1e6, 1e9, 51);
    r.m().Plan.SweepSet = true;
    r.vi.Silent = true;
    LoadFreqSweep(r.s());
    // A silent instrument stops LoadFreqSweep before the W command, yet SweepSet stays true. The
    // pending flag makes every later EnsurePlanLoaded try the upload again: it fails while the
    // instrument is silent and sends one W once it answers.
    EXPECT_TRUE(r.m().Plan.SweepSet);
    EXPECT_TRUE(r.m().Plan.PlanReloadPending);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
    EXPECT_TRUE(r.CommandsOf("W").empty());
    EXPECT_FALSE(EnsurePlanLoaded(r.s()));

    r.vi.Silent = false;
    EXPECT_TRUE(EnsurePlanLoaded(r.s()));
    EXPECT_EQ(r.CommandsOf("W").size(), 1u);
}

TEST(LoadFreqSweep, SignalGeneratorPointForcesAReloadBeforeTheNextSweep) {
    UploadRig r;
    r.Plan(100e6, 5.1e9, 5001);
    r.vi.Errors = sim::IdealErrorModel();
    r.vi.Dut = sim::Attenuator(0, 1.7e-9);
    LoadFreqSweep(r.s());
    ASSERT_TRUE(r.m().Plan.SweepSet);
    EXPECT_FALSE(r.m().Plan.PlanReloadPending);

    // The generator's CW point lands in the records of points 4327 (its level words) and 4328.
    ASSERT_TRUE(SendFreqPlan(r.s(), kSigGenPointAddr, 1, 2.5e9, 0, kMeasIFOffset, 0));
    // The single record sent to kSigGenPointAddr marks the sweep plan for reload.
    EXPECT_TRUE(r.m().Plan.PlanReloadPending);
    auto wrong = [&] {
        const auto s21 = r.SweepS21();
        std::vector<int> bad;
        for (int i = 0; i < 5001; ++i)
            if (std::abs(s21[i] - r.vi.Dut(100e6 + i * r.m().Plan.StepFreq).S21) > 1e-3 ||
                std::fabs(r.vi.Plan[i].Amplitude - 1) > 0.02)
                bad.push_back(i);
        return bad;
    };
    // Zero-based indices 4326 and 4327 are the plan's points 4327 and 4328. A point counts as
    // wrong if its S21 is off by more than 1e-3 or its amplitude strays more than 2 % from 1.
    EXPECT_EQ(wrong(), (std::vector<int>{4326, 4327}));

    r.vi.ClearTranscript();
    EXPECT_TRUE(EnsurePlanLoaded(r.s()));
    // The reload sends all 5001 records again, and afterwards no point is wrong.
    EXPECT_EQ(r.CommandsOf("B").size(), 5001u);
    EXPECT_FALSE(r.m().Plan.PlanReloadPending);
    EXPECT_TRUE(wrong().empty());
    // With the plan intact nothing is sent again.
    r.vi.ClearTranscript();
    EXPECT_TRUE(EnsurePlanLoaded(r.s()));
    EXPECT_TRUE(r.vi.Commands().empty());
}

TEST(CalStatePanel, TextsByFlagsAndLevel) {
    struct Case {
        bool s11, s21, full, ut, s11s21, keep;
        float level;
        const char* text;
    };
    // The text follows the calibration flag that is set. A question mark is added when KeepCal is
    // set or TestLevel differs from CalLevel, and the U/T form adds it without a space. With no
    // flag set, panel 3 keeps its earlier text.
    const Case cases[] = {
        {true, false, false, false, false, false, 0, "S11 Cal"},
        {true, false, false, false, false, false, -5, "S11 Cal ?"},
        {true, true, false, false, false, false, 0, "S21 Cal"},
        {false, false, true, false, false, true, 0, "12 Term Cal ?"},
        {false, false, true, true, false, false, 0, "12 Term Cal (U/T)"},
        {false, false, true, true, false, false, 1, "12 Term Cal (U/T)?"},
        {false, false, false, false, true, false, 0, "S11+S21 Cal"},
        {false, false, false, false, false, false, 0, "before"},
    };
    for (const Case& c : cases) {
        test::TestSession t;
        auto& m = t.m();
        m.Cal.S11CalOn = c.s11;
        m.Cal.S21CalOn = c.s21;
        m.Cal.FullCalOn = c.full;
        m.Cal.UTCalOn = c.ut;
        m.Cal.S11S21CalOn = c.s11s21;
        m.Cal.KeepCal = c.keep;
        m.Plan.TestLevel = c.level;
        m.Plan.CalLevel = 0;
        t.shell.SetStatusPanel(3, "before");
        ShowCalStatePanel(t.s);
        EXPECT_EQ(t.shell.StatusPanel(3), c.text);
    }
}

TEST(SendRefWord, FixedWordTwiceWithoutAcknowledgement) {
    test::SimRig r;
    SendRefWord(r.s());
    // YR is followed by the same hex word twice. Nothing is queued in reply, so RxQueueCount stays
    // 0.
    EXPECT_EQ(test::Str(r.vi.Commands().at(0)), "YR" + Hex("1400000014000000"));
    EXPECT_EQ(RxQueueCount(r.s()), 0);
}

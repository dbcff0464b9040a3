// The identity block reader, the instrument's initialisation and the library's setting routines.

#include <algorithm>
#include <cstring>

#include "instrument/identity_reader.h"
#include "instrument/init_instrument.h"
#include "instrument/instrument_settings.h"
#include "instrument/instrument_tables.h"
#include "instrument/level_control.h"
#include "instrument/plan_upload.h"
#include "sim/stored_memory.h"
#include "sim_rig.h"

namespace tam::test {
namespace {

// Renders each command in the virtual instrument's transcript, in send order, through Str, so
// tests compare whole commands, binary argument bytes included.
std::vector<std::string> Cmds(const sim::VirtualInstrument& vi) {
    std::vector<std::string> out;
    for (const auto& c : vi.Commands()) out.push_back(Str(c));
    return out;
}

TEST(IdentityReader, StartUpReadSetsSerialAndText) {
    SimRig rig;
    int16_t serial = 0;
    ReadHardwareInfo(rig.s(), serial);
    EXPECT_EQ(serial, 42);
    EXPECT_EQ(rig.m().Inst.SerialText, "GT-58/00042");
    // Fifteen records from addresses 0, 11, ... 154, each followed by the alive check, then "V".
    const auto cmds = Cmds(rig.vi);
    // The leading 1 is a command sent before the record reads, so the read for record k sits at
    // index 1 + 2k and its alive check follows it.
    ASSERT_EQ(cmds.size(), 1u + 15 * 2 + 1);
    // The three-character constructor keeps the embedded zero byte, which a plain C string would
    // treat as its end; the fourth byte is the address 11 k, e.g. 154 for k = 14.
    for (int k = 0; k < 15; ++k) EXPECT_EQ(cmds[1 + 2 * k], std::string("P\x0b\0", 3) + char(11 * k));
    EXPECT_EQ(cmds.back(), "V");
    std::string version;
    ReadFirmwareVersion(rig.s(), version);
    EXPECT_EQ(version, "3.0");
}

// In these cases, spaces among the digits are skipped ("  7 1 " gives 71), and a letter or an
// all-space field gives 0. 40000 is still returned as a value but gives serial 0 because it
// exceeds int16_t, while 32767 is kept. A record too short for the digit field gives 0 for both.
TEST(IdentityReader, SerialDigitsRule) {
    struct Case {
        const char* record2;
        int32_t value;
        int16_t serial;
    } cases[] = {{"GT-5800042 ", 42, 42},  {"GT-58  7 1 ", 71, 71}, {"GT-58x0042 ", 0, 0},
                 {"GT-58     ", 0, 0},     {"GT-5840000 ", 40000, 0}, {"GT-5", 0, 0},
                 {"GT-5832767 ", 32767, 32767}};
    for (const auto& c : cases) {
        EXPECT_EQ(SerialDigitsValue(c.record2), c.value) << c.record2;
        EXPECT_EQ(SerialNumberOf(c.record2), c.serial) << c.record2;
    }
    // The text form puts a slash between the first five characters and the digit field.
    EXPECT_EQ(SerialTextOf("GT-5800042 "), "GT-58/00042");
}

// With no reply, the serial and its text keep their prior values, one "No Response" dialog is
// shown, and the firmware version falls back to "0.0".
TEST(IdentityReader, SilentInstrumentChangesNothing) {
    SimRig rig;
    rig.m().Inst.SerialText = "before";
    rig.vi.Silent = true;
    int16_t serial = 7;
    ReadHardwareInfo(rig.s(), serial);
    EXPECT_EQ(serial, 7);
    EXPECT_EQ(rig.m().Inst.SerialText, "before");
    ASSERT_EQ(rig.ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.ts.dialogs.shown[0].text, "No Response");
    EXPECT_EQ(rig.ts.dialogs.shown[0].title, "Hardware Info");
    std::string version;
    ReadFirmwareVersion(rig.s(), version);
    EXPECT_EQ(version, "0.0");
}

TEST(IdentityReader, ReadoutTextLayout) {
    IdentityBlock b;
    // Each record is labelled by its own number, so where a label appears in the text shows which
    // record feeds it; record 2 gets a digit field so the S/N formatting can be seen.
    for (int k = 0; k < 15; ++k) b.records[k] = "R" + std::to_string(k + 1);
    b.records[1] = "ABCDE00042 ";
    b.version = "3.0";
    const std::string t = IdentityReadoutText(b);
    EXPECT_EQ(t.substr(0, t.find("\r\n")), " Model: \t\tR1");
    EXPECT_NE(t.find(" S/N: \t\tABCDE/00042\r\n"), std::string::npos);
    EXPECT_NE(t.find(" DWG: \t\tR3Iss: R4\r\n"), std::string::npos);
    EXPECT_NE(t.find(" Controller DWG: \tR8Iss:R9\r\n"), std::string::npos);
    EXPECT_NE(t.find(" Embedded S/W:\tV3.0\r\n"), std::string::npos);
    // Record 7 sits directly before the Controller line, which fixes their order as well as their
    // contents.
    EXPECT_NE(t.find(" N/A: \t\tR7\r\n Controller"), std::string::npos);
    EXPECT_NE(t.find("\r\n N/A:\t\tR11\r\n"), std::string::npos);
    const std::string last = " Hardware S/N: \tR15\r\n";
    EXPECT_EQ(t.substr(t.size() - last.size()), last);
}

// Under the library profile the serial text comes from a remote query, and the identity comes from
// "*IDN?". With no reply these give "0" and an empty string, not the previous values.
TEST(LibraryIdentity, SerialTextAndIdentityQuery) {
    SimRig rig(Profile::Library);
    std::string text;
    RemoteSerialText(rig.s(), text);
    EXPECT_EQ(text, "HW-00042");
    EXPECT_EQ(QueryIdentity(rig.s()), "GT58-72-61");
    EXPECT_EQ(Cmds(rig.vi).back(), "*IDN?");
    rig.vi.Silent = true;
    RemoteSerialText(rig.s(), text);
    EXPECT_EQ(text, "0");
    EXPECT_EQ(QueryIdentity(rig.s()), "");
}

// The sequence starts with two "H" resets, then a command beginning "YR", then the first "P" table
// read. At least 500 units of rig time must pass, and both the VCO and level tables end up loaded.
TEST(InitInstrument, RunsItsStepsInOrderAndLoadsTheTables) {
    SimRig rig;
    const uint32_t start = rig.Now();
    InitInstrument(rig.s());
    const auto cmds = Cmds(rig.vi);
    ASSERT_GE(cmds.size(), 4u);
    EXPECT_EQ(cmds[0], "H");
    EXPECT_EQ(cmds[1], "H");
    EXPECT_EQ(cmds[2].substr(0, 2), "YR");
    EXPECT_EQ(cmds[3][0], 'P');
    EXPECT_GE(rig.Now() - start, 500u);
    EXPECT_NEAR(rig.m().Tables.VCOTables[0][0], sim::VcoFrequency(0, 0), 1);
    EXPECT_TRUE(rig.m().Tables.LevelTablesLoaded);
}

TEST(InitInstrument, TablesNotReadWholeAreNotUsed) {
    // The reset acknowledgements come first, then the 512 VCO items of 3 bytes, then the level
    // records of 180 bytes.
    constexpr size_t kAcks = 2, kVcoBytes = 512 * 3;
    struct Case {
        const char* name;
        size_t dropped; // the reply byte that never arrives
    };
    // Worked offsets: the VCO case is 2 + 3 + 1 = 6, byte 1 of the second 3-byte item. The level
    // case is 2 + 1536 + 360 + 7, byte 7 of the third record. The high-band case follows 129 level
    // records and 7000 power-table bytes and lands on the first byte of the 16-byte point 50.
    const Case cases[] = {
        {"VCO item 2", kAcks + 3 + 1},
        {"level record 3", kAcks + kVcoBytes + 2 * 180 + 7},
        {"high-band point 50", kAcks + kVcoBytes + 129 * 180 + 7000 + 50 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        // Losing a single byte leaves that read one byte short, which is enough for InitInstrument
        // to report failure.
        rig.vi.DropOutput(c.dropped, 1);
        EXPECT_FALSE(InitInstrument(rig.s()));
        // No plan is computed from them: the upload refuses and says so.
        auto& p = rig.m().Plan;
        p.StartFreq = 1e9;
        p.StepFreq = 25e6;
        // 1 GHz plus 200 steps of 25 MHz ends at 6 GHz, so the plan covers both the level-table
        // and high-band ranges.
        p.NumPoints = 201; // 1 to 6 GHz
        // Clearing the transcript here means the "B" count below sees only the upload's commands.
        rig.vi.ClearTranscript();
        LoadFreqSweep(rig.s());
        EXPECT_FALSE(p.SweepSet);
        EXPECT_EQ(rig.ts.dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
        const auto letters = rig.vi.CommandLetters();
        EXPECT_EQ(std::count(letters.begin(), letters.end(), "B"), 0); // no point record

        // A later reading that comes back whole puts them in use.
        EXPECT_TRUE(InitInstrument(rig.s()));
        // 238 is the DAC field that the simulated tables give for 1 GHz at 0 dBm, which shows the
        // fresh tables are the ones in use.
        EXPECT_EQ(LevelWordForFreq(rig.s(), 1e9, 0.0f) & 0xFFFF, 238);
        LoadFreqSweep(rig.s());
        EXPECT_TRUE(p.SweepSet);
    }
}

// No reply never stops the sequence early: the resets and the "YR" command are still sent. Only
// the order is checked here, not the result.
TEST(InitInstrument, SilentInstrumentStillRunsToTheEnd) {
    SimRig rig;
    rig.vi.Silent = true;
    InitInstrument(rig.s());
    const auto cmds = Cmds(rig.vi);
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], "H");
    EXPECT_EQ(cmds[1], "H");
    EXPECT_EQ(cmds[2].substr(0, 2), "YR");
}

// The plan is marked set so that changing the bandwidth also resends the sweep segment, which is
// seen as the last "W" command and in PlanSegTable.
TEST(LibrarySettings, BandwidthTriggerAndDwell) {
    SimRig rig(Profile::Library);
    auto& m = rig.m();
    m.Plan.SweepSet = true;
    m.Plan.NumPoints = 11;
    EXPECT_EQ(RemoteSetBandwidth(rig.s(), 6), "OK");
    EXPECT_EQ(m.Enh.BWIndex, 6);
    auto cmds = Cmds(rig.vi);
    EXPECT_EQ(cmds[1], std::string("YW\x06", 3));
    EXPECT_EQ(cmds.back()[0], 'W'); // the segment again, with index 6
    EXPECT_EQ(m.Synth.PlanSegTable[1].Bandwidth, 6);
    rig.vi.ClearTranscript();
    // Index 11 is refused with "Error" and BWIndex keeps 6, yet a "W" segment command is still
    // sent.
    EXPECT_EQ(RemoteSetBandwidth(rig.s(), 11), "Error");
    EXPECT_EQ(m.Enh.BWIndex, 6);
    EXPECT_EQ(Cmds(rig.vi).back()[0], 'W');
    m.Enh.TriggerModeReq = 2;
    EXPECT_EQ(RemoteSetTrigger(rig.s()), "OK");
    EXPECT_EQ(m.Enh.TriggerMode, 2);
    EXPECT_EQ(rig.vi.settings.TriggerMode, 2);
    struct Dwell {
        const char* firmware;
        int16_t ms;
        int sent; // -1: only "V"
    } dwells[] = {{"1.7", 255, 255}, {"3.0", 300, 255}, {"1.6", 255, -1}};
    for (const auto& d : dwells) {
        rig.vi.FirmwareVersion = d.firmware;
        rig.vi.ClearTranscript();
        RemoteSetSynthDwell(rig.s(), d.ms);
        const auto c = Cmds(rig.vi);
        if (d.sent < 0) {
            EXPECT_EQ(c.back(), "V") << d.firmware;
        } else {
            EXPECT_EQ(c.back(), std::string("Yd") + char(d.sent)) << d.firmware;
        }
    }
    // When silent, each routine returns "No Response" and shows a dialog with its own title, and
    // the trigger mode stays at the last accepted value of 2.
    rig.vi.Silent = true;
    m.Enh.TriggerModeReq = 1;
    EXPECT_EQ(RemoteSetTrigger(rig.s()), "No Response");
    EXPECT_EQ(m.Enh.TriggerMode, 2);
    EXPECT_EQ(rig.ts.dialogs.shown.back().title, "Trigger mode");
    EXPECT_EQ(RemoteSetBandwidth(rig.s(), 3), "No Response");
    EXPECT_EQ(rig.ts.dialogs.shown.back().title, "Bandwidth set");
}

TEST(LibrarySettings, PortLevelsAndPointLevel) {
    SimRig rig(Profile::Library);
    auto& m = rig.m();
    // With no sweep plan the port level is refused before anything is sent.
    EXPECT_EQ(RemoteSetPort1Level(rig.s(), 1), "Sweep Not Set");
    EXPECT_EQ(rig.ts.dialogs.shown.back().title, "Port1 Level Set");
    m.Plan.SweepSet = true;
    m.Plan.NumPoints = 3;
    m.Plan.StartFreq = 2e9;
    m.Plan.StepFreq = 2e9;
    m.Plan.StopFreq = 6e9;
    m.Plan.TestLevel = 8;
    // This call is here to load the level tables that PointLevelBytes reads from.
    InitInstrument(rig.s()); // the level tables
    rig.vi.ClearTranscript();
    EXPECT_EQ(RemoteSetPort1Level(rig.s(), 1), "OK");
    // The note appears because the 6 GHz point lies above 4 GHz, and that point's level is cut
    // from 8 to 3.
    EXPECT_EQ(rig.ts.dialogs.shown.back().text, "Note: Max test power above 4GHz is +3 dBm");
    // After the alive check: "N", then one level per point (4 GHz exactly keeps the level).
    const std::string want = std::string("N\x01", 2) + PointLevelBytes(rig.s(), 2e9, 8) +
                             PointLevelBytes(rig.s(), 4e9, 8) + PointLevelBytes(rig.s(), 6e9, 3);
    const std::string sent = Str(rig.vi.Received());
    ASSERT_GE(sent.size(), want.size());
    EXPECT_EQ(sent.substr(sent.size() - want.size()), want);
    EXPECT_EQ(rig.ts.calWindow.text6, "8.0");
    rig.vi.ClearTranscript();
    m.Plan.TestLevel = 5;
    EXPECT_EQ(RemoteSetPointLevel(rig.s(), 2), "OK");
    const std::string one = Str(rig.vi.Received());
    // Point 2 is 2e9 + 2 × 2e9 = 6 GHz, so its level is held to 3 even though TestLevel is 5.
    const std::string wantOne = std::string("YK\x01\x00\x03", 5) + PointLevelBytes(rig.s(), 6e9, 3);
    ASSERT_GE(one.size(), wantOne.size());
    EXPECT_EQ(one.substr(one.size() - wantOne.size()), wantOne);
}

} // namespace
} // namespace tam::test

// Opening, identity, closing and the state query of a client thread.

#include "lib_rig.h"
#include "instrument/usb_link.h"
#include "sim/stored_memory.h"

namespace tam::test {
namespace {

TEST(LibraryOpen, FreshThreadStateIsEmptyUntilAnOpen) {
    LibRig r;
    EXPECT_EQ(r.t.GetInfo("AVERSET"), "0");
    EXPECT_EQ(r.t.Measure(V("S11").get()), "Error");
    EXPECT_EQ(r.Plan(0.3, 59.997, 101), "Error (invalid value)");
    // No device: 0, the settings untouched, but the plan limits are set.
    r.vi.FailNextOpens = 1000;
    EXPECT_EQ(r.t.FND(), 0);
    EXPECT_EQ(r.t.GetInfo("FREQPLAN"), "0,0,0,0,0");
    EXPECT_EQ(r.m().Inst.MaxFreq, 6010000000.0);
    EXPECT_EQ(r.m().Inst.MinFreq, 300000.0);
}

TEST(LibraryOpen, OpenSetsTheDefaultsAndPreparesTheInstrument) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    EXPECT_FALSE(r.st.ErrorFlag);
    // The exchange: model read, identity, bandwidth, CW off, the instrument's initialisation,
    // trigger, one more reset.
    std::vector<std::string> cmds;
    for (const auto& c : r.vi.Commands()) cmds.push_back(Str(c));
    auto first = [&](const std::string& prefix) {
        for (size_t i = 0; i < cmds.size(); ++i)
            if (cmds[i].rfind(prefix, 0) == 0) return i;
        return cmds.size();
    };
    EXPECT_EQ(cmds[0], std::string("P\x0b\0\0", 4));
    EXPECT_LT(first("V"), first("YW"));
    EXPECT_LT(first("YW"), first("Y6"));
    EXPECT_LT(first("Y6"), first("H"));
    EXPECT_LT(first("YR"), first("YT"));
    EXPECT_EQ(cmds.back(), "H");
    const std::pair<const char*, const char*> answers[] = {
        {"AVERSET", "1"},       {"SMOOSET", "0"},    {"BWSET", "140000"}, {"CALTYPE", "UnCal"},
        {"CALKIT1", "Default"}, {"KITSEX1", "Male"}, {"KITSEX2", "Female"}, {"INTERPOL", "No"},
        {"CWMODE", "False"},    {"TRIG", "0"},       {"APPLYDEM", "Off"}, {"ERRFLAG", "OK"},
        {"kitind1", "0"},       {"REFP", " 0,  1"}, {"TDP", "-5,57.5,0.0610948191593353,Auto,Rect"},
        {"FREQPLAN", "300000,6000000000,59997000,101,0"},
        {"MODEL", "GT58-72-61"}, {"SN", "42"},       {"HWSN", "HW-00042"}, {"STAT", "R"},
        {"NoSuchKey", "Error"}};
    for (const auto& [key, want] : answers) EXPECT_EQ(r.t.GetInfo(key), want) << key;
    EXPECT_EQ(Split(r.t.GetInfo("KITD1")).size(), 604u);
    EXPECT_EQ(Split(r.t.GetInfo("KIT1TD")).size(), 1810u);
    // The exchange: model read, identity, bandwidth, CW off, the instrument's initialisation,
    // trigger, one more reset.
}

TEST(LibraryOpen, ModelCheckRefusesOnlyTheTwoOtherModels) {
    struct Case {
        const char* model;
        int16_t result;
    } cases[] = {{"GT58-72-61A", 0}, {"GT58-72-61B", 0}, {"GT58-72-61C", 42}, {"gt58-72-61a", 42},
                 {"Something 1", 42}};
    for (const auto& c : cases) {
        LibRig r;
        sim::Identity id;
        id.Model = c.model;
        r.vi.Store = sim::BuildStoredMemory(id);
        EXPECT_EQ(r.t.FND(), c.result) << c.model;
        const bool refused = c.result == 0;
        EXPECT_EQ(!r.m().Inst.InstrumentOpen, refused) << c.model;
        const auto boxes = r.Boxes();
        EXPECT_EQ(!boxes.empty() && boxes[0].rfind("Wrong instrument connected.", 0) == 0, refused) << c.model;
    }
}

TEST(LibraryOpen, SerialNumberThatIsNotA16BitNumberIsNotIdentified) {
    struct Case {
        const char* digits;
        int16_t result;
    } cases[] = {{"00042", 42}, {"00000", 0}, {"     ", 0}, {"  7 1", 71}, {"x0042", 0}, {"32767", 32767},
                 {"40000", 0}};
    for (const auto& c : cases) {
        LibRig r;
        std::memcpy(r.vi.Store.data() + 11 + 5, c.digits, 5);
        EXPECT_EQ(r.t.FND(), c.result) << c.digits;
        EXPECT_EQ(r.st.ErrorFlag, c.result == 0) << c.digits;
        EXPECT_TRUE(r.m().Inst.InstrumentOpen) << c.digits;
    }
}

TEST(LibraryOpen, SilentIdentityReadLeavesTheDeviceOpenAndUnidentified) {
    LibRig r;
    r.vi.Silent = true;
    EXPECT_EQ(r.t.FND(), 0);
    EXPECT_TRUE(r.st.ErrorFlag);
    EXPECT_TRUE(r.m().Inst.InstrumentOpen);
    const auto boxes = r.host().shown;
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "No Response");
    EXPECT_EQ(boxes[0].title, "Hardware Info");
    EXPECT_EQ(r.t.ResetErr(), "OK");
    EXPECT_EQ(r.t.GetInfo("ERRFLAG"), "OK");
}

TEST(LibraryOpen, TablesReadShortLeaveTheInstrumentUnidentified) {
    for (bool bySerial : {false, true}) {
        SCOPED_TRACE(bySerial ? "FNDSN" : "FND");
        LibRig r;
        // The reference word comes right before the table reads: item 2 of the first VCO table
        // loses a byte.
        const sim::VirtualInstrument::Command yr = *r.vi.FindCommand("YR");
        r.vi.AddCommand({"YR", yr.ArgLength, [yr](sim::VirtualInstrument& v, const sim::Bytes& a) {
                             yr.Run(v, a);
                             v.DropOutput(3 + 1, 1);
                         }});
        auto open = [&] { return bySerial ? r.t.FNDSN("TB000042") : r.t.FND(); };
        EXPECT_EQ(open(), 0);
        EXPECT_TRUE(r.st.ErrorFlag);
        EXPECT_TRUE(r.m().Inst.InstrumentOpen);
        // Not connected: no plan, so no sweep, on tables not read whole.
        EXPECT_EQ(r.Plan(100, 10, 51), "Error (invalid value)");
        EXPECT_EQ(r.m().Inst.SerialNo, 0);
        r.vi.AddCommand(yr);
        EXPECT_EQ(open(), 42); // read whole this time
        EXPECT_EQ(r.Plan(100, 10, 51), "OK");
    }
}

TEST(LibraryOpen, CloseTwiceAndInitVarKeepsTheConnection) {
    LibRig r;
    r.Open();
    r.CalibrateS21();
    EXPECT_EQ(r.t.InitVar(), "OK");
    EXPECT_FALSE(r.m().Cal.CalOn);
    EXPECT_FALSE(r.m().Cal.S21CalOn);
    EXPECT_EQ(r.m().Inst.SerialNo, 42);
    EXPECT_EQ(r.t.CloseVNA(), "OK");
    EXPECT_EQ(r.t.CloseVNA(), "Error");
    EXPECT_EQ(r.t.DLLVer(), "V1.5 Jan 2020");
}

// After an open by serial number the link's recovery must reopen that device, by that serial.
TEST(LibraryOpen, RecoveryAfterOpenBySerialReopensBySerial) {
    LibRig r;
    ASSERT_EQ(r.t.FNDSN("TB000042"), 42);
    EXPECT_EQ(r.vi.link.OpenArgs.front(), "TB000042");
    r.vi.link.OpenArgs.clear();
    r.vi.AliveReply = "?"; // the alive check fails once: its open by the model name closes the link
    EXPECT_EQ(CheckInstrument(r.st.s()), "E");
    EXPECT_EQ(r.vi.link.OpenArgs, (std::vector<std::string>{"GT58-72-61", "GT58-72-61"}));
    r.vi.link.OpenArgs.clear();
    r.vi.AliveReply = "R"; // the next exchange's recovery reopens the link
    EXPECT_EQ(CheckInstrument(r.st.s()), "R");
    EXPECT_EQ(r.vi.link.OpenArgs, std::vector<std::string>{"TB000042"});
    EXPECT_EQ(r.t.FNDSN("NOSUCH"), 0);
}

TEST(LibraryOpen, SaveMeasurementsWindowNeedsNoInstrument) {
    LibRig r;
    r.t.SelectSaveMeas();
    r.t.SelectSigGen(); // refused quietly without a connection
    EXPECT_EQ(r.host().windowsShown, std::vector<std::string>{"SaveMeas"});
    EXPECT_EQ(r.t.InsDiag(), "Tests not performed");
}

TEST(LibraryOpen, RefpWithoutDielectricConstantIsARunTimeError) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    r.m().Ref.EffEr = 0;
    try {
        r.t.GetInfo("REFP");
        FAIL() << "no error";
    } catch (const com::RunTimeError& e) {
        EXPECT_EQ(e.number(), 11);
    }
}

} // namespace
} // namespace tam::test

// The library under careless clients: texts beyond the number range, file names with a NUL,
// overflowing conversions, calls after CloseVNA, and clients that never stop calling.

#include <malloc.h>

#include <filesystem>

#include "automation/core/library_state.h"
#include "lib_rig.h"

namespace tam::test {
namespace {

const std::string kHuge = "1" + std::string(400, '0'); // no double holds it

TEST(CarelessClient, NumberTextsBeyondTheDoubleRangeFailAsNonNumbersDo) {
    LibRig r;
    r.Open();
    auto& t = r.t;
    const Variant huge = V(kHuge.c_str()), abc = V("abc");
    for (const Variant* bad : {&huge, &abc}) {
        const std::string name = bad == &huge ? "huge" : "abc";
        EXPECT_EQ(t.SetLimits(1, "S21", bad->get(), V(200).get(), V(-3).get(), V(3).get()), "Error") << name;
        EXPECT_EQ(t.SetLimits(1, "S21", V(100).get(), bad->get(), V(-3).get(), V(3).get()), "Error") << name;
        EXPECT_EQ(t.SetLimits(1, "S21", V("?").get(), V(0).get(), V(0).get(), V(0).get()), "0,0,0,0") << name;
        EXPECT_EQ(t.TestLimits("S21", bad->get(), V(200).get(), V("LOGMAG").get()), "Error") << name;
        EXPECT_EQ(t.SetRef(V("S11").get(), bad->get()), "Error") << name;
        EXPECT_EQ(t.ZConversion(V(50).get(), V(75).get(), bad->get(), V(0).get(), V(0).get(), V(0).get(),
                                V(0).get(), 0, 0, 0),
                  "Error")
            << name;
    }
    // The operations without their own handler fail with the conversion's error: an overflow.
    try {
        t.SetCWmode(V(kHuge.c_str()).get(), V(101).get(), V(0).get(), V(2).get());
        ADD_FAILURE() << "accepted";
    } catch (const com::RunTimeError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

TEST(CarelessClient, ImpedanceConversionThatOverflowsAnswersError) {
    LibRig r;
    auto& t = r.t;
    EXPECT_EQ(t.ZConversion(V(50).get(), V(75).get(), V(1e308).get(), V(1e308).get(), V(1e308).get(),
                            V(1e308).get(), V(1e308).get(), 1e308, 1e308, 1e308),
              "Error");
    EXPECT_NE(t.ZConversion(V(50).get(), V(75).get(), V(0.5).get(), V(0).get(), V(0).get(), V(0).get(),
                            V(0).get(), 0, 0, 0),
              "Error");
}

TEST(CarelessClient, FileNamesWithANulAreRefusedAndNothingIsWritten) {
    LibRig r;
    r.Open();
    namespace fs = std::filesystem;
    const fs::path dir = r.docs.path();
    const std::string cal = (dir / "c1.cal").string() + std::string(1, '\0') + "/../../escape.cal";
    const std::string kit = (dir / "k1.kit").string() + std::string(1, '\0') + "x.kit";
    EXPECT_EQ(r.t.SaveCal(Variant::Text(cal).get()), "Error reading data");
    EXPECT_THROW(r.t.SaveKit(Variant::Text(kit).get(), 1), com::RunTimeError);
    EXPECT_FALSE(fs::exists(dir / "c1.cal"));
    EXPECT_FALSE(fs::exists(dir / "k1.kit"));
    // A real file of the cut name is not read in its place either.
    ASSERT_EQ(r.t.SaveCal(V((dir / "c1.cal").string().c_str()).get()), "OK");
    EXPECT_NE(r.t.LoadCal(Variant::Text(cal).get()), "OK");
    EXPECT_EQ(r.t.LoadCal(V((dir / "c1.cal").string().c_str()).get()), "OK");
}

// After CloseVNA the operations' exchanges go through the link's recovery, which opens the device
// again: the link is whole, and acknowledgements are read as before.
TEST(CarelessClient, AfterCloseVNATheRecoveredLinkStaysInStep) {
    LibRig r;
    r.Open();
    ASSERT_EQ(r.t.CloseVNA(), "OK");
    EXPECT_EQ(r.Plan(200, 10, 21), "OK");
    EXPECT_EQ(r.t.GetInfo("STAT"), "R");
    EXPECT_EQ(r.t.SetCWmode(V(1000).get(), V(11).get(), V(0).get(), V(2).get()).get().vt, TL_VT_BSTR);
    EXPECT_EQ(com::VarText(r.t.SetCWmode(V(1000).get(), V(11).get(), V(0).get(), V(2).get()).get()), "OK");
    EXPECT_EQ(r.t.GetInfo("STAT"), "R");
    EXPECT_EQ(r.t.CloseVNA(), "OK");
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Boxes, windows and opens without end keep the process size flat: only the latest host records
// are kept, and the library's own virtual instrument keeps no transcript.
TEST(CarelessClient, EndlessBoxesWindowsAndOpensDoNotGrowTheProcess) {
    setenv("TAMBRELINK_INSTRUMENT", "virtual", 1);
    {
        TestClock clock{0, 1};
        automation::LibraryState st{&clock};
        Tambrex t{st};
        auto round = [&](int n) {
            for (int i = 0; i < n; ++i) {
                st.host().MsgBox("box " + std::to_string(i), MsgButtons::OK, MsgIcon::None, "title");
                st.host().ShowWindow("SaveMeas");
            }
        };
        ASSERT_GT(t.FND(), 0);
        round(1000); // warm-up
        const size_t before = HeapInUse();
        for (int k = 0; k < 200; ++k) ASSERT_GT(t.FND(), 0);
        round(100000);
        const size_t after = HeapInUse();
        EXPECT_LE(st.host().shown.size(), automation::HostDialogs::kKeptRecords);
        EXPECT_LE(st.host().windowsShown.size(), automation::HostDialogs::kKeptRecords);
        EXPECT_EQ(st.host().shown.back().text, "box 99999"); // the latest is what is kept
        EXPECT_TRUE(st.Virtual()->Commands().empty());
        // 200 opens and 100,000 boxes and windows grew the heap by tens of megabytes before.
        EXPECT_LT(after, before + (4u << 20)) << after - before << " bytes more";
    }
    unsetenv("TAMBRELINK_INSTRUMENT");
}

} // namespace
} // namespace tam::test

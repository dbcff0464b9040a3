// Data of the last sweep while another sweep plan is in force (a plan applied with the sweep
// stopped): saved or compared, they would stand at the new plan's frequencies.
#include <gtest/gtest.h>

#include <filesystem>

#include "instrument/point_processing.h"
#include "instrument/sweep_rig.h"
#include "measfiles/core/compare.h"
#include "measfiles/core/load_meas.h"
#include "measfiles/core/save_meas.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

constexpr const char* kNotOnThisPlan = "The data were measured on another sweep plan. Run a sweep on the plan in force first.";

// A 12-term corrected sweep of 11 points from 1 GHz in steps of 100 MHz (plan A); plan B runs
// from 3 GHz in steps of 200 MHz.
class PlanChange : public ::testing::Test {
  protected:
    PlanChange() {
        m.Cal.FullCalOn = true;
        m.Disp.DisplayLayout = "all";
        const char* p[] = {"S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].Parameter = p[c - 1];
        OnPlan(1e9, 100e6);
        Sweep();
    }
    void OnPlan(double start, double step) {
        r.Plan(11, start, step);
        r.Box(sim::DefaultErrorModel());
    }
    void Sweep() { RunSweep(r, "A", ProcessAllData, m.Run.PointIndex2); }
    std::vector<std::string> Messages() const { return r.ts.dialogs.MessageTexts(); }

    TempDocs docs;
    SweepRig r;
    DataModel& m = r.m();
};

TEST_F(PlanChange, SaveMeasurementsWritesOnlyDataOfThePlanInForce) {
    SaveMeasEngine eng(r.s());
    eng.FormLoad();
    const std::string path = docs.path() + "/dut.s2p";

    OnPlan(3e9, 200e6);
    r.ts.dialogs.fileAnswers.push_back(path);
    EXPECT_EQ(eng.Save(FixedStamp()), SaveResult::Failed);
    EXPECT_EQ(Messages(), std::vector<std::string>{kNotOnThisPlan});
    EXPECT_FALSE(std::filesystem::exists(path)) << "plan A's values at plan B's frequencies";

    // Measured on plan B, they are saved at its frequencies.
    Sweep();
    r.ts.dialogs.Clear();
    r.ts.dialogs.fileAnswers.push_back(path);
    EXPECT_EQ(eng.Save(FixedStamp()), SaveResult::Saved);
    EXPECT_TRUE(Messages().empty());
    EXPECT_NE(Slurp(path).find("!\r\n3000.0000 "), std::string::npos);

    // Back on plan A (a kept calibration restored with its plan) they are plan B's again.
    OnPlan(1e9, 100e6);
    r.ts.dialogs.fileAnswers.push_back(path);
    EXPECT_EQ(eng.Save(FixedStamp()), SaveResult::Failed);
}

// A file loaded into the live trace is resampled onto the plan in force: those are data of that plan.
TEST_F(PlanChange, DataLoadedIntoTheLiveTraceAreThePlans) {
    SaveMeasEngine save(r.s());
    save.FormLoad();
    const std::string path = docs.path() + "/a.s2p";
    r.ts.dialogs.fileAnswers.push_back(path);
    ASSERT_EQ(save.Save(FixedStamp()), SaveResult::Saved);

    OnPlan(1.5e9, 50e6);
    LoadMeasEngine load(r.s());
    load.st().Option1 = false; // "Load to live trace"
    r.ts.dialogs.fileAnswers.push_back(path);
    load.SelectDataFile();
    ASSERT_TRUE(Messages().empty());
    r.ts.dialogs.fileAnswers.push_back(docs.path() + "/b.s2p");
    EXPECT_EQ(save.Save(FixedStamp()), SaveResult::Saved);
    EXPECT_TRUE(Messages().empty());
}

// On plan B only the traces it has measured whole (or that a file loaded onto it) are its data.
// Saved, the others would stand at plan B's frequencies: the parameters the calibration in force
// does not measure, a first sweep stopped part way (its points beyond the stop are plan A's), and
// the parameters a file loaded to the live trace does not hold.
enum class OnPlanB { S11UnderAOnePortCal, FirstSweepStoppedAtPoint5, FileOfS11LoadedToTheLiveTrace };
struct PartCase {
    const char* name;
    OnPlanB step;
    bool s11IsPlanBs;
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

class PlanChangePart : public PlanChange, public ::testing::WithParamInterface<PartCase> {
  protected:
    void Take(OnPlanB step) {
        switch (step) {
        case OnPlanB::S11UnderAOnePortCal:
            m.Cal.FullCalOn = false;
            m.Cal.S11CalOn = true;
            RunSweep(r, "F", ProcessS11Data, m.Run.PointIndex);
            break;
        case OnPlanB::FirstSweepStoppedAtPoint5:
            m.Run.PointIndex2 = 0;
            SendCommand(r.s(), "A");
            while (m.Run.PointIndex2 < 5) ProcessAllData(r.s());
            PurgeUSB(r.s());
            break;
        case OnPlanB::FileOfS11LoadedToTheLiveTrace: {
            const std::string path = docs.path() + "/one.s1p";
            WriteAll(path, "# MHZ S MA R 50\r\n3000 0.5 10\r\n5000 0.25 20\r\n");
            LoadMeasEngine load(r.s());
            load.st().Option1 = false; // "Load to live trace"
            r.ts.dialogs.fileAnswers.push_back(path);
            load.SelectDataFile();
            break;
        }
        }
    }
};

TEST_P(PlanChangePart, OnlyTracesMeasuredWholeOnThePlanAreItsData) {
    OnPlan(3e9, 200e6);
    Take(GetParam().step);
    ASSERT_TRUE(Messages().empty());
    SaveMeasEngine eng(r.s());
    eng.FormLoad(); // all four parameters
    const std::string all = docs.path() + "/all.s2p", s11 = docs.path() + "/s11.s1p";
    r.ts.dialogs.fileAnswers.push_back(all);
    EXPECT_EQ(eng.Save(FixedStamp()), SaveResult::Failed);
    EXPECT_EQ(Messages(), std::vector<std::string>{kNotOnThisPlan});
    EXPECT_FALSE(std::filesystem::exists(all)) << "plan A's values at plan B's frequencies";

    r.ts.dialogs.Clear();
    eng.SelectFormat(SaveFormatOption::Touchstone);
    eng.st().Check = {true, false, false, false};
    r.ts.dialogs.fileAnswers.push_back(s11);
    EXPECT_EQ(eng.Save(FixedStamp()), GetParam().s11IsPlanBs ? SaveResult::Saved : SaveResult::Failed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanChangePart,
                         ::testing::Values(PartCase{"S11UnderAOnePortCal", OnPlanB::S11UnderAOnePortCal, true},
                                           PartCase{"FirstSweepStoppedAtPoint5", OnPlanB::FirstSweepStoppedAtPoint5, false},
                                           PartCase{"FileOfS11LoadedToTheLiveTrace",
                                                    OnPlanB::FileOfS11LoadedToTheLiveTrace, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The references loaded onto plan B against the measurement of plan A: every verdict would judge
// values of other frequencies.
TEST_F(PlanChange, CompareJudgesOnlyDataOfThePlanInForce) {
    OnPlan(3e9, 200e6);
    for (int c = 1; c <= 4; ++c) {
        m.Disp.GraphSet[c].MemValid = true;
        m.Disp.GraphSet[c].MemParameter = m.Disp.GraphSet[c].Parameter;
    }
    const std::string unc = docs.path() + "/unc.dat";
    WriteAll(unc, "Bench uncertainties\r\n"
                  "[REFLECTION]\r\n[RANGEDB]\r\n-100, 10\r\n[FREQ]\r\n0.3, 6000\r\n[MAGDB]\r\n1\r\n[PHASE]\r\n5\r\n"
                  "[TRANSMISSION]\r\n[RANGEDB]\r\n-100, 10\r\n[FREQ]\r\n0.3, 6000\r\n[MAGDB]\r\n1\r\n[PHASE]\r\n5\r\n");
    CompareDataEngine cmp(r.s());
    cmp.FormLoad();
    cmp.Check1Click(true);
    r.ts.dialogs.fileAnswers.push_back(unc);
    cmp.LoadUncertainty(1);
    ASSERT_TRUE(cmp.st().InstUncTable.Loaded);
    EXPECT_FALSE(cmp.Compare());
    EXPECT_EQ(Messages(), std::vector<std::string>{kNotOnThisPlan});
    EXPECT_EQ(cmp.st().Text1, "- no data -\r\n");

    Sweep();
    EXPECT_TRUE(cmp.Compare());
}

// The results of a comparison saved after a plan of fewer points was applied: the report holds every
// line of that comparison, not as many as the new plan has points.
TEST_F(PlanChange, SavedResultsAreThoseOfTheLastComparison) {
    for (int c = 1; c <= 4; ++c) {
        m.Disp.GraphSet[c].MemValid = true;
        m.Disp.GraphSet[c].MemParameter = m.Disp.GraphSet[c].Parameter;
    }
    const std::string unc = docs.path() + "/unc.dat", report = docs.path() + "/report.txt";
    WriteAll(unc, "Bench uncertainties\r\n"
                  "[REFLECTION]\r\n[RANGEDB]\r\n-100, 10\r\n[FREQ]\r\n0.3, 6000\r\n[MAGDB]\r\n1\r\n[PHASE]\r\n5\r\n"
                  "[TRANSMISSION]\r\n[RANGEDB]\r\n-100, 10\r\n[FREQ]\r\n0.3, 6000\r\n[MAGDB]\r\n1\r\n[PHASE]\r\n5\r\n");
    CompareDataEngine cmp(r.s());
    cmp.FormLoad();
    r.ts.dialogs.fileAnswers.push_back(unc);
    cmp.LoadUncertainty(1);
    ASSERT_TRUE(cmp.Compare());

    r.Plan(5, 3e9, 200e6);
    r.ts.dialogs.fileAnswers.push_back(report);
    cmp.SaveResults(FixedStamp());
    const std::string text = Slurp(report);
    size_t lastPoints = 0;
    for (size_t at = text.find("\r\n2000.00\t"); at != std::string::npos; at = text.find("\r\n2000.00\t", at + 1))
        ++lastPoints;
    EXPECT_EQ(lastPoints, 4u) << "the 11th point (2 GHz) of each of the four blocks";
    // The pages too: the next one goes on with the comparison's own lines.
    cmp.ShowNextPage();
    EXPECT_NE(cmp.st().Text1.find("\r\n2000.00\t"), std::string::npos) << cmp.st().Text1;
}

} // namespace
} // namespace tam::test

// The one-port and insertable 12-term solvers and the 12-term correction against reference
// vectors computed by an independent implementation (ideal standards: load 0, short -1, open +1).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/cal_engine.h"
#include "calibration/cal_rig.h"
#include "instrument/error_correction.h"
#include "testsupport/fakes.h"

namespace tam {
namespace {

// Bound on the magnitude of each complex difference from the reference, applied alike to solved
// terms and corrected values.
constexpr double kOracleTol = 1e-12;

// A reference file: one row per frequency, a complex value as the columns NAME_re and NAME_im.
class Reference {
public:
    // The first line names the columns, and each later non-empty line is matched to those names by
    // position. Cells beyond the header are dropped, and a short row leaves its last columns
    // absent, so reading them later throws from at(). std::stod throws on a cell that is not a
    // number. A file that does not open gives no rows at all.
    explicit Reference(const std::string& name) {
        std::ifstream in(std::string(TAMBREL_TEST_DATA) + "/oracle/" + name);
        std::string line;
        std::getline(in, line);
        std::vector<std::string> header = Split(line);
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            std::vector<std::string> cells = Split(line);
            std::map<std::string, double> row;
            for (size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = std::stod(cells[i]);
            rows_.push_back(row);
        }
    }
    int size() const { return static_cast<int>(rows_.size()); }
    // at() throws for a row past the end or a row without freq_hz, so a bad file fails the test
    // instead of yielding a value.
    double Freq(int k) const { return rows_.at(k).at("freq_hz"); }
    // A complex value spans two columns: ref(k, "ED") is built from ED_re and ED_im of row k.
    cdouble operator()(int k, const std::string& name) const {
        return {rows_.at(k).at(name + "_re"), rows_.at(k).at(name + "_im")};
    }

private:
    // Splits on commas only, with no quoting. A trailing comma adds no empty last cell, because
    // the final getline extracts nothing and stops.
    static std::vector<std::string> Split(const std::string& line) {
        std::vector<std::string> out;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) out.push_back(cell);
        return out;
    }
    std::vector<std::map<std::string, double>> rows_;
};

// The twelve terms by the names of the reference files.
std::vector<std::pair<const char*, CVec*>> TwelveTerms(ErrorTermSet& t) {
    // Pairs each term's column name with the vector it fills, so one loop can load or check all
    // twelve.
    return {{"ED", &t.ED},       {"ERT", &t.ERT},     {"ES", &t.ES},         {"EX", &t.EX},
            {"ETT", &t.ETT},     {"EL", &t.EL},       {"EDRev", &t.EDRev},   {"ERTRev", &t.ERTRev},
            {"ESRev", &t.ESRev}, {"EXRev", &t.EXRev}, {"ETTRev", &t.ETTRev}, {"ELRev", &t.ELRev}};
}

class OracleTest : public ::testing::Test {
protected:
    // The reference's grid as the sweep plan, and kits whose standards are exactly ideal.
    void Setup(const Reference& ref) {
        ts.s.InitGlobals();
        // A fixed row count; with fewer than two rows, Freq(1) below would throw.
        ASSERT_EQ(ref.size(), 21);
        SweepPlan& p = ts.m().Plan;
        p.NumPoints = ref.size();
        p.StartFreq = ref.Freq(0);
        p.StepFreq = ref.Freq(1) - ref.Freq(0);
        p.StopFreq = ref.Freq(ref.size() - 1);
        calrig::MakeIdealKit(ts.m().P1);
        calrig::MakeIdealKit(ts.m().P2);
    }
    test::TestSession ts;
    CalibrationEngine eng{ts.s};
};

TEST_F(OracleTest, OnePortSolverAndCorrection) {
    const Reference ref("one_port_sol.csv");
    Setup(ref);
    for (int k = 0; k < ref.size(); ++k) {
        eng.LoadP1[k] = ref(k, "LoadM");
        eng.ShortP1[k] = ref(k, "ShortM");
        eng.OpenP1[k] = ref(k, "OpenM");
    }
    // Solves the port-1 terms from the three measured standards. The loop then corrects the
    // measured DUT with those solved terms, so a fault in either step shows in the Dut check.
    eng.CalcS11Terms();
    const ErrorTermSet& t = ts.m().Terms;
    for (int k = 0; k < ref.size(); ++k) {
        SCOPED_TRACE(ref.Freq(k));
        EXPECT_LT(std::abs(t.ED[k] - ref(k, "ED")), kOracleTol);
        EXPECT_LT(std::abs(t.ERT[k] - ref(k, "ERT")), kOracleTol);
        EXPECT_LT(std::abs(t.ES[k] - ref(k, "ES")), kOracleTol);
        EXPECT_LT(std::abs(CorrectOnePort(t.ED[k], t.ERT[k], t.ES[k], ref(k, "DutM")) - ref(k, "Dut")), kOracleTol);
    }
}

TEST_F(OracleTest, InsertableTwelveTermSolver) {
    const Reference ref("solt_flush_thru.csv");
    Setup(ref);
    ErrorTermSet& t = ts.m().Terms;
    // The thru transmissions and the isolation readings go straight into ETT, ETTRev, EX and EXRev
    // before the solve; this is where Calc12Terms takes them as inputs.
    for (int k = 0; k < ref.size(); ++k) {
        eng.LoadP1[k] = ref(k, "LoadM1");
        eng.ShortP1[k] = ref(k, "ShortM1");
        eng.OpenP1[k] = ref(k, "OpenM1");
        eng.LoadP2[k] = ref(k, "LoadM2");
        eng.ShortP2[k] = ref(k, "ShortM2");
        eng.OpenP2[k] = ref(k, "OpenM2");
        eng.ThruS11[k] = ref(k, "ThruS11m");
        eng.ThruS22[k] = ref(k, "ThruS22m");
        t.ETT[k] = ref(k, "ThruS21m");
        t.ETTRev[k] = ref(k, "ThruS12m");
        t.EX[k] = ref(k, "IsoS21m");
        t.EXRev[k] = ref(k, "IsoS12m");
    }
    ts.m().Cal.IsoCalDone = true;
    eng.Calc12Terms();
    for (int k = 0; k < ref.size(); ++k)
        for (const auto& [name, arr] : TwelveTerms(t)) EXPECT_LT(std::abs((*arr)[k] - ref(k, name)), kOracleTol) << name << " " << k;
}

TEST_F(OracleTest, TwelveTermCorrection) {
    const Reference ref("twelve_term_correction.csv");
    Setup(ref);
    ErrorTermSet& t = ts.m().Terms;
    // Loads the reference terms instead of solving them, so only Correct12Term is checked here.
    // The measured values are passed in the order S11, S12, S21, S22.
    for (int k = 0; k < ref.size(); ++k) {
        for (const auto& [name, arr] : TwelveTerms(t)) (*arr)[k] = ref(k, name);
        const SParams c = Correct12Term(t, k, {ref(k, "S11m"), ref(k, "S12m"), ref(k, "S21m"), ref(k, "S22m")});
        EXPECT_LT(std::abs(c.m11 - ref(k, "S11")), kOracleTol) << k;
        EXPECT_LT(std::abs(c.m12 - ref(k, "S12")), kOracleTol) << k;
        EXPECT_LT(std::abs(c.m21 - ref(k, "S21")), kOracleTol) << k;
        EXPECT_LT(std::abs(c.m22 - ref(k, "S22")), kOracleTol) << k;
    }
}

} // namespace
} // namespace tam

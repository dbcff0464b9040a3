// The comparison: refusals, result lines and verdicts, pages, the results file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "measfiles/core/compare.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

// Reflection rows are 0.1 dB and 2 degrees, and transmission rows are 0.2 dB and 3 degrees. Both
// cover -100 to 20 dB and 0 to 7000 MHz, so every fixture point has a row.
const std::string kRows = "[REFLECTION],[RANGEDB],-100,20,[FREQ],0,7000,[MAGDB],0.1,[PHASE],2\n"
                          "[TRANSMISSION],[RANGEDB],-100,20,[FREQ],0,7000,[MAGDB],0.2,[PHASE],3\n";

std::string Dashes(int n) { return std::string(n, '-'); }

// Heading of one parameter's section: the title, 29 dashes, tab-separated column names and 322
// dashes, each line ending CR LF.
std::string Heading(const std::string& p) {
    return p + " Measurement\r\n" + Dashes(29) + "\r\nFreq (MHz)\t" + p + " Mg\t" + p + " ph\tRef " + p + " Mg\tRef " +
           p + " ph\tDelta Mg\tDelta ph\tU(Mg)\tU(ph)\t         Ref U(Mg)\tRef U(ph)\t          Total U(Mg)\t"
           "         Total U(ph)\t Pass/Fail\r\n" +
           Dashes(322) + "\r\n";
}

// Points at 1, 2, 3 ... MHz; every measured value 0.5 at 10 degrees, the reference 1 degree less.
class CompareTest : public ::testing::Test {
public:
    // InitGlobals runs before SetPoints and FormLoad. Display memories 1 to 4 hold S11, S21, S12
    // and S22 in that order, which is the order the DisplaysSwapped refusal breaks.
    CompareTest() {
        ts.s.InitGlobals();
        SetPoints(101);
        auto& m = ts.m();
        m.Cal.FullCalOn = true;
        const char* p[] = {"S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c) {
            m.Disp.GraphSet[c].MemParameter = p[c - 1];
            m.Disp.GraphSet[c].MemValid = true;
        }
        eng.FormLoad();
        eng.st().Text2 = "DUT 7";
        EXPECT_TRUE(ReadUncertaintyText(kRows, eng.st().InstUncTable).ok());
    }
    // Every point measures 0.5 at 10 degrees and its memory holds 0.5 at 9 degrees. Each line
    // therefore shows -6.02 dB on both sides, a *0.00 magnitude delta and a *1.00 phase delta.
    void SetPoints(int n) {
        auto& m = ts.m();
        m.Plan.NumPoints = n;
        m.Plan.StartFreq = 1e6;
        m.Plan.StepFreq = 1e6;
        CVec* meas[4] = {&m.Meas.S11, &m.Meas.S21, &m.Meas.S12, &m.Meas.S22};
        for (int k = 0; k < 4; ++k)
            for (int i = 1; i <= n; ++i) {
                (*meas[k])[i - 1] = std::polar(0.5, 10 * M_PI / 180);
                const cdouble r = std::polar(0.5, 9 * M_PI / 180);
                // Measurements are indexed from 0 and the memory trace from 1 by point, with plane
                // 0 for the real part and plane 1 for the imaginary part.
                m.Trace.MemData(k + 1, i, 0) = r.real();
                m.Trace.MemData(k + 1, i, 1) = r.imag();
            }
    }
    // A result line; transmissions carry the 0.2 dB / 3 degree row.
    static std::string Line(int i, const char* refPh = "0.0", bool trans = false) {
        const std::string u = trans ? "0.20\t3.0" : "0.10\t2.0", total = trans ? "0.20\t\t3.0" : "0.10\t\t2.0";
        return std::to_string(i) + ".00\t\t-6.02\t10.00\t-6.02\t\t9.00\t\t*0.00\t*1.00\t" + u + "\t\t0.00\t" + refPh +
               "\t\t" + total + "\tPass\r\n";
    }
    static std::string TLine(int i) { return Line(i, "0.0", true); }
    GermanLocale locale;
    TempDocs docs;
    TestSession ts;
    CompareDataEngine eng{ts.s};
};

// Each case breaks one precondition. Compare returns false and shows one untitled dialog with that
// case's message. The page reads - no data - and Command5 stays disabled.
TEST_F(CompareTest, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(CompareTest&)> arrange;
        const char* message;
    } cases[] = {
        {"NoFullCal", [](CompareTest& t) { t.ts.m().Cal.FullCalOn = false; }, kCompareNeedsFullCal},
        {"NoInstrumentTable", [](CompareTest& t) { t.eng.st().InstUncTable.Loaded = false; }, kCompareNoUncertainty},
        {"ReferenceBoxUntickedWithoutTable", [](CompareTest& t) { t.eng.Check1Click(false); }, kCompareNoUncertainty},
        {"S12MemoryNotValid", [](CompareTest& t) { t.ts.m().Disp.GraphSet[3].MemValid = false; }, kCompareNoReference},
        {"DisplaysSwapped", [](CompareTest& t) { t.ts.m().Disp.GraphSet[2].MemParameter = "S12"; }, kCompareNoReference},
    };
    for (const auto& c : cases) {
        // Engine state, FullCalOn and GraphSet are copied here and written back after each case,
        // so every case starts from the fixture.
        auto saved = eng.st();
        const bool fullCal = ts.m().Cal.FullCalOn;
        auto gs = ts.m().Disp.GraphSet;
        c.arrange(*this);
        ts.dialogs.Clear();
        EXPECT_FALSE(eng.Compare()) << c.name;
        ASSERT_EQ(ts.dialogs.shown.size(), 1u) << c.name;
        EXPECT_EQ(ts.dialogs.shown[0].text, c.message) << c.name;
        EXPECT_EQ(ts.dialogs.shown[0].title, "") << c.name;
        EXPECT_EQ(eng.st().Text1, "- no data -\r\n") << c.name;
        EXPECT_FALSE(eng.st().Command5Enabled) << c.name;
        eng.st() = saved;
        ts.m().Cal.FullCalOn = fullCal;
        ts.m().Disp.GraphSet = gs;
    }
    // An unknown-thru calibration is enough.
    ts.m().Cal.FullCalOn = false;
    ts.m().Cal.UTCalOn = true;
    EXPECT_TRUE(eng.Compare());
}

TEST_F(CompareTest, FirstPagesAt101Points) {
    ASSERT_TRUE(eng.Compare());
    EXPECT_TRUE(eng.st().AllPassed);
    EXPECT_TRUE(eng.st().Command5Enabled && eng.st().Command7Enabled);
    std::string want = "DUT 7 [Test passed]\r\n\r\n" + Heading("S11");
    for (int i = 1; i <= 22; ++i) want += Line(i);
    EXPECT_EQ(eng.st().Text1, want);
    eng.ShowNextPage();
    std::string second = "DUT 7 [Test passed]\r\n\r\n" + Heading("S11");
    for (int i = 23; i <= 44; ++i) second += Line(i);
    EXPECT_EQ(eng.st().Text1, second);
    // Page up after a page of 22 lines restarts 20 lines before that page's first line.
    eng.ShowPrevPage();
    std::string back = "DUT 7 [Test passed]\r\n\r\n" + Heading("S11");
    for (int i = 3; i <= 24; ++i) back += Line(i);
    EXPECT_EQ(eng.st().Text1, back);
    // The S22 lines carry two decimals in the reference phase uncertainty.
    EXPECT_EQ(eng.st().ResultLines[3][5], Line(5, "0.00"));
}

TEST_F(CompareTest, TwoPointPages) {
    SetPoints(2);
    ASSERT_TRUE(eng.Compare());
    const std::string head = "DUT 7 [Test passed]\r\n\r\n";
    // Two points put all four sections on one page, separated by blank lines, and the page ends
    // with the S22 heading alone. Its lines go to the next page.
    EXPECT_EQ(eng.st().Text1, head + Heading("S11") + Line(1) + Line(2) + "\r\n\r\n" + Heading("S21") + TLine(1) +
                                  TLine(2) + "\r\n\r\n" + Heading("S12") + TLine(1) + TLine(2) + "\r\n\r\n" +
                                  Heading("S22"));
    eng.ShowNextPage();
    const std::string last = head + Heading("S22") + Line(1, "0.00") + Line(2, "0.00");
    EXPECT_EQ(eng.st().Text1, last);
    // Paging past the last page leaves the text unchanged.
    eng.ShowNextPage();
    EXPECT_EQ(eng.st().Text1, last);
    // Page up builds its own heading variants.
    eng.ShowPrevPage();
    const std::string& t = eng.st().Text1;
    // The page starts at S11 point 2, so Line(1) is absent. Its headings space the Ref and Total
    // columns differently from Heading.
    EXPECT_EQ(t.find(Line(1)), std::string::npos) << "starts at S11 line 2";
    EXPECT_NE(t.find("Ref U(Mg)\tRef U(ph)\t            Total U(Mg)\t       Total U(ph)\t"), std::string::npos);
    EXPECT_NE(t.find("Ref U(Mg)\t\tRef U(ph)\t            Total U(Mg)"), std::string::npos);
}

TEST(CompareLine, VerdictsAndShownDifferences) {
    GermanLocale locale;
    const auto at = [](double mag, double deg) { return std::polar(mag, deg * M_PI / 180); };
    // none holds 200 dB and 360 degrees with its flag false, the values an uncovered line
    // displays. noRef adds nothing as the reference uncertainty.
    const UncLookup wide{1, 360, true}, zero{0, 0, true}, none{200, 360, false}, noRef{0, 0, true};
    struct Case {
        const char* name;
        cdouble meas, ref;
        UncLookup inst;
        const char* dM;
        const char* dP;
        bool pass;
    } cases[] = {
        {"Identical at zero uncertainty fails", at(0.5, 10), at(0.5, 10), zero, "*0.00", "*0.00", false},
        {"Phase 190 judged as -170", at(0.5, 95), at(0.5, -95), wide, "*0.00", "-*170.00", true},
        {"Phase -190 judged as 170", at(0.5, -95), at(0.5, 95), wide, "*0.00", "*170.00", true},
        {"Phase 180 stays", at(0.5, 90), at(0.5, -90), wide, "*0.00", "*180.00", true},
        {"Magnitude +0.25", at(0.5 * std::pow(10, 0.25 / 20), 0), at(0.5, 0), wide, "*0.25", "*0.00", true},
        {"Magnitude -0.25", at(0.5 / std::pow(10, 0.25 / 20), 0), at(0.5, 0), wide, "-*0.25", "*0.00", true},
        {"Difference equal to uncertainty fails", at(0.5, 0), at(0.5, 0), {0, 1, true}, "*0.00", "*0.00", false},
        {"Uncovered value fails", at(0.5, 0), at(0.5, 0.5), none, "*0.00", "-*0.50", false},
        {"Uncovered value fails at 200 dB", at(0.5, 0), at(0.5e-10, 0), none, "*200.00", "*0.00", false},
    };
    for (const auto& c : cases) {
        bool pass = true;
        // pass is set true before each call and read back afterwards as the case's verdict.
        const std::string l = CompareDataEngine::ResultLine(0, 1e9, c.meas, c.ref, c.inst, noRef, pass);
        EXPECT_EQ(pass, c.pass) << c.name;
        EXPECT_NE(l.find("\t\t" + std::string(c.dM) + "\t" + c.dP + "\t"), std::string::npos) << c.name << ": " << l;
        EXPECT_EQ(l.substr(l.size() - 6), c.pass ? "Pass\r\n" : "Fail\r\n") << c.name;
    }
    // The uncovered value shows why: 200 dB and 360 degrees.
    bool pass = true;
    // Index 3 and 1e9 Hz give the 1000.00 MHz label. The instrument and total columns show 200.00
    // and 360.0, the reference columns show 0.00, and the verdict is Fail.
    const std::string l = CompareDataEngine::ResultLine(3, 1e9, at(0.5, 0), at(0.5, 0), none, noRef, pass);
    EXPECT_EQ(l, "1000.00\t\t-6.02\t0.00\t-6.02\t\t0.00\t\t*0.00\t*0.00\t200.00\t360.0\t\t0.00\t0.00\t\t200.00\t\t360.0\t"
                 "Fail\r\n");
}

// A point that no row of a table in use covers has no uncertainty to pass within: it fails, even
// though its line shows 200 dB and 360 degrees.
TEST_F(CompareTest, PointsNoRowCoversFail) {
    // Rows ending at 3000 MHz, so points above 3 GHz have no row.
    const std::string narrow =
        "[REFLECTION],[RANGEDB],-100,20,[FREQ],0.3,3000,[MAGDB],0.1,[PHASE],2\n"
        "[TRANSMISSION],[RANGEDB],-100,20,[FREQ],0.3,3000,[MAGDB],0.2,[PHASE],3\n";
    struct Case {
        const char* name;
        bool referenceRows; // the narrow rows are the reference's, the instrument's cover every point
    };
    // First case: the narrow rows are the instrument's and the box is ticked. Second case: the
    // full rows are the instrument's, the box is unticked and the narrow rows are the reference's.
    for (const Case& c : {Case{"instrument rows", false}, Case{"reference rows", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ReadUncertaintyText(c.referenceRows ? kRows : narrow, eng.st().InstUncTable).ok());
        eng.Check1Click(!c.referenceRows);
        if (c.referenceRows) {
            ASSERT_TRUE(ReadUncertaintyText(narrow, eng.st().RefUncTable).ok());
        }
        // 0.3 to 6000 MHz in 21 points; the reference 30 dB lower above 3 GHz.
        SetPoints(21);
        auto& m = ts.m();
        m.Plan.StartFreq = 0.3e6;
        // The step is 5999.7 MHz / 20 = 299.985 MHz, so point 11 lies at 3000.15 MHz and points 11
        // to 21 have no row.
        m.Plan.StepFreq = (6000e6 - 0.3e6) / 20;
        // The memory drops by 30 dB there, well inside the 200 dB an uncovered line shows. Only
        // the missing row makes those points fail.
        for (int i = 1; i <= 21; ++i)
            if (m.Plan.StartFreq + (i - 1) * m.Plan.StepFreq > 3e9)
                for (int k = 1; k <= 4; ++k)
                    for (int plane = 0; plane < 2; ++plane) m.Trace.MemData(k, i, plane) *= std::pow(10, -30.0 / 20);
        ASSERT_TRUE(eng.Compare());
        for (int k = 0; k < 4; ++k)
            for (int i = 1; i <= 21; ++i) {
                const std::string& l = eng.st().ResultLines[k][i];
                const bool above = m.Plan.StartFreq + (i - 1) * m.Plan.StepFreq > 3e9;
                EXPECT_EQ(l.substr(l.size() - 6), above ? "Fail\r\n" : "Pass\r\n") << k << " " << i << ": " << l;
            }
        EXPECT_FALSE(eng.st().AllPassed);
        EXPECT_EQ(eng.st().Text1.substr(0, 21), "DUT 7 [Test failed]\r\n");
        if (!c.referenceRows) {
            // Point 21 lies at 6000 MHz, where the reference reads -36.02 dB and the delta *30.00.
            // The instrument columns show 200.00 and 360.0 from the missing row.
            EXPECT_EQ(eng.st().ResultLines[0][21], "6000.00\t\t-6.02\t10.00\t-36.02\t\t9.00\t\t*30.00\t*1.00\t200.00\t"
                                                   "360.0\t\t0.00\t0.0\t\t200.00\t\t360.0\tFail\r\n");
        }
    }
}

TEST_F(CompareTest, ReferenceUncertaintyWhenTheBoxIsUnticked) {
    // Unticking the box enables Command2, and the comparison then also uses RefUncTable.
    eng.Check1Click(false);
    EXPECT_TRUE(eng.st().Command2Enabled);
    ASSERT_TRUE(ReadUncertaintyText(kRows, eng.st().RefUncTable).ok());
    ASSERT_TRUE(eng.Compare());
    // Totals: sqrt(0.1^2 + 0.1^2) and sqrt(2^2 + 2^2) for reflections.
    EXPECT_EQ(eng.st().ResultLines[0][1],
              "1.00\t\t-6.02\t10.00\t-6.02\t\t9.00\t\t*0.00\t*1.00\t0.10\t2.0\t\t0.10\t2.0\t\t0.14\t\t2.8\tPass\r\n");
    // Ticking the box again disables Command2.
    eng.Check1Click(true);
    EXPECT_FALSE(eng.st().Command2Enabled);
    // A perturbed reference fails and the verdict follows.
    ts.m().Trace.MemData(2, 50, 0) *= 1.5;
    ASSERT_TRUE(eng.Compare());
    EXPECT_FALSE(eng.st().AllPassed);
    EXPECT_EQ(eng.st().Text1.substr(0, 22), "DUT 7 [Test failed]\r\n\r");
    EXPECT_EQ(eng.st().ResultLines[1][50].substr(eng.st().ResultLines[1][50].size() - 6), "Fail\r\n");
}

TEST_F(CompareTest, ResultsFile) {
    SetPoints(2);
    eng.st().Text2 = "Line A\nLine B";
    const std::string legend = " \r\nFreq (MHz), Measured Mag & phase, Reference Mag & phase, Delta Mag & phase, "
                               "Instrument Mag & phase uncty, Reference Mag & phase uncty, Combined Mag & phase uncty "
                               "Test result\r\n \r\n";
    const auto block = [](const std::string& p, const std::string& lines) {
        return p + " Results\r\n"
                   "                Measurement      ----- Reference ---        ----- Delta  ------  Uncertainty     "
                   "        Uncertainty            ----- Uncertainy ----\r\n"
                   "(MHz)           Mag dB   Ph      Mag dB           Ph        delta dB  delta Ph  Un dB   Un Ph    "
                   "       Un dB   Un Ph           Un dB           Un Ph   Result\r\n" +
               std::string(158, '-') + "\r\n" + lines;
    };
    // Before any comparison: the heading, a failed verdict and four empty blocks.
    EXPECT_EQ(eng.ResultsText(FixedStamp()), "Line A\r\nLine B\r\nTest failed. 07.03.26 14:05:09\r\n" + legend +
                                                 block("S11", "") + " \r\n" + block("S22", "") + " \r\n" +
                                                 block("S21", "") + " \r\n" + block("S12", ""));
    ASSERT_TRUE(eng.Compare());
    const std::string trans = TLine(1) + TLine(2);
    const std::string want = "Line A\r\nLine B\r\nTest passed. 07.03.26 14:05:09\r\n" + legend +
                             block("S11", Line(1) + Line(2)) + " \r\n" +
                             block("S22", Line(1, "0.00") + Line(2, "0.00")) + " \r\n" + block("S21", trans) +
                             " \r\n" + block("S12", trans);
    EXPECT_EQ(eng.ResultsText(FixedStamp()), want);
    // SaveResults takes its path from the queued file answer and writes exactly the ResultsText.
    // The last dialog record holds the file filter.
    const std::string path = docs.path() + "/results.txt";
    ts.dialogs.fileAnswers.push_back(path);
    eng.SaveResults(FixedStamp());
    EXPECT_EQ(Slurp(path), want);
    EXPECT_EQ(ts.dialogs.shown.back().text, "All Files (*.*)|*.*|text_files(*.txt)|*.txt|");
    // A file that cannot be made: the warning, and nothing else happens.
    ts.dialogs.fileAnswers.push_back(docs.path() + "/missing/dir/results.txt");
    eng.SaveResults(FixedStamp());
    EXPECT_EQ(ts.dialogs.shown.back().title, "Save results");
    EXPECT_EQ(ts.dialogs.shown.back().icon, MsgIcon::Exclamation);
    // Cancel writes nothing.
    const size_t n = ts.dialogs.shown.size();
    // With no file answer queued, the only thing recorded is the file dialog itself.
    eng.SaveResults(FixedStamp());
    EXPECT_EQ(ts.dialogs.shown.size(), n + 1);
}

} // namespace
} // namespace tam::test

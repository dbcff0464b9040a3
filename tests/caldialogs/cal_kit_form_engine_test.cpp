#include "caldialogs/core/cal_kit_form_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "caldialogs/core/kit_file.h"
#include "caldialogs/kit_fixture.h"
#include "calibration/cal_engine.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"

namespace tam {
namespace {

using test::KitHead;
using test::Rows;

// 201 records of a unit reflection turning like a standard `tau` seconds behind its plane, seen
// `ways` times (2 for a reflection, 1 for a thru's transmission); `cols` 3 or 9 (S12 = S21).
std::string PhaseRows(int cols, double tau, int ways) {
    std::string out;
    for (int k = 0; k < kKitRows; ++k) {
        const double f = KitGridFreq(k);
        const cdouble z = std::polar(1.0, -2 * M_PI * f * tau * ways);
        out += NumText(f / 1e6);
        if (cols == 3)
            out += "," + NumText(z.real()) + "," + NumText(z.imag());
        else
            out += ",0,0," + NumText(z.real()) + "," + NumText(z.imag()) + "," + NumText(z.real()) + "," +
                   NumText(z.imag()) + ",0,0";
        out += "\r\n";
    }
    return out;
}

class KitWindowEngine : public ::testing::Test {
protected:
    KitWindowEngine() {
        t.s.InitGlobals();
        e.FormLoad();
    }
    std::string Kit(const std::string& name, const std::string& text) {
        return test::WriteFile(docs.path() + name, text);
    }
    // Loads `text` into `port` through a scripted file dialog.
    bool Load(int port, const std::string& text) {
        t.dialogs.fileAnswers.push_back(Kit("k.kit", text));
        return e.LoadKit(port);
    }
    test::TempDocs docs;
    test::TestSession t;
    CalKitFormEngine e{t.s};
};

TEST_F(KitWindowEngine, ShowsTheDefaultKits) {
    EXPECT_EQ(e.c.Text1, "Default");
    EXPECT_TRUE(e.c.Option2);
    EXPECT_FALSE(e.c.Option4);
    EXPECT_EQ(e.c.Text2, "0.000");
    EXPECT_EQ(e.c.Text18, "0.0");
    EXPECT_EQ(e.c.Text4, "2.50");
    EXPECT_EQ(e.c.Text5, "290.00");
    EXPECT_EQ(e.c.Text6, "-10.00");
    EXPECT_EQ(e.c.Text7, "0.24");
    EXPECT_EQ(e.c.Text12, "0.24");
    EXPECT_EQ(e.c.Text13, "0.00");
    EXPECT_EQ(e.c.Text15, "No data");
    EXPECT_FALSE(e.c.Check1 || e.c.Check3 || e.c.Check4);
}

TEST_F(KitWindowEngine, LoadsEveryBlockIntoPortOne) {
    const std::string text = KitHead() + "\"True\"\r\n" + Rows(3) + "\"True\"\r\n" + PhaseRows(9, 40e-12, 1) +
                             "\"True\"\r\n" + PhaseRows(3, 10e-12, 2) + PhaseRows(3, 5e-12, 2) + "EOF\r\n";
    ASSERT_TRUE(Load(1, text));
    EXPECT_TRUE(t.dialogs.MessageTexts().empty());
    const ShownDialog& d = t.dialogs.shown.at(0);
    EXPECT_EQ(d.kind, "FileOpen");
    EXPECT_EQ(d.text, "All Files (*.*)|*.*|kit_files(*.kit)|*.kit|");
    EXPECT_EQ(d.initialDir, CalKitsFolder());
    EXPECT_EQ(d.filterIndex, 2);

    const DataModel& m = t.m();
    EXPECT_EQ(m.P1.KitName, "Test kit");
    EXPECT_TRUE(m.P1.LoadAvail && m.P1.LoadRead);
    EXPECT_EQ(m.P1.LoadData[200][0], 6000300032.0f);
    EXPECT_TRUE(m.ThruAvail);
    EXPECT_TRUE(m.P1.ShortOpenOn && m.P1.ShortOpenAvail);
    // Offsets from the standards' phase slopes; losses, C and L cleared; delays as in the file.
    EXPECT_NEAR(m.P1.ShortOffset, kLightSpeed * 10e-12, 2e-6);
    EXPECT_NEAR(m.P1.OpenOffset, kLightSpeed * 5e-12, 2e-6);
    EXPECT_EQ(m.P1.ShortLoss, 0);
    EXPECT_EQ(m.P1.OpenLoss, 0);
    EXPECT_EQ(m.P1.ShortL, 0);
    EXPECT_EQ(m.P1.OpenC, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(m.P1.ShortDelay, 3.33564095198152E-12);

    EXPECT_TRUE(e.c.Check1 && e.c.Check3 && e.c.Check4);
    EXPECT_EQ(e.c.Text16, "2.998");
    EXPECT_EQ(e.c.Text2, "1.499");
    EXPECT_EQ(e.c.Text4, "0.00");
    EXPECT_EQ(e.c.Text19, "0.0");
    EXPECT_EQ(e.c.Text15, "11.99"); // 40 ps of line
}

TEST_F(KitWindowEngine, ModelKitWithoutDataShowsItsValues) {
    ASSERT_TRUE(Load(1, KitHead("\"False\"") + "\"False\"\r\n\"False\"\r\n\"False\"\r\nEOF\r\n"));
    EXPECT_FALSE(e.c.Option2);
    EXPECT_EQ(e.c.Text16, "1.000");
    EXPECT_EQ(e.c.Text2, "2.000");
    EXPECT_EQ(e.c.Text13, "1.00");
    EXPECT_EQ(e.c.Text19, "0.5");
    EXPECT_EQ(e.c.Text18, "0.3"); // 0.25 to one place
    EXPECT_EQ(e.c.Text15, "No data");
    EXPECT_FALSE(t.m().ThruAvail);
    EXPECT_FALSE(t.m().P1.ShortOpenOn);
}

TEST_F(KitWindowEngine, KitWithoutThruLeavesTheOneKitType) {
    t.calWindow.selectedType = "Option7";
    ASSERT_TRUE(Load(1, KitHead() + "\"False\"\r\n\"False\"\r\nEOF\r\n"));
    // Selected as a click: its handler starts the steps afresh.
    EXPECT_EQ(t.calWindow.clickedTypes, std::vector<std::string>{"Option5"});

    t.calWindow.selectedType = "Option7";
    t.m().ThruAvail = false;
    ASSERT_TRUE(Load(1, KitHead() + "\"False\"\r\n\"True\"\r\n" + PhaseRows(9, 1e-11, 1) + "EOF\r\n"));
    EXPECT_EQ(t.calWindow.selectedType, "Option7");
    EXPECT_EQ(t.calWindow.clickedTypes.size(), 1u);
}

TEST_F(KitWindowEngine, PortTwoPassesTheThruOverAndKeepsItsShortOpenFlagAtEof) {
    DataModel& m = t.m();
    m.ThruAvail = true;
    m.ThruData[5][3] = 0.125f;
    m.P2.ShortOpenAvail = true;
    m.P2.ShortOpenOn = true;
    ASSERT_TRUE(Load(2, KitHead() + "\"False\"\r\n#TRUE#\r\n" + PhaseRows(9, 1e-11, 1) + "EOF\r\n"));
    EXPECT_EQ(m.P2.KitName, "Test kit");
    EXPECT_TRUE(m.ThruAvail);
    EXPECT_EQ(m.ThruData[5][3], 0.125f);
    EXPECT_FALSE(m.P2.ShortOpenOn);
    EXPECT_TRUE(m.P2.ShortOpenAvail); // the flag of the last file that had one
    EXPECT_EQ(e.c.Text3, "Test kit");
    EXPECT_FALSE(e.c.Check5);
}

TEST_F(KitWindowEngine, FailedLoadShowsWhyAndChangesNothing) {
    DataModel& m = t.m();
    m.P1.LoadAvail = m.P1.LoadRead = true;
    m.P1.LoadData[0][0] = 1;
    e.ShowPortKit(1);
    const CalKitPort before = m.P1;
    const CalKitFormControls boxes = e.c;
    struct Case {
        int port;
        std::string text;
        const char* why;
    } cases[] = {
        {1, KitHead() + "\"True\"\r\n" + Rows(3, 120), "end of file"},
        {1, KitHead() + "\"False\"\r\nEOF\r\n", "type mismatch"},
        // Short data whose last two points share a frequency: its phase slope divides by zero.
        {2, KitHead() + "\"False\"\r\n\"False\"\r\n\"True\"\r\n" + Rows(3, 200) + "5970.3,0.1,0\r\n" + Rows(3) +
                "EOF\r\n",
         "Division by zero"},
        // So does a thru block's for the thru length of port 1.
        {1, KitHead() + "\"False\"\r\n\"True\"\r\n" + Rows(9, 200) + "5970.3,0,0,0.5,0,0.5,0,0,0\r\n\"False\"\r\nEOF\r\n",
         "Division by zero"},
    };
    for (const Case& c : cases) {
        t.dialogs.Clear();
        EXPECT_FALSE(Load(c.port, c.text));
        ASSERT_EQ(t.dialogs.shown.size(), 2u);
        const ShownDialog& msg = t.dialogs.shown[1];
        EXPECT_EQ(msg.title, c.port == 1 ? "Check kit data. P1 Load kit" : "Check kit data. P2 Load kit");
        EXPECT_EQ(msg.icon, MsgIcon::Exclamation);
        EXPECT_NE(msg.text.find(c.why), std::string::npos) << msg.text;
    }
    EXPECT_EQ(m.P1.KitName, before.KitName);
    EXPECT_TRUE(m.P1.LoadAvail && m.P1.LoadRead);
    EXPECT_TRUE(m.P1.LoadData == before.LoadData);
    EXPECT_EQ(m.P2.KitName, "Default");
    EXPECT_FALSE(m.ThruAvail);
    EXPECT_TRUE(e.c.Check1);
    EXPECT_EQ(e.c.Text1, boxes.Text1);
}

// The readers check no value: a load table whose frequencies repeat and fall loads as it stands.
TEST_F(KitWindowEngine, LoadTakesFrequenciesAsTheyStand) {
    std::string rows = Rows(3);
    rows.replace(0, rows.find(','), "60.3"); // the first point above the second and third
    ASSERT_TRUE(Load(1, KitHead() + "\"True\"\r\n" + rows + "\"False\"\r\n\"False\"\r\nEOF\r\n"))
        << t.dialogs.MessageTexts().back();
    EXPECT_EQ(t.m().P1.LoadData[0][0], 60300000.0f);
    EXPECT_EQ(t.m().P1.LoadData[2][0], 60300000.0f);
    EXPECT_TRUE(t.m().P1.LoadAvail && t.m().P1.LoadRead);
}

TEST_F(KitWindowEngine, CancelledDialogIsSilent) {
    EXPECT_FALSE(e.LoadKit(1));
    EXPECT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.m().P1.KitName, "Default");
}

TEST_F(KitWindowEngine, ApplyTakesTheBoxesIntoBothKits) {
    e.c.Text1 = "Mine";
    e.c.Text3 = "Yours";
    e.c.Option2 = false;
    e.c.Option4 = true;
    e.c.Text4 = "2.5";
    e.c.Text5 = "1.5e1 pF";
    e.c.Text13 = "12";
    e.c.Text16 = "abc";
    e.c.Text2 = "3";
    e.c.Text17 = "-1.25";
    e.c.Text9 = "";
    ASSERT_TRUE(e.Apply());
    const DataModel& m = t.m();
    EXPECT_EQ(m.P1.KitName, "Mine");
    EXPECT_EQ(m.P2.KitName, "Yours");
    EXPECT_FALSE(m.P1.KitMale);
    EXPECT_TRUE(m.P2.KitMale);
    EXPECT_DOUBLE_EQ(m.P1.OpenC[0], 2.5e-15);
    EXPECT_DOUBLE_EQ(m.P1.OpenC[1], 15e-27);
    EXPECT_DOUBLE_EQ(m.P1.ShortL, 12e-12);
    EXPECT_EQ(m.P1.ShortOffset, 0.0f);
    EXPECT_EQ(m.P1.ShortDelay, 0.0);
    EXPECT_EQ(m.P1.OpenOffset, 0.003f);
    EXPECT_DOUBLE_EQ(m.P1.OpenDelay, static_cast<double>(0.003f) / kLightSpeed);
    EXPECT_EQ(m.P2.ShortOffset, -0.00125f);
    EXPECT_EQ(m.P2.OpenC[0], 0.0);
    EXPECT_EQ(t.calWindow.kitNames, (std::pair<std::string, std::string>{"Mine", "Yours"}));
}

TEST_F(KitWindowEngine, ApplyRefusesAnOffsetBeyondItsFieldAndChangesNothing) {
    e.c.Text1 = "Mine";
    e.c.Text17 = "1e40";
    EXPECT_FALSE(e.Apply());
    EXPECT_EQ(t.dialogs.MessageTexts().size(), 1u);
    EXPECT_EQ(t.m().P1.KitName, "Default");
    EXPECT_EQ(t.m().P2.ShortOffset, 0.0f);
}

// A ticked "Load data available" over a port that never held load data is refused with a message:
// the zero table never comes into use. The rest of "Apply" is taken, and a port that holds load
// data keeps its tick, even with frequencies that repeat.
TEST_F(KitWindowEngine, ApplyRefusesTheLoadBoxWithoutLoadData) {
    DataModel& m = t.m();
    std::string rows = Rows(3);
    rows.replace(0, rows.find(','), "30.3"); // the first two points share a frequency
    m.P2.LoadData = *ReadStandardData3(rows).value;
    e.c.Check1 = true; // port 1 never loaded: a zero table
    e.c.Check2 = true;
    e.c.Text1 = "Mine";
    ASSERT_TRUE(e.Apply());
    EXPECT_FALSE(m.P1.LoadAvail || m.P1.LoadRead);
    EXPECT_FALSE(e.c.Check1);
    EXPECT_EQ(m.P1.KitName, "Mine");
    EXPECT_TRUE(m.P2.LoadAvail && m.P2.LoadRead);
    EXPECT_TRUE(e.c.Check2);
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].text, "The port 1 kit holds no load data: \"Load data available\" unticked.");
    EXPECT_EQ(t.dialogs.shown[0].title, "Calibration Kit Parameters");
    EXPECT_EQ(t.dialogs.shown[0].icon, MsgIcon::Exclamation);
}

// A kit whose load frequencies all repeat: an S11 solve on 201 points tells of the spline's data
// error once per spline (the load's real and imaginary curves), not at each of the 402 values it
// asks for; the next solve tells again.
TEST_F(KitWindowEngine, RepeatedLoadFrequenciesAreToldOncePerSplineAndSolve) {
    std::string rows;
    for (int k = 0; k < kKitRows; ++k) rows += "1000,0.01,0.02\r\n";
    ASSERT_TRUE(Load(1, KitHead() + "\"True\"\r\n" + rows + "\"False\"\r\n\"False\"\r\nEOF\r\n"));
    DataModel& m = t.m();
    ASSERT_TRUE(m.P1.LoadAvail);
    m.Plan.NumPoints = 201;
    m.Plan.StartFreq = 300e3;
    m.Plan.StepFreq = 29.985e6;
    for (int solve = 1; solve <= 2; ++solve) {
        SCOPED_TRACE(solve);
        t.dialogs.Clear();
        CalibrationEngine eng(t.s);
        for (int k = 0; k < 201; ++k) {
            eng.LoadP1[k] = {0.1, 0.001 * k};
            eng.ShortP1[k] = std::polar(0.9, -0.03 * k);
            eng.OpenP1[k] = std::polar(0.95, 0.2 - 0.025 * k);
        }
        eng.CalcS11Terms();
        ASSERT_EQ(t.dialogs.shown.size(), 2u);
        for (const ShownDialog& box : t.dialogs.shown) {
            EXPECT_EQ(box.text, "Cubic Spline Data Error");
            EXPECT_EQ(box.title, "CS Computation");
        }
        for (int k = 0; k < 201; ++k) ASSERT_TRUE(std::isfinite(std::abs(m.Terms.ED[k]))) << k;
    }
}

TEST_F(KitWindowEngine, ApplyClearsTheThruOnlyWhenUnticked) {
    DataModel& m = t.m();
    m.ThruAvail = true;
    e.ShowPortKit(1);
    ASSERT_TRUE(e.Apply());
    EXPECT_TRUE(m.ThruAvail);
    e.c.Check3 = false;
    ASSERT_TRUE(e.Apply());
    EXPECT_FALSE(m.ThruAvail);
    e.c.Check3 = true;
    ASSERT_TRUE(e.Apply());
    EXPECT_FALSE(m.ThruAvail);
}

TEST_F(KitWindowEngine, EditorOpensModelessInTheProgramAndModalInTheLibrary) {
    e.OpenEditor();
    test::TestSession lib(Profile::Library);
    CalKitFormEngine le(lib.s);
    le.OpenEditor();
    EXPECT_EQ(t.shell.shownForms, (std::vector<std::pair<std::string, bool>>{{"NewCalKit", false}}));
    EXPECT_EQ(lib.shell.shownForms, (std::vector<std::pair<std::string, bool>>{{"NewCalKit", true}}));
}

// Records of unit reflections at 180 degrees, but for `at`, which holds (re, im); `cols` 3 or 9 (a
// thru's S21 and S12).
std::string RowsTurningAt(int cols, int at, const char* re, const char* im) {
    std::string out;
    for (int k = 0; k < kKitRows; ++k) {
        const std::string z = k == at ? std::string(re) + "," + im : "-1,0";
        out += NumText(KitGridFreq(k) / 1e6) + (cols == 3 ? "," + z : ",0,0," + z + "," + z + ",0,0") + "\r\n";
    }
    return out;
}

// Lengths from measured data take the deliverable's phase: a reflection turning from 180 degrees
// to (0.8320, 0.5548) at point 201 gives a short offset of 2.03057981 m with the program's pi
// (3.14159265) and 2.03058004 m with the library's (3.1415927); a thru whose S12 turns to
// (0.1740, 0.9847) there shows a length of 2776.42 mm and 2776.43 mm.
TEST(KitWindowEngineProfiles, LengthsFromDataTakeTheDeliverablesPhase) {
    struct Case {
        Profile profile;
        float shortOffset;
        const char* thruLength;
    };
    for (const Case& c : {Case{Profile::Program, 2.03057981f, "2776.42"}, Case{Profile::Library, 2.03058004f, "2776.43"}}) {
        SCOPED_TRACE(c.thruLength);
        test::TempDocs docs;
        test::TestSession t(c.profile);
        t.s.InitGlobals();
        CalKitFormEngine e(t.s);
        e.FormLoad();
        const std::string text = KitHead() + "\"False\"\r\n\"True\"\r\n" + RowsTurningAt(9, 200, "0.1740", "0.9847") +
                                 "\"True\"\r\n" + RowsTurningAt(3, 200, "0.8320", "0.5548") +
                                 RowsTurningAt(3, 200, "-1", "0") + "EOF\r\n";
        t.dialogs.fileAnswers.push_back(test::WriteFile(docs.path() + "k.kit", text));
        ASSERT_TRUE(e.LoadKit(1));
        EXPECT_EQ(t.m().P1.ShortOffset, c.shortOffset);
        EXPECT_EQ(t.m().P1.OpenOffset, 0);
        EXPECT_EQ(e.c.Text15, c.thruLength);
        e.ShowPortKit(1);
        EXPECT_EQ(e.c.Text15, c.thruLength) << "shown again";
    }
}

// The solvers see the same kit whether it came through the window or was set directly.
TEST_F(KitWindowEngine, LoadedKitCalibratesLikeTheSameKitSetDirectly) {
    const std::string text = KitHead() + "\"True\"\r\n" + Rows(3, 201, 0.05) + "\"False\"\r\n\"False\"\r\nEOF\r\n";
    ASSERT_TRUE(Load(1, text));
    test::TestSession direct;
    direct.s.InitGlobals();
    CalKitPort& k = direct.m().P1;
    k.KitName = "Test kit";
    k.ShortOffset = 0.001f;
    k.ShortDelay = 3.33564095198152E-12;
    k.OpenOffset = 0.002f;
    k.OpenDelay = 6.67128190396304E-12;
    k.OpenC = {2.5E-15, 2.9E-25, -1E-35, 2.4E-46};
    k.ShortL = 1e-12;
    k.ShortLoss = 0.5;
    k.OpenLoss = 0.25;
    k.LoadAvail = k.LoadRead = true;
    k.LoadData = *ReadStandardData3(Rows(3, 201, 0.05)).value;

    auto solve = [](Session& s) {
        DataModel& m = s.m();
        m.Plan.NumPoints = 21;
        m.Plan.StartFreq = 1e6;
        m.Plan.StepFreq = 2.9e8;
        CalibrationEngine eng(s);
        for (int k = 0; k < 21; ++k) {
            eng.LoadP1[k] = {0.1, 0.02 * k};
            eng.ShortP1[k] = std::polar(0.9, -0.3 * k);
            eng.OpenP1[k] = std::polar(0.95, 0.2 - 0.25 * k);
        }
        eng.CalcS11Terms();
        return std::vector<CVec>{m.Terms.ED, m.Terms.ES, m.Terms.ERT};
    };
    const auto viaWindow = solve(t.s);
    const auto set = solve(direct.s);
    for (size_t j = 0; j < set.size(); ++j)
        for (int k = 0; k < 21; ++k) {
            EXPECT_NEAR(std::abs(viaWindow[j][k] - set[j][k]), 0, 1e-12) << j << " " << k;
            EXPECT_GT(std::abs(set[j][k]), 0) << j << " " << k;
        }
}

} // namespace
} // namespace tam

// Golden bytes of every save format: zones, trailing blanks, CR LF, number patterns, header.
#include <gtest/gtest.h>

#include "measfiles/core/save_meas.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

// A 3-point sweep at 0.3, 1.3 and 2.3 MHz; every value shrinks by a tenth per point.
class SaveFormats : public ::testing::Test {
protected:
    explicit SaveFormats(Profile p = Profile::Program) : ts(p) {
        ts.s.InitGlobals();
        auto& m = ts.m();
        m.Plan.NumPoints = 3;
        m.Plan.StartFreq = 300000;
        m.Plan.StepFreq = 1e6;
        m.Ref.RefPlaneLen = 0.04f;
        m.Ref.EffEr = 4;
        for (int i = 0; i < 3; ++i) {
            const double k = 1 - 0.1 * i;
            m.Meas.S11[i] = cdouble(0.3, -0.4) * k;
            m.Meas.S21[i] = cdouble(0.0123, 0) * k;
            m.Meas.S12[i] = cdouble(-0.0123, 0) * k;
            m.Meas.S22[i] = cdouble(0, 0.123456) * k;
            m.Meas.S11Raw[i] = cdouble(0.1, 0);
        }
        eng.FormLoad();
        eng.st().Tcomment = "Bench DUT";
    }
    std::string Text() {
        eng.UpdateCommentHistory();
        return eng.FileText(FixedStamp());
    }
    GermanLocale locale;
    TestSession ts;
    SaveMeasEngine eng{ts.s};
};

const std::string kHeader = "! Bench DUT  07.03.26  14:05\r\n! Ref Plane: 20.000 mm\r\n# MHZ S MA R  50\r\n!\r\n";

TEST_F(SaveFormats, TwoPortTouchstoneWritesAllFourInZones) {
    eng.SelectFormat(SaveFormatOption::TouchstoneS2p);
    EXPECT_EQ(Text(), kHeader +
                          Zoned({"0.3000", "5.00E-1", "-53.1301", "1.23E-2", "0.00", "1.23E-2", "180.00", "1.23456E-1",
                                 "90.00"}) +
                          Zoned({"1.3000", "4.50E-1", "-53.1301", "1.107E-2", "0.00", "1.107E-2", "180.00",
                                 "1.111104E-1", "90.00"}) +
                          Zoned({"2.3000", "4.00E-1", "-53.1301", "9.84E-3", "0.00", "9.84E-3", "180.00",
                                 "9.87648E-2", "90.00"}));
    // The zones as columns: the first value starts at column 15, the line ends in blanks.
    const std::string first = Zoned({"0.3000", "5.00E-1"});
    EXPECT_EQ(first.substr(0, 21), "0.3000        5.00E-1");
}

TEST_F(SaveFormats, OnePortTouchstoneHoldsOneParameter) {
    eng.SelectFormat(SaveFormatOption::TouchstoneS1p);
    EXPECT_EQ(eng.st().Check, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(eng.Filter(), "All Files (*.*)|*.*|spara_files(*.s1p)|*.s1p|");
    // S21 ticked as well: still one parameter per line, the first ticked.
    eng.st().Check[1] = true;
    EXPECT_EQ(Text(), kHeader + Zoned({"0.3000", "5.00E-1", "-53.1301"}) + Zoned({"1.3000", "4.50E-1", "-53.1301"}) +
                          Zoned({"2.3000", "4.00E-1", "-53.1301"}));
    eng.st().Check = {false, false, true, true};
    EXPECT_EQ(eng.FileText(FixedStamp()).substr(kHeader.size()), Zoned({"0.3000", "1.23E-2", "180.00"}) +
                                                                     Zoned({"1.3000", "1.107E-2", "180.00"}) +
                                                                     Zoned({"2.3000", "9.84E-3", "180.00"}));
}

TEST_F(SaveFormats, DataExportsHaveNoHeaderAndAPlainFrequency) {
    eng.SelectFormat(SaveFormatOption::RealImag);
    eng.st().Check = {true, true, false, false};
    EXPECT_EQ(eng.FileText(FixedStamp()),
              Zoned({" .3 ", "3.000000E-01", "-4.000000E-01", "1.230000E-02", "0.000000E00"}) +
                  Zoned({" 1.3 ", "2.700000E-01", "-3.600000E-01", "1.107000E-02", "0.000000E00"}) +
                  Zoned({" 2.3 ", "2.400000E-01", "-3.200000E-01", "9.840000E-03", "0.000000E00"}));
    eng.SelectFormat(SaveFormatOption::LogMagPhase);
    eng.st().Check = {true, true, false, false};
    EXPECT_EQ(eng.FileText(FixedStamp()),
              Zoned({" .3 ", "-6.0205999", "-53.1301", "-3.8201898E1", "0.00"}) +
                  Zoned({" 1.3 ", "-6.9357497", "-53.1301", "-3.9117048E1", "0.00"}) +
                  Zoned({" 2.3 ", "-7.9588002", "-53.1301", "-4.0140098E1", "0.00"}));
    eng.SelectFormat(SaveFormatOption::MagPhase);
    eng.st().Check = {false, false, false, true};
    EXPECT_EQ(eng.FileText(FixedStamp()), Zoned({" .3 ", "1.23456E-1", "90.00"}) +
                                              Zoned({" 1.3 ", "1.111104E-1", "90.00"}) +
                                              Zoned({" 2.3 ", "9.87648E-2", "90.00"}));
    // The comment history is left alone by data exports.
    EXPECT_EQ(eng.st().CommentHistory[0], " ");
}

TEST_F(SaveFormats, LongFrequencyPushesTheValuesOneZone) {
    auto& m = ts.m();
    m.Plan.NumPoints = 1;
    m.Plan.StartFreq = 18371385.5421687;
    eng.SelectFormat(SaveFormatOption::MagPhase);
    eng.st().Check = {true, false, false, false};
    const std::string t = eng.FileText(FixedStamp());
    EXPECT_EQ(t, " 18.3713855421687 " + std::string(10, ' ') + Zoned({"5.00E-1", "-53.1301"}));
}

TEST_F(SaveFormats, UncorrectedAndNoTicks) {
    eng.SelectFormat(SaveFormatOption::TouchstoneS1p);
    eng.Check6Click(true);
    const std::string t = Text();
    EXPECT_NE(t.find("! Ref Plane: 0.000 mm\r\n"), std::string::npos);
    EXPECT_NE(t.find(Zoned({"0.3000", "1.00E-1", "0.00"})), std::string::npos);
    eng.SelectFormat(SaveFormatOption::MagPhase);
    eng.st().Check = {};
    EXPECT_EQ(eng.FileText(FixedStamp()), Zoned({" .3 "}) + Zoned({" 1.3 "}) + Zoned({" 2.3 "}));
}

TEST_F(SaveFormats, SystemImpedanceInTheOptionLine) {
    ts.m().Emb.SysZo = 75;
    eng.SelectFormat(SaveFormatOption::TouchstoneS2p);
    EXPECT_NE(Text().find("\r\n# MHZ S MA R  75\r\n!\r\n"), std::string::npos);
}

class LibrarySaveFormats : public SaveFormats {
protected:
    LibrarySaveFormats() : SaveFormats(Profile::Library) {}
};

TEST_F(LibrarySaveFormats, SingleTouchstoneOptionAndOwnPatterns) {
    EXPECT_EQ(eng.st().Format, SaveFormatOption::Touchstone);
    EXPECT_EQ(eng.st().Check, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(eng.Filter(), "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|");
    eng.st().Check = {true, true, true, true};
    const std::string lib = "! Bench DUT  07.03.26  14:05\r\n! Ref Plane: 40.000 mm\r\n# MHZ S MA R 50\r\n!\r\n";
    EXPECT_EQ(Text(), lib +
                          Zoned({"0.3000", "5.00E-1", "-53.1301", "1.23E-2", "0.00", "1.23E-2", "180.00", "1.23456E-1",
                                 "90.00"}) +
                          Zoned({"1.3000", "4.50E-1", "-53.1301", "1.107E-2", "0.00", "1.107E-2", "180.00",
                                 "1.111104E-1", "90.00"}) +
                          Zoned({"2.3000", "4.00E-1", "-53.1301", "9.84E-3", "0.00", "9.84E-3", "180.00",
                                 "9.87648E-2", "90.00"}));
    // Not all four ticked: the first ticked alone.
    eng.st().Check = {false, true, true, true};
    const std::string one = Zoned({"0.3000", "1.23E-2", "0.00"});
    EXPECT_EQ(eng.FileText(FixedStamp()).substr(lib.size(), one.size()), one);
    // LogMag: fixed decimals for all four.
    eng.SelectFormat(SaveFormatOption::LogMagPhase);
    eng.st().Check = {false, true, true, false};
    const std::string logLine = Zoned({" .3 ", "-38.2018978", "0.00", "-38.2018978", "180.00"});
    EXPECT_EQ(eng.FileText(FixedStamp()).substr(0, logLine.size()), logLine);
}

} // namespace
} // namespace tam::test

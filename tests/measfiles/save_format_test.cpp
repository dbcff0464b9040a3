// Golden bytes of every save format: zones, trailing blanks, CR LF, number patterns, header.
#include <gtest/gtest.h>

#include <cmath>

#include "measfiles/core/save_meas.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

// A 3-point sweep at 0.3, 1.3 and 2.3 MHz; every value shrinks by a tenth per point.
class SaveFormats : public ::testing::Test {
protected:
    // The profile sets the engine's formats, ticks, filter and number patterns: Program by
    // default, Library from LibrarySaveFormats. The three points lie at 300000 + (p-1)·1e6 Hz,
    // written 0.3, 1.3 and 2.3 MHz.
    explicit SaveFormats(Profile p = Profile::Program) : ts(p) {
        ts.s.InitGlobals();
        auto& m = ts.m();
        m.Plan.NumPoints = 3;
        m.Plan.StartFreq = 300000;
        m.Plan.StepFreq = 1e6;
        // With these two values the Program header reads "Ref Plane: 20.000 mm" and the Library
        // header "40.000 mm"; the uncorrected output writes 0.000 mm.
        m.Ref.RefPlaneLen = 0.04f;
        m.Ref.EffEr = 4;
        for (int i = 0; i < 3; ++i) {
            // k runs 1, 0.9, 0.8: S11 keeps its angle of -53.13 degrees while its magnitude falls
            // 0.5, 0.45, 0.4, and S22 = j0.123456·0.9 = j0.1111104 is written 0.11111.
            const double k = 1 - 0.1 * i;
            m.Meas.S11[i] = cdouble(0.3, -0.4) * k;
            m.Meas.S21[i] = cdouble(0.0123, 0) * k;
            m.Meas.S12[i] = cdouble(-0.0123, 0) * k;
            m.Meas.S22[i] = cdouble(0, 0.123456) * k;
            // Only the uncorrected output reads S11Raw: a constant 0.1 at zero angle, told apart
            // from the corrected S11 at once.
            m.Meas.S11Raw[i] = cdouble(0.1, 0);
        }
        eng.FormLoad();
        eng.st().Tcomment = "Bench DUT";
    }
    // Text stands for a Touchstone save, updating the comment history before rendering; the
    // data-export checks call FileText directly.
    std::string Text() {
        eng.UpdateCommentHistory();
        return eng.FileText(FixedStamp());
    }
    // Declared before ts and eng, the German locale is in force while both are built and restored
    // only after they are destroyed, so every expected "." shows the files ignore the locale.
    GermanLocale locale;
    TestSession ts;
    SaveMeasEngine eng{ts.s};
};

// The option line has two blanks before the impedance under the Program profile; the Library
// header has one.
const std::string kHeader = "! Bench DUT  07.03.26  14:05\r\n! Ref Plane: 20.000 mm\r\n# MHZ S MA R  50\r\n!\r\n";

TEST_F(SaveFormats, TwoPortTouchstoneWritesAllFourInZones) {
    eng.SelectFormat(SaveFormatOption::TouchstoneS2p);
    EXPECT_EQ(Text(), kHeader +
                          Zoned({"0.3000", "0.50", "-53.13", "1.23E-2", "0.00", "1.23E-2", "180.00", "0.12346", "90.00"}) +
                          Zoned({"1.3000", "0.45", "-53.13", "1.107E-2", "0.00", "1.107E-2", "180.00", "0.11111", "90.00"}) +
                          Zoned({"2.3000", "0.40", "-53.13", "9.84E-3", "0.00", "9.84E-3", "180.00", "0.09876", "90.00"}));
    // The zones as columns: the first value starts at column 15, the line ends in blanks.
    const std::string first = Zoned({"0.3000", "0.50"});
    // "0.3000" fills 6 columns and 8 blanks close its zone, so the second value starts at column
    // 15.
    EXPECT_EQ(first.substr(0, 18), "0.3000        0.50");
}

// The examples of the number formats, one value each: the frequency, the magnitudes of the
// reflections and the transmissions, the phase, and the real and imaginary parts.
TEST_F(SaveFormats, PatternsOfTheFormatTable) {
    // The spec is filled by hand and rendered with AppendDataLine for point 1; touchstone stays at
    // its default, the Touchstone patterns, for the first line and is cleared for the other two.
    MeasWriteSpec layout;
    layout.params = {true, true, true, true};
    layout.NumPoints = 1;
    layout.StartFreq = 12.5e6;
    const cdouble s11 = std::polar(0.5, -45.678 * M_PI / 180), s22 = 0.123456;
    std::string line;
    // Items go S11, S21, S12, S22: S11's magnitude 0.5 becomes "0.50", S22's 0.123456 "0.12346",
    // transmissions 0.0123 and 12.5 become "1.23E-2" and "1.25E1", and phases keep two decimals
    // (-45.678 gives "-45.68").
    AppendDataLine(line, layout, 1, {s11, 0.0123, 12.5, s22});
    EXPECT_EQ(line, Zoned({"12.5000", "0.50", "-45.68", "1.23E-2", "0.00", "1.25E1", "0.00", "0.12346", "0.00"}));
    layout.touchstone = false;
    layout.form = ValueForm::RealImag;
    layout.params = {true, false, false, false};
    line.clear();
    // RealImag writes the frequency as " 12.5 " and each part with a four-decimal mantissa; the
    // exponent is two digits, signed only when negative ("E-02" but "E01").
    AppendDataLine(line, layout, 1, {cdouble(-0.0123, 12.5), 0, 0, 0});
    EXPECT_EQ(line, Zoned({" 12.5 ", "-1.2300E-02", "1.2500E01"}));
    layout.form = ValueForm::LogMagPhase;
    layout.params = {true, true, false, false};
    line.clear();
    // 10^(-15.123456/20) comes back as -15.12346 dB; S21 = 0.5 is -6.0206 dB, written "-6.021E0".
    AppendDataLine(line, layout, 1, {std::pow(10.0, -15.123456 / 20), 0.5, 0, 0});
    EXPECT_EQ(line, Zoned({" 12.5 ", "-15.12346", "0.00", "-6.021E0", "0.00"}));
}

TEST_F(SaveFormats, OnePortTouchstoneHoldsTheTickedParameters) {
    eng.SelectFormat(SaveFormatOption::TouchstoneS1p);
    EXPECT_EQ(eng.st().Check, (std::array<bool, 4>{true, true, false, false}));
    // Choosing S1p ticks S11 and S21 and narrows the filter to *.s1p.
    EXPECT_EQ(eng.Filter(), "All Files (*.*)|*.*|spara_files(*.s1p)|*.s1p|");
    // S11 and S21: five items a line, under the same option line.
    EXPECT_EQ(Text(), kHeader + Zoned({"0.3000", "0.50", "-53.13", "1.23E-2", "0.00"}) +
                          Zoned({"1.3000", "0.45", "-53.13", "1.107E-2", "0.00"}) +
                          Zoned({"2.3000", "0.40", "-53.13", "9.84E-3", "0.00"}));
    // S12 ticked as well joins them; S2p with two unticked writes only the ticked two.
    eng.st().Check[2] = true;
    // Only the first 100 characters are compared, enough to see S12's pair follow S21's on the
    // first line.
    EXPECT_EQ(eng.FileText(FixedStamp()).substr(kHeader.size(), 100),
              Zoned({"0.3000", "0.50", "-53.13", "1.23E-2", "0.00", "1.23E-2", "180.00"}).substr(0, 100));
    eng.SelectFormat(SaveFormatOption::TouchstoneS2p);
    eng.st().Check = {false, false, true, true};
    // With S2p and only S12 and S22 ticked, each line holds the frequency and those two pairs.
    EXPECT_EQ(eng.FileText(FixedStamp()).substr(kHeader.size()), Zoned({"0.3000", "1.23E-2", "180.00", "0.12346", "90.00"}) +
                                                                     Zoned({"1.3000", "1.107E-2", "180.00", "0.11111", "90.00"}) +
                                                                     Zoned({"2.3000", "9.84E-3", "180.00", "0.09876", "90.00"}));
}

TEST_F(SaveFormats, DataExportsHaveNoHeaderAndAPlainFrequency) {
    eng.SelectFormat(SaveFormatOption::RealImag);
    eng.st().Check = {true, true, false, false};
    // Data exports drop the header and write the frequency as " .3 ", without the leading zero;
    // S21's zero imaginary part is "0.0000E00".
    EXPECT_EQ(eng.FileText(FixedStamp()),
              Zoned({" .3 ", "3.0000E-01", "-4.0000E-01", "1.2300E-02", "0.0000E00"}) +
                  Zoned({" 1.3 ", "2.7000E-01", "-3.6000E-01", "1.1070E-02", "0.0000E00"}) +
                  Zoned({" 2.3 ", "2.4000E-01", "-3.2000E-01", "9.8400E-03", "0.0000E00"}));
    eng.SelectFormat(SaveFormatOption::LogMagPhase);
    eng.st().Check = {true, true, false, false};
    // The log magnitudes are 20·log10 of the magnitudes: 0.5 gives -6.0206, 0.45 gives -6.93575,
    // S21's 0.0123 gives about -38.2, written "-3.82E1".
    EXPECT_EQ(eng.FileText(FixedStamp()), Zoned({" .3 ", "-6.0206", "-53.13", "-3.82E1", "0.00"}) +
                                              Zoned({" 1.3 ", "-6.93575", "-53.13", "-3.912E1", "0.00"}) +
                                              Zoned({" 2.3 ", "-7.9588", "-53.13", "-4.014E1", "0.00"}));
    eng.SelectFormat(SaveFormatOption::MagPhase);
    eng.st().Check = {false, false, false, true};
    EXPECT_EQ(eng.FileText(FixedStamp()), Zoned({" .3 ", "0.12346", "90.00"}) + Zoned({" 1.3 ", "0.11111", "90.00"}) +
                                              Zoned({" 2.3 ", "0.09876", "90.00"}));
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
    // " 18.3713855421687 " takes 18 columns, past one zone, so 10 blanks carry it to column 28 and
    // the values start a zone later.
    EXPECT_EQ(t, " 18.3713855421687 " + std::string(10, ' ') + Zoned({"0.50", "-53.13"}));
}

TEST_F(SaveFormats, UncorrectedAndNoTicks) {
    eng.SelectFormat(SaveFormatOption::TouchstoneS1p);
    eng.st().Check = {true, false, false, false};
    // Check6Click(true) switches to the uncorrected data: the reference plane turns to 0.000 mm
    // and S11 is the raw 0.1 at 0 degrees.
    eng.Check6Click(true);
    const std::string t = Text();
    EXPECT_NE(t.find("! Ref Plane: 0.000 mm\r\n"), std::string::npos);
    EXPECT_NE(t.find(Zoned({"0.3000", "0.10", "0.00"})), std::string::npos);
    eng.SelectFormat(SaveFormatOption::MagPhase);
    eng.st().Check = {};
    // With no parameter ticked each line still carries its frequency zone and line end.
    EXPECT_EQ(eng.FileText(FixedStamp()), Zoned({" .3 "}) + Zoned({" 1.3 "}) + Zoned({" 2.3 "}));
}

TEST_F(SaveFormats, SystemImpedanceInTheOptionLine) {
    ts.m().Emb.SysZo = 75;
    eng.SelectFormat(SaveFormatOption::TouchstoneS2p);
    // 75 ohm shows with the same two blanks as 50.
    EXPECT_NE(Text().find("\r\n# MHZ S MA R  75\r\n!\r\n"), std::string::npos);
}

class LibrarySaveFormats : public SaveFormats {
protected:
    LibrarySaveFormats() : SaveFormats(Profile::Library) {}
};

TEST_F(LibrarySaveFormats, SingleTouchstoneOptionAndOwnPatterns) {
    EXPECT_EQ(eng.st().Format, SaveFormatOption::Touchstone);
    EXPECT_EQ(eng.st().Check, (std::array<bool, 4>{true, false, false, false}));
    // The Library profile starts on its single Touchstone option with only S11 ticked and a filter
    // of *.s?p.
    EXPECT_EQ(eng.Filter(), "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|");
    eng.st().Check = {true, true, true, true};
    // The Library header has one blank before 50 and a reference plane of 40.000 mm.
    const std::string lib = "! Bench DUT  07.03.26  14:05\r\n! Ref Plane: 40.000 mm\r\n# MHZ S MA R 50\r\n!\r\n";
    // Fixed decimals for all four magnitudes.
    EXPECT_EQ(Text(), lib +
                          Zoned({"0.3000", "0.50", "-53.13", "0.0123", "0.00", "0.0123", "180.00", "0.12346", "90.00"}) +
                          Zoned({"1.3000", "0.45", "-53.13", "0.01107", "0.00", "0.01107", "180.00", "0.11111", "90.00"}) +
                          Zoned({"2.3000", "0.40", "-53.13", "0.00984", "0.00", "0.00984", "180.00", "0.09876", "90.00"}));
    // The ticked parameters, whichever they are.
    eng.st().Check = {false, true, true, true};
    const std::string three = Zoned({"0.3000", "0.0123", "0.00", "0.0123", "180.00", "0.12346", "90.00"});
    // Only the first line is checked: it starts with S21, the first ticked parameter.
    EXPECT_EQ(eng.FileText(FixedStamp()).substr(lib.size(), three.size()), three);
    // LogMag: five decimals, four for S12.
    eng.SelectFormat(SaveFormatOption::LogMagPhase);
    eng.st().Check = {false, true, true, false};
    ts.m().Meas.S12[0] = 0.0123456; // -38.169756 dB
    const std::string logLine = Zoned({" .3 ", "-38.2019", "0.00", "-38.1698", "0.00"});
    // The comparison keeps just the first line, whose frequency has the data-export form " .3 ".
    EXPECT_EQ(eng.FileText(FixedStamp()).substr(0, logLine.size()), logLine);
}

} // namespace
} // namespace tam::test

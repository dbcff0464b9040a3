// Uncertainty definition files and the look-ups.
#include <gtest/gtest.h>

#include <cmath>

#include "measfiles/core/compare.h"
#include "measfiles/core/uncertainty.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

const std::string kConstRefl = "[REFLECTION]\r\n[RANGEDB]\r\n-60, 0\r\n[FREQ]\r\n1, 100\r\n[MAGDB]\r\n0.05 dB\r\n"
                               "[PHASE]\r\n0.5\r\n";
// The same keywords may share one comma-separated line; [POLY] gives magnitude and phase three
// coefficients each, used as A + B|dB| + C dB², so at -20 dB the phase is 1 + 0.1·20 + 0.002·400 =
// 3.8.
const std::string kPolyTrans = "[TRANSMISSION], [RANGEDB], -100, 30, [FREQ], 0.3, 6000, [MAGDB], [POLY], 0.1, 0.01, 0, "
                               "[PHASE], 1, 0.1, 0.002\r\n";

// Builds a value of exactly db decibels, magnitude 10^(db/20), so AtDb(-20) has magnitude 0.1; the
// angle is 0.3 rad in every call.
cdouble AtDb(double db) { return std::polar(std::pow(10.0, db / 20), 0.3); }

// Text before the first keyword and between blocks is skipped, a space may separate numbers as
// well as a comma, and each kind's rows are numbered from 1 in file order.
TEST(UncertaintyFile, BlocksOfBothKindsInFileOrder) {
    const std::string text = "Instrument table, 2026\r\nnotes\r\n" + kConstRefl + "between\r\n" + kPolyTrans +
                             "[REFLECTION]\r\n[RANGEDB]\r\n-60 10\r\n[FREQ]\r\n100 6000\r\n[MAGDB]\r\nabc\r\n"
                             "[PHASE]\r\n2\r\n";
    UncTable t;
    const auto r = ReadUncertaintyText(text, t);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(t.Loaded);
    ASSERT_EQ(t.ReflCount, 2);
    ASSERT_EQ(t.TransCount, 1);
    const UncertaintyRow& a = t.ReflRows[1];
    EXPECT_EQ(a.RangeLo, -60);
    EXPECT_EQ(a.FStart, 1e6);
    EXPECT_EQ(a.FStop, 100e6);
    EXPECT_FALSE(a.IsPoly);
    EXPECT_FLOAT_EQ(a.MagConst, 0.05f);
    EXPECT_FLOAT_EQ(a.PhaseConst, 0.5f);
    EXPECT_EQ(t.ReflRows[2].MagConst, 0); // no leading number
    EXPECT_EQ(t.ReflRows[2].PhaseConst, 2);
    const UncertaintyRow& p = t.TransRows[1];
    EXPECT_TRUE(p.IsPoly);
    EXPECT_FLOAT_EQ(p.MagB, 0.01f);
    EXPECT_FLOAT_EQ(p.PhaseC, 0.002f);
}

// A misspelt keyword is KeywordError, while a block cut short or a word where a number belongs is
// Failed and its message names the line; either way Loaded stays false, yet blocks finished
// earlier stay counted, as CutShort keeps one.
TEST(UncertaintyFile, FailuresAndTheirKinds) {
    struct Case {
        const char* name;
        std::string text;
        UncReadResult::Status status;
        int reflKept;
    } cases[] = {
        {"WrongKeyword", "[REFLECTION]\n[RANGEDB]\n-60, 0\n[FREQS]\n1, 100\n", UncReadResult::Status::KeywordError, 0},
        {"CutShort", kConstRefl + "[REFLECTION]\n[RANGEDB]\n-60, 0\n[FREQ]\n1\n", UncReadResult::Status::Failed, 1},
        {"WordForNumber", "[REFLECTION]\n[RANGEDB]\nlow, 0\n", UncReadResult::Status::Failed, 0},
    };
    for (const auto& c : cases) {
        UncTable t;
        const auto r = ReadUncertaintyText(c.text, t);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_FALSE(t.Loaded) << c.name;
        EXPECT_EQ(t.ReflCount, c.reflKept) << c.name;
        if (c.status == UncReadResult::Status::Failed) {
            EXPECT_NE(r.error.find("Line "), std::string::npos) << r.error;
        }
    }
    // Lower-case kind keywords are skipped with their block's items.
    UncTable t;
    ASSERT_TRUE(ReadUncertaintyText("[Reflection]\n[RANGEDB]\n-60, 0\n[FREQ]\n1, 100\n[MAGDB]\n9\n[PHASE]\n9\n" +
                                        kConstRefl,
                                    t)
                    .ok());
    // The skipped block's 9s never reach the table: the only row is the following kConstRefl with
    // its 0.05.
    EXPECT_EQ(t.ReflCount, 1);
    EXPECT_FLOAT_EQ(t.ReflRows[1].MagConst, 0.05f);
}

// The reflection array holds twenty blocks; the twenty-first fails the read after the first twenty
// are stored.
TEST(UncertaintyFile, TwentyFirstBlockFailsKeepingTwenty) {
    std::string text;
    for (int i = 0; i < 21; ++i) text += kConstRefl;
    UncTable t;
    const auto r = ReadUncertaintyText(text, t);
    EXPECT_EQ(r.status, UncReadResult::Status::Failed);
    EXPECT_EQ(t.ReflCount, 20);
    EXPECT_FALSE(t.Loaded);
    // Twenty blocks are fine.
    text.resize(text.size() - kConstRefl.size());
    EXPECT_TRUE(ReadUncertaintyText(text, t).ok());
}

// Each read empties the table first, so a second file with no transmission block leaves TransCount
// at 0 and transmission look-ups fall back to the uncovered 200.
TEST(UncertaintyFile, ALoadStartsFromAnEmptyTable) {
    UncTable t;
    ASSERT_TRUE(ReadUncertaintyText(kConstRefl + kPolyTrans, t).ok());
    ASSERT_TRUE(ReadUncertaintyText(kConstRefl, t).ok());
    EXPECT_EQ(t.TransCount, 0);
    EXPECT_EQ(TransUnc(t, 1e9, AtDb(-10)).mag, 200);
    EXPECT_FALSE(TransUnc(t, 1e9, AtDb(-10)).covered);
}

// A look-up takes the first row in file order whose frequency and dB bounds, both inclusive, hold
// the point; the overlapping second row answers only outside the first, as at 100.001 MHz, 0.5 dB
// or -100 dB.
TEST(UncertaintyLookUp, BoundsOrderAndPolynomials) {
    UncTable t;
    // Row 1: 1 to 100 MHz, -60 to 0 dB; row 2 overlaps it and comes second.
    ASSERT_TRUE(ReadUncertaintyText(kConstRefl + "[REFLECTION] ,[RANGEDB], -100, 10, [FREQ], 0.3, 6000, [MAGDB], 1,"
                                                 "[PHASE], 3\n" + kPolyTrans,
                                    t)
                    .ok());
    struct Case {
        double f, db;
        float mag, phase;
    } refl[] = {{1e6, -30, 0.05f, 0.5f}, {100e6, -30, 0.05f, 0.5f}, {50e6, -60, 0.05f, 0.5f}, {50e6, 0, 0.05f, 0.5f},
                {100.001e6, -30, 1, 3},  {50e6, 0.5, 1, 3},           {50e6, -100, 1, 3}};
    for (const auto& c : refl) {
        const UncLookup u = ReflUnc(t, c.f, AtDb(c.db));
        EXPECT_TRUE(u.covered);
        EXPECT_FLOAT_EQ(u.mag, c.mag) << c.f << " " << c.db;
        EXPECT_FLOAT_EQ(u.phase, c.phase) << c.f << " " << c.db;
    }
    // 7 GHz lies above both rows' 6000 MHz limit, giving the uncovered fallback of 200 and 360.
    const UncLookup none = ReflUnc(t, 7e9, AtDb(-10));
    EXPECT_FALSE(none.covered);
    EXPECT_EQ(none.mag, 200);
    EXPECT_EQ(none.phase, 360);
    // Polynomials in the magnitude: 0.1 + 0.01 |dB| gives 0.3 at either sign.
    EXPECT_NEAR(TransUnc(t, 1e9, AtDb(-20)).mag, 0.3, 1e-6);
    EXPECT_NEAR(TransUnc(t, 1e9, AtDb(20)).mag, 0.3, 1e-6);
    EXPECT_NEAR(TransUnc(t, 1e9, AtDb(-20)).phase, 1 + 2 + 0.8, 1e-5);
    // With a square term, 0.1 + 0.01·20 + 0.001·400 = 0.7 at both +20 and -20 dB, since squaring
    // drops the sign.
    t.TransRows[1].MagC = 0.001f;
    EXPECT_NEAR(TransUnc(t, 1e9, AtDb(20)).mag, 0.7, 1e-6);
    EXPECT_NEAR(TransUnc(t, 1e9, AtDb(-20)).mag, 0.7, 1e-6);
    UncTable empty;
    EXPECT_EQ(ReflUnc(empty, 1e9, AtDb(-10)).mag, 200);
}

// The fake dialog answers are used in order: the good file for button 1, the bad-keyword and
// cut-short files for button 2, then an empty path that cancels.
TEST(UncertaintyButtons, BoxesTitlesAndDoneColour) {
    TempDocs docs;
    TestSession ts;
    ts.s.InitGlobals();
    CompareDataEngine eng(ts.s);
    eng.FormLoad();
    const std::string good = docs.path() + "/good.dat", bad = docs.path() + "/bad.dat", cut = docs.path() + "/cut.dat";
    WriteAll(good, kConstRefl);
    WriteAll(bad, "[REFLECTION]\n[RANGE]\n");
    WriteAll(cut, "[TRANSMISSION]\n[RANGEDB]\n1\n");
    ts.dialogs.fileAnswers = {good, bad, cut, ""};
    eng.LoadUncertainty(1);
    EXPECT_TRUE(eng.st().InstUncTable.Loaded);
    EXPECT_EQ(eng.st().Command1BackColour, ts.m().Col.DoneColour);
    EXPECT_EQ(ts.dialogs.shown[0].kind, "FileOpen");
    EXPECT_EQ(ts.dialogs.shown[0].text, "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|");
    // "[RANGE]" is not a known keyword, so the keyword box shows with no title and button 2's
    // colour stays 0.
    eng.LoadUncertainty(2);
    ASSERT_EQ(ts.dialogs.shown.back().kind, "MsgBox");
    EXPECT_EQ(ts.dialogs.shown.back().text, kUncKeywordMessage);
    EXPECT_EQ(ts.dialogs.shown.back().title, "");
    EXPECT_EQ(eng.st().Command2BackColour, 0);
    // The cut-short file instead gets a titled exclamation box and leaves the reference table
    // unloaded.
    eng.LoadUncertainty(2);
    EXPECT_EQ(ts.dialogs.shown.back().title, "Load Ref uncertainty");
    EXPECT_EQ(ts.dialogs.shown.back().icon, MsgIcon::Exclamation);
    EXPECT_FALSE(eng.st().RefUncTable.Loaded);
    const size_t before = ts.dialogs.shown.size();
    // Cancelling adds only the file dialog, with no box, and keeps the table loaded earlier.
    eng.LoadUncertainty(1); // cancelled
    EXPECT_EQ(ts.dialogs.shown.size(), before + 1);
    EXPECT_TRUE(eng.st().InstUncTable.Loaded);
}

} // namespace
} // namespace tam::test

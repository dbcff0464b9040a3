// A calibration file written by hand from the format's listing (tests/data/calfile/
// by_position.cal, made by make_by_position.py beside it): 2 points, 3 saved points, an unknown-
// thru calibration. Each number is coded by where it stands, so reading it must put every value
// into the field the listing names there, and writing it back must give the same bytes. The
// writer and reader share their section templates; only a file made apart from them shows an
// order both get wrong.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "appcore/cal_file_fixture.h"
#include "model/textfmt.h"
#include "platform/text_file.h"

namespace tam::test {
namespace {

// Each test checks a model field against the file item at that field's place. The place is a
// keyword line, a line offset after it and a comma-separated item index.
class ByPosition : public ::testing::Test {
  protected:
    // A failed assertion here ends the test before its body runs, so every body starts from a
    // model the file loaded with no report.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ReadTextFile(std::string(TAMBREL_TEST_DATA) + "/calfile/by_position.cal", file, error))
            << error;
        lines = SplitLines(file);
        ASSERT_EQ(ReadCalFile(t.s, file), CalReadResult::Loaded);
        ASSERT_TRUE(t.dialogs.shown.empty());
    }
    DataModel& m() { return t.m(); }

    // Item j of the record `offset` lines after the keyword.
    std::string Item(const std::string& keyword, int offset, int j = 0) const {
        const int at = KeywordLine(lines, keyword);
        EXPECT_GE(at, 0) << keyword;
        std::string line = lines.at(at + offset);
        // Each pass drops the text up to and including the next comma. For "a,b,c,d" and j = 2 the
        // loop leaves "c,d", and the cut below returns "c".
        for (; j > 0; --j)
            line = line.substr(line.find(',') + 1);
        // With no comma left, find gives npos and the whole remaining text is returned.
        return line.substr(0, line.find(','));
    }
    double Num(const std::string& keyword, int offset, int j = 0) const {
        return LeadingNumber(Item(keyword, offset, j));
    }
    cdouble Pair(const std::string& keyword, int offset, int j = 0) const {
        return {Num(keyword, offset, j), Num(keyword, offset, j + 1)};
    }
    // Drops the first and last characters, the quotes around a written string.
    std::string Text(const std::string& keyword, int offset) const {
        const std::string item = Item(keyword, offset);
        return item.substr(1, item.size() - 2);
    }

    CalFileSession t;
    std::string file;
    std::vector<std::string> lines;
    static constexpr int N = 2, S = 3;
};

// Every byte of the hand-made file must come back from the loaded model, so the writer puts each
// value exactly where the reader took it from.
TEST_F(ByPosition, WritingBackGivesTheSameBytes) { EXPECT_EQ(WriteCalFile(t.s), file); }

TEST_F(ByPosition, PlanEnhancementImpedanceAndTimeDomain) {
    const std::string sp = "[sweepplan]", en = "[enhancement]", zo = "[systemimpedance]", td = "[TDR]";
    EXPECT_EQ(m().Plan.NumPoints, N);
    EXPECT_EQ(m().Enh.NumAverages, Num(sp, 1, 2));
    EXPECT_EQ(m().Plan.StartFreq, Num(sp, 1, 3));
    EXPECT_EQ(m().Plan.StopFreq, Num(sp, 1, 4));
    EXPECT_EQ(m().Plan.StepFreq, Num(sp, 1, 5));

    EXPECT_EQ(m().Plan.CWTime, Num(en, 5, 1));
    EXPECT_EQ(m().Cal.CalType, Text(en, 6));
    EXPECT_EQ(m().Run.SweepStatusText, Text(en, 8));
    EXPECT_EQ(m().Disp.DisplayMode, Text(en, 10));
    EXPECT_EQ(m().Disp.MemMathOp, Text(en, 11));
    EXPECT_EQ(m().Plan.TestLevel, Num(en, 12, 0));
    EXPECT_EQ(m().Plan.EnhReserved, Num(en, 12, 1));
    EXPECT_EQ(m().Plan.CalLevel, Num(en, 12, 2));
    EXPECT_EQ(m().Plan.CalAverages, Num(en, 12, 3));
    EXPECT_EQ(m().Ref.RefPlaneUnits, Text(en, 13));
    const auto& r = m().Ref;
    const std::array<std::array<double, 2>, 5> refs = {{{r.RefPlaneLen, r.RefPlaneDelay},
                                                        {r.RefLenS11, r.RefDelayS11},
                                                        {r.RefLenS21, r.RefDelayS21},
                                                        {r.RefLenS22, r.RefDelayS22},
                                                        {r.RefLenS12, r.RefDelayS12}}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(refs[i][0], Num(en, 14 + i, 0)) << i;
        EXPECT_EQ(refs[i][1], Num(en, 14 + i, 1)) << i;
    }
    EXPECT_EQ(m().Disp.DisplayLayout, Text(en, 19));
    EXPECT_EQ(m().Ref.EffEr, Num(en, 20));
    EXPECT_EQ(m().Plan.ExtraSettle, Num("[extrasynthsettling]", 1));

    EXPECT_EQ(m().Emb.SysZo, Num(zo, 1));
    const auto& d = m().Meas;
    for (int p = 0; p < N; ++p) {
        const std::array<const CVec*, 4> conv = {&d.MemConvS11, &d.MemConvS12, &d.MemConvS21, &d.MemConvS22};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ((*conv[i])[p], Pair(zo, 3 + 4 * p + i)) << p << " " << i;
    }

    EXPECT_EQ(m().TD.TDWindow, Text(td, 1));
    EXPECT_EQ(m().TD.TDTermRes, Num(td, 2));
    EXPECT_EQ(m().TD.TDTermination, Text(td, 3));
    EXPECT_EQ(m().TD.TDStart, Num(td, 5));
    EXPECT_EQ(m().TD.TDStop, Num(td, 6));
}

TEST_F(ByPosition, ErrorTermsAndTheirBackupInTheListedOrder) {
    const std::string et = "[errorterms]", ip = "[interpolation]";
    const ErrorTermSet& e = m().Terms;
    const MeasuredData& d = m().Meas;
    const std::array<const CVec*, 9> blockA = {&e.ED,  &e.ERT, &e.ES,  &e.EX, &e.ETT,
                                               &d.S11, &d.S22, &d.S21, &d.S12};
    const std::array<const CVec*, 13> blockB = {&e.EDRev,    &e.ERTRev,   &e.ESRev,   &e.EXRev,   &e.ETTRev,
                                                &e.EL,       &e.ELRev,    &e.IsoFwd0, &e.IsoRev0, &e.IsoFwdP1,
                                                &e.IsoRevP1, &e.IsoFwdP2, &e.IsoRevP2};
    // Each C line holds the unknown-thru terms in the order 1, 4, 2, 3, forward on the first line
    // and reverse on the second. So i = 5 is kUTRev4, read from items 2 and 3 of the second line.
    const std::array<int, 8> ut = {kUTFwd1, kUTFwd4, kUTFwd2, kUTFwd3, kUTRev1, kUTRev4, kUTRev2, kUTRev3};
    for (int p = 0; p < N; ++p) {
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ((*blockA[i])[p], Pair(et, 1 + 9 * p + i)) << "A " << p << " " << i;
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ((*blockB[i])[p], Pair(et, 1 + 9 * N + 13 * p + i)) << "B " << p << " " << i;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(e.Term(ut[i])[p], Pair(et, 1 + 22 * N + 2 * p + i / 4, 2 * (i % 4)))
                << "C " << p << " " << i;
        EXPECT_EQ(e.UTRoot[p], Pair(et, 1 + 24 * N + p)) << "D " << p;
    }

    EXPECT_EQ(e.SavedStartFreq, Num(ip, 2, 0));
    EXPECT_EQ(e.SavedStopFreq, Num(ip, 2, 1));
    EXPECT_EQ(e.SavedNumPoints, S);
    EXPECT_EQ(e.SavedStepFreq, Num(ip, 2, 3));
    const std::array<int, 18> saved = {kED,      kERT,     kES,       kEX,       kETT,      kEDRev,
                                       kERTRev,  kESRev,   kEXRev,    kETTRev,   kEL,       kELRev,
                                       kIsoFwd0, kIsoRev0, kIsoFwdP1, kIsoRevP1, kIsoFwdP2, kIsoRevP2};
    for (int p = 0; p < S; ++p) {
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(e.SavedTerms[saved[i]][p], Pair(ip, 3 + 18 * p + i)) << "saved " << p << " " << i;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(e.SavedTerms[ut[i]][p], Pair(ip, 3 + 18 * S + 2 * p + i / 4, 2 * (i % 4)))
                << "saved C " << p << " " << i;
        EXPECT_EQ(e.SavedTerms[kUTRoot][p], Pair(ip, 3 + 20 * S + p)) << "saved D " << p;
    }
}

TEST_F(ByPosition, DisplayDataMarkersLimitsAndDisplay) {
    const std::string dd = "[displaydata]", mk = "[markers]", li = "[limits]", di = "[display]";
    const TraceTables& tr = m().Trace;
    for (int c = 1; c <= 4; ++c) {
        const DisplayChannel& ch = m().Disp.GraphSet[c];
        const int base = 1 + (c - 1) * (8 + 5 * N);
        EXPECT_EQ(ch.Units, Text(dd, base));
        EXPECT_EQ(ch.RefValue, Num(dd, base + 1, 0));
        EXPECT_EQ(ch.RefPos, Num(dd, base + 1, 1));
        EXPECT_EQ(ch.ScalePerDiv, Num(dd, base + 1, 2));
        EXPECT_EQ(ch.Parameter, Text(dd, base + 2));
        EXPECT_EQ(ch.Format, Text(dd, base + 3));
        EXPECT_EQ(ch.MemParameter, Text(dd, base + 6));
        for (int p = 1; p <= N; ++p) {
            const int at = base + 8 + 5 * (p - 1);
            for (int plane = 0; plane < 2; ++plane) {
                // The plotted, memory, limit and smoothed lines each hold two items, one per
                // plane; the fifth line holds one reserved value.
                EXPECT_EQ(tr.DispValues(c, p, plane), Num(dd, at, plane)) << c << " " << p;
                EXPECT_EQ(tr.MemData(c, p, plane), Num(dd, at + 1, plane)) << c << " " << p;
                EXPECT_EQ(tr.LimitValues(c, p, plane), Num(dd, at + 2, plane)) << c << " " << p;
                EXPECT_EQ(tr.DispValuesSmooth(c, p, plane), Num(dd, at + 3, plane)) << c << " " << p;
            }
            EXPECT_EQ(tr.DispReserved(c, p), Num(dd, at + 4)) << c << " " << p;
        }
    }

    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(m().Mark.MarkerSettings[k].Point, Num(mk, 4 * k)) << k;

    for (int n = 3; n <= 16; ++n)
        EXPECT_EQ(LeadingNumber(t.settings.LimitsSetText(n)), Num(li, n - 1)) << n;
    // The new-limit ticks stand in the order 1, 3, 11, 28, 38, 37, with 38 before 37.
    const std::array<int, 6> newLimits = {1, 3, 11, 28, 38, 37};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.settings.NewLimitsSetCheck(newLimits[i]), Num(li, 16 + i)) << i;
    const std::array<int, 11> limits = {7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(t.settings.LimitsSetCheck(limits[i]), Num(li, 22 + i)) << i;

    const ColourScheme& col = m().Col;
    EXPECT_EQ(m().Disp.ActiveChannel, Num(di, 1));
    const std::array<int32_t, 7> colours = {col.ColGraphBack, col.ColGrid,    col.ColData, col.ColMemory,
                                            col.ColText,      col.ColOutline, col.ColLimit};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(colours[i], Num(di, 2 + i)) << i;
    EXPECT_EQ(t.shell.LabelText(), Text(di, 9));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(t.shell.LabelCheck(n), Num(di, 9 + n)) << n;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(col.LabelHistory[i], Text(di, 13 + i)) << i;
    EXPECT_EQ(col.ColFormBack, Num(di, 19));
    EXPECT_EQ(col.ColButton, Num(di, 20));
    EXPECT_EQ(col.DoneColour, Num(di, 21));
}

TEST_F(ByPosition, BothKitsAndTheThru) {
    const std::string ck = "[calkit]";
    for (int port = 0; port < 2; ++port) {
        const CalKitPort& k = port == 0 ? m().P1 : m().P2;
        const int base = 1 + 208 * port;
        EXPECT_EQ(k.KitName, Text(ck, base));
        EXPECT_EQ(k.ShortOffset, Num(ck, base + 2, 0));
        EXPECT_EQ(k.ShortDelay, Num(ck, base + 2, 1));
        EXPECT_EQ(k.OpenOffset, Num(ck, base + 2, 2));
        EXPECT_EQ(k.OpenDelay, Num(ck, base + 2, 3));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(k.OpenC[i], Num(ck, base + 2, 4 + i)) << i;
        EXPECT_EQ(k.ShortL, Num(ck, base + 3));
        EXPECT_EQ(k.ShortLoss, Num(ck, base + 4, 0));
        EXPECT_EQ(k.OpenLoss, Num(ck, base + 4, 1));
        // Rows 0, 1 and 200 are the first, second and last of a block's load rows. The file gives
        // frequencies in MHz and the model holds them in Hz, hence the factor 1e6.
        for (int row : {0, 1, 200}) {
            EXPECT_EQ(k.LoadData[row][0], Num(ck, base + 7 + row, 0) * 1e6) << port << " " << row;
            EXPECT_EQ(k.LoadData[row][1], Num(ck, base + 7 + row, 1)) << port << " " << row;
            EXPECT_EQ(k.LoadData[row][2], Num(ck, base + 7 + row, 2)) << port << " " << row;
        }
    }
    for (int row : {0, 100, 200})
        for (int j = 0; j < 9; ++j)
            EXPECT_EQ(m().ThruData[row][j], Num(ck, 418 + row, j) * (j == 0 ? 1e6 : 1)) << row << " " << j;
    EXPECT_EQ(m().Cal.EnhIso, 1);
    // The line after the last thru row, 618, holds the isolation flag as a bare 1.
    EXPECT_EQ(Item(ck, 619), "1");
}

} // namespace
} // namespace tam::test

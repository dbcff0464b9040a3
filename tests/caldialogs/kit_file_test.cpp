/*
 * Exercises the kit-file reader and writer, the standard-data readers, the phase-slope length and
 * the ideal thru model. Reader cases form one parameter table. Each case builds its text from the
 * KitHead and Rows fixtures, picks how the thru block is taken, and gives the expected outcome
 * plus a fragment the error must contain. Writer tests pin golden text for the Editor and Store
 * layouts, then check that a write, read, write cycle settles into text and values that stop
 * changing. The phase and thru tests trace worked figures on the 201-row grid of 0.3 MHz plus k
 * times 30 MHz.
 */
#include "caldialogs/core/kit_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "caldialogs/kit_fixture.h"
#include "model/complex_math.h"

namespace tam {
namespace {

using test::KitHead;
using test::Rows;

// Flag lines quoted as the editor writes them; the library layout writes #TRUE# and #FALSE#, and
// the reader takes both.
const std::string kFalse = "\"False\"\r\n";
const std::string kTrue = "\"True\"\r\n";

// One reader case: `what` names it in output and in the generated test name, and `errorPart` is
// looked for only when `ok` is false, so passing cases leave it empty.
struct ReadCase {
    const char* what;
    std::string text;
    ThruBlock thru;
    bool ok;
    const char* errorPart; // part of the failure's description
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class KitReadTable : public ::testing::TestWithParam<ReadCase> {};

// Success must match `ok`; on failure the error only has to contain the fragment, so the wording
// around it may change.
TEST_P(KitReadTable, LoadsOrFailsWithItsReason) {
    const ReadCase& c = GetParam();
    const ReadOutcome<KitFile> r = ReadKitFile(c.text, c.thru);
    EXPECT_EQ(bool(r), c.ok) << c.what << ": " << r.error;
    if (!c.ok) {
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << c.what << ": " << r.error;
    }
}

// A block whose row `bad` (0-based) repeats the previous frequency.
std::string FlatRows(int cols, int bad) {
    std::string rows = Rows(cols);
    size_t at = 0;
    // Each pass steps past one CRLF, so after `bad` passes `at` is the first character of row
    // `bad`.
    for (int k = 0; k < bad; ++k) at = rows.find("\r\n", at) + 2;
    // The frequency ends at the row's first comma, so only that field is replaced and the value
    // columns stay.
    const size_t end = rows.find(',', at);
    // Writes row bad-1's frequency as Rows writes it: "0.3" for row 0, otherwise std::to_string.
    // For bad = 100 that is 0.3 + 30 x 99 = 2970.3, printed "2970.300000", exactly as row 99.
    rows.replace(at, end - at, bad == 1 ? "0.3" : std::to_string(0.3 + 30.0 * (bad - 1)));
    return rows;
}

// Items run: name, male flag, eight numbers, L, the two losses, load flag and block, thru flag and
// block, then the Short/Open flag with its two blocks, and EOF. A flag slot holding EOF or a
// number is a type mismatch, and a block that runs out is end of file. A 202nd load row lands
// where the thru flag is due and reads as a type mismatch. EOF in place of item 10 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Files, KitReadTable,
    ::testing::Values(
        ReadCase{"all false", KitHead() + kFalse + kFalse + kFalse + "EOF\r\n", ThruBlock::Read, true, ""},
        ReadCase{"EOF at item 10", KitHead() + kFalse + kFalse + "EOF\r\n", ThruBlock::Read, true, ""},
        ReadCase{"library flags", KitHead("#TRUE#") + "#TRUE#\r\n" + Rows(3) + "#FALSE#\r\nEOF\r\n",
                 ThruBlock::Read, true, ""},
        ReadCase{"every block", KitHead() + kTrue + Rows(3) + kTrue + Rows(9) + kTrue + Rows(3) + Rows(3) + "EOF\r\n",
                 ThruBlock::Read, true, ""},
        ReadCase{"EOF at the thru flag", KitHead() + kFalse + "EOF\r\n", ThruBlock::Read, false, "type mismatch"},
        ReadCase{"EOF at the load flag", KitHead() + "EOF\r\n", ThruBlock::Read, false, "type mismatch"},
        ReadCase{"number as a flag", KitHead() + "0\r\n" + kFalse + kFalse + "EOF\r\n", ThruBlock::Read, false,
                 "type mismatch"},
        ReadCase{"load block one row long", KitHead() + kTrue + Rows(3, 202) + kFalse + "EOF\r\n", ThruBlock::Read,
                 false, "type mismatch"},
        ReadCase{"ends in the load block", KitHead() + kTrue + Rows(3, 150), ThruBlock::Read, false, "end of file"},
        ReadCase{"ends in the thru block", KitHead() + kFalse + kTrue + Rows(9, 200), ThruBlock::Read, false,
                 "end of file"},
        ReadCase{"ends in the short block", KitHead() + kFalse + kFalse + kTrue + Rows(3, 100), ThruBlock::Read,
                 false, "end of file"},
        ReadCase{"ends in the open block", KitHead() + kFalse + kFalse + kTrue + Rows(3) + Rows(3, 7),
                 ThruBlock::Read, false, "end of file"},
        ReadCase{"ends before item 10", KitHead() + kFalse + kFalse, ThruBlock::Read, false, "end of file"},
        ReadCase{"no losses item (older layout)", KitHead().substr(0, KitHead().rfind("0.5")) + kFalse + kFalse +
                                                      "EOF\r\n",
                 ThruBlock::Read, false, "type mismatch"},
        // No value is checked: frequencies that repeat or fall load as they stand.
        ReadCase{"equal frequencies", KitHead() + kTrue + FlatRows(3, 1) + kFalse + kFalse + "EOF\r\n",
                 ThruBlock::Read, true, ""},
        ReadCase{"falling thru frequency", KitHead() + kFalse + kTrue + FlatRows(9, 201 - 1) + "EOF\r\n",
                 ThruBlock::Read, true, ""},
        ReadCase{"value beyond single range", KitHead() + kTrue + "0.3,1E39,0\r\n" + Rows(3).substr(Rows(3).find('\n') + 1) +
                                                  kFalse + "EOF\r\n",
                 ThruBlock::Read, false, "out of range"},
        ReadCase{"frequency beyond single range in Hz", KitHead() + kTrue + Rows(3, 200) + "1E36,0,0\r\n" + kFalse +
                                                            "EOF\r\n",
                 ThruBlock::Read, false, "out of range"},
        // Port 2 passes the thru block over line by line, whatever the lines hold.
        ReadCase{"port 1 reads the thru lines", KitHead() + kFalse + kTrue + std::string(201 * 3, 'x') + "EOF\r\n",
                 ThruBlock::Read, false, "type mismatch"},
        ReadCase{"port 2 skips thru lines", [] {
                     // Lines of plain "x": under SkipLines the 201 thru lines are passed over
                     // without being parsed, while the port 1 case reads the same kind of text and
                     // fails.
                     std::string lines;
                     for (int i = 0; i < 201; ++i) lines += "x\r\n";
                     return KitHead() + kFalse + kTrue + lines + "EOF\r\n";
                 }(),
                 ThruBlock::SkipLines, true, ""},
        ReadCase{"port 2, thru block short", KitHead() + kFalse + kTrue + Rows(9, 200), ThruBlock::SkipLines, false,
                 "end of file"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores, so the description
        // keeps just its letters and digits; "EOF at item 10" becomes "EOFatitem10".
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// Every block is present, each with its own base value (load 0.5, thru 0.25, short 0.75, open
// 0.5), so a block read into the wrong field shows. The Short/Open flag is written "true" in lower
// case and still reads as true.
TEST(KitFileRead, TakesEveryItemIntoItsField) {
    const ReadOutcome<KitFile> r = ReadKitFile(
        KitHead() + kTrue + Rows(3) + kTrue + Rows(9, 201, 0.25) + "\"true\"\r\n" + Rows(3, 201, 0.75) + Rows(3) +
            "EOF\r\n",
        ThruBlock::Read);
    ASSERT_TRUE(r) << r.error;
    const KitFile& f = *r.value;
    const CalKitPort& k = f.port;
    EXPECT_EQ(k.KitName, "Test kit");
    EXPECT_TRUE(k.KitMale);
    EXPECT_EQ(k.ShortOffset, 0.001f);
    EXPECT_DOUBLE_EQ(k.ShortDelay, 3.33564095198152E-12);
    EXPECT_EQ(k.OpenOffset, 0.002f);
    EXPECT_DOUBLE_EQ(k.OpenDelay, 6.67128190396304E-12);
    EXPECT_EQ(k.OpenC, (std::array<double, 4>{2.5E-15, 2.9E-25, -1E-35, 2.4E-46}));
    EXPECT_DOUBLE_EQ(k.ShortL, 1e-12);
    EXPECT_DOUBLE_EQ(k.ShortLoss, 0.5);
    EXPECT_DOUBLE_EQ(k.OpenLoss, 0.25);
    EXPECT_TRUE(k.LoadAvail);
    // shortOpenFlag records that item 10 was present; ShortOpenAvail holds its value.
    EXPECT_TRUE(f.thru);
    EXPECT_TRUE(f.shortOpenFlag);
    EXPECT_TRUE(k.ShortOpenAvail);
    // MHz read into single precision, then held as Hz in single precision.
    EXPECT_EQ(k.LoadData[0][0], 300000.0f);
    // Row 200 is written 6000.300032 MHz; its single-precision Hz value is compared exactly, with
    // no tolerance.
    EXPECT_EQ(k.LoadData[200][0], 6000300032.0f);
    EXPECT_EQ(f.thruData[200][0], 6000300032.0f);
    // Rows puts base + k/1000 in odd columns and its negative in even ones, so load row 3 gives
    // 0.503 and -0.503.
    EXPECT_EQ(k.LoadData[3][1], 0.503f);
    EXPECT_EQ(k.LoadData[3][2], -0.503f);
    EXPECT_EQ(f.thruData[0][8], -0.25f);
    EXPECT_EQ(k.ShortData[1][1], 0.751f);
    EXPECT_EQ(k.OpenData[1][1], 0.501f);
}

TEST(KitFileRead, EndMarkAtItemTenMeansNoShortOpenFlag) {
    // A #TRUE# thru flag follows a quoted load flag, so both spellings mix in one file. SkipLines
    // passes over the nine-column rows, then EOF stands at item 10.
    const auto r = ReadKitFile(KitHead() + kFalse + "#TRUE#\r\n" + Rows(9) + "EOF\r\n", ThruBlock::SkipLines);
    ASSERT_TRUE(r) << r.error;
    EXPECT_FALSE(r.value->shortOpenFlag);
    EXPECT_TRUE(r.value->thru);
    EXPECT_EQ(r.value->thruData[0][0], 0.0f); // skipped, not stored
}

// A path under a folder that does not exist: the load fails through the outcome, whose error text
// must not be empty.
TEST(KitFileRead, UnreadableFileFailsWithItsReason) {
    const auto r = LoadKitFile("/nonexistent/folder/x.kit", ThruBlock::Read);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error.empty());
}

// A kit with every field away from its default. The name holds double quotes, which the writer
// turns into single ones. Thru columns 4 and 6 cycle with i % 7, so row 200 holds 0.1 x 4 = 0.4.
KitFile SampleKit() {
    KitFile f;
    CalKitPort& k = f.port;
    k.KitName = "Lab \"N\" kit";
    k.KitMale = false;
    k.ShortOffset = 0.0125f;
    k.ShortDelay = 4.25e-11;
    k.OpenOffset = 0.00375f;
    k.OpenDelay = 1.5e-11;
    k.OpenC = {2.5e-15, 2.9e-25, -1e-35, 2.4e-46};
    k.ShortL = 3.5e-12;
    k.ShortLoss = 1.25;
    k.OpenLoss = 2.5;
    for (int i = 0; i < kKitRows; ++i) {
        const float hz = static_cast<float>(KitGridFreq(i));
        k.LoadData[i] = {hz, 0.01f * i, -0.02f};
        k.ShortData[i] = {hz, -1.0f, 0.001f * i};
        k.OpenData[i] = {hz, 1.0f, -0.001f * i};
        f.thruData[i] = {hz, 0, 0, 0.9f, 0.1f * (i % 7), 0.9f, 0.1f * (i % 7), 0, 0};
    }
    return f;
}

// With no block flagged, the editor layout is nine records: name, male flag, the eight numbers, L,
// the losses, three false flags and EOF. Zeros print as "0" and OpenC in short E notation.
TEST(KitFileWrite, AllFalseKitIsNineRecords) {
    KitFile f;
    f.port.KitName = "Empty";
    f.port.KitMale = true;
    f.port.OpenC = {2.5e-15, 2.9e-25, -1e-35, 2.4e-46};
    EXPECT_EQ(WriteKitFile(f, KitLayout::Editor),
              "\"Empty\"\r\n\"True\"\r\n0,0,0,0,2.5E-15,2.9E-25,-1E-35,2.4E-46\r\n0\r\n0,0\r\n"
              "\"False\"\r\n\"False\"\r\n\"False\"\r\nEOF\r\n");
}

// Frequencies go back out in MHz (0.3, 30.3, ... 6000.300032). Load column 1 is 0.01 x i, so row
// 200 holds 2. With ShortOpenAvail left false, the thru and Short/Open flags both print "False"
// before EOF.
TEST(KitFileWrite, EditorLayoutGolden) {
    KitFile f = SampleKit();
    f.port.LoadAvail = true;
    const std::string text = WriteKitFile(f, KitLayout::Editor);
    const std::string head = "\"Lab 'N' kit\"\r\n\"False\"\r\n"
                             "0.0125,4.25E-11,0.00375,1.5E-11,2.5E-15,2.9E-25,-1E-35,2.4E-46\r\n"
                             "3.5E-12\r\n1.25,2.5\r\n\"True\"\r\n0.3,0,-0.02\r\n30.3,0.01,-0.02\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\r\n6000.300032,2,-0.02\r\n\"False\"\r\n\"False\"\r\nEOF\r\n"), std::string::npos);
}

// The store layout writes #TRUE#/#FALSE# flags and no item 10, so the last thru row goes straight
// to EOF even though ShortOpenAvail is set.
TEST(KitFileWrite, StoreLayoutUsesLibraryFlagsSinglesAndNoShortOpenFlag) {
    KitFile f = SampleKit();
    f.thru = true;
    f.port.ShortOpenAvail = true; // the store has no place for it
    const std::string text = WriteKitFile(f, KitLayout::Store);
    const std::string head = "\"Lab 'N' kit\"\r\n#FALSE#\r\n"
                             "0.0125,4.25E-11,0.00375,1.5E-11,2.5E-15,2.9E-25,-1E-35,2.4E-46\r\n"
                             "3.5E-12\r\n1.25,2.5\r\n#FALSE#\r\n#TRUE#\r\n0.3,0,0,0.9,0,0.9,0,0,0\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string tail = "\r\n6000.300032,0,0,0.9,0.4,0.9,0.4,0,0\r\nEOF\r\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// Whatever either layout writes, every reader loads back; from then on the values and the
// text stay the same however often the kit is written and read.
TEST(KitFileWrite, BothLayoutsReadBackStably) {
    KitFile f = SampleKit();
    f.port.LoadAvail = true;
    f.thru = true;
    f.port.ShortOpenAvail = true;
    // The first write already swaps the name's quotes, so values and text are held fixed only from
    // the first read on.
    for (KitLayout layout : {KitLayout::Editor, KitLayout::Store}) {
        const std::string first = WriteKitFile(f, layout);
        const auto r = ReadKitFile(first, ThruBlock::Read);
        ASSERT_TRUE(r) << r.error;
        const KitFile& g = *r.value;
        EXPECT_EQ(g.port.KitName, "Lab 'N' kit");
        EXPECT_EQ(g.port.KitMale, false);
        EXPECT_EQ(g.port.ShortOffset, f.port.ShortOffset);
        EXPECT_DOUBLE_EQ(g.port.ShortDelay, f.port.ShortDelay);
        EXPECT_EQ(g.port.OpenC, f.port.OpenC);
        EXPECT_FLOAT_EQ(g.port.LoadData[138][0], f.port.LoadData[138][0]);
        EXPECT_FLOAT_EQ(g.thruData[200][4], f.thruData[200][4]);
        // Only the editor layout carries the Short/Open flag; after a store-layout write it reads
        // back false.
        EXPECT_EQ(g.port.ShortOpenAvail, layout == KitLayout::Editor);

        const std::string second = WriteKitFile(g, layout);
        const auto again = ReadKitFile(second, ThruBlock::Read);
        ASSERT_TRUE(again) << again.error;
        EXPECT_TRUE(again.value->port.LoadData == g.port.LoadData);
        EXPECT_TRUE(again.value->thruData == g.thruData);
        EXPECT_TRUE(again.value->port.OpenData == g.port.OpenData);
        EXPECT_EQ(WriteKitFile(*again.value, layout), second);
        // The port 2 reader passes the same thru block over.
        EXPECT_TRUE(ReadKitFile(second, ThruBlock::SkipLines));
    }
}

// The reader stops after 201 rows, so the trailing "anything" line is never parsed. Load row 200
// column 2 is -(0.5 + 0.2) = -0.7, and thru row 1 column 8 is -0.501.
TEST(StandardData, ReadsThreeAndNineColumnsAndIgnoresTheRest) {
    const auto load = ReadStandardData3(Rows(3) + "anything\r\n");
    ASSERT_TRUE(load) << load.error;
    EXPECT_EQ((*load.value)[200][0], 6000300032.0f);
    EXPECT_EQ((*load.value)[200][2], -0.7f);
    const auto thru = ReadStandardData9(Rows(9));
    ASSERT_TRUE(thru) << thru.error;
    EXPECT_EQ((*thru.value)[1][8], -0.501f);
}

TEST(StandardData, FailsShortOrNonNumericAndTakesFrequenciesAsTheyStand) {
    EXPECT_NE(ReadStandardData3(Rows(3, 200)).error.find("end of file"), std::string::npos);
    EXPECT_FALSE(ReadStandardData9(Rows(3))); // a 3-column file where 9 are due
    EXPECT_NE(ReadStandardData3("f,1,2\r\n" + Rows(3)).error.find("type mismatch"), std::string::npos);
    // Row 100 repeats row 99's frequency and is taken as written, with no ordering check.
    const auto flat = ReadStandardData3(FlatRows(3, 100));
    ASSERT_TRUE(flat) << flat.error;
    EXPECT_EQ((*flat.value)[100][0], (*flat.value)[99][0]);
}

// A table whose rows `a` and `a`+1 (1-based) hold unit values at the given phases (degrees).
template <size_t Cols>
void SetPhases(std::array<std::array<float, Cols>, kKitRows>& t, int a, int re, double phaseA, double phaseB) {
    // Every row gets its grid frequency, so the slope sees a real frequency step; only rows a-1
    // and a (0-based) get values.
    for (int i = 0; i < kKitRows; ++i) t[i][0] = static_cast<float>(KitGridFreq(i));
    const cdouble za = std::polar(1.0, phaseA * M_PI / 180), zb = std::polar(1.0, phaseB * M_PI / 180);
    t[a - 1][re] = static_cast<float>(za.real());
    t[a - 1][re + 1] = static_cast<float>(za.imag());
    t[a][re] = static_cast<float>(zb.real());
    t[a][re + 1] = static_cast<float>(zb.imag());
}

// PhaseSlopeLength takes the table, the 1-based row, the column of the real part and a one-way or
// two-way factor. Both delayed cases expect c x tau, about 2.998 mm for 10 ps, because the two-way
// factor takes out the short's doubled turn.
TEST(PhaseSlope, UnwrapsAndScalesPerStandard) {
    KitTable<9> thru{};
    SetPhases(thru, 200, 5, -170, 170); // S12 columns
    // d = -340 + 360 = 20 degrees over 30 MHz, one way.
    EXPECT_NEAR(*PhaseSlopeLength(thru, 200, 5, kSlopeOneWay), 20.0 / 360 / 30e6 * kLightSpeed, 1e-5);

    // A short 10 ps behind its plane: the reflection turns by 2 x 360 f tau degrees.
    const double tau = 10e-12;
    KitTable<3> shortData{};
    // Grid frequencies of rows 199 and 200 (0-based), the two rows SetPhases fills for row 200.
    const double fa = KitGridFreq(199), fb = KitGridFreq(200);
    // std::remainder wraps each phase into -180..180 degrees, as a measured phase would be, so the
    // slope has to unwrap the step.
    SetPhases(shortData, 200, 1, std::remainder(-720 * fa * tau, 360), std::remainder(-720 * fb * tau, 360));
    EXPECT_NEAR(*PhaseSlopeLength(shortData, 200, 1, kSlopeTwoWay), 2.998e-3, 2e-6);

    // A thru line of 10 ps: S12 turns by 360 f tau degrees.
    KitTable<9> line{};
    SetPhases(line, 200, 5, std::remainder(-360 * fa * tau, 360), std::remainder(-360 * fb * tau, 360));
    EXPECT_NEAR(*PhaseSlopeLength(line, 200, 5, kSlopeOneWay), kLightSpeed * tau, 2e-6);
}

// An all-zero table has no frequency step at row 100, so no length comes back. Swapping the two
// frequencies makes the step negative, and the length's sign flips.
TEST(PhaseSlope, NoStepNoLengthAndAFallingStepTurnsTheSign) {
    EXPECT_FALSE(PhaseSlopeLength(KitTable<3>{}, 100, 1, kSlopeTwoWay).has_value());
    KitTable<9> thru{};
    SetPhases(thru, 200, 5, -170, 170);
    std::swap(thru[199][0], thru[200][0]);
    EXPECT_NEAR(*PhaseSlopeLength(thru, 200, 5, kSlopeOneWay), -20.0 / 360 / 30e6 * kLightSpeed, 1e-5);
}

TEST(IdealThru, DefaultLineMatchesWorkedFigures) {
    const IdealThruInput in; // 5 mm, 2.0 Gohm/s, 1 GHz
    EXPECT_NEAR(IdealThruLossAtRef(in), 0.0028973, 5e-8);
    const auto r = CalcIdealThru(in);
    ASSERT_TRUE(r) << r.error;
    const KitTable<9>& t = *r.value;
    auto dB = [&](int k) { return 20 * std::log10(std::abs(cdouble(t[k][3], t[k][4]))); };
    EXPECT_NEAR(dB(0), -0.0000502, 5e-7);
    EXPECT_NEAR(dB(200), -0.0070970, 5e-7);
    EXPECT_EQ(t[0][0], 300000.0f);
    EXPECT_EQ(t[200][0], 6000300032.0f);
    // At the first, a middle and the last row, columns 1, 2, 7 and 8 stay zero and columns 5-6
    // repeat 3-4.
    for (int k : {0, 77, 200}) {
        EXPECT_EQ(t[k][1], 0.0f);
        EXPECT_EQ(t[k][2], 0.0f);
        EXPECT_EQ(t[k][7], 0.0f);
        EXPECT_EQ(t[k][8], 0.0f);
        EXPECT_EQ(t[k][5], t[k][3]);
        EXPECT_EQ(t[k][6], t[k][4]);
    }
    // Phase: -2 pi f tau at the last point, tau = 5 mm / c.
    const double angle = -2 * M_PI * 6000.3e6 * 0.005 / kLightSpeed;
    EXPECT_NEAR(std::arg(cdouble(t[200][3], t[200][4])), std::remainder(angle, 2 * M_PI), 1e-5);
}

// The plotted curve holds the same 201 points as the thru table: x in GHz (0.3 MHz gives 0.0003)
// and y in dB.
TEST(IdealThru, LossCurveIsTheModelsCurve) {
    const IdealThruInput in;
    const auto curve = ThruLossCurve(in);
    ASSERT_TRUE(curve) << curve.error;
    ASSERT_EQ(curve.value->size(), 201u);
    EXPECT_DOUBLE_EQ((*curve.value)[0].x, 0.0003);
    EXPECT_DOUBLE_EQ((*curve.value)[200].x, 6.0003);
    EXPECT_NEAR((*curve.value)[0].y, -0.0000502, 5e-7);
    EXPECT_NEAR((*curve.value)[200].y, -0.0070970, 5e-7);
}

TEST(IdealThru, RefusesReferenceFrequencyNotAboveZero) {
    // A reference frequency of 0 or below is refused by both the table and the curve, and 0
    // reports "Division by zero".
    for (double ref : {0.0, -1.0}) {
        const IdealThruInput in{5, 2, ref};
        EXPECT_FALSE(CalcIdealThru(in)) << ref;
        EXPECT_FALSE(ThruLossCurve(in)) << ref;
    }
    EXPECT_EQ(CalcIdealThru({5, 2, 0}).error, "Division by zero");
    // A loss that drives the magnitude beyond single precision.
    EXPECT_FALSE(CalcIdealThru({5, -1e15, 1}));
}

} // namespace
} // namespace tam

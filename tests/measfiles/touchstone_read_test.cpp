// The one Touchstone reader: what it reads, what it refuses before storing anything, the pair
// conversions and renormalisation, under the options of its callers.
#include <gtest/gtest.h>

#include <cmath>

#include "measfiles/core/load_meas.h"
#include "measfiles/core/touchstone.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

TouchstoneOptions MeasLoad() { return LoadMeasEngine::Options(); }
// A network loader that keeps single precision, needs full two-ports and renormalises nothing.
TouchstoneOptions NetworkLoad() {
    TouchstoneOptions o;
    o.SinglePrecision = true;
    o.RequiredValueCount = 8;
    o.RenormaliseTo = 0;
    return o;
}

struct ReadCase {
    const char* name;
    std::string text;
    bool ok;
    int rows = 0;
    int count = 0;
    double f0 = 0;                   // first row's frequency, Hz
    std::vector<double> firstValues; // first row's values as read (RI files)
    const char* error = "";          // part of the failure's description
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const std::string kHzRI = "# HZ S RI R 50\r\n";

class ReaderTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderTable, UnderTheMeasurementLoad) {
    const ReadCase& c = GetParam();
    const TouchstoneResult r = ReadTouchstone(c.text, MeasLoad());
    ASSERT_EQ(r.ok, c.ok) << r.error;
    if (!c.ok) {
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(r.data.Rows(), 0);
        return;
    }
    ASSERT_EQ(r.data.Rows(), c.rows);
    EXPECT_EQ(r.data.ValueCount, c.count);
    if (c.rows > 0) { EXPECT_DOUBLE_EQ(r.data.Freq[0], c.f0); }
    for (size_t i = 0; i < c.firstValues.size(); ++i) EXPECT_DOUBLE_EQ(r.data.Values[0][i], c.firstValues[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderTable,
    ::testing::Values(
        ReadCase{"LeadingBlanks", kHzRI + "  1.0E8 0.5 -45\r\n  2E8 1 2\r\n", true, 2, 2, 1e8, {0.5, -45}},
        ReadCase{"DoubleBlanks", kHzRI + "1.0E8  0.5 -45\n2E8 1 2\n", true, 2, 2, 1e8, {0.5, -45}},
        // Single blanks between three numbers: a one-port line as other tools write it.
        ReadCase{"SingleBlanksOnePort", kHzRI + "1.0E8 0.5 -45\n2E8 1 2\n", true, 2, 2, 1e8, {0.5, -45}},
        ReadCase{"Tabs", kHzRI + "100\t0.5\t-45\n200\t 1\t2\n", true, 2, 2, 100, {0.5, -45}},
        ReadCase{"Comments", "! head\n" + kHzRI + "   ! a word\n100 0.5 -45 ! word\n200 1 2\n", true, 2, 2, 100,
                 {0.5, -45}},
        // A "!" line is a comment before the option line too, whatever follows a comma in it.
        ReadCase{"HashAfterACommaInAComment", "! DUT 7,#2 after cal\n# MHZ S RI R 50\n1 0.5 -45\n2 1 2\n", true,
                 2, 2, 1e6, {0.5, -45}},
        ReadCase{"CommentedOutOptionLine", "! # GHz S RI R 50\n1 0.5 -45\n2 1 2\n", false, 0, 0, 0, {},
                 "no option line"},
        ReadCase{"OptionLineAfterACommaInAComment", "! made by hand, # MHZ S RI R 50\n1 0.5 -45\n2 1 2\n", false, 0,
                 0, 0, {}, "no option line"},
        ReadCase{"CarriageReturnsOnly", "# HZ S RI R 50\r100 1 2\r200 3 4\r", true, 2, 2, 100, {1, 2}},
        ReadCase{"FallingFrequencyEndsTheData", kHzRI + "100 1 2\n200 1 2\n200 1 2\n150 1 2\n300 1 2\n", true, 3,
                 2, 100, {1, 2}},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF" + kHzRI + "100 1 2\n200 1 2\n", true, 2, 2, 100, {1, 2}},
        ReadCase{"KeywordLinesBeforeTheOptionLine", "[Version] 2.0\n" + kHzRI + "100 1 2\n200 1 2\n", true, 2, 2,
                 100, {1, 2}},
        ReadCase{"SevenColumns", kHzRI + "1 1 2 3 4 5 6\n2 1 2 3 4 5 6\n", true, 2, 6, 1, {1, 2, 3, 4, 5, 6}},
        ReadCase{"DExponent", kHzRI + "1D2 1 2\n2d2 1 2\n", true, 2, 2, 100, {1, 2}},
        // The last row's value count is the file's; a row keeps what it holds, up to the eighth.
        ReadCase{"CountsDiffer", kHzRI + "100 1 2\n200 1 2 3 4\n", true, 2, 4, 100, {1, 2, 0, 0}},
        ReadCase{"OddCount", kHzRI + "100 1 2 3\n200 1 2 3\n", true, 2, 3, 100, {1, 2, 3}},
        ReadCase{"NineValues", kHzRI + "100 1 2 3 4 5 6 7 8 9\n", true, 1, 8, 100, {1, 2, 3, 4, 5, 6, 7, 8}},
        ReadCase{"FrequencyOnly", kHzRI + "100 1 2\n200\n", true, 2, 0, 100, {1, 2}},
        ReadCase{"OneRow", kHzRI + "100 1 2\n", true, 1, 2, 100, {1, 2}},
        ReadCase{"NoRows", kHzRI + "! nothing\n", true, 0, 0, 0, {}},
        // A piece without a leading number reads as 0.
        ReadCase{"Words", kHzRI + "100 1 2 word\nabc nan 2\n", true, 1, 3, 100, {1, 2, 0}},
        ReadCase{"NegativeFrequency", kHzRI + "-100 1 2\n200 1 2\n-50 1 2\n", true, 2, 2, -100, {1, 2}},
        ReadCase{"NoOptionLine", "100 1 2\n200 1 2\n", false, 0, 0, 0, {}, "no option line"},
        ReadCase{"UnitNotFollowedByABlank", "# MHZ\n1 1 2\n", false, 0, 0, 0, {}, "Line 1: the frequency unit"},
        ReadCase{"BareOptionLine", "#\n1 1 0\n2 1 0\n", false, 0, 0, 0, {}, "not followed by a blank"},
        ReadCase{"Overflow", kHzRI + "100 1e999 2\n200 1 2\n", false, 0, 0, 0, {}, "Line 2: \"1e999\" is out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// The option line is scanned: the unit, the word after the first "S" as the format, the number
// after the next "R"; anything the scan does not find takes hertz, real and imaginary, R 0.
TEST(TouchstoneReader, OptionLineScan) {
    struct Case {
        const char* line;
        double multiplier;
        TouchstoneFormat format;
        double r;
    } cases[] = {
        {"# GHz s ma r 75", 1e9, TouchstoneFormat::MA, 75},
        {"# MHZ S DB R 50", 1e6, TouchstoneFormat::DB, 50},
        {"#KHZ S RI R 50", 1e3, TouchstoneFormat::RI, 50},
        {"# HZ S MA R 50ohm", 1, TouchstoneFormat::MA, 50},
        // Without a unit the S is taken for it: no S is left for the format, nor an R.
        {"# S MA R 50", 1, TouchstoneFormat::RI, 0},
        // The parameter letter is not examined: the first S or s is looked for.
        {"# MHZ Y MA R 50", 1e6, TouchstoneFormat::RI, 0},
        {"# MHZ S XY R 50", 1e6, TouchstoneFormat::RI, 50},
        {"# MHZ S MA", 1e6, TouchstoneFormat::MA, 0},
        {"# MHZ S RI R (50+50j)", 1e6, TouchstoneFormat::RI, 0},
        {"# MHZ S RI R -5", 1e6, TouchstoneFormat::RI, -5},
    };
    for (const auto& c : cases) {
        const auto r = ReadTouchstone(std::string(c.line) + "\n1 0.2 0.1\n", MeasLoad());
        ASSERT_TRUE(r.ok) << c.line << ": " << r.error;
        EXPECT_EQ(r.data.FreqMultiplier, c.multiplier) << c.line;
        EXPECT_EQ(r.data.Format, c.format) << c.line;
        EXPECT_EQ(r.data.R, c.r) << c.line;
    }
}

TEST(TouchstoneReader, RowAndLineLimits) {
    std::string text = kHzRI;
    for (int i = 1; i <= 10002; ++i) text += std::to_string(i) + " 1 0\n";
    const auto ok = ReadTouchstone(text, MeasLoad());
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.data.Rows(), 10002);
    text += "10003 1 0\n";
    const auto over = ReadTouchstone(text, MeasLoad());
    EXPECT_FALSE(over.ok);
    EXPECT_NE(over.error.find("Line 10004: more than 10002 rows"), std::string::npos) << over.error;
    TouchstoneOptions small = MeasLoad();
    small.MaxRows = 3;
    EXPECT_FALSE(ReadTouchstone(kHzRI + "1 1 0\n2 1 0\n3 1 0\n4 1 0\n", small).ok);
    // At most 32767 lines, comments included.
    std::string lines = kHzRI + "1 1 0\n";
    for (int i = 3; i <= 32767; ++i) lines += "!\n";
    EXPECT_TRUE(ReadTouchstone(lines, MeasLoad()).ok);
    const auto longer = ReadTouchstone(lines + "!\n", MeasLoad());
    EXPECT_FALSE(longer.ok);
    EXPECT_NE(longer.error.find("more than 32767 lines"), std::string::npos) << longer.error;
}

TEST(TouchstoneReader, PairConversions) {
    struct Pair {
        double a, b;
        bool db;
        double re, im;
    } cases[] = {{1, 135, false, -0.70711, 0.70711}, {1, -90, false, 0, -1}, {2, 270, false, 0, -2},
                 {1, -135, false, -0.70711, -0.70711}, {-6.0206, 0, true, 0.5, 0}, {0, 90, true, 0, 1}};
    for (const auto& c : cases) {
        const cdouble v = c.db ? DbAngToRI(c.a, c.b) : MagAngToRI(c.a, c.b);
        EXPECT_NEAR(v.real(), c.re, 1e-5) << c.a << " " << c.b;
        EXPECT_NEAR(v.imag(), c.im, 1e-5) << c.a << " " << c.b;
        // The imaginary part passes through single precision.
        EXPECT_EQ(v.imag(), static_cast<double>(static_cast<float>(v.imag())));
    }
    const auto r = ReadTouchstone("# MHZ S DB R 50\n1 -6.0206 0\n2 0 90\n");
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.data.Values[0][0], 0.5, 1e-5);
    EXPECT_NEAR(r.data.Values[1][1], 1, 1e-9);
}

// A one-port value referred from r to 50 ohm through its impedance.
cdouble To50(cdouble g, double r) {
    const cdouble z = r * (1.0 + g) / (1.0 - g);
    return (z - 50.0) / (z + 50.0);
}

TEST(TouchstoneReader, RenormalisesFrom10To200Ohm) {
    for (double r : {75.0, 10.0, 200.0, 5.0, 9.99, 200.5, 300.0}) {
        const std::string opt = "# GHz s ri r " + std::to_string(r) + "\n";
        const auto res = ReadTouchstone(opt + "1 0.2 -0.1\n2 -0.3 0.4\n", MeasLoad());
        ASSERT_TRUE(res.ok) << res.error;
        EXPECT_DOUBLE_EQ(res.data.R, r);
        const cdouble want = r >= 10 && r <= 200 ? To50({0.2, -0.1}, r) : cdouble(0.2, -0.1);
        EXPECT_NEAR(res.data.Values[0][0], want.real(), 1e-6) << r;
        EXPECT_NEAR(res.data.Values[0][1], want.imag(), 1e-6) << r;
    }
    // A matched two-port at 75 ohm: a through line stays matched.
    const auto two = ReadTouchstone("# MHZ S RI R 75\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n", MeasLoad());
    ASSERT_TRUE(two.ok);
    EXPECT_NEAR(two.data.Values[0][0], 0, 1e-6);
    EXPECT_NEAR(two.data.Values[0][2], 1, 1e-6);
    // Only value counts of 2, 4, 6 and 8 are converted.
    const auto odd = ReadTouchstone("# MHZ S RI R 75\n1 0.2 -0.1 7\n", MeasLoad());
    ASSERT_TRUE(odd.ok);
    EXPECT_EQ(odd.data.Values[0][0], 0.2);
    // Options: no renormalisation, single precision, a required count.
    const auto net = ReadTouchstone("# MHZ S RI R 75\n1 0.1 0.2 1 0 1 0 0 0\n2 0.1 0.2 1 0 1 0 0 0\n", NetworkLoad());
    ASSERT_TRUE(net.ok);
    EXPECT_EQ(net.data.Values[0][0], static_cast<double>(0.1f));
    EXPECT_FALSE(ReadTouchstone("# MHZ S RI R 50\n1 0.1 0.2\n2 0.1 0.2\n", NetworkLoad()).ok);
    // A value beyond single precision is refused rather than stored as infinity.
    const std::string huge = "# MHZ S RI R 50\n1 1e39 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n";
    EXPECT_TRUE(ReadTouchstone(huge, MeasLoad()).ok);
    EXPECT_FALSE(ReadTouchstone(huge, NetworkLoad()).ok);
    TouchstoneOptions raw;
    raw.ConvertPair = nullptr;
    const auto kept = ReadTouchstone("# MHZ S MA R 75\n1 1 90\n2 1 90\n", raw);
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.data.Values[0][1], 90);
}

// The network loaders keep strict rows: every row 2, 4, 6 or 8 values as the rows before, no
// repeated frequency except where a two-port's noise block starts.
TEST(TouchstoneReader, StrictRowsOfTheNetworkLoaders) {
    TouchstoneOptions deembed; // the library's de-embedding: full two-ports, kept at 50 ohm
    deembed.RequiredValueCount = 8;
    const std::string row1 = "100 1 0 0 0 0 0 1 0\n", row2 = "200 1 0 0 0 0 0 1 0\n";
    const std::string refused[] = {row1 + row2,
                                   kHzRI + row1 + row1,
                                   kHzRI + row1,
                                   kHzRI + row1 + "200 1 0 0 0 0 0 1e999 0\n",
                                   kHzRI + row1 + "200 1 0 0 0 0 0 1\n",
                                   kHzRI + row1 + "200 1 0 0 0 0 0 1 0 9\n"};
    for (const TouchstoneOptions& o : {NetworkLoad(), deembed}) {
        // Noise blocks starting below or at the last frequency.
        for (const char* noise : {"150 1 2 3 4 5\n", "200 1.5 0.5 45 0.3\n"}) {
            const auto ok = ReadTouchstone(kHzRI + row1 + row2 + noise, o);
            ASSERT_TRUE(ok.ok) << ok.error;
            EXPECT_EQ(ok.data.Rows(), 2);
            EXPECT_EQ(ok.data.ValueCount, 8);
        }
        for (const std::string& text : refused) EXPECT_FALSE(ReadTouchstone(text, o).ok) << text;
    }
    // The measurement load reads the noise row at the last frequency as a row of its own.
    const auto meas = ReadTouchstone(kHzRI + row1 + row2 + "200 1.5 0.5 45 0.3\n", MeasLoad());
    ASSERT_TRUE(meas.ok);
    EXPECT_EQ(meas.data.Rows(), 3);
    EXPECT_EQ(meas.data.ValueCount, 4);
}

// The program's own file carries the user's comment in its first line: with a "#" after a comma
// in it, the file still reads back as written, for the measurement load and the embedding rules.
TEST(TouchstoneReader, OwnFileWithAHashInItsComment) {
    MeasWriteSpec file;
    file.params = {true, true, true, true};
    file.comment = "DUT 7,#2 after cal";
    file.NumPoints = 11;
    file.StartFreq = 1e6;
    file.StepFreq = 1e6;
    const std::string text =
        MeasFileText(file, FixedStamp(), [](int k, int p) { return cdouble(0.1 * (k + 1), 0.01 * p); });
    ASSERT_EQ(text.rfind("! DUT 7,#2 after cal  ", 0), 0u);
    TouchstoneOptions embedding;
    embedding.StrictRows = false;
    embedding.EmbeddingRules = true;
    embedding.SinglePrecision = true;
    for (const TouchstoneOptions& o : {MeasLoad(), embedding}) {
        const TouchstoneResult r = ReadTouchstone(text, o);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.data.FreqMultiplier, 1e6);
        ASSERT_EQ(r.data.Rows(), 11);
        EXPECT_EQ(r.data.ValueCount, 8);
        for (int i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(r.data.Freq[i], (i + 1) * 1e6) << i;
        EXPECT_NEAR(r.data.Param(10, 3).real(), 0.4, 1e-4); // within the written resolution
        EXPECT_NEAR(r.data.Param(10, 3).imag(), 0.11, 1e-4);
    }
}

TEST(TouchstoneReader, UnreadableFileIsAFailure) {
    const auto r = ReadTouchstoneFile("/nonexistent/dir/x.s2p");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

} // namespace
} // namespace tam::test

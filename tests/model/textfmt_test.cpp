/*
 * Checks the text conversions of numbers, flags, dates and records against exact expected texts,
 * mostly as tables run in loops. Format turns a value and a pattern into text. NumText, StrNum and
 * PrintNum give the general forms. PrintRecord and WriteRecord build whole lines, and ItemReader
 * reads them back item by item or line by line, throwing TextReadError with a kind. Seeded random
 * runs check that written numbers parse back to the same rounded value and that any byte mix ends
 * in items or failures. The only shared state is the default QLocale, which the date test
 * restores.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <bit>
#include <limits>
#include <random>

#include <QDateTime>
#include <QLocale>

#include "model/textfmt.h"

using namespace tam;

namespace {

// One row of the pattern table: the value, the pattern and the exact text Format must return for
// them.
struct FormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

// Every pattern the files, boxes and read-outs use, with the carries and signs that matter.
const FormatCase kFormatCases[] = {
    // Touchstone and data export
    {0.3, "###0.0000", "0.3000"},
    {12.5, "###0.0000", "12.5000"},
    {6000.3, "###0.0000", "6000.3000"},
    {-0.00005, "###0.0000", "-0.0001"},
    {-0.00004, "###0.0000", "0.0000"},
    {99999.99995, "###0.0000", "100000.0000"},
    {0.5, "#0.00###", "0.50"},
    {0.123456, "#0.00###", "0.12346"},
    {-15.123456, "#0.00###", "-15.12346"},
    {0, "#0.00###", "0.00"},
    {9.9999995, "#0.00###", "10.00"},
    {1e10, "#0.00###", "10000000000.00"},
    {1e-7, "#0.00###", "0.00"},
    {0.0123, "0.00#E-#", "1.23E-2"},
    {0.5, "0.00#E-#", "5.00E-1"},
    {12.5, "0.00#E-#", "1.25E1"},
    {9.9995, "0.00#E-#", "1.00E1"},
    {0, "0.00#E-#", "0.00E0"},
    {-1.2345e-10, "0.00#E-#", "-1.235E-10"},
    {1.5e300, "0.00#E-#", "1.50E300"},
    {-45.678, "##0.00", "-45.68"},
    {180, "##0.00", "180.00"},
    {-0.001, "##0.00", "0.00"},
    {-0.0123, "0.0000E-00", "-1.2300E-02"},
    {12.5, "0.0000E-00", "1.2500E01"},
    {0, "0.0000E-00", "0.0000E00"},
    {1, "0.0000E-00", "1.0000E00"},
    {99999.5, "0.0000E-00", "1.0000E05"},
    {4.9e-324, "0.0000E-00", "4.9407E-324"},
    {0, "###0.000", "0.000"},
    {12.5, "###0.000", "12.500"},
    {50, "##0", "50"},
    {0, "##0", "0"},
    {37, "##0", "37"},
    // boxes and read-outs
    {0.5, "0", "1"},
    {2.5, "0", "3"},
    {-2.5, "0", "-3"},
    {0.4, "0", "0"},
    {1234567, "0", "1234567"},
    {42, "0000", "0042"},
    {12345, "0000", "12345"},
    {-5, "0000", "-0005"},
    {0, "#", ""},
    {7.5, "#", "8"},
    {3, "##", "3"},
    {10, "##", "10"},
    {-11, "#0", "-11"},
    {9.9995, "#0.000", "10.000"},
    {1.0005, "#0.000", "1.001"},
    {-2.5, "#0.000", "-2.500"},
    {-99.95, "#0.0", "-100.0"},
    {-0.04, "#0.0", "0.0"},
    {12.35, "#0.0", "12.4"},
    {12.5, "#0.00", "12.50"},
    {-99, "#0.00", "-99.00"},
    {2.675, "#0.00", "2.68"},
    {3, "#0.##", "3."},
    {2.5, "#0.##", "2.5"},
    {0.125, "#0.##", "0.13"},
    {0.5, "#######.0", ".5"},
    {300, "#######.0", "300.0"},
    {0, "#######.0", ".0"},
    {123456.75, "#######0.0", "123456.8"},
    {0.25, "#######.00", ".25"},
    {0.3, "#######0.00", "0.30"},
    {3.5, "0.#0", "3.50"},
    {12.345, "0.#0", "12.35"},
    {0.1, "#0.0#", "0.1"},
    {0.25, "#0.0#", "0.25"},
    {10, "#0.0#", "10.0"},
    {0.005, "#0.00#", "0.005"},
    {0.0125, "#0.00#", "0.013"},
    {0.12345, "#0.00##", "0.1235"},
    {0.3, "0.000000", "0.300000"},
    {1.5, "0.00000", "1.50000"},
    {-7.25, "0.0", "-7.3"},
    {2.22, "0.00", "2.22"},
    {12.3450, "#0.0000", "12.3450"},
    {1000.05, "###0.0", "1000.1"},
    {12.5, "###0.00", "12.50"},
    {-3.25, "####0.00", "-3.25"},
    {6000.300032, "###0.00000", "6000.30003"},
    {12.3456, "##0.000", "12.346"},
    {-12.345, "##0.00", "-12.35"},
    // kit form capacitances: the mantissa takes every integer placeholder
    {2.5e-15, "#0.0E+00", "25.0E-16"},
    {-1e-35, "#0.0E+00", "-10.0E-36"},
    {0, "#0.0E+00", "0.0E+00"},
    // comparison results: a literal asterisk, the sign before it
    {1.234, "*0.00", "*1.23"},
    {-1.235, "*0.00", "-*1.24"},
    {-0.001, "*0.00", "*0.00"},
    {6.0, "*0.000", "*6.000"},
    {123.0, "0.000E+00", "1.230E+02"},
    {0.00123, "0.000E+00", "1.230E-03"},
};

} // namespace

// Each failure names its value and pattern, so a broken row can be found among the many.
TEST(Format, PatternsGiveTheSystemsTexts) {
    for (const auto& c : kFormatCases)
        EXPECT_EQ(Format(c.value, c.pattern), c.expected) << c.value << " with " << c.pattern;
}

TEST(Format, SinglesRoundFromSevenDigits) {
    // 2.675f lies below 2.675; as a single it is 2.675000 and rounds up, as its double value down.
    EXPECT_EQ(Format(2.675f, "#0.00"), "2.68");
    // Cast to double first, the same literal takes the double overload, so the 2.675 carry is
    // lost.
    EXPECT_EQ(Format(static_cast<double>(2.675f), "#0.00"), "2.67");
    EXPECT_EQ(Format(-45.68f, "##0.00"), "-45.68");
    // An int16_t argument is accepted as well, padded to the four zeros of the pattern.
    EXPECT_EQ(Format(int16_t{42}, "0000"), "0042");
}

// Each text must throw std::invalid_argument. These include an exponent marker without its sign or
// digits, a second point, grouping commas, a section separator and a backslash before the
// asterisk, although "*0.00" in the table is valid.
TEST(Format, RejectsPatternsOutsideTheGrammar) {
    for (const char* p : {"", "0.0%", "abc", "0.0E", "0.0E+", "0.0.0", "#,##0.00", "0;-0", "\\*0"})
        EXPECT_THROW(Format(1.0, p), std::invalid_argument) << p;
}

// Infinite and NaN values take no notice of the pattern and give a word instead.
TEST(Format, NonFiniteValuesGiveAWordInsteadOfDigits) {
    EXPECT_EQ(Format(std::numeric_limits<double>::infinity(), "#0.00"), "Inf");
    EXPECT_EQ(Format(-std::numeric_limits<double>::infinity(), "#0.00"), "-Inf");
    EXPECT_EQ(Format(std::nan(""), "#0.00"), "NaN");
}

// The double cases show 15 significant digits and the single cases 7 (1.0/3 and 3.14159265f).
// Exponent form starts where a plain text would need more digits, so 1e15 is "1E+15" while a
// 15-digit integer stays plain. It also starts below 0.0001, with at least two exponent digits.
// Negative zero gives "0".
TEST(NumText, GeneralFormOfDoublesAndSingles) {
    const std::pair<double, const char*> doubles[] = {
        {0.5, "0.5"},
        {-0.5, "-0.5"},
        {10, "10"},
        {0, "0"},
        {-0.0, "0"},
        {0.0001, "0.0001"},
        {1e-5, "1E-05"},
        {1.5e-9, "1.5E-09"},
        {1.5e10, "15000000000"},
        {123456789012345, "123456789012345"},
        {1e15, "1E+15"},
        {1e100, "1E+100"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {-1.23456789012345678e-20, "-1.23456789012346E-20"},
        {6000.300032, "6000.300032"},
        {2.0 / 3 * 1e6, "666666.666666667"},
    };
    for (const auto& [v, text] : doubles) EXPECT_EQ(NumText(v), text) << v;
    const std::pair<float, const char*> singles[] = {
        {0.1f, "0.1"},
        {-10.0f, "-10"},
        {1234567.0f, "1234567"},
        {1e7f, "1E+07"},
        {12345678.0f, "1.234568E+07"},
        {6000300032.0f, "6.0003E+09"},
        {3.14159265f, "3.141593"},
        {2.5e-15f, "2.5E-15"},
        {1e-5f, "1E-05"},
    };
    for (const auto& [v, text] : singles) EXPECT_EQ(NumText(v), text) << v;
    // A plain int is printed as its digits with no exponent.
    EXPECT_EQ(NumText(-32768), "-32768");
}

// StrNum puts a blank where a plus sign would go and drops the zero before the point. PrintNum
// adds one trailing blank after that.
TEST(NumText, SignPlaceFormDropsTheLeadingZero) {
    EXPECT_EQ(StrNum(0.3), " .3");
    EXPECT_EQ(StrNum(-0.5), "-.5");
    EXPECT_EQ(StrNum(10.0), " 10");
    EXPECT_EQ(StrNum(-2.5), "-2.5");
    EXPECT_EQ(StrNum(0.0), " 0");
    EXPECT_EQ(StrNum(1e-5), " 1E-05");
    EXPECT_EQ(StrNum(-1.5e20), "-1.5E+20");
    EXPECT_EQ(StrNum(0.25f), " .25");
    EXPECT_EQ(StrNum(3), " 3");
    EXPECT_EQ(StrNum(-3), "-3");
    EXPECT_EQ(PrintNum(0.3), " .3 ");
    EXPECT_EQ(PrintNum(uint8_t{255}), " 255 ");
    EXPECT_EQ(PrintNum(-12.5f), "-12.5 ");
}

TEST(PrintRecord, ZonesStartEveryFourteenColumns) {
    // Touchstone data line: items in zones, then a blank in the next zone and CR LF.
    PrintRecord line;
    // "0.3000" is 6 characters, so Zone pads with 8 blanks to column index 14. "0.50" ends at 17,
    // so 10 blanks reach 28.
    line.Text(Format(0.3, "###0.0000")).Zone().Text("0.50").Zone().Text("-45.68").Zone().Text(" ");
    EXPECT_EQ(line.Line(), std::string("0.3000") + std::string(8, ' ') + "0.50" + std::string(10, ' ') +
                               "-45.68" + std::string(8, ' ') + " \r\n");

    // An item of 14 characters or more pushes the next one a zone further.
    PrintRecord wide;
    // Num gives " 18.3713855421687 ", which is 18 characters, past the zone at 14, so the next
    // item starts at 28.
    wide.Num(18.3713855421687).Zone().Text("x");
    EXPECT_EQ(wide.Body().find('x'), 28u); // column 29
    PrintRecord exact;
    // A 14-character item already sits at the zone start, yet Zone still moves on to the next one.
    exact.Text(std::string(14, 'a')).Zone().Text("x");
    EXPECT_EQ(exact.Body().find('x'), 28u);
    PrintRecord thirteen;
    // A 13-character item ends before 14, so Zone pads a single blank.
    thirteen.Text(std::string(13, 'a')).Zone().Text("x");
    EXPECT_EQ(thirteen.Body().find('x'), 14u); // column 15

    // Data export frequency below 1 MHz: blank, .3, blank.
    PrintRecord dat;
    // " .3 " is 4 characters, so 10 blanks reach the next zone.
    dat.Num(0.3).Zone().Text(Format(-0.0123, "0.0000E-00"));
    EXPECT_EQ(dat.Body(), " .3 " + std::string(10, ' ') + "-1.2300E-02");
}

TEST(PrintRecord, ColumnsAndDirectJoins) {
    // Results line: frequency printed plainly, gain from column 18, P1dB from column 29.
    PrintRecord r;
    // Column counts from 1, so Column(18) is index 17. " 1000 " fills 6 characters, so 11 blanks
    // follow. "20.5" then ends at index 20, so 7 blanks reach index 28.
    r.Num(1000.0).Column(18).Text(Format(20.5, "#0.0")).Column(29).Text(Format(14.3, "#0.0"));
    EXPECT_EQ(r.Line(), " 1000 " + std::string(11, ' ') + "20.5" + std::string(7, ' ') + "14.3\r\n");
    PrintRecord past;
    // A column at or before the current position adds nothing, and the next item follows directly.
    past.Text("abcdef").Column(3).Text("g");
    EXPECT_EQ(past.Body(), "abcdefg");

    // A backup record: eight bytes in print style, joined directly.
    PrintRecord bak;
    // Without Zone, items join directly, so each byte's own blanks give two blanks between
    // numbers.
    for (int b : {0, 255, 12, 7, 100, 1, 2, 3}) bak.Num(b);
    EXPECT_EQ(bak.Line(), " 0  255  12  7  100  1  2  3 \r\n");
}

// Strings and Flag are quoted, Bool is written between hashes, numbers are in NumText form, and
// items are separated by commas. Line adds CR LF.
TEST(WriteRecord, ItemsQuotedAndSeparated) {
    EXPECT_EQ(WriteRecord().Str("calfile04").Line(), "\"calfile04\"\r\n");
    EXPECT_EQ(WriteRecord()
                  .Num(101)
                  .Num(1000000.0)
                  .Num(int16_t{16})
                  .Num(300000.0)
                  .Num(6e9)
                  .Num(59997000.0)
                  .Line(),
              "101,1000000,16,300000,6000000000,59997000\r\n");
    EXPECT_EQ(WriteRecord().Flag(true).Line(), "\"True\"\r\n");
    EXPECT_EQ(WriteRecord().Flag(false).Bool(true).Bool(false).Line(), "\"False\",#TRUE#,#FALSE#\r\n");
    EXPECT_EQ(WriteRecord().Num(0.5).Num(-1e-12).Num(2.5e-15f).Num(-10.0f).Line(), "0.5,-1E-12,2.5E-15,-10\r\n");
    EXPECT_EQ(WriteRecord().Str("a,\"b").Line(), "\"a,\"b\"\r\n"); // written unchanged
}

// LeadingNumber skips leading blanks and tabs and also blanks inside, including after a sign. It
// takes D as an exponent marker. An exponent marker without digits is ignored, and the number ends
// at the first character that cannot continue it. Text with no number gives 0.
TEST(LeadingNumber, TakesTheLongestNumericBeginning) {
    const std::pair<const char*, double> cases[] = {
        {"12.5abc", 12.5},
        {" -3E2", -300},
        {"", 0},
        {"abc", 0},
        {"  .5", 0.5},
        {"1.0E8 0.5 -45", 1e80}, // blanks inside are skipped: 1.0E80 then "."
        {"1D3", 1000},
        {"2d-1", 0.2},
        {"1e", 1},
        {"1e+", 1},
        {"-", 0},
        {"+7", 7},
        {"- 7", -7},
        {"1,5", 1},
        {"\t42", 42},
        {"5.", 5},
        {"3.4.5", 3.4},
        {"12 34", 1234},
        {"1e-999", 0},
        {"! comment", 0},
        {"0.3", 0.3},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(LeadingNumber(text), value) << text;
    // Values beyond the double range are clamped to ±DBL_MAX, not turned into infinity.
    EXPECT_EQ(LeadingNumber("1e999"), DBL_MAX);
    EXPECT_EQ(LeadingNumber("-1e999"), -DBL_MAX);
    // Beyond the range with a mantissa that is itself out of range: still the largest, never 0.
    const std::string huge = "1" + std::string(400, '0');
    EXPECT_EQ(LeadingNumber(huge), DBL_MAX);
    EXPECT_EQ(LeadingNumber("-" + huge + "x"), -DBL_MAX);
    // Mantissa and exponent are combined before the range is judged. 1e400 times e-50 is 1e350,
    // still too large, while e-100 gives 1e300 and e-400 gives 1.
    EXPECT_EQ(LeadingNumber(huge + "e-50"), DBL_MAX);
    EXPECT_EQ(LeadingNumber(huge + "e-100"), 1e300);
    EXPECT_EQ(LeadingNumber(huge + "e-400"), 1.0);
    // 1e-401 lies below the smallest subnormal and gives 0. With a 20-digit exponent, the tiny
    // mantissa still gives DBL_MAX.
    EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1e99999999999999999999"), DBL_MAX);
    EXPECT_EQ(LeadingNumber(std::string(400, '0')), 0.0);
}

// ParseNumber allows blanks around the number but nothing else. Any other rest, a lone sign or
// point, a missing mantissa or an overflow gives an empty optional.
TEST(ParseNumber, WholeTextMustBeANumber) {
    EXPECT_EQ(ParseNumber(" 12 "), 12.0);
    EXPECT_EQ(ParseNumber("1.5E+10"), 1.5e10);
    EXPECT_EQ(ParseNumber("-.5"), -0.5);
    EXPECT_EQ(ParseNumber("1D2"), 100.0);
    EXPECT_EQ(ParseNumber("6000.300032"), 6000.300032);
    for (const char* bad : {"12abc", "", "  ", "1 2", "E5", ".", "-", "1e999", "EOF", "True"})
        EXPECT_FALSE(ParseNumber(bad).has_value()) << bad;
    // An overflow is told apart from a text that is no number.
    bool overflow = false;
    EXPECT_FALSE(ParseNumber("1" + std::string(400, '0'), &overflow).has_value());
    EXPECT_TRUE(overflow);
    EXPECT_FALSE(ParseNumber("12abc", &overflow).has_value());
    EXPECT_FALSE(overflow);
}

// A typed box reads a comma as the decimal point; files keep the point alone ("1,5" above).
TEST(BoxValue, ACommaIsTheDecimalPoint) {
    // BoxValue reads leniently like LeadingNumber but with the comma as the point. A second comma
    // or a point ends the number, so "1,2,3" gives 1.2 and "1,234.5" gives 1.234.
    const std::pair<const char*, double> cases[] = {
        {"2,5", 2.5}, {"1233,9", 1233.9}, {"-0,25", -0.25}, {",5", 0.5},  {"2.5", 2.5},
        {"1,5E3", 1500}, {"12abc", 12},   {"abc", 0},       {"1,2,3", 1.2}, {"1,234.5", 1.234},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(BoxValue(text), value) << text;
    EXPECT_EQ(ParseBoxNumber(" 1233,9 "), 1233.9);
    EXPECT_EQ(ParseBoxNumber("2.5"), 2.5);
    // ParseBoxNumber is the strict box form: a second comma leaves unparsed rest, so the result is
    // empty.
    EXPECT_FALSE(ParseBoxNumber("1,2,3").has_value());
    EXPECT_FALSE(ParseNumber("2,5").has_value());
    // NumberKeyChar passes digits, '-' and '.', turns ',' into '.', and gives 0 for every other
    // key here, including '+' and 13.
    const std::pair<int, char> keys[] = {{'0', '0'}, {'9', '9'}, {'-', '-'}, {'.', '.'}, {',', '.'},
                                         {'x', 0},   {' ', 0},   {'+', 0},   {13, 0}};
    for (const auto& [key, typed] : keys) EXPECT_EQ(NumberKeyChar(key), typed) << key;
}

TEST(ParseFlag, AcceptsBothWrittenFormsAndNumbers) {
    // ParseFlag ignores case and surrounding blanks and accepts the quoted and hashed forms. It
    // also accepts numbers, where nonzero is true and zero is false. Anything else gives an empty
    // optional.
    for (const char* t : {"True", "TRUE", "true", "#TRUE#", "-1", "2", " True "})
        EXPECT_EQ(ParseFlag(t), true) << t;
    for (const char* f : {"False", "fAlSe", "#FALSE#", "0", "0.0"}) EXPECT_EQ(ParseFlag(f), false) << f;
    for (const char* bad : {"EOF", "", "yes", "#TRUE"}) EXPECT_FALSE(ParseFlag(bad).has_value()) << bad;
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    // 2.4999 and 3.5000001 are not ties, so they round to the nearer integer. Only exact halves go
    // to the even neighbour.
    const std::pair<double, double> cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},  {-0.5, 0},
                                               {-1.5, -2}, {2.4999, 2}, {-2.6, -3}, {3.5000001, 4}};
    for (const auto& [v, r] : cases) EXPECT_EQ(RoundHalfEven(v), r) << v;
    // 12.25 and 0.125 are exact in binary, so they are true ties and go to the even last digit:
    // 12.2 and 0.12.
    EXPECT_DOUBLE_EQ(RoundHalfEven(12.25, 1), 12.2);
    EXPECT_DOUBLE_EQ(RoundHalfEven(12.75, 1), 12.8);
    EXPECT_DOUBLE_EQ(RoundHalfEven(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(RoundHalfEven(-3.14159, 2), -3.14);
}

TEST(Rounding, IntegerConversionsReportOverflow) {
    EXPECT_EQ(CInt(32767.4), int16_t{32767});
    // The value is rounded first, then checked against the int16 range. -32768.5 rounds to the
    // even -32768, which fits.
    EXPECT_FALSE(CInt(32767.5).has_value()); // 32768 after rounding
    EXPECT_EQ(CInt(-32768.5), int16_t{-32768});
    EXPECT_FALSE(CInt(-32769).has_value());
    EXPECT_FALSE(CInt(std::nan("")).has_value());
    EXPECT_EQ(CInt(2.5), int16_t{2});
    EXPECT_EQ(CLng(2147483647.4), 2147483647);
    // CLng does the same for int32: 2147483647.5 rounds up to 2^31 and overflows.
    EXPECT_FALSE(CLng(2147483647.5).has_value());
    EXPECT_EQ(CLng(-2147483648.5), std::numeric_limits<int32_t>::min());
    EXPECT_FALSE(CLng(1e20).has_value());
}

TEST(ItemReader, ReadsBackWhatWriteRecordsWrite) {
    std::string file;
    file += WriteRecord().Str("calfile04").Line();
    file += WriteRecord().Num(101).Num(1000000.0).Num(int16_t{16}).Num(300000.0).Line();
    file += WriteRecord().Flag(true).Line();
    file += WriteRecord().Str("kit, \"male\"").Bool(false).Num(2.5e-15).Num(-0.5f).Line();
    file += PrintRecord().Text("EOF").Line();
    // The reader takes the whole file text at once.
    ItemReader r(file);
    EXPECT_EQ(r.ReadText(), "calfile04");
    EXPECT_EQ(r.ReadInt32(), 101);
    EXPECT_EQ(r.ReadDouble(), 1e6);
    EXPECT_EQ(r.ReadInt16(), 16);
    EXPECT_EQ(r.ReadDouble(), 300000.0);
    EXPECT_TRUE(r.ReadFlag());
    EXPECT_EQ(r.ReadText(), "kit, "); // a quote inside a text ends it: the rest is dropped
    EXPECT_FALSE(r.ReadFlag());
    EXPECT_EQ(r.ReadDouble(), 2.5e-15);
    EXPECT_EQ(r.ReadSingle(), -0.5f);
    // AtEnd stays false while the "EOF" item is unread. Once it is read, a further read throws.
    EXPECT_FALSE(r.AtEnd());
    EXPECT_EQ(r.ReadText(), "EOF");
    EXPECT_TRUE(r.AtEnd());
    EXPECT_THROW(r.ReadText(), TextReadError);
}

TEST(ItemReader, ItemRulesOfHandWrittenFiles) {
    // Uncertainty-style items: several to a line, blanks before items, quoted commas, LF only.
    ItemReader r("junk\n[REFLECTION]\n  [RANGEDB], -40 ,0\n\"[FREQ]\",1, 6000\n\n\"a,b\" tail,x\r");
    EXPECT_EQ(r.ReadText(), "junk");
    EXPECT_EQ(r.ReadText(), "[REFLECTION]");
    EXPECT_EQ(r.ReadText(), "[RANGEDB]");
    EXPECT_EQ(r.ReadDouble(), -40);
    // The item " 0" after "-40 ," is read through the lenient number reader.
    EXPECT_EQ(r.ReadLeadingNumber(), 0);
    EXPECT_EQ(r.ReadText(), "[FREQ]");
    EXPECT_EQ(r.ReadDouble(), 1);
    EXPECT_EQ(r.ReadDouble(), 6000);
    EXPECT_EQ(r.ReadText(), ""); // an empty line is an empty text item
    EXPECT_EQ(r.ReadText(), "a,b");
    // Text after a closing quote up to the next comma (" tail") is dropped. A lone CR ends the
    // last line.
    EXPECT_EQ(r.ReadText(), "x");
    EXPECT_TRUE(r.AtEnd());
}

TEST(ItemReader, NumbersSeparatedByBlanksAcrossLines) {
    // Backup file: print-style bytes, line structure does not matter.
    std::string file = PrintRecord().Num(0).Num(255).Num(12).Line() + PrintRecord().Num(7).Line() + "\r\n";
    ItemReader r(file);
    int sum = 0;
    for (int i = 0; i < 4; ++i) sum += r.ReadInt16();
    // 0 + 255 + 12 + 7 = 274.
    EXPECT_EQ(sum, 274);
    EXPECT_THROW(r.ReadInt16(), TextReadError); // only blank lines are left
}

TEST(ItemReader, FailuresNameTheirKind) {
    // Runs one read and returns the kind of the TextReadError it throws.
    auto kindOf = [](auto&& read) {
        try {
            read();
        } catch (const TextReadError& e) {
            return e.kind();
        }
        // If nothing was thrown, the test is marked failed, and EndOfFile is returned only so the
        // lambda has a result.
        ADD_FAILURE() << "no failure";
        return TextReadError::Kind::EndOfFile;
    };
    using K = TextReadError::Kind;
    EXPECT_EQ(kindOf([] { ItemReader("").ReadText(); }), K::EndOfFile);
    EXPECT_EQ(kindOf([] { ItemReader("abc\r\n").ReadDouble(); }), K::TypeMismatch);
    EXPECT_EQ(kindOf([] {
                  ItemReader r("1,,2"); // an empty number item is not a number
                  r.ReadDouble();
                  r.ReadDouble();
              }),
              K::TypeMismatch);
    // 40000 is a number but beyond int16, so the kind is Overflow rather than TypeMismatch.
    EXPECT_EQ(kindOf([] { ItemReader("40000").ReadInt16(); }), K::Overflow);
    EXPECT_EQ(kindOf([] { ItemReader("3e9").ReadInt32(); }), K::Overflow);
    // 1e39 is above the largest single, though well within a double.
    EXPECT_EQ(kindOf([] { ItemReader("1e39").ReadSingle(); }), K::Overflow);
    EXPECT_EQ(kindOf([] { ItemReader("1e999").ReadDouble(); }), K::Overflow);
    EXPECT_EQ(kindOf([] { ItemReader("EOF").ReadFlag(); }), K::TypeMismatch);
}

TEST(ItemReader, OptionLineThenWholeLines) {
    // Touchstone: items until one begins with "#", then the rest line by line.
    ItemReader r("! comment, # not here\r\n! Ref Plane: 0.000 mm\r\n# MHZ S MA R  50 \r\n!\r\n 1 2 3\r\n");
    std::string item;
    // Reads items until one begins with "#". Each line's commas split it into items.
    while (!(item = r.ReadText()).starts_with("#")) {
    }
    EXPECT_EQ(item, "# not here"); // a "#" after a comma is taken for the option line
    EXPECT_EQ(r.ReadLine(), "! Ref Plane: 0.000 mm");
    EXPECT_EQ(r.ReadLine(), "# MHZ S MA R  50 ");
    // LineNumber gives 4 once the third line has been taken.
    EXPECT_EQ(r.LineNumber(), 4);
    EXPECT_EQ(r.ReadLine(), "!");
    EXPECT_EQ(r.ReadLine(), " 1 2 3");
    EXPECT_TRUE(r.AtEnd());
    EXPECT_THROW(r.ReadLine(), TextReadError);
}

TEST(DateTime, FollowTheUsersSettings) {
    // The default locale is kept here and restored at the end, because setDefault changes it for
    // every later test.
    const QLocale before;
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 3, 22));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DateText(when.date()), "3/5/24");
    EXPECT_EQ(TimeText(when.time()), "2:03:22 PM");
    EXPECT_EQ(DateTimeText(when), "3/5/24 2:03:22 PM");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DateTimeText(when), "05.03.24 14:03:22");
    QLocale::setDefault(before);
}

TEST(NumText, WrittenNumbersReadBackAsTheirRoundedValue) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Raw 64-bit patterns cover every exponent, subnormals included. Infinities and NaNs are
        // skipped.
        const double v = std::bit_cast<double>(rng());
        if (!std::isfinite(v)) continue;
        const std::string text = NumText(v);
        const auto back = ParseNumber(text);
        ASSERT_TRUE(back.has_value()) << text;
        // A relative tolerance of 5e-15 allows for rounding to 15 significant digits.
        EXPECT_NEAR(*back, v, std::fabs(v) * 5e-15) << text;
        EXPECT_EQ(NumText(*back), text); // a second save writes the same text
        // The sign-place form read leniently gives the same value as the general form read
        // strictly.
        EXPECT_EQ(LeadingNumber(StrNum(v)), *back) << StrNum(v);
        const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
        if (!std::isfinite(f)) continue;
        const auto fb = ParseNumber(NumText(f));
        ASSERT_TRUE(fb.has_value()) << NumText(f);
        // Singles are compared by text, since their 7-digit text parses to a double near, not
        // equal to, the single.
        EXPECT_EQ(NumText(static_cast<float>(*fb)), NumText(f));
    }
}

TEST(ItemReader, ArbitraryBytesEndInItemsOrReadFailures) {
    // Whatever a file holds, each read takes something or fails cleanly; the end always comes.
    std::mt19937 rng(11);
    // The alphabet holds only characters the reader treats specially, plus a few letters, so the
    // texts hit quotes, exponents, flags and line ends often.
    const std::string alphabet = "0123456789.,+-eEdD \t\r\n\"#abcTrue";
    for (int n = 0; n < 2000; ++n) {
        std::string content;
        const int len = static_cast<int>(rng() % 60);
        for (int i = 0; i < len; ++i) content += alphabet[rng() % alphabet.size()];
        ItemReader r(content);
        int reads = 0;
        while (!r.AtEnd()) {
            // With at most 59 characters, 200 reads are enough for any reader that moves forward
            // on every read, failures included.
            ASSERT_LT(++reads, 200) << content;
            try {
                switch (rng() % 4) {
                case 0: r.ReadText(); break;
                case 1: r.ReadDouble(); break;
                case 2: r.ReadFlag(); break;
                default: r.ReadLine(); break;
                }
            } catch (const TextReadError&) {
            }
        }
        // LeadingNumber stays finite on any content, because overflow is clamped.
        EXPECT_TRUE(std::isfinite(LeadingNumber(content))) << content;
        (void)ParseNumber(content);
    }
}

// The digits of NumText are those of an exact conversion rounded once (as printf rounds),
// also next to a half and where rounding carries into a new leading digit.
TEST(NumText, DigitsAreTheCorrectlyRoundedOnes) {
    // printf's "%.*e" with significant - 1 decimals gives the correctly rounded digits; strtod
    // turns them back into the value they stand for.
    auto exact = [](double v, int significant) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*e", significant - 1, v);
        return std::strtod(buf, nullptr);
    };
    std::vector<double> values;
    std::mt19937_64 rng(3);
    for (int i = 0; i < 200000; ++i) {
        const double v = std::bit_cast<double>(rng());
        if (std::isfinite(v)) values.push_back(v);
    }
    std::normal_distribution<double> normal(0, 1);
    std::uniform_int_distribution<int> scale(-16, 44);
    // Scales from 1e-16 to 1e44 reach both sides of the switches between plain and exponent form.
    for (int i = 0; i < 200000; ++i) values.push_back(normal(rng) * std::pow(10.0, scale(rng)));
    // Values next to powers of ten, where 15-digit rounding carries into a new leading digit, as
    // in 9.999999999999995.
    for (int e = -20; e <= 45; ++e)
        for (double m : {1.0, 0.9999999999999999, 1.0000000000000002, 9.999999999999995, 9.999999999999996})
            values.push_back(m * std::pow(10.0, e));
    // Each stem has 15 significant digits, and the tail sets the digits after it just below, at or
    // above a half. The exponents include the subnormal range at e-310.
    for (const char* stem : {"1.23456789012345", "9.99999999999999", "5.00000000000000", "2.71828182845904"})
        for (const char* tail : {"49", "4999999", "5", "50000001", "51", "39", "61", "6", "4"})
            for (const char* exp : {"", "e-7", "e12", "e300", "e-300", "e-310"})
                values.push_back(std::strtod((std::string(stem) + tail + exp).c_str(), nullptr));
    for (double v : values) {
        // The value is compared rather than the text, so a text is accepted whatever its form, as
        // long as it holds the once-rounded 15 digits.
        ASSERT_EQ(*ParseNumber(NumText(v)), exact(v, 15)) << NumText(v);
        const float f = static_cast<float>(v);
        // Zero is left out for singles, and each single is checked at 7 digits.
        if (std::isfinite(f) && f != 0) {
            ASSERT_EQ(*ParseNumber(NumText(f)), exact(f, 7)) << NumText(f);
        }
    }
}

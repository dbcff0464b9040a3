#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <array>
#include <filesystem>
#include <fstream>

#include "app/core/graph_print.h"
#include "app/core/image_export.h"
#include "testsupport/fakes.h"
#include "testsupport/files.h"

using namespace tam;
using tam::test::Slurp;

namespace {

// ---- Placement of the graph on the page -----------------------------------------------------------

struct PlaceCase {
    const char* name;
    int pageW, pageH, w, h;
    int f;
    double k;
    QRect target;
};

class GraphPlacementTable : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(GraphPlacementTable, FactorMarginAndSize) {
    const PlaceCase& c = GetParam();
    const GraphPlacement g = PlaceGraphOnPage(c.pageW, c.pageH, c.w, c.h);
    EXPECT_EQ(g.f, c.f);
    EXPECT_DOUBLE_EQ(g.k, c.k);
    EXPECT_EQ(g.target, c.target);
    // Whatever the case, the whole picture is on the page.
    EXPECT_FALSE(g.target.isEmpty());
    EXPECT_LE(g.target.right(), c.pageW - 1);
    EXPECT_LE(g.target.bottom(), c.pageH - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, GraphPlacementTable,
    ::testing::Values(
        // 4800/937 = 5.12, 6600/529 = 12.5 not smaller: 0.95 x 5 x 937 = 4450.75, x 529 = 2512.75.
        PlaceCase{"Portrait", 4800, 6600, 937, 529, 5, 0.95, QRect(0, 529, 4451, 2513)},
        // round(7.04) = 7; 4800/529 = 9.07 not smaller; 0.92 x 7 x 937 = 6034.28, x 529 = 3406.76.
        PlaceCase{"Landscape", 6600, 4800, 937, 529, 7, 0.92, QRect(0, 529, 6034, 3407)},
        // 2.5 rounds to the even 2, which fits.
        PlaceCase{"HalfToEven", 2500, 3000, 1000, 100, 2, 0.95, QRect(0, 100, 1900, 190)},
        // A4 portrait at 300 dpi: 2480/937 = 2.65 rounds to 3, and 0.95 x 3 x 937 = 2670 would
        // leave 7 % of the graph off the page: the factor 2 fits.
        PlaceCase{"A4Portrait300dpi", 2480, 3508, 937, 529, 2, 0.95, QRect(0, 529, 1780, 1005)},
        // Letter at 300 dpi: 2550/937 = 2.72 rounds to 3, 2670 wide: the factor 2 fits.
        PlaceCase{"LetterPortrait300dpi", 2550, 3300, 937, 529, 2, 0.95, QRect(0, 529, 1780, 1005)},
        // A wide graph on A4: 2480/1700 = 1.46 rounds to 1, which fits and prints.
        PlaceCase{"WideGraphOnA4", 2480, 3508, 1700, 700, 1, 0.95, QRect(0, 700, 1615, 665)},
        // Exactly 1.5 times the width rounds to 2, and 0.95 x 2 x 1000 = 1900 overflows 1500.
        PlaceCase{"OneAndAHalfOverflows", 1500, 3000, 1000, 100, 1, 0.95, QRect(0, 100, 950, 95)},
        // Below 1.5 times the picture the factor is 1, and the picture prints at that size.
        PlaceCase{"BelowOneAndAHalfWide", 1400, 3000, 1000, 100, 1, 0.95, QRect(0, 100, 950, 95)},
        // Height: 1200/529 = 2.27 rounds to 2, but 529 + 973 > 1200: the factor 1.
        PlaceCase{"MarginOverflowsTheHeight", 4800, 1200, 937, 529, 1, 0.92, QRect(0, 529, 862, 487)},
        // 700/529 rounds to 1, and 529 + 487 > 700: scaled by 700 / (1.92 x 529) with its margin.
        PlaceCase{"NoFactorFitsTheHeight", 4800, 700, 937, 529, 0, 0.92, QRect(0, 365, 594, 335)},
        // A page smaller than the picture: scaled down by 400 / 920 with its margin.
        PlaceCase{"SmallerThanThePicture", 400, 300, 1000, 100, 0, 0.92, QRect(0, 43, 400, 40)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Drawing on a page --------------------------------------------------------------------------

QImage Filled(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

TEST(PrintGraphPicture, PixelsOnlyInsideTheTargetInTheNearestStandardColour) {
    QImage page = Filled(400, 600, Qt::white);
    // A custom colour prints as its nearest colour of the standard 16: (200, 30, 40) is red.
    QImage pic = Filled(40, 20, QColor(200, 30, 40));
    pic.setPixel(0, 0, qRgb(223, 223, 223)); // light grey prints as silver
    GraphPlacement g;
    {
        QPainter p(&page);
        g = PrintGraphPicture(p, pic);
    }
    ASSERT_EQ(g.f, 10);
    ASSERT_EQ(g.target, QRect(0, 20, 380, 190));
    EXPECT_EQ(page.pixel(0, 19), qRgb(255, 255, 255)); // the margin above stays blank
    EXPECT_EQ(page.pixel(0, 20), qRgb(192, 192, 192));
    EXPECT_EQ(page.pixel(379, 209), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(380, 100), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(100, 210), qRgb(255, 255, 255));
    for (int y = 20; y < 210; y += 17)
        for (int x = 20; x < 380; x += 23) ASSERT_EQ(page.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;

    // A page less than 1.5 times the picture's width: the picture prints at its own size.
    QImage narrow = Filled(55, 600, Qt::white);
    {
        QPainter p(&narrow);
        g = PrintGraphPicture(p, pic);
    }
    EXPECT_EQ(g.f, 1);
    EXPECT_EQ(g.target, QRect(0, 20, 38, 19));
    EXPECT_EQ(narrow.pixel(37, 38), qRgb(255, 0, 0));
    EXPECT_EQ(narrow.pixel(38, 38), qRgb(255, 255, 255));
}

TEST(PrintGraphPicture, QuantisationKeepsTheSixteenAndMapsTheDefaults) {
    QImage pic(4, 1, QImage::Format_RGB32);
    pic.setPixel(0, 0, qRgb(0, 0, 128));     // dark blue data trace
    pic.setPixel(1, 0, qRgb(128, 128, 0));   // olive memory
    pic.setPixel(2, 0, qRgb(175, 175, 175)); // highlight grey: silver is nearer than grey
    pic.setPixel(3, 0, qRgb(10, 250, 10));   // lime
    const QImage q = QuantiseToStandard16(pic);
    EXPECT_EQ(q.colorCount(), 16);
    EXPECT_EQ(q.pixel(0, 0), qRgb(0, 0, 128));
    EXPECT_EQ(q.pixel(1, 0), qRgb(128, 128, 0));
    EXPECT_EQ(q.pixel(2, 0), qRgb(192, 192, 192));
    EXPECT_EQ(q.pixel(3, 0), qRgb(0, 255, 0));
}

// ---- Image export -------------------------------------------------------------------------------

TEST(ImageExport, FormatByExtensionInAnyCase) {
    const std::pair<const char*, std::optional<ImageFormat>> cases[] = {
        {"a.bmp", ImageFormat::Bmp},    {"a.DIB", ImageFormat::Bmp},    {"a.Png", ImageFormat::Png},
        {"a.gif", ImageFormat::Gif},    {"a.TIF", ImageFormat::Tiff},   {"a.tiff", ImageFormat::Tiff},
        {"a.JPG", ImageFormat::Jpeg},   {"a.jpeg", ImageFormat::Jpeg},  {"a.Jpe", ImageFormat::Jpeg},
        {"a.jfif", ImageFormat::Jpeg},  {"noext", std::nullopt},        {"dir.d/name", std::nullopt},
        {"dir.d\\name", std::nullopt},  {"a.xyz", std::nullopt},        {"a.", std::nullopt}};
    for (const auto& [name, f] : cases) EXPECT_EQ(ImageFormatOf(name), f) << name;
}

std::string Head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

// A small graph-like picture: a few flat colours.
QImage Picture() {
    QImage img(24, 16, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int x = 0; x < 24; ++x) img.setPixel(x, 8, qRgb(0, 0, 128));
    for (int y = 0; y < 16; ++y) img.setPixel(3, y, qRgb(128, 128, 128));
    img.setPixel(20, 2, qRgb(128, 0, 0));
    return img;
}

class ImageFiles : public ::testing::Test {
protected:
    test::TempDocs docs;
    std::string Path(const std::string& name) const { return docs.path() + "/" + name; }
};

TEST_F(ImageFiles, EachFormatWritesItsOwnSignature) {
    // The longest name the file system takes (255 bytes) saves too.
    const std::pair<std::string, std::string> cases[] = {{"g.bmp", "BM"},
                                                         {"g.png", "\x89PNG"},
                                                         {"g.gif", "GIF8"},
                                                         {"g.jpg", "\xFF\xD8\xFF"},
                                                         {std::string(251, 'g') + ".gif", "GIF8"}};
    for (const auto& [name, magic] : cases) {
        ASSERT_EQ(SaveImageFile(Picture(), Path(name)), "") << name;
        EXPECT_EQ(Head(Path(name), magic.size()), magic) << name;
    }
    ASSERT_EQ(SaveImageFile(Picture(), Path("g.TIF")), "");
    const std::string tif = Head(Path("g.TIF"), 4);
    EXPECT_TRUE(tif == std::string("II*\0", 4) || tif == std::string("MM\0*", 4));
}

TEST_F(ImageFiles, JpegUsesTheLuminanceTableOfQuality85) {
    ASSERT_EQ(SaveImageFile(Picture(), Path("g.jpeg")), "");
    const std::string f = Slurp(Path("g.jpeg"));
    // The standard luminance table in natural order, scaled for quality 85 (factor 30 %).
    const int base[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                          14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                          18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    const auto dqt = f.find("\xFF\xDB");
    ASSERT_NE(dqt, std::string::npos);
    ASSERT_EQ(static_cast<unsigned char>(f[dqt + 4]), 0x00); // 8-bit table 0: luminance
    for (int i = 0; i < 64; ++i) {
        const int expected = std::clamp((base[zigzag[i]] * 30 + 50) / 100, 1, 255);
        EXPECT_EQ(static_cast<unsigned char>(f[dqt + 5 + i]), expected) << i;
    }
}

TEST_F(ImageFiles, GifReadsBackPixelExactAndRichPicturesStillSave) {
    ASSERT_EQ(SaveImageFile(Picture(), Path("g.gif")), "");
    const QImage back(QString::fromStdString(Path("g.gif")));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), Picture());

    QImage rich(32, 32, QImage::Format_RGB32); // 1024 colours: Qt's 8-bit conversion
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) rich.setPixel(x, y, qRgb(x * 8, y * 8, 100));
    ASSERT_EQ(SaveImageFile(rich, Path("rich.gif")), "");
    EXPECT_EQ(QImage(QString::fromStdString(Path("rich.gif"))).size(), QSize(32, 32));
}

// A full disk while an image is written: the earlier export stays whole, the failure is reported
// and nothing is left beside it, in every format (TIFF's writer once reported such a write as a
// success).
TEST_F(ImageFiles, AFullDiskKeepsTheEarlierImageAndReportsTheFailure) {
    QImage noisy(200, 200, QImage::Format_RGB32); // too rich to fit 4 KiB in any format
    uint32_t seed = 1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) noisy.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    for (const char* name : {"g.bmp", "g.png", "g.gif", "g.tif", "g.jpg"}) {
        ASSERT_EQ(SaveImageFile(Picture(), Path(name)), "") << name;
        const std::string earlier = Slurp(Path(name));
        std::string error;
        {
            test::FileSizeLimit full(4096);
            error = SaveImageFile(noisy, Path(name));
        }
        EXPECT_NE(error.find(Path(name)), std::string::npos) << name;
        EXPECT_EQ(Slurp(Path(name)), earlier) << name;
        std::filesystem::remove(Path(name));
        EXPECT_TRUE(std::filesystem::is_empty(docs.path())) << name;
    }
}

TEST_F(ImageFiles, FailuresCarryAReason) {
    EXPECT_NE(SaveImageFile(Picture(), Path("missing/g.png")), "");
    EXPECT_NE(SaveImageFile(Picture(), Path("missing/g.gif")), "");
    EXPECT_NE(SaveImageFile(Picture(), Path("g.xyz")), "");
    EXPECT_FALSE(std::filesystem::exists(Path("g.xyz")));
}

} // namespace

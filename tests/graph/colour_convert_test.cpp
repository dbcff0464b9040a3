#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "graph/colour_convert.h"
#include "graph/qimage_canvas.h"
#include "model/data_model.h"

using namespace tam;

TEST(ColourConvert, PlainValuesAreRedGreenBlueAndSystemReferencesComeFromThePalette) {
    EXPECT_EQ(ColourToQColor(RGBColour(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(ColourToQColor(14671839), QColor(0xDF, 0xDF, 0xDF));
    const QPalette pal = QGuiApplication::palette();
    // The default form background, the window colour, is the palette's base, not near-black.
    EXPECT_EQ(ColourToQColor(kSystemWindowColour), pal.color(QPalette::Base));
    EXPECT_NE(ColourToQColor(kSystemWindowColour), QColor(5, 0, 0));
    EXPECT_EQ(ColourToQColor(static_cast<int32_t>(0x8000000Fu)), pal.color(QPalette::Button));
    EXPECT_EQ(ColourToQColor(static_cast<int32_t>(0x80000012u)), pal.color(QPalette::ButtonText));
    // The canvas draws with the same conversion.
    EXPECT_EQ(QImageCanvas::ToQColor(kSystemWindowColour), ColourToQColor(kSystemWindowColour));
}

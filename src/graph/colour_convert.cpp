/*
 * Converts stored colour values to Qt colours. Values with the top bit set are looked up in the
 * application palette, through a table that maps the low byte to a palette role. All other values
 * are unpacked as red in the low byte, then green, then blue.
 */
#include "graph/colour_convert.h"

#include <QGuiApplication>
#include <QPalette>

namespace tam {

namespace {

// Palette role of each system colour index (window background 5, button face 15, ...).
QPalette::ColorRole RoleOf(uint32_t index) {
    // Indices 0 to 24 are listed, several of them sharing a role; any other index falls back to
    // the window colour.
    switch (index) {
    case 1:
    case 16: return QPalette::Dark;
    case 2:
    case 13: return QPalette::Highlight;
    case 3:
    case 12: return QPalette::Mid;
    case 5: return QPalette::Base;
    case 6:
    case 21: return QPalette::Shadow;
    case 7: return QPalette::WindowText;
    case 8:
    case 19: return QPalette::Text;
    case 9:
    case 14: return QPalette::HighlightedText;
    case 0:
    case 10:
    case 11:
    case 15: return QPalette::Button;
    case 17: return QPalette::PlaceholderText;
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Window;
    }
}

} // namespace

QColor ColourToQColor(int32_t colour) {
    const auto c = static_cast<uint32_t>(colour);
    if (IsSystemColour(colour)) {
        // Without a GUI application (engine tests) Qt's default palette still answers.
        const QPalette pal = qGuiApp ? QGuiApplication::palette() : QPalette();
        // Only the low byte selects the role, so 0x80000005 reads index 5, the Base role of the
        // active group.
        return pal.color(QPalette::Active, RoleOf(c & 0xffu));
    }
    // RGBColour(10, 20, 30) = 1971210 unpacks back to red 10, green 20, blue 30.
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

} // namespace tam

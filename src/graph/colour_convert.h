#pragma once
// The one conversion of the system's colour values to Qt colours, for the graph picture and the
// windows alike. A value is red + 256 green + 65536 blue, or, with its top bit set, a reference to
// a system colour by index (0x80000005 the window background), resolved from the palette.

#include <QColor>
#include <cstdint>

namespace tam {

inline constexpr bool IsSystemColour(int32_t colour) { return (static_cast<uint32_t>(colour) & 0x80000000u) != 0; }
// A colour a file may carry: an RGB value or one of the system colour references.
inline constexpr bool IsValidColour(int32_t colour) {
    const auto c = static_cast<uint32_t>(colour);
    return c <= 0xFFFFFFu || (c >= 0x80000000u && c <= 0x80000000u + 30u);
}

QColor ColourToQColor(int32_t colour);

} // namespace tam

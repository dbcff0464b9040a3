/*
 * Holds the colour window's control state in c and moves values between it and the session's
 * ColourScheme. Field links a swatch number to its scheme field. Each change updates both the
 * scheme and c, then redraws the graphs. A change to slots 8 to 10 also reapplies the scheme to
 * the windows.
 */
#include "app/core/colours_engine.h"

#include "app/core/colour_scheme.h"
#include "graph/colour_convert.h"

namespace tam {

// Any n outside 1 to 9, including 0 or 11, gives DoneColour.
int32_t& ColoursEngine::Field(ColourScheme& col, int n) {
    switch (n) {
    case 1: return col.ColGraphBack;
    case 2: return col.ColGrid;
    case 3: return col.ColData;
    case 4: return col.ColMemory;
    case 5: return col.ColText;
    case 6: return col.ColOutline;
    case 7: return col.ColLimit;
    case 8: return col.ColFormBack;
    case 9: return col.ColButton;
    default: return col.DoneColour;
    }
}

void ColoursEngine::ColourFormUpdate() {
    ColourScheme& col = s_.m().Col;
    for (int n = 1; n <= 10; ++n) c.Picture[n] = Field(col, n);
    c.Check1 = col.PrintDefaultColours;
}

void ColoursEngine::Picture_Click(int n) {
    if (n < 1 || n > 10) return;
    ColourScheme& col = s_.m().Col;
    // The dialog takes RGB; a system colour starts it at its current shade.
    const QColor now = ColourToQColor(c.Picture[n]);
    // Packs the shade as red + 256·green + 65536·blue; for example, pure blue (0, 0, 255) becomes
    // 16711680.
    const int32_t start = now.red() + 256 * now.green() + 65536 * now.blue();
    const std::optional<int32_t> picked = s_.dialogs().ChooseColour(start);
    // A cancelled dialog leaves -1 in PickedColour.
    col.PickedColour = picked ? *picked : -1;
    if (!picked || !IsValidColour(*picked)) return;
    c.Picture[n] = *picked;
    Field(col, n) = *picked;
    // Slots 8 to 10 are window, button and highlight colours used across the windows, so only they
    // need the scheme reapplied; slots 1 to 7 need just the graph redraw.
    if (n >= 8) s_.shell().SetDefaultScheme();
    s_.graph().RedrawGraphs(true);
}

void ColoursEngine::Check1_Click(bool checked) {
    c.Check1 = checked;
    s_.m().Col.PrintDefaultColours = checked;
}

void ColoursEngine::Command1_Click() {
    ColourScheme& col = s_.m().Col;
    // The print flag is kept as it was across the reset.
    const bool print = col.PrintDefaultColours;
    SetScheme(col, DefaultScheme());
    col.PrintDefaultColours = print;
    for (int n = 1; n <= 10; ++n) c.Picture[n] = Field(col, n);
    s_.shell().SetDefaultScheme();
    s_.graph().RedrawGraphs(true);
}

} // namespace tam

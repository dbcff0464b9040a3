/*
 * Tests the colour scheme and the label tools. The first groups check which colour values count as
 * valid, the default scheme and the swap used for printing, and the table of windows the scheme is
 * applied to. A calibration file round trip shows that colours and label text are read back as
 * stored, except that quotes become apostrophes. The label history, the label preview and the
 * Colours window are then driven through their engines, with fake dialogs, graph and shell
 * recording what each action caused.
 */
#include <gtest/gtest.h>

#include "calfile/cal_file.h"
#include "app/core/colour_scheme.h"
#include "app/core/colours_engine.h"
#include "app/core/form1_engine.h"
#include "app/core/label_graphics_engine.h"
#include "cal_file_fixture.h"

using namespace tam;
using namespace tam::test;

namespace {

using H = std::array<std::string, 5>;

// Gives the text of the last dialog shown, or an empty string when none was shown, so a failed
// read reports its message.
std::string Shown(const TestSession& t) { return t.dialogs.shown.empty() ? "" : t.dialogs.shown.back().text; }

// ---- Colour values and the scheme ---------------------------------------------------------------

TEST(ColourScheme, ValidColoursAreRgbOrASystemIndexUpTo30) {
    // Valid means a plain RGB value from 0 to 0xFFFFFF, or a system index from 0x80000000 to
    // 0x8000001E; one past either end is refused.
    const std::pair<int64_t, bool> cases[] = {
        {0, true},          {0xFFFFFF, true},           {0x1000000, false},       {-1, false},
        {0x80000000, true}, {0x80000005, true},         {0x8000001E, true},       {0x8000001F, false},
        {0x7FFFFFFF, false}, {-2147483643 /* window */, true}, {0xFF000000, false}};
    // The 64-bit literals are cast to int32_t, so system colours arrive negative, as the model
    // stores them: 0x80000005 becomes -2147483643, the same value as the window case.
    for (const auto& [v, ok] : cases) EXPECT_EQ(IsValidColour(static_cast<int32_t>(v)), ok) << std::hex << v;
}

TEST(ColourScheme, DefaultsAndSwapRoundTrip) {
    // White, grey, dark blue, olive, black, black, dark red, window background, 223 grey, 175 grey.
    EXPECT_EQ(DefaultScheme(), (SchemeColours{16777215, 8421504, 8388608, 32896, 0, 0, 128, -2147483643, 14671839,
                                              11513775}));
    // SwapPrintColours with 1 parks the user scheme in saved and installs the defaults; with 0 it
    // puts the parked scheme back. Neither direction touches the print flag or the picked colour.
    ColourScheme col;
    const SchemeColours user = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    SetScheme(col, user);
    col.PrintDefaultColours = true;
    col.PickedColour = 77;
    SchemeColours saved{};
    SwapPrintColours(col, saved, 1);
    EXPECT_EQ(saved, user);
    EXPECT_EQ(SchemeOf(col), DefaultScheme());
    SwapPrintColours(col, saved, 0);
    EXPECT_EQ(SchemeOf(col), user);
    EXPECT_TRUE(col.PrintDefaultColours);
    EXPECT_EQ(col.PickedColour, 77);
}

TEST(ColourScheme, WindowTableOrderAndExceptions) {
    // The table has 37 rows, and the rows at indexes 0, 8, 20 and 36 are checked by name.
    ASSERT_EQ(kSchemeWindows.size(), 37u);
    EXPECT_EQ(kSchemeWindows[0].name, "Form1");
    EXPECT_EQ(kSchemeWindows[0].rule, SchemeRule::MainWindow);
    EXPECT_EQ(kSchemeWindows[8].name, "Colours");
    EXPECT_EQ(kSchemeWindows[8].rule, SchemeRule::ColoursWindow);
    EXPECT_EQ(kSchemeWindows[20].name, "LabelGraphics");
    EXPECT_EQ(kSchemeWindows[36].name, "Updating3");
    // These windows have a rule of their own; the check finds each by name, so it holds wherever
    // the window sits in the table.
    const std::pair<const char*, SchemeRule> exceptions[] = {
        {"ShortCal", SchemeRule::ButtonsOnly},      {"MatchCal", SchemeRule::ButtonsOnly},
        {"CompareDataForm", SchemeRule::StandardPages}, {"NewCalKit", SchemeRule::GraphControl},
        {"NewLimitsSet", SchemeRule::TabPages},      {"ShuttingDown", SchemeRule::FrameOnly},
        {"SweepStopping", SchemeRule::FrameOnly},    {"Updating", SchemeRule::FrameOnly},
        {"Updating2", SchemeRule::FrameOnly},        {"Updating3", SchemeRule::FrameOnly}};
    for (const auto& [name, rule] : exceptions) {
        auto it = std::find_if(kSchemeWindows.begin(), kSchemeWindows.end(),
                               [&](const SchemeWindow& w) { return w.name == name; });
        ASSERT_NE(it, kSchemeWindows.end()) << name;
        EXPECT_EQ(it->rule, rule) << name;
    }
    // None of these windows may appear in the table.
    for (const char* never : {"DummyHidden", "EEPROMdata", "LimitsSet", "FreqGen2"})
        EXPECT_TRUE(std::none_of(kSchemeWindows.begin(), kSchemeWindows.end(),
                                 [&](const SchemeWindow& w) { return w.name == never; }))
            << never;
}

// ---- Colours in calibration files ---------------------------------------------------------------

// Colour items are taken as the file holds them, whether or not they name a colour.
TEST(ColourScheme, FileColoursAreTakenAsTheFileHoldsThem) {
    // Writes a calibration file from session a, edits items in its display section, and reads the
    // result into session b.
    CalFileSession a;
    FillCarriedState(a, 2, 3, false);
    auto lines = SplitLines(WriteCalFile(a.s));
    // The edits are placed by their line offset after the "[display]" keyword line.
    const int di = KeywordLine(lines, "[display]");
    lines[di + 2] = "2147483647";  // ColGraphBack: no colour
    lines[di + 3] = "-2147483627"; // ColGrid: system colour 21
    lines[di + 4] = "16777216";    // ColData: above RGB
    lines[di + 19] = "-1";         // ColFormBack
    lines[di + 20] = "255";        // ColButton: red
    CalFileSession b;
    ASSERT_EQ(ReadCalFile(b.s, JoinLines(lines)), CalReadResult::Loaded) << Shown(b);
    const ColourScheme& col = b.m().Col;
    EXPECT_EQ(col.ColGraphBack, 2147483647);
    // -2147483627 read as an int32_t is 0x80000015, so the system index comes through unchanged.
    EXPECT_EQ(col.ColGrid, static_cast<int32_t>(0x80000015u));
    EXPECT_EQ(col.ColData, 16777216);
    // Items left unedited keep the writer's values.
    EXPECT_EQ(col.ColMemory, a.m().Col.ColMemory);
    EXPECT_EQ(col.ColFormBack, -1);
    EXPECT_EQ(col.ColButton, 255);
    EXPECT_EQ(col.DoneColour, a.m().Col.DoneColour);
}

// ---- Label history and preview ------------------------------------------------------------------

TEST(LabelHistory, AddMovesTheTextToTheHead) {
    struct Case {
        H before;
        std::string text;
        H after;
    };
    const H blanks = {" ", " ", " ", " ", " "};
    // Each case gives the history before, the text added, and the history after. A new text pushes
    // the fifth entry out; a text already present is taken from where it stood; a single blank
    // adds nothing.
    const Case cases[] = {
        {blanks, "A", {"A", " ", " ", " ", " "}},
        {{"A", " ", " ", " ", " "}, "B", {"B", "A", " ", " ", " "}},
        {{"B", "A", "C", "D", "E"}, "C", {"C", "B", "A", "D", "E"}},
        {{"B", "A", "C", "D", "E"}, "F", {"F", "B", "A", "C", "D"}},
        {blanks, " ", blanks},
        // The last equal entry counts; case matters.
        {{"X", "a", "X", "b", "c"}, "X", {"X", "X", "a", "b", "c"}},
        {{"a", "b", "c", "d", "e"}, "A", {"A", "a", "b", "c", "d"}}};
    for (const Case& c : cases) {
        H h = c.before;
        AddToLabelHistory(h, c.text);
        EXPECT_EQ(h, c.after) << c.text;
    }
}

// The status parts and the date go inside one pair of parentheses, joined by two spaces; when both
// flags are off, the label is the bare text.
TEST(LabelHistory, PreviewWithStatusAndDate) {
    const std::array<std::string, 3> p = {"CAL", "P1 Level: 0dBm", "Sweep On"};
    EXPECT_EQ(ComposeLabel("DUT 7", true, true, p, "12/12/2026"),
              "DUT 7  (CAL  P1 Level: 0dBm  Sweep On  12/12/2026)");
    EXPECT_EQ(ComposeLabel("DUT 7", false, true, p, "12/12/2026"), "DUT 7  (12/12/2026)");
    EXPECT_EQ(ComposeLabel("DUT 7", true, false, p, "x"), "DUT 7  (CAL  P1 Level: 0dBm  Sweep On)");
    EXPECT_EQ(ComposeLabel("DUT 7", false, false, p, "x"), "DUT 7");
}

TEST(LabelHistory, WindowStateAddsFromTheListAndCreationResets) {
    ColourScheme col;
    col.LabelHistory = {"B", "A", "C", "D", "E"};
    // Form_Load blanks all five history entries and clears all three check boxes.
    LabelGraphicsEngine e(col);
    e.Form_Load();
    EXPECT_EQ(col.LabelHistory, (H{" ", " ", " ", " ", " "}));
    EXPECT_FALSE(e.c.Check1 || e.c.Check2 || e.c.Check3);
    e.c.LabListText = "Filter";
    e.c.Check2 = true;
    // The preview takes the status parts because Check2 is ticked, then adds the list text to the
    // history, which the list mirrors.
    e.Command1_Click({"UNCAL", "L", "Sweep Off"}, "d");
    EXPECT_EQ(e.c.Text1, "Filter  (UNCAL  L  Sweep Off)");
    EXPECT_EQ(e.c.LabList, (std::vector<std::string>{"Filter", " ", " ", " ", " "}));
    EXPECT_EQ(e.c.LabListText, "Filter");
    // Ticking "Date" changes nothing until "Add".
    e.c.Check1 = true;
    EXPECT_EQ(e.c.Text1, "Filter  (UNCAL  L  Sweep Off)");
}

// A view with no overrides, so the engine can run with nothing shown.
struct NullView : Form1View {};

TEST(LabelHistory, QuotesInTheLabelComeBackAsApostrophes) {
    CalFileSession a;
    NullView va;
    Form1Engine ea(a.s, va, [](int) {});
    a.s.SetShell(&ea);
    // Double quotes in the label are written to the file and come back as apostrophes, in both the
    // label text and the head of the history.
    ea.SetLabelText("Amp \"B\" gain");
    ea.SetLabelCheck(3, 1);
    ea.SetLabelCheck(1, 1);
    a.m().Col.LabelHistory[0] = "Amp \"B\" gain";
    const std::string file = WriteCalFile(a.s);
    CalFileSession b;
    NullView vb;
    Form1Engine eb(b.s, vb, [](int) {});
    b.s.SetShell(&eb);
    ASSERT_EQ(ReadCalFile(b.s, file), CalReadResult::Loaded) << Shown(b);
    EXPECT_EQ(eb.LabelText(), "Amp 'B' gain");
    EXPECT_EQ(eb.LabelCheck(3), 1);
    EXPECT_EQ(eb.LabelCheck(1), 1);
    EXPECT_EQ(eb.LabelCheck(2), 0);
    EXPECT_EQ(b.m().Col.LabelHistory[0], "Amp 'B' gain");
    EXPECT_EQ(eb.label.c.LabList.size(), 5u);
    EXPECT_EQ(eb.label.c.LabListText, "Amp 'B' gain");
}

// ---- Colours window -----------------------------------------------------------------------------

struct SchemeShell : FakeShell {
    int schemes = 0;
    // Counts each time the scheme is applied again to the windows.
    void SetDefaultScheme() override { ++schemes; }
};

class ColoursWindow : public ::testing::Test {
protected:
    TestSession t;
    SchemeShell shell;
    ColoursEngine e{t.s};
    // InitGlobals runs before the shell is set, and Form_Load last, so the swatches are filled
    // from the default model.
    void SetUp() override {
        t.s.InitGlobals();
        t.s.SetShell(&shell);
        e.Form_Load();
    }
};

TEST_F(ColoursWindow, CancelChangesNothing) {
    // A nullopt answer stands for a cancelled colour dialog; the model, the swatch and the picked
    // colour all stay as they were.
    t.dialogs.colourAnswers.push_back(std::nullopt);
    e.Picture_Click(3);
    EXPECT_EQ(t.m().Col.ColData, 8388608);
    EXPECT_EQ(e.c.Picture[3], 8388608);
    EXPECT_EQ(t.m().Col.PickedColour, -1);
    EXPECT_TRUE(t.graph.redraws.empty());
    EXPECT_EQ(shell.schemes, 0);
}

TEST_F(ColoursWindow, GraphSwatchRedrawsWindowSwatchReappliesTheScheme) {
    // The fake dialog hands out these answers in order, one per click.
    t.dialogs.colourAnswers = {0x00FF00, 0x00FF00, 0x123456};
    e.Picture_Click(3);
    EXPECT_EQ(t.m().Col.ColData, 0x00FF00);
    EXPECT_EQ(e.c.Picture[3], 0x00FF00);
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{true});
    EXPECT_EQ(shell.schemes, 0);
    e.Picture_Click(3); // the same colour again still redraws
    EXPECT_EQ(t.graph.redraws.size(), 2u);
    // Swatch 8 is a window colour, not a graph colour, so the scheme is applied again; the graph
    // is still redrawn as well.
    e.Picture_Click(8); // "General background": now a fixed RGB value
    EXPECT_EQ(t.m().Col.ColFormBack, 0x123456);
    EXPECT_EQ(shell.schemes, 1);
    EXPECT_EQ(t.graph.redraws.size(), 3u);
}

TEST_F(ColoursWindow, SetDefaultsKeepsThePrintFlag) {
    t.m().Col.ColGrid = 1;
    t.m().Col.ColFormBack = 2;
    // Check1 is the print-defaults box; clearing it here shows that Command1_Click restores the
    // default scheme but leaves the flag alone.
    e.Check1_Click(false);
    EXPECT_FALSE(t.m().Col.PrintDefaultColours);
    e.Command1_Click();
    EXPECT_EQ(SchemeOf(t.m().Col), DefaultScheme());
    EXPECT_EQ(e.c.Picture[2], 8421504);
    EXPECT_EQ(e.c.Picture[8], kSystemWindowColour);
    EXPECT_FALSE(t.m().Col.PrintDefaultColours);
    EXPECT_FALSE(e.c.Check1);
    EXPECT_EQ(shell.schemes, 1);
    EXPECT_EQ(t.graph.redraws.size(), 1u);
}

TEST_F(ColoursWindow, UpdateFollowsTheScheme) {
    t.m().Col.ColLimit = 99;
    t.m().Col.PrintDefaultColours = false;
    // ColourFormUpdate reloads the swatches and the check box from the model, so swatch 7 shows
    // ColLimit.
    e.ColourFormUpdate();
    EXPECT_EQ(e.c.Picture[7], 99);
    EXPECT_FALSE(e.c.Check1);
}

} // namespace

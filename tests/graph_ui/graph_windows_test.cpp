#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "graph/grab.h"
#include "graph/graph_axes.h"
#include "graph/graph_module.h"
#include "graph/marker_adjust.h"
#include "graph/recording_canvas.h"
#include "graph/ui/adj_markers.h"
#include "graph/ui/register_windows.h"
#include "graph/ui/tdr_freq_settings.h"
#include "graph/ui/tdr_opts.h"
#include "testsupport/fakes.h"

namespace tam::test {
namespace {

// Keeps what the sweep-settings window writes into the calibration window. The three plan strings
// go into boxes and the leading double is dropped. The points choice goes into combo, so a test
// can read back what Apply sent.
class PlanBoxes : public FakeCalWindow {
  public:
    void SetPlanFields(double, const std::string& a, const std::string& b, const std::string& c) override {
        boxes = {a, b, c};
    }
    void SelectPntsCombo(const std::string& e) override { combo = e; }
    std::vector<std::string> boxes;
    std::string combo;
};

class GraphWindows : public ::testing::Test {
  protected:
    // The globals are set up and the graph and calibration window are attached before the windows
    // are registered, so each window can reach them when it is built.
    GraphWindows() {
        t.s.InitGlobals();
        t.s.SetGraph(&g);
        t.s.SetCalWindow(&cal);
        RegisterGraphWindows(registry, t.s);
    }
    // DestroyAll runs in the destructor body, before any member is destroyed, so the windows go
    // while the graph, canvas and session they use still exist.
    ~GraphWindows() override { registry.DestroyAll(); }
    // The cast is unchecked: W must be the real type of the window registered under name.
    template <class W> W& Get(const char* name) { return *static_cast<W*>(registry.Get(name)); }
    // setText alone does not emit textEdited in Qt. Emitting it by hand makes the windows' edit
    // handlers run as they would for a keyboard edit.
    static void Type(QLineEdit* box, const QString& text) {
        box->setText(text);
        emit box->textEdited(text);
    }

    // Members are built in this order, so the session and canvas exist before g takes references
    // to them, and registry is destroyed first.
    TestSession t;
    RecordingCanvas pic{800, 600};
    GraphModule g{t.s, pic};
    PlanBoxes cal;
    WindowRegistry registry;
};

TEST_F(GraphWindows, AdjMarkersFollowsARightPressAndAppliesFrequencies) {
    auto& w = Get<AdjMarkers>("AdjMarkers");
    EXPECT_EQ(w.windowTitle(), "Trace Markers");
    EXPECT_FALSE(w.findChildren<QLabel*>().empty());
    // Passes only if at least one label's text is exactly "Marler 8", so that label's text must
    // stay as written.
    bool misspelt = false;
    for (auto* l : w.findChildren<QLabel*>())
        misspelt |= l->text() == "Marler 8";
    EXPECT_TRUE(misspelt);
    EXPECT_EQ(w.Command2->text(), "Apply Freq");

    SetGraphAxes(g, 0, true, true, 300e3, 59.997e6, 0, 10, 5, 101, "dB", false, false, false);
    g.st.MarkerPanelDrawn = true;
    // Marker 0 is set up the same way on each of the four graphs: shown at point 3 with its label
    // at pixel (200, 100). The click one pixel away at (201, 99) must land on it.
    for (int graph = 0; graph < 4; ++graph) {
        auto& mk = g.st.Markers[graph][0];
        mk.State = MarkerShown, mk.Point = 3, mk.PixelX = 200, mk.LabelY = 100;
    }
    ASSERT_EQ(MarkerPanelClick(g, 201, 99), 1);
    EXPECT_EQ(w.MkVal[0]->text(), "120.29400");
    EXPECT_FALSE(w.MkVal[1]->isEnabled());
    // Typing 3000 and clicking Apply Freq moves marker 0 to point 51 on all four graphs, not just
    // on the graph that was clicked.
    Type(w.MkVal[0], "3000");
    w.Command2->click();
    for (int graph = 0; graph < 4; ++graph)
        EXPECT_EQ(g.st.Markers[graph][0].Point, 51);
    w.show();
    SaveGrab(w.grab().toImage(), "adj_markers");
    // Closing hides the window and sets the graph being adjusted back to 0.
    w.Command1->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(g.st.Edit.AdjustGraph, 0);
}

TEST_F(GraphWindows, TDROptsAppliesTheRangeAndChoices) {
    auto& w = Get<TDR_Opts>("TDR_Opts");
    EXPECT_EQ(w.windowTitle(), "Time Domain Options");
    EXPECT_EQ(w.Text1->text(), "-5.000");
    EXPECT_EQ(w.Text2->text(), "125.000");
    EXPECT_TRUE(w.Option[4]->isChecked());
    EXPECT_EQ(w.Option[9]->text(), "Resitive");
    // The plan's point count and the maximum span are set before any edit, because the window
    // reads them from the model when it applies.
    t.m().Plan.NumPoints = 1024;
    t.m().TD.TDMaxSpan = 170.667f;
    // A typed stop time switches the range choice to Option[5] by itself.
    Type(w.Text2, "50");
    EXPECT_TRUE(w.Option[5]->isChecked());
    Type(w.Text1, "-10");
    w.Option[3]->click();
    w.Text4->setText("25");
    // After Apply, Text1 shows -5.000 even though -10 was typed. TDStop takes the typed 50, and
    // the order typed as 25 is written back as 10.
    w.Command1->click();
    EXPECT_EQ(w.Text1->text(), "-5.000");
    EXPECT_DOUBLE_EQ(t.m().TD.TDStop, 50);
    EXPECT_EQ(t.m().TD.TDWindow, "KaiserB");
    EXPECT_EQ(w.Text4->text(), "10");

    // Texts written by the plan editor count as edits.
    w.Option[4]->click();
    // SetRangeTexts counts as an edit, so it also moves the choice back from Option[4] to
    // Option[5].
    w.SetRangeTexts("-5", "50");
    EXPECT_TRUE(w.Option[5]->isChecked());
    EXPECT_EQ(w.Text2->text(), "50");

    // A start time of 60 against the stop of 50 makes Apply show only the ordering message.
    Type(w.Text1, "60");
    w.Command1->click();
    EXPECT_EQ(t.dialogs.MessageTexts(), std::vector<std::string>{"T2 must greater than T1"});
    w.show();
    SaveGrab(w.grab().toImage(), "tdr_opts");
    w.Command2->click();
    EXPECT_FALSE(w.isVisible());
}

// Apply is the window's default button: Return left by the focused box applies, as a click would;
// a focused button takes Return itself.
TEST_F(GraphWindows, ReturnInTDROptsClicksApplyOrTheFocusedButton) {
    auto& w = Get<TDR_Opts>("TDR_Opts");
    w.show();
    // sendEvent delivers the key press to the given widget at once, so the checks that follow see
    // its effect.
    auto pressReturn = [](QWidget* to) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(to, &press);
    };
    w.Option[3]->click();
    w.Text4->setFocus();
    w.Text4->setText("25");
    pressReturn(w.Text4);
    EXPECT_EQ(t.m().TD.TDWindow, "KaiserB");
    EXPECT_EQ(t.m().TD.KaiserOrder, 10);
    EXPECT_EQ(w.Text4->text(), "10");
    w.Command2->setFocus();
    pressReturn(w.Command2);
    EXPECT_FALSE(w.isVisible());
}

// The graph services reach the two windows as a file load writes them.
TEST_F(GraphWindows, FileLoadReachesTheTimeDomainWindows) {
    GraphServices& gs = t.s.graph();
    // The session's graph services are the fixture's own GraphModule, so the calls below reach the
    // registered windows.
    ASSERT_EQ(&gs, &g);
    gs.ShowTDOptsSettings("Short", "KaiserB", "8");
    gs.SetTDOptsTexts("-2", "40");
    auto& w = Get<TDR_Opts>("TDR_Opts");
    EXPECT_TRUE(w.Option[8]->isChecked());
    EXPECT_TRUE(w.Option[3]->isChecked());
    EXPECT_EQ(w.Text4->text(), "8");
    EXPECT_EQ(w.Text1->text(), "-2");
    EXPECT_EQ(w.Text2->text(), "40");
    EXPECT_TRUE(w.Option[5]->isChecked()) << "written range texts select \"Enter T1, T2\"";
    // With a termination and a window name that match none of the choices, all seven of these
    // options end up cleared.
    gs.ShowTDOptsSettings("Res", "Other", "8");
    for (int n : {1, 2, 3, 6, 7, 8, 9})
        EXPECT_FALSE(w.Option[n]->isChecked()) << n;
    // The model's termination is set to the loaded value, so Apply with no termination option
    // checked must leave it as it is.
    t.m().TD.TDTermination = "Res";
    t.m().TD.TDMaxSpan = 100;
    w.Command1->click();
    EXPECT_EQ(t.m().TD.TDTermination, "Res") << "Apply keeps the loaded termination";

    // The two texts land in boxes 3 and 7 of the sweep-settings window.
    gs.SetTDRFreqErTexts("4.00", "0.50");
    auto& f = Get<TDR_Freq_settings>("TDR_Freq_settings");
    EXPECT_EQ(f.Text[3]->text(), "4.00");
    EXPECT_EQ(f.Text[7]->text(), "0.50");
}

TEST_F(GraphWindows, TDRFreqSettingsCalculatesAndApplies) {
    auto& w = Get<TDR_Freq_settings>("TDR_Freq_settings");
    EXPECT_EQ(w.windowTitle(), "TDR Sweep settings");
    EXPECT_TRUE(w.Option[2]->isChecked());
    EXPECT_FALSE(w.Text[7]->isEnabled());
    // Apply before Calculate shows only the message and leaves the calibration window untouched.
    w.Command2->click();
    EXPECT_EQ(t.dialogs.MessageTexts(),
              std::vector<std::string>{"Please click on calculate range first. No changes made."});
    // Calculate fills the three result boxes. Apply then sends the "1024 (TD)" points choice and
    // the first plan string to the calibration window.
    w.Command1->click();
    EXPECT_EQ(w.Text[4]->text(), "170.667");
    EXPECT_EQ(w.Text[5]->text(), "51.166");
    EXPECT_EQ(w.Text[6]->text(), "83.33");
    w.Command2->click();
    EXPECT_EQ(cal.combo, "1024 (TD)");
    EXPECT_EQ(cal.boxes.at(0), "5.85937");
    // Option[6] swaps which of Text[7] and Text[3] can be edited.
    w.Option[6]->click();
    EXPECT_TRUE(w.Text[7]->isEnabled());
    EXPECT_FALSE(w.Text[3]->isEnabled());
    w.show();
    SaveGrab(w.grab().toImage(), "tdr_freq_settings");
}

} // namespace
} // namespace tam::test

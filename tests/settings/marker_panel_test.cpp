/*
 * Tests a marker panel that turns a typed stimulus into a sweep point, places the selected marker
 * there and writes the marker records, and tests its peak and minimum searches with optional -3 dB
 * or -6 dB band edges. A TestSession supplies the data model and fakes; the fake graph holds
 * marker positions that the panel reads back, and it records redraws and marker syncs. Option 1
 * and 2 switch the panel on and off, option 2 + k selects marker k, and options 13 and 14 choose
 * entry in MHz or ns. Check boxes 9 to 12 pick the band searches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "settings/core/marker_panel.h"
#include "testsupport/fakes.h"

namespace tam::test {
namespace {

class MarkerPanelTest : public ::testing::Test {
  protected:
    // The sweep starts at 0.3 MHz and takes 100 steps of 59.997 MHz to 6000 MHz, so point n lies
    // at 0.3 + (n - 1) * 59.997 MHz. Channel 1 is the only active channel.
    MarkerPanelTest() {
        t.s.InitGlobals();
        m.Plan.NumPoints = 101;
        m.Plan.StartFreq = 300e3;
        m.Plan.StopFreq = 6e9;
        m.Plan.StepFreq = 59.997e6;
        for (int c = 1; c <= 4; ++c)
            m.Disp.GraphSet[c].Active = c == 1;
    }
    // Places the graph's markers (graph 0) where the panel reads them back.
    void GraphPoint(int marker, int point, int graph = 0) {
        // Positions are keyed by graph and zero-based marker number; the tests expect channel c's
        // markers on graph c - 1.
        t.graph.markerPoints[{graph, marker - 1}] = point;
    }
    // The plan shrinks to v.size() points, so the searches see exactly these values in the first
    // display component.
    void Values(int channel, const std::string& format, const std::vector<double>& v) {
        m.Disp.GraphSet[channel].Format = format;
        m.Plan.NumPoints = int32_t(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            m.Trace.DispValues(channel, int(i) + 1, 0) = v[i];
    }
    MarkerSetting& Rec(int k) { return m.Mark.MarkerSettings[k]; }

    TestSession t;
    DataModel& m = t.m();
    MarkerPanel p{t.s};
};

struct ApplyCase {
    int32_t points;
    bool ns;
    const char* entry;
    int point;
    const char* text;
};

TEST_F(MarkerPanelTest, ApplyPlacesTheSelectedMarkerOnTheNearestPoint) {
    // "5000" lies (5000 - 0.3) / 59.997 = 83.3 steps in, which rounds to 83: point 84 at 4980.0510
    // MHz. Empty, unreadable or below-start entries fall to point 1, and anything past the stop,
    // even 1e300, goes to the last point. With 10001 points the step is 0.59997 MHz, and 5400.03
    // MHz is exactly step 9000, point 9001.
    const ApplyCase cases[] = {
        {101, false, "5000", 84, "4980.0510"},
        {101, false, "", 1, "0.3000"},
        {101, false, "abc", 1, "0.3000"},
        {101, false, "0.1", 1, "0.3000"},
        {101, false, "  7000", 101, "6000.0000"},
        {101, false, "1e300", 101, "6000.0000"},
        // Across the whole sweep, also past its 9000th step.
        {10001, false, "6000", 10001, "6000.0000"},
        {10001, false, "5400.03", 9001, "5400.0300"},
        {101, true, "10", 247, "10.029"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        m.Plan.NumPoints = c.points;
        // Recomputes the step so that the sweep spans 0.3 to 6000 MHz whatever the point count.
        m.Plan.StepFreq = (6e9 - 300e3) / (c.points - 1);
        // The plan is widened after the step is set because the expected ns point, 247, lies past
        // 101.
        if (c.ns)
            m.Plan.NumPoints = 1024;
        p.SelectOption(c.ns ? 14 : 13);
        p.c.Text1 = c.entry;
        p.Apply();
        EXPECT_EQ(Rec(1).Point, c.point);
        EXPECT_TRUE(Rec(1).IsActive);
        // The entry is rewritten with the snapped value, with four decimals in MHz and three in
        // ns.
        EXPECT_EQ(p.c.Text1, c.text);
    }
}

TEST_F(MarkerPanelTest, ApplyWritesTheRecordsAndRedraws) {
    p.SelectOption(1); // On
    p.SetCheck(DisplayBox(2), 1);
    p.SetCheck(RefBox(2), 1);
    // Ticking a Ref box by hand unticks the one ticked before it.
    p.SetCheck(RefBox(3), 1); // unticks marker 2's Ref box
    EXPECT_EQ(p.c.Check[RefBox(2)], 0);
    p.SelectOption(2 + 3); // marker 3 active
    p.c.Text1 = "3000";
    p.Apply();
    EXPECT_TRUE(m.Mark.MarkerPanelOn);
    // The fake records one redraw, flagged false, and one marker sync.
    EXPECT_EQ(p.c.Check[RefBox(3)], 0); // the active marker is never the reference
    EXPECT_EQ(p.c.Check[DisplayBox(3)], 1);
    EXPECT_TRUE(Rec(3).IsActive && Rec(3).Shown && !Rec(3).IsRef);
    EXPECT_TRUE(Rec(2).Shown && !Rec(2).IsRef);
    EXPECT_FALSE(Rec(1).Shown);
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{false});
    EXPECT_EQ(t.graph.markerSyncs, 1);

    // "Off" hides every marker yet still places the active one.
    p.SelectOption(2);
    // "100" is (100 - 0.3) / 59.997 = 1.66 steps in, which rounds to 2, hence point 3.
    p.c.Text1 = "100";
    p.Apply();
    EXPECT_FALSE(m.Mark.MarkerPanelOn);
    for (int k = 1; k <= 8; ++k)
        EXPECT_FALSE(Rec(k).Shown);
    EXPECT_TRUE(Rec(3).IsActive);
    EXPECT_EQ(Rec(3).Point, 3);
}

TEST_F(MarkerPanelTest, ApplyWithoutAStepLeavesTheMarkerWhereItStands) {
    Rec(1).Point = 40;
    // A zero frequency step, and below it a zero time-domain step for ns entry, gives no point, so
    // Apply keeps the stored position 40.
    m.Plan.StepFreq = 0;
    p.c.Text1 = "5000";
    p.Apply();
    EXPECT_EQ(Rec(1).Point, 40);
    m.TD.TDStep = 0;
    p.SelectOption(14);
    p.Apply();
    EXPECT_EQ(Rec(1).Point, 40);
}

TEST_F(MarkerPanelTest, OptionShowsThePositionFromTheActiveChannelsGraph) {
    m.Disp.ActiveChannel = 2;
    // Active channel 2 draws on graph 1, so marker 8's position 11 is read from there. Selecting a
    // marker updates its record without making it active; the text is 0.3 + 10 * 59.997 = 600.2700
    // MHz.
    GraphPoint(8, 11, 1);
    p.SelectOption(2 + 8);
    EXPECT_EQ(Rec(8).Point, 11);
    EXPECT_FALSE(Rec(8).IsActive);
    EXPECT_EQ(p.c.Text1, "600.2700");
    EXPECT_TRUE(p.c.Option[13] && p.c.Option13Enabled && !p.c.Option14Enabled);
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(p.c.CheckEnabled[RefBox(k)], k != 8);

    // A time-domain active channel shows ns and allows only that unit.
    m.Disp.GraphSet[1].Format = "TD";
    // Once the active channel is in TD format, ns is chosen and the MHz option is disabled.
    m.Disp.GraphSet[2].Active = true;
    m.Disp.GraphSet[2].Format = "TD";
    GraphPoint(2, 247, 1);
    p.SelectOption(2 + 2);
    EXPECT_EQ(p.c.Text1, "10.029");
    EXPECT_TRUE(p.c.Option[14] && !p.c.Option13Enabled);
}

TEST_F(MarkerPanelTest, FormLoadFollowsTheRecords) {
    p.SetCheck(9, 1); // "add -3 dB band"
    p.SetCheck(DisplayBox(5), 1);
    // By the assertions below, these records make markers 2 and 4 references, 2 and 6 shown, and 6
    // active. Marker 6's position is reread from the graph as 21, giving 0.3 + 20 * 59.997 =
    // 1200.2400 MHz.
    Rec(2) = {true, true, false, 5};
    Rec(4) = {false, true, false, 7};
    Rec(6) = {true, false, true, 9};
    GraphPoint(6, 21);
    m.Mark.MarkerPanelOn = true;
    p.FormLoad();
    EXPECT_EQ(p.c.Check[9], 1);
    EXPECT_TRUE(p.c.BandPeak3dB);
    EXPECT_TRUE(p.c.Option[1]);
    EXPECT_TRUE(p.c.Option[2 + 6]);
    EXPECT_EQ(Rec(6).Point, 21);
    EXPECT_EQ(p.c.Text1, "1200.2400");
    // Both records named as reference keep their boxes; the shown markers' display boxes are
    // ticked, and a box of a marker no longer shown keeps its tick, the panel on or off.
    EXPECT_EQ(p.c.Check[RefBox(2)], 1);
    EXPECT_EQ(p.c.Check[RefBox(4)], 1);
    EXPECT_EQ(p.c.Check[DisplayBox(5)], 1);
    EXPECT_EQ(p.c.Check[DisplayBox(4)], 0);
    EXPECT_EQ(p.c.Check[DisplayBox(2)], 1);
    EXPECT_FALSE(p.c.CheckEnabled[RefBox(6)]);
    EXPECT_FALSE(p.c.PanelLoading);
    m.Mark.MarkerPanelOn = false;
    Rec(2).Shown = false;
    p.FormLoad();
    EXPECT_EQ(p.c.Check[DisplayBox(5)], 1);
    EXPECT_EQ(p.c.Check[DisplayBox(2)], 1);
}

TEST_F(MarkerPanelTest, FormLoadWithoutAnActiveMarkerShowsTheFirstPoint) {
    p.FormLoad();
    // With no record active, marker 1 is selected and the start frequency is shown.
    EXPECT_TRUE(p.c.Option[2 + 1]);
    EXPECT_EQ(p.c.Text1, "0.3000");
}

TEST_F(MarkerPanelTest, BandBoxesExcludeTheirPartnerAndAreRemembered) {
    p.SetCheck(9, 1);
    p.SetCheck(10, 1);
    // Boxes 9 and 10 (peak at -3 and -6 dB) exclude each other, as do 11 and 12 for the minimum.
    // Each tick sets the matching Band flag, and an untick clears it.
    EXPECT_EQ(p.c.Check[9], 0);
    EXPECT_TRUE(p.c.BandPeak6dB);
    EXPECT_FALSE(p.c.BandPeak3dB);
    p.SetCheck(11, 1);
    p.SetCheck(12, 1);
    p.SetCheck(12, 0);
    EXPECT_FALSE(p.c.BandMin3dB || p.c.BandMin6dB);
    EXPECT_EQ(p.c.Check[10], 1); // the other pair is untouched
}

TEST_F(MarkerPanelTest, CloseHidesThePanelAndRestoresTheButton) {
    m.Col.ColButton = 0x123456;
    t.shell.timer1 = false;
    // Close hides the form named "MarkersSet" and restarts the shell's first timer.
    p.Close();
    EXPECT_EQ(t.shell.hiddenForms, std::vector<std::string>{"MarkersSet"});
    EXPECT_TRUE(t.shell.timer1);
}

// ---- Peak and minimum search ----

class MarkerSearchTest : public MarkerPanelTest {};

TEST_F(MarkerSearchTest, PeakWithBandPlacesMarkersOnTheMinus3dBEdges) {
    // The 0 dB peak is at point 5. Below it, -4 dB at point 3 is 1 dB from the -3 dB target,
    // against 2 dB for -1 dB. Above it, -3.5 dB at point 7 beats -2 dB. So the reference marker 2
    // lands on point 3 and marker 3, made active, lands on point 7.
    Values(1, "LogMag", {-20, -10, -4, -1, 0, -2, -3.5, -8, -20});
    Rec(1).IsActive = true;
    p.SetCheck(9, 1);
    p.PeakSearch();
    EXPECT_EQ(Rec(1).Point, 5);
    EXPECT_EQ(Rec(2).Point, 3);
    EXPECT_EQ(Rec(3).Point, 7);
    EXPECT_TRUE(Rec(2).IsRef && Rec(3).IsActive && !Rec(1).IsActive);
    EXPECT_TRUE(Rec(1).Shown && Rec(2).Shown && Rec(3).Shown);
    EXPECT_TRUE(m.Mark.MarkerPanelOn);
    EXPECT_EQ(p.c.Check[RefBox(2)], 1);
    EXPECT_TRUE(p.c.Option[2 + 3]);
    EXPECT_EQ(p.c.Text1, p.StimulusText(7, false));
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{false});
}

TEST_F(MarkerSearchTest, PeakWithoutBandMovesTheActiveMarkerOnly) {
    Values(1, "LogMag", {-20, -10, -4, -1, 0, -2, -3.5, -8, -20});
    Rec(2).IsActive = true;
    // Without a band box ticked, only the active marker moves; marker 1 is reread from the graph
    // at 8 and stays hidden.
    GraphPoint(1, 8);
    p.PeakSearch();
    EXPECT_EQ(Rec(2).Point, 5);
    EXPECT_EQ(Rec(1).Point, 8);
    EXPECT_FALSE(Rec(1).Shown);
    // An active marker beyond the first four is served as well.
    Rec(2).IsActive = false;
    Rec(7).IsActive = true;
    p.PeakSearch();
    EXPECT_EQ(Rec(7).Point, 5);
}

TEST_F(MarkerSearchTest, APassEndsAfterThePointPastOneAndAHalfOffsets) {
    // With the 3 dB band, the cut-off is 1.5 * 3 = 4.5 dB below the peak at point 6, and -5 dB
    // exceeds it.
    Values(1, "LogMag", {-30, -3, -3, -5, -1, 0, -30, -30});
    p.SetCheck(9, 1);
    p.PeakSearch();
    // Point 5 (2 dB off) beats point 4 (-5 dB, equally far, which ends the pass): points 2
    // and 3, exactly at -3 dB, are never compared.
    EXPECT_EQ(Rec(1).Point, 6);
    EXPECT_EQ(Rec(2).Point, 5);
}

TEST_F(MarkerSearchTest, TheFirstOfEqualExtremesIsTaken) {
    std::vector<double> v(30, -10.0);
    // Equal extremes sit at points 10 and 20; the earlier one is expected in both searches.
    v[9] = v[19] = 0;
    Values(1, "LogMag", v);
    Rec(1).IsActive = true;
    p.PeakSearch();
    EXPECT_EQ(Rec(1).Point, 10);
    v.assign(30, 0);
    v[9] = v[19] = -10;
    Values(1, "LogMag", v);
    p.MinSearch();
    EXPECT_EQ(Rec(1).Point, 10);
    EXPECT_TRUE(Rec(1).Shown); // the minimum search always shows marker 1
}

TEST_F(MarkerSearchTest, LinMagBandUsesRatiosOfTheExtreme) {
    // Ratios to the peak 2: 0.3 ends the lower pass, 0.52 is nearest to 0.501.
    Values(1, "LinMag", {0.2, 0.6, 1.04, 2, 1.4, 1.0, 0.9, 0.5});
    // Box 10 asks for -6 dB edges. Above the peak, 1.0 / 2 = 0.5 at point 6 is 0.001 from 0.501.
    p.SetCheck(10, 1);
    p.PeakSearch();
    EXPECT_EQ(Rec(1).Point, 4);
    EXPECT_EQ(Rec(2).Point, 3);
    EXPECT_EQ(Rec(3).Point, 6);
}

TEST_F(MarkerSearchTest, MinimumBandTakesPointsAboveTheMinimum) {
    // The -20 dB minimum at point 4 gives a -17 dB target. -17 dB at point 2 is exact, -17.2 dB at
    // point 6 is 0.2 dB off, and -10 dB lies past the 4.5 dB cut-off.
    Values(1, "LogMag", {0, -17, -18, -20, -19, -17.2, -10});
    p.SetCheck(11, 1);
    p.MinSearch();
    EXPECT_EQ(Rec(1).Point, 4);
    EXPECT_EQ(Rec(2).Point, 2);
    EXPECT_EQ(Rec(3).Point, 6);
}

TEST_F(MarkerSearchTest, ASideWithoutAnEdgeKeepsItsMarkerOnTheExtreme) {
    // A peak at point 1 leaves no lower side, so marker 2 stays on the peak; going up, -3 dB at
    // point 3 is exact.
    Values(1, "LogMag", {0, -1, -3, -9});
    p.SetCheck(9, 1);
    p.PeakSearch();
    EXPECT_EQ(Rec(1).Point, 1);
    EXPECT_EQ(Rec(2).Point, 1);
    EXPECT_EQ(Rec(3).Point, 3);
}

TEST_F(MarkerSearchTest, BandOnPhaseIsDroppedAndItsBoxesUnticked) {
    // For Phase the peak of 170 at point 3 is taken. The band box and flag are cleared, and marker
    // 3 is never made active.
    Values(1, "Phase", {10, 90, 170, -20});
    p.SetCheck(9, 1);
    p.PeakSearch();
    EXPECT_EQ(Rec(1).Point, 3);
    EXPECT_EQ(p.c.Check[9], 0);
    EXPECT_FALSE(p.c.BandPeak3dB);
    EXPECT_FALSE(Rec(3).IsActive);
}

TEST_F(MarkerSearchTest, SmithIsSearchedOnTheMagnitude) {
    // Point 2's magnitude, sqrt(0.1² + 0.9²) ≈ 0.906, beats 0.5 on Smith. Under "Polar linear" the
    // expected peak is point 1, though the 0.9 stays in place.
    Values(1, "Smith", {0.5, 0.1, 0.2});
    m.Trace.DispValues(1, 2, 1) = 0.9;
    Rec(1).IsActive = true;
    p.PeakSearch();
    EXPECT_EQ(Rec(1).Point, 2);
    Values(1, "Polar linear", {0.5, 0.1, 0.2});
    p.PeakSearch();
    EXPECT_EQ(Rec(1).Point, 1);
}

TEST_F(MarkerSearchTest, TimeDomainShowsTheMarkerInNs) {
    Values(1, "TD", {0, 5, 1});
    Rec(1).IsActive = true;
    p.PeakSearch();
    EXPECT_EQ(p.c.Text1, p.StimulusText(2, true));
    EXPECT_TRUE(p.c.Option[14]);
}

TEST_F(MarkerSearchTest, NoActiveChannelEndsAfterReReadingTheMarkers) {
    Values(1, "LogMag", {0, 5, 1});
    // With no channel active, the search rereads the marker positions from the graph and draws
    // nothing.
    m.Disp.GraphSet[1].Active = false;
    Rec(1).IsActive = true;
    GraphPoint(1, 9);
    p.PeakSearch();
    EXPECT_EQ(Rec(1).Point, 9);
    EXPECT_TRUE(t.graph.redraws.empty());
}

TEST_F(MarkerSearchTest, ALinMagExtremeOfZeroPlacesNoBandMarkers) {
    Values(1, "LinMag", {0, 0, 0});
    // These graph positions are what markers 2 and 3 keep when no band marker is placed.
    GraphPoint(2, 2);
    GraphPoint(3, 2);
    p.SetCheck(12, 1);
    p.MinSearch();
    EXPECT_EQ(Rec(1).Point, 1);
    EXPECT_EQ(Rec(2).Point, 2);
    EXPECT_EQ(Rec(3).Point, 2);
    // The ratio's divisor of 0 ends the search silently, without a redraw.
    EXPECT_TRUE(t.graph.redraws.empty());
}

} // namespace
} // namespace tam::test

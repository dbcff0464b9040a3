/*
 * Tests that drive the markers and limit-lines windows through their Qt controls on a test
 * session, and check their captions, what Apply writes into the data model, and the refusals shown
 * through the fake dialogs. The fixture points the session's settings services at a
 * MarkerLimitSettings before registering the windows, so re-reads made through t.s.settings()
 * reach a window that is already open. Each window is fetched from the registry on first use and
 * destroyed with the fixture. Key presses are sent straight to the focused control. A last test
 * draws applied limits onto a QImage canvas and counts the pixels in the limit colour.
 */
#include <gtest/gtest.h>

#include <array>

#include <QGroupBox>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>

#include "graph/grab.h"
#include "graph/graph_module.h"
#include "graph/qimage_canvas.h"
#include "settings/core/marker_limit_settings.h"
#include "settings/markers_set.h"
#include "settings/new_limits_set.h"
#include "settings/register_marker_limit_windows.h"
#include "testsupport/fakes.h"

namespace tam::test {
namespace {

class MarkerLimitWindows : public ::testing::Test {
  protected:
    MarkerLimitWindows() {
        t.s.InitGlobals();
        // Calls the tests make through t.s.settings() go to panels and, through them, to the
        // registered windows.
        t.s.SetSettings(&panels);
        RegisterMarkerLimitWindows(registry, t.s);
    }
    // DestroyAll runs in the destructor body, before any member is destroyed, so the windows go
    // while panels and the session still exist.
    ~MarkerLimitWindows() override { registry.DestroyAll(); }
    MarkersSet& Markers() { return *static_cast<MarkersSet*>(registry.Get("MarkersSet")); }
    NewLimitsSet& Limits() { return *static_cast<NewLimitsSet*>(registry.Get("NewLimitsSet")); }
    // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to run the
    // window's handlers as a user's typing would.
    static void Type(QLineEdit* box, const QString& text) {
        box->setText(text);
        emit box->textEdited(text);
    }

    TestSession t;
    // Declaration order sets construction order: panels is built from t.s and t.settings, so it
    // must follow t.
    MarkerLimitSettings panels{t.s, &t.settings};
    WindowRegistry registry;
};

TEST_F(MarkerLimitWindows, MarkersSetShowsTheControlsAndAppliesThem) {
    MarkersSet& w = Markers();
    EXPECT_EQ(w.windowTitle(), "Markers Set Up");
    EXPECT_EQ(w.Check[13]->text(), "Marker 5");
    EXPECT_EQ(w.Check[6]->toolTip(), "Check to make marker 2 the reference marker and enable delta marker");
    EXPECT_EQ(w.Check[10]->text(), "add -6 dB band");
    EXPECT_EQ(w.Command3->toolTip(), "Click to place marker at peak");
    EXPECT_EQ(w.Label2->text(), "Ch 1, measuring S11");
    w.Form_Load();
    EXPECT_EQ(w.Text1->text(), "0.3000");

    w.Option[1]->click();     // On
    // Option[2 + k] makes marker k the active marker; the active marker's reference box is
    // expected to be greyed out.
    w.Option[2 + 4]->click(); // marker 4 active
    EXPECT_FALSE(w.Check[RefBox(4)]->isEnabled());
    // The typed 5000 MHz is taken to the nearest plan point, 84, and the entry then shows that
    // point's stimulus, not the text typed.
    Type(w.Text1, "5000");
    w.Command2->click();
    const auto& rec = t.m().Mark.MarkerSettings[4];
    EXPECT_TRUE(rec.IsActive && rec.Shown);
    EXPECT_EQ(rec.Point, 84);
    EXPECT_EQ(w.Text1->text(), "4980.0510");
    EXPECT_TRUE(w.Check[DisplayBox(4)]->isChecked());

    // A re-read behind the window's back shows at once.
    t.m().Mark.MarkerSettings[4].Shown = false;
    // Only marker 7 is ticked by the re-read; the box of marker 4, now hidden, is not checked
    // here.
    t.m().Mark.MarkerSettings[7].Shown = true;
    t.s.settings().MarkersSetFormLoad();
    EXPECT_TRUE(w.Check[DisplayBox(7)]->isChecked());
    t.s.settings().SetMarkerChannelCaption("Ch 2, measuring S21");
    EXPECT_EQ(w.Label2->text(), "Ch 2, measuring S21");

    w.show();
    SaveGrab(w.grab().toImage(), "markers_set");
    // Command1 is Close: it hides the window and reports the form's name to the shell.
    w.Command1->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(t.shell.hiddenForms.back(), "MarkersSet");
}

TEST_F(MarkerLimitWindows, EscapeClosesTheMarkerPanelAsCloseDoes) {
    MarkersSet& w = Markers();
    w.show();
    QShortcut* esc = nullptr;
    // The Escape shortcut is found among the window's children and fired directly, with no key
    // event.
    for (QShortcut* sc : w.findChildren<QShortcut*>())
        if (sc->key() == QKeySequence(Qt::Key_Escape))
            esc = sc;
    ASSERT_NE(esc, nullptr);
    emit esc->activated();
    EXPECT_FALSE(w.isVisible());
    ASSERT_FALSE(t.shell.hiddenForms.empty());
    EXPECT_EQ(t.shell.hiddenForms.back(), "MarkersSet");
}

TEST_F(MarkerLimitWindows, PeakSearchFromTheWindow) {
    MarkersSet& w = Markers();
    auto& m = t.m();
    m.Disp.GraphSet[1].Active = true;
    m.Plan.NumPoints = 9;
    // The peak is 0 dB at point 5. Going outward from it, the first points at or below -3 dB are
    // point 3 (-4) on the left and point 7 (-3.5) on the right, and these are where the band
    // markers land.
    const double v[] = {-20, -10, -4, -1, 0, -2, -3.5, -8, -20};
    for (int p = 1; p <= 9; ++p)
        m.Trace.DispValues(1, p, 0) = v[p - 1];
    // Check[9] adds the -3 dB band to the peak search.
    w.Check[9]->click();
    w.Command3->click();
    EXPECT_EQ(m.Mark.MarkerSettings[2].Point, 3);
    EXPECT_EQ(m.Mark.MarkerSettings[3].Point, 7);
    // After the search marker 3 is active, marker 2 is the reference, and the panel is switched
    // On.
    EXPECT_TRUE(w.Option[2 + 3]->isChecked());
    EXPECT_TRUE(w.Check[RefBox(2)]->isChecked());
    EXPECT_TRUE(w.Option[1]->isChecked());
}

TEST_F(MarkerLimitWindows, NewLimitsSetAppliesSegmentsAndReportsErrors) {
    NewLimitsSet& w = Limits();
    EXPECT_EQ(w.windowTitle(), "Limit Lines Set Up");
    EXPECT_EQ(w.SSTab1->count(), 4);
    EXPECT_EQ(w.SSTab1->tabText(3), "Channel 4");
    // SegmentText(channel, segment, field) names a box; fields 0 to 3 are start, stop, upper and
    // lower. The default limits are 1000 and -1000.
    EXPECT_EQ(w.Text[SegmentText(3, 6, 3)]->text(), "-1000");
    EXPECT_EQ(w.Text[SegmentText(1, 1, 2)]->text(), "1000");

    w.Check[3]->click(); // "Show Limits" of channel 2
    Type(w.Text[SegmentText(2, 1, 0)], "100");
    Type(w.Text[SegmentText(2, 1, 1)], "200");
    Type(w.Text[SegmentText(2, 1, 2)], "-3");
    Type(w.Text[SegmentText(2, 1, 3)], "-20");
    Type(w.Text[SegmentText(2, 2, 0)], "300");
    // Segment 2's stop of 250 lies below its start of 300, so Apply refuses it.
    Type(w.Text[SegmentText(2, 2, 1)], "250");
    w.TabApply[2]->click();
    EXPECT_EQ(t.dialogs.MessageTexts(), std::vector<std::string>{"Seg 2: Stop Freq must be > Start Freq"});
    // Segment 1 was written before the refusal: 100 MHz went to the nearest plan point, 3 (0.3 + 2
    // × 59.997 = 120.294), and its upper limit sits at point 3 of channel 2.
    EXPECT_EQ(w.Text[SegmentText(2, 1, 0)]->text(), "120.2940");
    EXPECT_EQ(t.m().Trace.LimitValues(2, 3, 0), -3.0f);

    w.Check[37]->click();
    w.show();
    SaveGrab(w.grab().toImage(), "new_limits_set");
    // Every box shows a frequency to 10 Hz or a limit whole, at the size the window opens with.
    for (int seg = 1; seg <= 6; ++seg)
        for (int f = 0; f < 4; ++f) {
            // The usable width inside the frame must hold the widest entry, "-5999.99999", in the
            // box's own font.
            const QLineEdit* box = w.Text[SegmentText(2, seg, f)];
            QStyleOptionFrame option;
            option.initFrom(box);
            const int inside = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width();
            EXPECT_GE(inside, box->fontMetrics().horizontalAdvance("-5999.99999")) << seg << "," << f;
        }
    // "Apply and Close" applies nothing: the segment written before the refusal is switched on.
    t.dialogs.Clear();
    w.Command1->click();
    EXPECT_TRUE(t.dialogs.MessageTexts().empty());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(t.m().Lim.LimitsOn);
    EXPECT_TRUE(t.m().Disp.GraphSet[2].LimitOn);
}

// Keys as the keyboard sends them to the focused control; an event a control leaves goes on to its
// parents, as the application delivers it.
void Keys(QWidget* to, const QString& text) {
    for (const QChar ch : text) {
        // The key code is the character's Unicode value, which for digits equals Qt::Key_0 to
        // Key_9; '\r' becomes Key_Return so that the dialog's default button can take it.
        QKeyEvent press(QEvent::KeyPress, ch == '\r' ? int(Qt::Key_Return) : int(ch.unicode()), Qt::NoModifier,
                        ch == '\r' ? QString("\r") : QString(ch));
        QApplication::sendEvent(to, &press);
    }
}

// Apply is the markers panel's default button: Return in the entry box applies what was typed.
TEST_F(MarkerLimitWindows, ReturnInTheMarkersEntryAppliesIt) {
    MarkersSet& w = Markers();
    w.Form_Load();
    w.show();
    w.Option[1]->click();     // On
    w.Option[2 + 4]->click(); // marker 4 active
    w.Text1->setFocus();
    // Selecting all first makes the typed digits replace the shown "0.3000" instead of adding to
    // it.
    w.Text1->selectAll();
    Keys(w.Text1, "5000\r");
    const auto& rec = t.m().Mark.MarkerSettings[4];
    EXPECT_TRUE(rec.IsActive && rec.Shown);
    EXPECT_EQ(rec.Point, 84);
    EXPECT_EQ(w.Text1->text(), "4980.0510");
}

TEST_F(MarkerLimitWindows, OnlyTheFirstTabsSecondSegmentCaptionEndsInABlank) {
    NewLimitsSet& w = Limits();
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        QStringList titles;
        // The titles are sorted before they are compared, so the order in which findChildren
        // returns the frames does not matter.
        for (auto* frame : w.SSTab1->widget(tab)->findChildren<QGroupBox*>())
            titles << frame->title();
        titles.sort();
        const std::string second = tab == 0 ? "Segment 2 " : "Segment 2";
        EXPECT_EQ(titles.join('|').toStdString(),
                  "Segment 1|" + second + "|Segment 3|Segment 4|Segment 5|Segment 6");
    }
}

TEST_F(MarkerLimitWindows, TabBackdropsAreCreatedOnce) {
    NewLimitsSet& w = Limits();
    // Calling this twice checks that the second call recolours the backdrop labels it already
    // made, one per tab, instead of adding new ones.
    w.SetSSTabBackColor(w.SSTab1, 0x00FF00);
    w.SetSSTabBackColor(w.SSTab1, 0x0000FF); // red: red + 256 green + 65536 blue
    EXPECT_EQ(w.findChildren<QLabel*>("SSBCCntrl0").size(), 1);
    EXPECT_EQ(w.findChildren<QLabel*>("SSBCCntrl3").size(), 1);
    EXPECT_EQ(w.SSTab1->currentIndex(), 0);
    // 0x0000FF gives a red component of 255 and green and blue of 0.
    EXPECT_EQ(w.findChild<QLabel*>("SSBCCntrl2")->palette().color(QPalette::Window), QColor(255, 0, 0));
}

TEST_F(MarkerLimitWindows, AReloadRefreshesTheOpenWindow) {
    NewLimitsSet& w = Limits();
    w.show();
    // The frequencies expected below fit points 11 and 21 of the same plan: 0.3 + 10 × 59.997 =
    // 600.27 MHz.
    panels.limits.SetLimitSegment(1, 11, 21, 5, -5);
    t.s.settings().LimitsReLoad();
    EXPECT_EQ(w.Text[1]->text(), "600.2700");
    EXPECT_EQ(w.Text[2]->text(), "1200.2400");
    // The reload leaves the window hidden even though it was shown.
    EXPECT_FALSE(w.isVisible());
}

// Applied limits end up on the graph picture.
TEST(LimitLinesOnThePicture, AppliedLimitsAreDrawn) {
    TestSession t;
    t.s.InitGlobals();
    QImageCanvas pic(1760, 745);
    GraphModule g(t.s, pic);
    t.s.SetGraph(&g);
    MarkerLimitSettings panels(t.s, &t.settings);
    t.s.SetSettings(&panels);
    auto& m = t.m();
    m.Disp.DisplayLayout = "one";
    // Counts only the pixels whose colour is exactly the limit colour, so antialiased edges are
    // not counted.
    auto limitPixels = [&] {
        int n = 0;
        const QImage& img = pic.image();
        const QRgb colour = QImageCanvas::ToQColor(m.Col.ColLimit).rgb();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == colour;
        return n;
    };
    g.RedrawGraphs(false);
    const int before = limitPixels();
    auto& p = panels.limits;
    p.SetCheck(ShowLimitsBox(1), 1);
    p.SetCheck(37, 1);
    p.c.Text[SegmentText(1, 1, 0)] = "0.3";
    p.c.Text[SegmentText(1, 1, 1)] = "6000";
    p.c.Text[SegmentText(1, 1, 2)] = "-10";
    p.c.Text[SegmentText(1, 1, 3)] = "-40";
    ASSERT_TRUE(p.TabApply(1));
    p.ApplyAndClose();
    // The segment spans 0.3 to 6000 MHz at -10 and -40 dB, so both lines should add more than 500
    // pixels of the limit colour.
    EXPECT_GT(limitPixels(), before + 500);
    SaveGrab(pic.image(), "limit_lines_drawn");
}

} // namespace
} // namespace tam::test

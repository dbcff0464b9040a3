// Numbers typed on the graph, the files the program writes and the keywords it reads are the same
// in any locale the environment gives the program (CI runs these cases again in a German and a
// Turkish locale: decimal commas, and a Turkish "i" that the C library does not upper-case).
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <string>

#include "appcore/cal_file_fixture.h"
#include "calfile/cal_file.h"
#include "graph/graph_module.h"
#include "app/core/image_export.h"
#include "graph/ui/adj_markers.h"
#include "main_window_rig.h"
#include "testsupport/environment_locale.h"

using namespace tam;

namespace {

void Key(QWidget* w, char ch) {
    const int key = ch == '\r' ? int(Qt::Key_Return) : int(ch);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(ch)));
    QCoreApplication::sendEvent(w, &press);
}

void RightPress(QWidget* w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

struct Window : test::MainWindowRig {
    Window() {
        w.engine().ApplyButtonFaces();
        w.show();
    }
    // A right press on the label opens its in-place editor; the keys go to the picture one by one,
    // each once the editor has taken the one before, then Enter.
    void TypeOnLabel(QPointF label, std::string keys) {
        auto& e = w.graph().st.Edit;
        keys += '\r';
        size_t next = 0;
        e.EditEvents = [&] {
            if (e.EditKeyAscii == 0 && next < keys.size()) Key(w.PicGraph, keys[next++]);
            QCoreApplication::processEvents();
        };
        RightPress(w.PicGraph, label); // returns when the edit has ended
        e.EditEvents = nullptr;
    }
};

TEST(AnyLocale, TypedNumbersKeepTheirDecimals) {
    ASSERT_TRUE(test::EnvironmentLocaleInForce());
    Window f;
    auto& m = f.m();
    // 1001 points 0.5 MHz apart from 1000 MHz; marker 1 shown on channel 1, the active one.
    m.Plan.StartFreq = 1000e6;
    m.Plan.StepFreq = 0.5e6;
    m.Plan.NumPoints = 1001;
    m.Plan.StopFreq = 1500e6;
    DisplayChannel& ch = m.Disp.GraphSet[1];
    ch.ScalePerDiv = 10;
    ch.RefValue = 0;
    ch.Active = true;
    m.Mark.MarkerPanelOn = true;
    m.Mark.MarkerSettings[1].Shown = true;
    m.Mark.MarkerSettings[1].Point = 1;
    f.w.graph().RedrawGraphs(false);

    f.TypeOnLabel(QPointF(ch.ScaleLabelHitX, ch.ScaleLabelHitY), "2.5");
    EXPECT_DOUBLE_EQ(ch.ScalePerDiv, 2.5);
    EXPECT_EQ(ch.ScaleLabelText, "2.5 dB/DIV");
    f.TypeOnLabel(QPointF(ch.RefLabelHitX, ch.RefLabelHitY), "0.5");
    EXPECT_DOUBLE_EQ(ch.RefValue, 0.5);

    // The marker-adjust window opens on a right press on the marker.
    const GraphMarker& mk = f.w.graph().st.Markers[0][0];
    RightPress(f.w.PicGraph, QPointF(mk.PixelX, mk.LabelY));
    auto* adjust = f.Form<AdjMarkers>("AdjMarkers");
    ASSERT_TRUE(adjust && adjust->isVisible());
    adjust->MkVal[0]->selectAll();
    for (char c : std::string("1234.5")) Key(adjust->MkVal[0], c);
    adjust->Command2->click();
    EXPECT_EQ(mk.Point, 470) << "1000 MHz + 469 x 0.5 MHz";
    RightPress(f.w.PicGraph, QPointF(mk.PixelX, mk.LabelY));
    EXPECT_EQ(adjust->MkVal[0]->text().toStdString(), "1234.50000");
}

// The calibration and status files the program writes are the very bytes it writes in the C
// locale, and what it reads back from them is the same too.
TEST(AnyLocale, FilesAreTheSameBytesAsInTheCLocale) {
    ASSERT_TRUE(test::EnvironmentLocaleInForce());
    test::CalFileSession t;
    test::FillCarriedState(t, 7, 5, true);
    const std::string cal = WriteCalFile(t.s), status = WriteStatusFile(t.s);
    EXPECT_EQ(cal, test::InCLocale([&] { return WriteCalFile(t.s); }));
    EXPECT_EQ(status, test::InCLocale([&] { return WriteStatusFile(t.s); }));

    test::CalFileSession here, c;
    ASSERT_EQ(ReadCalFile(here.s, cal), CalReadResult::Loaded);
    ASSERT_EQ(test::InCLocale([&] { return ReadCalFile(c.s, cal); }), CalReadResult::Loaded);
    EXPECT_EQ(WriteCalFile(here.s), WriteCalFile(c.s));
}

// File extensions in any letter case.
TEST(AnyLocale, ImageExtensionsInCapitals) {
    ASSERT_TRUE(test::EnvironmentLocaleInForce());
    EXPECT_EQ(ImageFormatOf("plot.GIF"), ImageFormat::Gif);
    EXPECT_EQ(ImageFormatOf("plot.TIF"), ImageFormat::Tiff);
    EXPECT_EQ(ImageFormatOf("plot.JFIF"), ImageFormat::Jpeg);
}

} // namespace

// Numbers typed on the graph, the files the program writes and the keywords it reads are the same
// in any locale the environment gives the program (CI runs these cases again in a German and a
// Turkish locale: decimal commas, and a Turkish "i" that the C library does not upper-case).
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "appcore/cal_file_fixture.h"
#include "calfile/cal_file.h"
#include "graph/graph_module.h"
#include "app/core/image_export.h"
#include "caldialogs/cal_kit_form.h"
#include "caldialogs/calibration.h"
#include "graph/ui/adj_markers.h"
#include "graph/ui/tdr_freq_settings.h"
#include "graph/ui/tdr_opts.h"
#include "main_window_rig.h"
#include "service/amp_windows.h"
#include "settings/core/limit_panel.h"
#include "settings/markers_set.h"
#include "settings/new_limits_set.h"
#include "settings/settings_windows.h"
#include "siggen/freq_gen_window.h"
#include "testsupport/environment_locale.h"
#include "typed_keys.h"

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

struct LocaleWindow : test::MainWindowRig {
    LocaleWindow() {
        w.engine().ApplyButtonFaces();
        w.show();
    }
    // A right press on the label opens its in-place editor; the keys go to the picture one by one,
    // one for each pass of the editor (it waits for events once a pass), then Enter.
    void TypeOnLabel(QPointF label, std::string keys) {
        auto& e = w.graph().st.Edit;
        keys += '\r';
        size_t next = 0;
        int calls = 0;
        e.EditEvents = [&] {
            if (++calls % 2 == 1 && next < keys.size()) test::TypeInto(*w.PicGraph, keys.substr(next++, 1));
            QCoreApplication::processEvents();
        };
        RightPress(w.PicGraph, label); // returns when the edit has ended
        e.EditEvents = nullptr;
    }
    // 1001 points 0.5 MHz apart from 1000 MHz.
    void Plan() {
        m().Plan.StartFreq = 1000e6;
        m().Plan.StepFreq = 0.5e6;
        m().Plan.NumPoints = 1001;
        m().Plan.StopFreq = 1500e6;
        m().Inst.MaxFreq = 6e9;
    }
};

TEST(AnyLocale, TypedNumbersKeepTheirDecimals) {
    ASSERT_TRUE(test::EnvironmentLocaleInForce());
    LocaleWindow f;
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

// Every box where the user types one number reads a typed comma as the decimal point, in any
// locale: the keys go through the window system to the focused box, the window's own button reads
// it. Before, the editors on the graph dropped the comma (2,5 became 25 or 255) and the boxes
// stopped reading at it (1233,9 became 1233).
TEST(AnyLocale, ATypedCommaIsTheDecimalPointInEveryNumberBox) {
    ASSERT_TRUE(test::EnvironmentLocaleInForce());
    struct Row {
        const char* box;
        std::function<void(LocaleWindow&)> type; // set up, type, press the window's button
        std::function<double(LocaleWindow&)> read;
        double expected;
    };
    // Channel 1's first segment from 1100.5 MHz (point 202) up to -3.5.
    const auto limitSegment = [](LocaleWindow& f) {
        f.Plan();
        auto* w = f.Form<NewLimitsSet>("NewLimitsSet");
        w->show();
        w->Check[1]->click(); // "Show Limits" of channel 1
        test::TypeInto(*w->Text[SegmentText(1, 1, 0)], "1100,5");
        test::TypeInto(*w->Text[SegmentText(1, 1, 1)], "1200");
        test::TypeInto(*w->Text[SegmentText(1, 1, 2)], "-3,5");
        w->TabApply[1]->click();
    };
    const Row rows[] = {
        {"graph scale label over 2.5 dB/DIV",
         [](LocaleWindow& f) {
             f.m().Disp.GraphSet[1].ScalePerDiv = 2.5;
             f.w.graph().RedrawGraphs(false);
             const DisplayChannel& ch = f.m().Disp.GraphSet[1];
             f.TypeOnLabel(QPointF(ch.ScaleLabelHitX, ch.ScaleLabelHitY), "2,5");
         },
         [](LocaleWindow& f) { return f.m().Disp.GraphSet[1].ScalePerDiv; }, 2.5},
        {"graph reference label",
         [](LocaleWindow& f) {
             f.w.graph().RedrawGraphs(false);
             const DisplayChannel& ch = f.m().Disp.GraphSet[1];
             f.TypeOnLabel(QPointF(ch.RefLabelHitX, ch.RefLabelHitY), "-0,5");
         },
         [](LocaleWindow& f) { return f.m().Disp.GraphSet[1].RefValue; }, -0.5},
        {"marker-adjust window",
         [](LocaleWindow& f) {
             f.Plan();
             f.m().Mark.MarkerPanelOn = true;
             f.m().Mark.MarkerSettings[1].Shown = true;
             f.m().Mark.MarkerSettings[1].Point = 1;
             f.m().Disp.GraphSet[1].Active = true;
             f.w.graph().RedrawGraphs(false);
             const GraphMarker& mk = f.w.graph().st.Markers[0][0];
             RightPress(f.w.PicGraph, QPointF(mk.PixelX, mk.LabelY));
             auto* adjust = f.Form<AdjMarkers>("AdjMarkers");
             test::TypeInto(*adjust->MkVal[0], "1233,9");
             adjust->Command2->click();
         },
         [](LocaleWindow& f) { return double(f.w.graph().st.Markers[0][0].Point); }, 469},
        {"Markers Set Up",
         [](LocaleWindow& f) {
             f.Plan();
             auto* w = f.Form<MarkersSet>("MarkersSet");
             w->show();
             w->Option[1]->click(); // On
             w->Option[2 + 1]->click(); // marker 1 active
             test::TypeInto(*w->Text1, "1233,9");
             w->Command2->click();
         },
         [](LocaleWindow& f) { return double(f.m().Mark.MarkerSettings[1].Point); }, 469},
        {"display scale",
         [](LocaleWindow& f) {
             auto* w = f.Form<DisplayPara>("DisplayPara");
             test::TypeInto(*w->SensInput, "0,25");
             w->ApplyDisplay->click();
         },
         [](LocaleWindow& f) { return f.m().Disp.GraphSet[1].ScalePerDiv; }, 0.25},
        {"display reference",
         [](LocaleWindow& f) {
             auto* w = f.Form<DisplayPara>("DisplayPara");
             test::TypeInto(*w->REFinput, "-7,5");
             w->ApplyDisplay->click();
         },
         [](LocaleWindow& f) { return f.m().Disp.GraphSet[1].RefValue; }, -7.5},
        {"enhancement dielectric",
         [](LocaleWindow& f) {
             auto* w = f.Form<EnhancePara>("EnhancePara");
             w->show();
             w->Option3->click();
             test::TypeInto(*w->Text4, "2,25");
             w->ApplyEnhance->click();
         },
         [](LocaleWindow& f) { return double(f.m().Ref.EffEr); }, 2.25},
        {"limit segment start", limitSegment,
         [](LocaleWindow& f) {
             return LeadingNumber(f.Form<NewLimitsSet>("NewLimitsSet")->Text[SegmentText(1, 1, 0)]->text().toStdString());
         },
         1100.5},
        {"limit line", limitSegment, [](LocaleWindow& f) { return double(f.m().Trace.LimitValues(1, 202, 0)); }, -3.5},
        {"time-domain range",
         [](LocaleWindow& f) {
             f.m().TD.TDMaxSpan = 50;
             auto* w = f.Form<TDR_Opts>("TDR_Opts");
             test::TypeInto(*w->Text1, "-2,5");
             test::TypeInto(*w->Text2, "10");
             w->Command1->click();
         },
         [](LocaleWindow& f) { return f.m().TD.TDStart; }, -2.5},
        {"time-domain sweep start",
         [](LocaleWindow& f) {
             auto* w = f.Form<TDR_Freq_settings>("TDR_Freq_settings");
             test::TypeInto(*w->Text[1], "1,5");
             w->Command1->click();
         },
         [](LocaleWindow& f) { return LeadingNumber(f.Form<TDR_Freq_settings>("TDR_Freq_settings")->Text[1]->text().toStdString()); },
         1.5},
        {"calibration plan",
         [](LocaleWindow& f) {
             auto* w = f.Form<Calibration>("Calibration");
             test::TypeInto(*w->Text1, "1,5");
             test::TypeInto(*w->Text2, "6000");
             w->Command1->click();
         },
         [](LocaleWindow& f) { return f.m().Plan.StartFreq; }, 1.5e6},
        {"kit open capacitance",
         [](LocaleWindow& f) {
             auto* w = f.Form<CalKitForm>("CalKitForm");
             test::TypeInto(*w->Text9, "4,5");
             w->Command4->click();
         },
         [](LocaleWindow& f) { return f.m().P2.OpenC[0] * 1e15; }, 4.5},
        {"generator frequency",
         [](LocaleWindow& f) {
             f.Plan();
             auto* w = f.Form<FreqGen>("FreqGen");
             test::TypeInto(*w->Text1, "1233,95");
             w->Command1->click();
         },
         [](LocaleWindow& f) { return LeadingNumber(f.Form<FreqGen>("FreqGen")->Text1->text().toStdString()); }, 1233.95},
        {"amplifier test frequency and attenuation",
         [](LocaleWindow& f) {
             f.Plan();
             f.m().Cal.S21CalOn = true;
             auto* w = f.Form<P1dBForm>("P1dBForm");
             test::TypeInto(*w->Text1, "1233,9");
             test::TypeInto(*w->Text2, "10,25");
             w->Command5->click(); // Calibrate: reads both, then finds no instrument
         },
         [](LocaleWindow& f) {
             auto* w = f.Form<P1dBForm>("P1dBForm");
             return LeadingNumber(w->Text1->text().toStdString()) + LeadingNumber(w->Text2->text().toStdString());
         },
         1234 + 10.25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.box);
        LocaleWindow f;
        r.type(f);
        EXPECT_DOUBLE_EQ(r.read(f), r.expected);
    }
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

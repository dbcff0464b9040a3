#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/colours_window.h"
#include "app/form1.h"
#include "app/label_graphics_window.h"
#include "platform/qt/page_fit.h"
#include "platform/qt/window_capture.h"
#include "platform/text_file.h"
#include "caldialogs/calibration.h"
#include "caldialogs/register_cal_window.h"
#include "caldialogs/register_kit_windows.h"
#include "graph/colour_convert.h"
#include "settings/new_limits_set.h"
#include "main_window_rig.h"
#include "testsupport/fakes.h"
#include <QRadioButton>
#include "testsupport/grab_as_shown.h"
#include "testsupport/modal_answer.h"
#include "testsupport/mixed_dialogs.h"
#include <iterator>

using namespace tam;

namespace {

struct GraphicsWindow : test::MainWindowRig {
    GraphicsWindow() { w.engine().ApplyButtonFaces(); }
};

QColor Back(QWidget* w) { return w->palette().color(QPalette::Window); }
QColor Face(QPushButton* b) { return b->palette().color(QPalette::Button); }

// A stand-in for a window of another subsystem, with the controls the scheme's rules tell apart.
QWidget* StandIn(const QString& name) {
    auto* d = new QDialog;
    d->setObjectName(name);
    auto* frame = new QGroupBox("Frame1", d);
    frame->setObjectName("Frame1");
    (new QLabel("Label1", frame))->setObjectName("Label1");
    (new QCheckBox("Check1", frame))->setObjectName("Check1");
    (new QLineEdit(frame))->setObjectName("Text1");
    for (const char* b : {"Command1", "Command2", "Command3"}) (new QPushButton(b, frame))->setObjectName(b);
    auto* page = new QPushButton("Page up", frame);
    page->setObjectName("PageUp");
    return d;
}

TEST(Form1Graphics, MenuItemsOfTheseCommandsAreEnabled) {
    GraphicsWindow f;
    for (const char* item : {"SaveStatus", "Printgraphics", "SaveGraphics", "UserLabel", "SetColour", "ViewLog",
                             "UsersGuide"})
        EXPECT_TRUE(f.w.MenuItem(item)->isEnabled()) << item;
    // Windows of other subsystems: enabled as they are registered.
    EXPECT_TRUE(f.w.MenuItem("SigGen")->isEnabled());
    EXPECT_TRUE(f.w.SetDomain->isEnabled());
}

TEST(Form1Graphics, ColourSchemeWindowPicksAndReappliesAtOnce) {
    GraphicsWindow f;
    f.w.registry().Register("DisplayPara", [] { return StandIn("DisplayPara"); });
    f.w.UpdateCommandStates();
    f.w.MenuItem("SetColour")->trigger();
    auto* c = f.Form<Colours>("Colours");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isVisible());
    EXPECT_FALSE(c->isModal());
    EXPECT_EQ(c->windowTitle(), "Set Main Display Colours");
    EXPECT_EQ(c->Label[3]->text(), "Data trace / mkr readout");
    EXPECT_EQ(c->Picture[1]->toolTip(), "Click here to set colour");
    EXPECT_EQ(c->Picture[8]->toolTip(), "");
    EXPECT_TRUE(c->Check1->isChecked());
    EXPECT_EQ(Back(c->Picture[3]), QColor(0, 0, 128));
    tam::test::SaveGrab(*c, "Colours");

    // "Data trace": swatch and field, the graph redrawn, the windows untouched.
    f.ts.dialogs.colourAnswers = {0x0000FF, std::nullopt, 0x00FFFF};
    emit c->Picture[3]->clicked();
    EXPECT_EQ(f.m().Col.ColData, 0x0000FF);
    EXPECT_EQ(Back(c->Picture[3]), QColor(255, 0, 0));
    // Cancelled: nothing changes.
    emit c->Picture[10]->clicked();
    EXPECT_EQ(f.m().Col.DoneColour, 11513775);
    // "General background": every window, this one and the main window included.
    emit c->Picture[8]->clicked();
    EXPECT_EQ(f.m().Col.ColFormBack, 0x00FFFF);
    EXPECT_EQ(Back(c), QColor(255, 255, 0));
    EXPECT_EQ(Back(&f.w), QColor(255, 255, 0));
    EXPECT_EQ(Back(f.w.SmootCtrl), QColor(255, 255, 0));
    QWidget* display = f.w.registry().Existing("DisplayPara");
    ASSERT_NE(display, nullptr); // created by the scheme, hidden
    EXPECT_FALSE(display->isVisible());
    EXPECT_EQ(Back(display->findChild<QLabel*>("Label1")), QColor(255, 255, 0));
    EXPECT_EQ(Back(c->Picture[1]), QColor(255, 255, 255)); // swatches keep their own colours

    // "Set defaults" with the print box cleared.
    c->Check1->click();
    EXPECT_FALSE(f.m().Col.PrintDefaultColours);
    c->Command1->click();
    EXPECT_EQ(f.m().Col.ColFormBack, kSystemWindowColour);
    EXPECT_FALSE(c->Check1->isChecked());
    EXPECT_EQ(Back(&f.w), ColourToQColor(kSystemWindowColour));
    c->Command2->click();
    EXPECT_FALSE(c->isVisible());
}

// Every swatch shows whole: no caption lies over one (captions paint their background once the
// scheme has coloured the window).
TEST(Form1Graphics, ColourSwatchesAreNotCoveredByCaptions) {
    GraphicsWindow f;
    auto* c = f.Form<Colours>("Colours");
    ASSERT_NE(c, nullptr);
    f.w.ApplySchemeToWindows();
    c->show();
    for (int n = 1; n <= 10; ++n)
        for (int k = 1; k <= 10; ++k)
            EXPECT_FALSE(c->Label[k]->geometry().intersects(c->Picture[n]->geometry()))
                << c->Label[k]->text().toStdString() << " over swatch " << n;
    // The right edge of a left column swatch, its frame as drawn.
    const QImage shot = c->grab().toImage();
    for (int n : {1, 2, 3, 8, 9}) {
        const QPoint edge = c->Picture[n]->mapTo(c, QPoint(c->Picture[n]->width() - 1, c->Picture[n]->height() / 2));
        const QColor pixel = shot.pixelColor(edge * shot.devicePixelRatio());
        EXPECT_LT(pixel.lightness(), 100) << "swatch " << n;
    }
    tam::test::SaveGrab(*c, "ColoursSchemeApplied");
    c->hide();
}

TEST(Form1Graphics, SchemeRulesByWindowAndNoWindowShown) {
    GraphicsWindow f;
    for (const char* n : {"ShortCal", "CompareDataForm", "ShuttingDown", "FreqGen", "NotInTheTable"})
        f.w.registry().Register(n, [n] { return StandIn(n); });
    f.m().Col.ColFormBack = 0x0000FF; // red
    f.m().Col.ColButton = 0x00FF00;   // green
    f.m().Col.DoneColour = 0xFF0000;  // blue
    f.w.engine().SetButtonFace("SetCal", f.m().Col.DoneColour); // a highlight the scheme ends
    f.m().Run.SweepRunning = true;
    f.w.engine().SetDefaultScheme();
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    EXPECT_EQ(Face(f.w.SetCal), green);
    EXPECT_EQ(Face(f.w.StartMeasurement), blue);
    EXPECT_EQ(Face(f.w.StopMeasurement), green);
    EXPECT_EQ(Back(f.w.AverOn), red);
    EXPECT_NE(Back(f.w.statusBar()), red); // the status bar keeps its colours

    auto* all = f.w.registry().Existing("FreqGen");
    EXPECT_EQ(Back(all), red);
    EXPECT_EQ(Back(all->findChild<QCheckBox*>("Check1")), red);
    EXPECT_EQ(Face(all->findChild<QPushButton*>("Command3")), green);
    EXPECT_EQ(Face(all->findChild<QPushButton*>("PageUp")), green);
    // Text boxes keep their own background.
    EXPECT_NE(all->findChild<QLineEdit*>("Text1")->palette().color(QPalette::Base), red);

    auto* shortCal = f.w.registry().Existing("ShortCal");
    EXPECT_NE(Back(shortCal), red);
    EXPECT_EQ(Face(shortCal->findChild<QPushButton*>("Command2")), green);
    EXPECT_NE(Face(shortCal->findChild<QPushButton*>("Command3")), green);

    auto* compare = f.w.registry().Existing("CompareDataForm");
    EXPECT_NE(Face(compare->findChild<QPushButton*>("PageUp")), green);
    EXPECT_EQ(Face(compare->findChild<QPushButton*>("Command1")), green);

    auto* closing = f.w.registry().Existing("ShuttingDown");
    EXPECT_EQ(Back(closing->findChild<QGroupBox*>("Frame1")), red);
    EXPECT_NE(Back(closing->findChild<QLabel*>("Label1")), red);
    // The main window's own notices "Enhancement Update" and "Enhancement Updating" likewise.
    for (const char* n : {"Updating", "Updating2"}) {
        SCOPED_TRACE(n);
        auto* notice = f.w.findChild<QDialog*>(n, Qt::FindDirectChildrenOnly);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(Back(notice), red);
        EXPECT_EQ(Back(notice->findChild<QGroupBox*>()), red);
        EXPECT_NE(Back(notice->findChild<QLabel*>("Label1")), red);
    }

    EXPECT_EQ(f.w.registry().Existing("NotInTheTable"), nullptr);
    for (const auto& [name, w] : f.w.registry().Created()) EXPECT_FALSE(w->isVisible()) << name.toStdString();
    tam::test::SaveGrab(f.w, "Form1Scheme");
}

// The scheme paints the limit panel's tab pages, in the system colour it may name too, and brings
// the panel back to its first tab, as every colour change and calibration load applies it.
TEST(Form1Graphics, SchemePaintsTheLimitTabsAndBringsThePanelBackToChannelOne) {
    GraphicsWindow f;
    auto* lim = dynamic_cast<NewLimitsSet*>(f.w.registry().Get("NewLimitsSet"));
    ASSERT_NE(lim, nullptr);
    struct Case {
        int32_t back;
        QColor shown;
    } cases[] = {{0x0000FF, QColor(255, 0, 0)}, {-2147483643, ColourToQColor(-2147483643)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.back);
        lim->SSTab1->setCurrentIndex(2); // the user is on "Channel 3"
        f.m().Col.ColFormBack = c.back;
        f.w.engine().SetDefaultScheme();
        EXPECT_EQ(lim->SSTab1->currentIndex(), 0);
        lim->Sync();
        EXPECT_EQ(lim->SSTab1->currentIndex(), 0) << "the panel's own state is on the first tab too";
        for (int t = 0; t < 4; ++t) {
            const auto labels = lim->findChildren<QLabel*>(QString("SSBCCntrl%1").arg(t));
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0]->palette().color(QPalette::Window), c.shown);
        }
    }
}

TEST(Form1Graphics, LabelWindowAddsAndKeepsItsStateWhenClosed) {
    GraphicsWindow f;
    f.w.engine().SetStatusPanel(3, "CAL");
    f.w.engine().SetStatusPanel(4, "P1 Level: -10dBm");
    f.w.engine().SetStatusPanel(5, "Sweep Off");
    f.w.MenuItem("UserLabel")->trigger();
    auto* l = f.Form<LabelGraphics>("LabelGraphics");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->windowTitle(), "Add Label");
    EXPECT_EQ(l->LabList->count(), 5);
    l->LabList->setEditText("Amplifier 3");
    l->Check2->click();
    l->Check3->click();
    l->Command1->click();
    EXPECT_EQ(l->Text1->text(), "Amplifier 3  (CAL  P1 Level: -10dBm  Sweep Off)");
    EXPECT_EQ(l->LabList->itemText(0), "Amplifier 3");
    EXPECT_EQ(f.w.engine().LabelText(), "Amplifier 3  (CAL  P1 Level: -10dBm  Sweep Off)");
    EXPECT_EQ(f.w.engine().LabelCheck(3), 1);
    tam::test::SaveGrab(*l, "LabelGraphics");
    l->close();
    f.w.MenuItem("UserLabel")->trigger();
    EXPECT_TRUE(l->isVisible());
    EXPECT_TRUE(l->Check3->isChecked());
    EXPECT_EQ(l->Text1->text(), "Amplifier 3  (CAL  P1 Level: -10dBm  Sweep Off)");
}

TEST(Form1Graphics, PrintToPdfAndSaveWithTheLabelOffTheScreenAfterwards) {
    GraphicsWindow f;
    f.w.graph().RedrawGraphs(true);
    const std::string pdf = f.docs.path() + "page.pdf";
    Dialogs::PrinterChoice chosen;
    chosen.result = Dialogs::PrinterChoice::Result::Chosen;
    chosen.outputFile = pdf;
    f.ts.dialogs.printerChoices = {chosen};
    f.w.MenuItem("Printgraphics")->trigger();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    EXPECT_TRUE(f.ts.dialogs.MessageTexts().empty());

    const QImage before = f.w.canvas().image().copy();
    f.w.engine().SetLabelText("LABEL ON FILE");
    f.w.engine().SetLabelCheck(3, 1);
    const std::string png = f.docs.path() + "graph.png";
    f.ts.dialogs.fileAnswers.push_back(png);
    f.w.MenuItem("SaveGraphics")->trigger();
    const QImage saved = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull());
    EXPECT_NE(saved, before.convertToFormat(QImage::Format_RGB32)); // the label is on the file
    EXPECT_EQ(f.w.canvas().image().convertToFormat(QImage::Format_RGB32),
              before.convertToFormat(QImage::Format_RGB32)); // and gone from the screen
    tam::test::SaveGrab(f.w, "Form1AfterSave");
}

std::string FileBytes(const std::string& path) {
    std::string content, error;
    ReadTextFile(path, content, error);
    return content;
}

// The pages of a PDF file as Qt writes it: one "/Type /Page" object each.
int PdfPages(const std::string& bytes) {
    int n = 0;
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        n += bytes.compare(at, 12, "/Type /Pages") != 0;
    return n;
}

// "Print Graphics" through the real printer dialog: the file the user names under "Print to File
// (PDF)", and the copies set there, are what the page goes to; the job holds one page.
TEST(Form1Graphics, PrintGraphicsPrintsWhereThePrinterDialogSays) {
    GraphicsWindow f;
    f.w.graph().RedrawGraphs(true);
    test::MixedDialogs dialogs(f.ts.s, f.ts.dialogs, &f.w);
    dialogs.realPrinter = true;
    const std::string pdf = f.docs.path() + "chosen.pdf";
    bool answered = false;
    test::AnswerNextModal([&](QWidget* dlg) {
        auto* print = qobject_cast<QPrintDialog*>(dlg);
        ASSERT_NE(print, nullptr);
        auto* printers = dlg->findChild<QComboBox*>("printers");
        ASSERT_NE(printers, nullptr);
        const int toFile = printers->findText("Print to File (PDF)");
        ASSERT_GE(toFile, 0);
        printers->setCurrentIndex(toFile);
        auto* file = dlg->findChild<QLineEdit*>("filename");
        ASSERT_NE(file, nullptr);
        file->setText(QString::fromStdString(pdf));
        if (auto* copies = dlg->findChild<QSpinBox*>("copies")) copies->setValue(1);
        answered = true;
        print->accept();
    });
    f.w.MenuItem("Printgraphics")->trigger();
    ASSERT_TRUE(answered);
    EXPECT_EQ(f.ts.dialogs.MessageTexts(), std::vector<std::string>{});
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string bytes = FileBytes(pdf);
    EXPECT_EQ(PdfPages(bytes), 1);
    EXPECT_NE(bytes.find("/Image"), std::string::npos); // the graph is on the page
}

// "Save Graphics" through the real file dialog: the name is taken as typed, so the replace
// question names that file; a bare name adds no extension, writes nothing and says so.
TEST(Form1Graphics, SaveGraphicsTakesTheNameAsTyped) {
    GraphicsWindow f;
    f.w.graph().RedrawGraphs(true);
    test::MixedDialogs dialogs(f.ts.s, f.ts.dialogs, &f.w);
    dialogs.realFiles = true;
    const std::string kept = f.docs.path() + "plot.jpg";
    std::ofstream(kept) << "old";
    // The user types a name and answers the replace question, if one comes, with `replace`.
    auto saveAs = [&](const QString& typed, QMessageBox::StandardButton replace) {
        QString question;
        test::AnswerNextModal([&](QWidget* dlg) {
            auto* fd = qobject_cast<QFileDialog*>(dlg);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->directory().absolutePath(), QDir(QString::fromStdString(f.docs.path())).absolutePath());
            EXPECT_EQ(fd->selectedNameFilter(), "JPEG_files(*.jpg)");
            fd->findChild<QLineEdit*>("fileNameEdit")->setText(typed); // as typed by the user
            test::AnswerNextModal(
                [&](QWidget* box) {
                    auto* mb = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(mb, nullptr);
                    question = mb->text();
                    mb->button(replace)->click();
                },
                fd, 50);
            static_cast<QDialog*>(fd)->accept(); // a "No" keeps the dialog open: the user then cancels it
            if (fd->isVisible()) fd->reject();
        });
        f.w.MenuItem("SaveGraphics")->trigger();
        return question;
    };
    EXPECT_TRUE(saveAs("plot.jpg", QMessageBox::No).contains("plot.jpg"));
    EXPECT_EQ(FileBytes(kept), "old");
    EXPECT_TRUE(saveAs("plot.jpg", QMessageBox::Yes).contains("plot.jpg"));
    EXPECT_FALSE(QImage(QString::fromStdString(kept)).isNull());
    const std::string replaced = FileBytes(kept);
    // Last, as no question comes to take the answer waiting for one.
    EXPECT_EQ(saveAs("plot", QMessageBox::Yes), ""); // no file of that name: no question
    EXPECT_FALSE(std::filesystem::exists(f.docs.path() + "plot"));
    EXPECT_EQ(FileBytes(kept), replaced);
    // The name without an image extension is the one save that failed, and it says so.
    const std::vector<std::string> said = f.ts.dialogs.MessageTexts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("The graph was not saved as ", 0), 0u) << said[0];
    const std::string tail = "/plot\r\nIts extension names no image format.";
    EXPECT_EQ(said[0].substr(said[0].size() - std::min(said[0].size(), tail.size())), tail) << said[0];
}

TEST(Form1Graphics, KitValuesReachTheKitAndCalibrationWindows) {
    GraphicsWindow f;
    RegisterKitWindows(f.w.registry(), f.ts.s);
    RegisterCalWindow(f.w.registry(), f.ts.s);
    f.m().P1.OpenC[0] = 3.5e-15;
    f.m().P1.KitName = "Port one kit";
    f.m().P2.KitName = "Port two kit";
    f.w.engine().ShowCalKitValues();
    QWidget* kit = f.w.registry().Existing("CalKitForm");
    ASSERT_NE(kit, nullptr);
    EXPECT_FALSE(kit->isVisible());
    bool c0 = false, name = false;
    for (QLineEdit* e : kit->findChildren<QLineEdit*>()) {
        c0 = c0 || e->text() == "3.50";
        name = name || e->text() == "Port two kit";
    }
    EXPECT_TRUE(c0) << "port 1's C0 in units of 1e-15";
    EXPECT_TRUE(name);
    auto* cal = dynamic_cast<Calibration*>(f.w.registry().Get("Calibration"));
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->Text4->text(), "Port one kit");
    EXPECT_EQ(cal->Text5->text(), "Port two kit");
}

TEST(FittedPicture, FillsEightyPercentOfTheLimitingSide) {
    // Wider than the page: 80 % of the width, left edge at 8 % of it, top at 10 % of its height.
    const QRectF wide = FittedPlacement(1000, 1000, 400, 100);
    EXPECT_DOUBLE_EQ(wide.width(), 800);
    EXPECT_DOUBLE_EQ(wide.height(), 200);
    EXPECT_DOUBLE_EQ(wide.left(), 80);
    EXPECT_DOUBLE_EQ(wide.top(), 20);
    // Taller: 80 % of the height.
    const QRectF tall = FittedPlacement(1000, 1000, 100, 400);
    EXPECT_EQ(tall, QRectF(20, 80, 200, 800));
    EXPECT_TRUE(FittedPlacement(1000, 1000, 0, 10).isEmpty());
}

TEST(Form1Graphics, CapturedWindowPrintsFittedOnThePage) {
    GraphicsWindow f;
    QWidget panel;
    panel.setFixedSize(200, 100);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    panel.setPalette(pal);
    panel.setAutoFillBackground(true);
    panel.show();
    const QImage shot = GrabWindow(&panel);
    ASSERT_EQ(shot.size() / shot.devicePixelRatio(), QSize(200, 100));
    QImage page(1000, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        PrintPictureFitted(p, shot);
    }
    // 800 x 400 at (80, 40): its corner at 10 % of its own size.
    EXPECT_EQ(page.pixel(79, 100), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(81, 100), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(500, 39), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(878, 438), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(500, 441), qRgb(255, 255, 255));
}

TEST(Form1Graphics, PanelButtonsOpenTheirWindowsHighlighted) {
    GraphicsWindow f;
    for (const char* n : {"DisplayPara", "TDR_Opts", "EnhancePara", "MemoryPara"})
        f.w.registry().Register(n, [n] { return StandIn(n); });
    f.w.UpdateCommandStates();
    const std::pair<QPushButton*, const char*> cases[] = {{f.w.SetDisplay, "DisplayPara"},
                                                          {f.w.SetDomain, "TDR_Opts"},
                                                          {f.w.SetEnhancement, "EnhancePara"},
                                                          {f.w.SetMemory, "MemoryPara"}};
    for (const auto& [button, form] : cases) {
        ASSERT_TRUE(button->isEnabled()) << form;
        button->click();
        EXPECT_TRUE(f.w.registry().Existing(form)->isVisible()) << form;
        EXPECT_EQ(Face(button), ColourToQColor(f.m().Col.DoneColour)) << form;
    }
    tam::test::SaveGrab(f.w, "Form1PanelsOpen");
}

} // namespace

// A frame inside a frame has no strip of its own behind its caption: the outer frame's background
// shows there as it does just above the inner frame (the kit window's "Kit parameters", "Open
// capacitance coefficients", "Short inductance" and "Thru length (mm)", Markers Set Up's "Peak
// search" and "Min search").
TEST(Form1Graphics, NestedFrameCaptionsLieOnTheOuterFramesBackground) {
    GraphicsWindow f;
    f.w.ApplySchemeToWindows();
    for (const char* name : {"CalKitForm", "MarkersSet"}) {
        SCOPED_TRACE(name);
        QWidget* w = f.w.registry().Get(name);
        w->show();
        const QImage shot = test::GrabAsShown(*w).toImage();
        int nested = 0;
        for (QGroupBox* g : w->findChildren<QGroupBox*>()) {
            QWidget* outer = g->parentWidget();
            while (outer && !qobject_cast<QGroupBox*>(outer)) outer = outer->parentWidget();
            if (!outer || g->title().isEmpty() || !g->isVisible()) continue;
            // The end of the caption's strip, and the outer frame just above the inner one.
            const QPoint strip = g->mapTo(w, QPoint(g->width() - 4, 2));
            const QPoint above = g->mapTo(w, QPoint(g->width() - 4, -2));
            if (w->childAt(above) != outer || !QRect(QPoint(), shot.size()).contains(strip)) continue;
            ++nested;
            EXPECT_EQ(shot.pixelColor(strip).name().toStdString(), shot.pixelColor(above).name().toStdString())
                << g->title().toStdString();
        }
        EXPECT_GE(nested, 2);
        tam::test::SaveGrab(*w, std::string(name) + "Scheme");
        w->hide();
    }
}

/*
 * Builds the "Set Main Display Colours" dialog at fixed twip positions and keeps its widgets in
 * step with a ColoursEngine. Swatch clicks, "Set defaults" and each showing of the window go to
 * the engine first; Mirror then copies the engine's ten swatch values and print flag onto the
 * widgets. Check box clicks go straight to the engine, with no copy back. "Close" only hides the
 * dialog, so the widgets and engine stay alive and are refreshed on the next show.
 */
#include "app/colours_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "app/core/main_layout.h"
#include "app/scheme_windows.h"
#include "graph/colour_convert.h"

namespace tam {

namespace {

// Each of the four twip values is converted to pixels separately.
QRect Twips(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// Where a swatch sits (top-left corner in twips) and whether it gets the "Click here" tooltip; the
// caption is the text of its label.
struct SwatchSpec {
    const char* caption;
    int left, top;
    bool tip;
};
// Entry 0 is empty so that kSwatches[n], Picture[n] and Label[n] share the swatch number 1 to 10,
// which is also the engine's Field number. The left column is at 2160 twips, the right at 4080.
const SwatchSpec kSwatches[11] = {{},
                                   {"Graphics background", 2160, 480, true},
                                   {"Grid lines", 2160, 960, true},
                                   {"Data trace / mkr readout", 2160, 1440, true},
                                   {"Memory trace", 4080, 480, true},
                                   {"General text", 4080, 960, true},
                                   {"Outlines", 4080, 1440, true},
                                   {"Limit lines", 4080, 1920, true},
                                   {"General background", 2160, 1920, false},
                                   {"Command buttons", 2160, 2400, false},
                                   {"Highlight button", 4080, 2400, false}};

} // namespace

Colours::Colours(Session& s, QWidget* parent) : QDialog(parent), engine_(s) {
    setObjectName("Colours");
    setWindowTitle("Set Main Display Colours");
    setFixedSize(TwipsToPixels(5355), TwipsToPixels(4185));
    Frame1 = new QGroupBox("Click on preview boxes to set colours", this);
    Frame1->setObjectName("Frame1");
    QFont bold = Frame1->font();
    bold.setBold(true);
    Frame1->setFont(bold);
    Frame1->setGeometry(Twips(120, 120, 5055, 3855));
    QFont plain = bold;
    plain.setBold(false);
    plain.setPointSizeF(8.25);
    // Swatches are numbered 1 to 10 to match the engine; slot 0 of each array stays null.
    for (int n = 1; n <= 10; ++n) {
        const SwatchSpec& sp = kSwatches[n];
        Picture[n] = new Swatch(Frame1);
        Picture[n]->setObjectName(QString("Picture%1").arg(n));
        Picture[n]->setGeometry(Twips(sp.left, sp.top, 495, 255));
        Picture[n]->setFrameShape(QFrame::Box);
        Picture[n]->setAutoFillBackground(true);
        Picture[n]->setProperty(kKeepColourProperty, true);
        if (sp.tip) Picture[n]->setToolTip("Click here to set colour");
        Label[n] = new QLabel(sp.caption, Frame1);
        Label[n]->setObjectName(QString("Label%1").arg(n));
        Label[n]->setFont(plain);
        Label[n]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Captions end just left of their swatch; the left column has the whole margin, the right
        // one starts after the left column's swatches (a caption paints its background over
        // whatever it covers).
        const int from = sp.left == 2160 ? 0 : 2160 + 495 + 60;
        // For a left-column swatch at 2160 the caption runs from 0 and is 2160 - 60 - 0 = 2100
        // twips wide. For a right-column swatch at 4080 it runs from 2715 and is 4080 - 60 - 2715
        // = 1305 twips wide.
        Label[n]->setGeometry(Twips(from, sp.top, sp.left - 60 - from, 255));
        // n is captured by value, so each swatch reports its own number. Mirror shows the colour
        // the engine now holds, which is unchanged if the dialog was cancelled. repaint makes it
        // show at once.
        connect(Picture[n], &Swatch::clicked, this, [this, n] {
            engine_.Picture_Click(n);
            Mirror();
            Picture[n]->repaint();
        });
    }
    Check1 = new QCheckBox("Print using default colours", Frame1);
    Check1->setObjectName("Check1");
    Check1->setFont(plain);
    // Right-to-left puts the box on the right of its caption.
    Check1->setLayoutDirection(Qt::RightToLeft);
    // Its right edge as designed; the caption gets the room our fonts need.
    Check1->setGeometry(Twips(1440, 2880, 2895, 255));
    Check1->setToolTip("Uncheck to print using current colours");
    // The widget already shows the new state, so the engine is told and nothing is mirrored back.
    connect(Check1, &QCheckBox::clicked, this, [this](bool on) { engine_.Check1_Click(on); });
    Command1 = new QPushButton("Set defaults", Frame1);
    Command1->setObjectName("Command1");
    Command1->setFont(plain);
    Command1->setGeometry(Twips(480, 2760, 1215, 375));
    Command1->setToolTip("Reset colours to default settings");
    Command1->setAutoDefault(false);
    // All ten colours change at once, so the whole dialog is mirrored and repainted.
    connect(Command1, &QPushButton::clicked, this, [this] {
        engine_.Command1_Click();
        Mirror();
        repaint();
    });
    Command2 = new QPushButton("Close", Frame1);
    Command2->setObjectName("Command2");
    Command2->setFont(plain);
    Command2->setGeometry(Twips(480, 3240, 1215, 375));
    Command2->setToolTip("Close and exit");
    Command2->setAutoDefault(false);
    // Hiding keeps the dialog and its engine, so showEvent can refresh them the next time the
    // window is shown.
    connect(Command2, &QPushButton::clicked, this, &QWidget::hide);
    // The engine is loaded only after every swatch and the check box exist, because Mirror touches
    // all of them.
    engine_.Form_Load();
    Mirror();
}

void Colours::ColourFormUpdate() {
    engine_.ColourFormUpdate();
    Mirror();
}

// The refresh runs before the base class shows the window, so it never appears with stale colours.
void Colours::showEvent(QShowEvent* e) {
    ColourFormUpdate();
    QDialog::showEvent(e);
}

void Colours::Mirror() {
    for (int n = 1; n <= 10; ++n) {
        QPalette pal = Picture[n]->palette();
        // ColourToQColor turns the stored scheme value into the colour the palette needs.
        pal.setColor(QPalette::Window, ColourToQColor(engine_.c.Picture[n]));
        Picture[n]->setPalette(pal);
    }
    // setChecked does not emit clicked, so this cannot loop back into Check1_Click. Calling it
    // only on a difference avoids a needless toggled signal.
    if (Check1->isChecked() != engine_.c.Check1) Check1->setChecked(engine_.c.Check1);
}

} // namespace tam

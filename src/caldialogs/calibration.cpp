/*
 * Builds the calibration dialog's widgets at twip positions, wires each control event to a
 * CalWindowEngine handler, and mirrors the engine's CalibrationControls back onto the widgets
 * through Sync. The window registers itself as the engine's view from construction until
 * destruction, so the engine's change notices call Sync. Many handlers also call Sync directly
 * after the engine returns. Closing, Esc and "Close" all go through the engine's Cls_Cal_Click,
 * which hides the window rather than destroying it.
 */
#include "caldialogs/calibration.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "caldialogs/cal_widgets.h"
#include "platform/qt/window_placement.h"

namespace tam {

using calui::Place;
using calui::Q;

namespace {

QFont Bold(QFont f) {
    f.setBold(true);
    return f;
}

} // namespace

Calibration::Calibration(CalWindowEngine& engine, QWidget* parent) : QDialog(parent), e_(engine) {
    // In library mode the window is not placed over the main window's button, and Option7 and
    // Option9 get their two-port tooltips.
    const bool lib = engine.session().IsLibrary();
    setWindowTitle("Calibration");
    // Twips convert by integer division, so 6930 by 5865 twips gives a fixed 462 by 391 pixel
    // window.
    setFixedSize(calui::Tw(6930), calui::Tw(5865));
    // Created over the main window's "Calibration" button, centred on it.
    if (!lib) OpenAboveOwnersControl(this, "SetCal");
    // The design's 8-point face, the smallest a caption is readable at: the captions fit their
    // twip-sized places.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    auto frame = [&](const char* caption, int l, int t, int w, int h) {
        auto* f = new QGroupBox(caption, this);
        f->setStyleSheet("QGroupBox { font-weight: bold; }"); // the caption only, not the controls
        Place(f, l, t, w, h);
        return f;
    };
    // Labels and radio buttons take 255 twips of height (17 pixels), and line edits take 300 (20
    // pixels), whatever the caller's width.
    auto label = [](QWidget* p, const char* text, int l, int t, int w) {
        auto* x = new QLabel(text, p);
        Place(x, l, t, w, 255);
        return x;
    };
    auto text = [](QWidget* p, int l, int t, int w) {
        auto* x = new QLineEdit(p);
        Place(x, l, t, w, 300);
        return x;
    };
    auto button = [](QWidget* p, const char* caption, int l, int t, int w, int h) {
        auto* x = new QPushButton(caption, p);
        Place(x, l, t, w, h);
        return x;
    };
    auto radio = [](QWidget* p, const char* caption, int l, int t, int w) {
        auto* x = new QRadioButton(caption, p);
        Place(x, l, t, w, 255);
        return x;
    };

    Sweep_Range = frame("Set Sweep Frequency", 120, 120, 3015, 5175);
    Check1 = new QCheckBox("Centre/Span format", Sweep_Range);
    Place(Check1, 120, 270, 2700, 255);
    Check1->setToolTip("Option to enter frequencies as centre and span");
    Label9 = label(Sweep_Range, "Units:", 120, 600, 600);
    Option8 = radio(Sweep_Range, "GHz", 720, 600, 700);
    Option1 = radio(Sweep_Range, "MHz", 1440, 600, 750);
    Option2 = radio(Sweep_Range, "kHz", 2220, 600, 700);
    Label1 = label(Sweep_Range, "Start", 120, 960, 1000);
    Text1 = text(Sweep_Range, 1200, 930, 1650);
    Text1->setToolTip("Start frequency");
    Label2 = label(Sweep_Range, "Stop", 120, 1320, 1000);
    Text2 = text(Sweep_Range, 1200, 1290, 1650);
    Text2->setToolTip("Stop frequency");
    Label3 = label(Sweep_Range, "Step", 120, 1680, 1000);
    Text3 = text(Sweep_Range, 1200, 1650, 1650);
    Text3->setToolTip("Calculated frequency step");
    Label4 = label(Sweep_Range, "Sweep Points", 120, 2040, 1050);
    PntsCombo = new QComboBox(Sweep_Range);
    Place(PntsCombo, 1200, 2010, 1650, 315);
    PntsCombo->setToolTip("Number of points in the sweep");
    Command2 = button(Sweep_Range, "TDR Opts", 1200, 2400, 1650, 345);
    Label6 = label(Sweep_Range, "Level (dBm)", 120, 2880, 1050);
    Text6 = text(Sweep_Range, 1200, 2850, 800);
    Label11 = label(Sweep_Range, "(+6 to -20)", 2040, 2880, 950);
    Label12 = label(Sweep_Range, "CW mode", 120, 3300, 1050);
    Label13 = label(Sweep_Range, "use Start freq", 120, 3540, 1050);
    Check2 = new QCheckBox(Sweep_Range);
    Place(Check2, 1200, 3300, 300, 255);
    Check2->setToolTip("Set CW (time) sweep. CW Frequency is Sart value above");
    // The caption is wider in our faces than the design's column allows: its box moves right by
    // what it needs.
    Label10 = label(Sweep_Range, "Time /point (ms)", 120, 3960, 1260);
    Text7 = text(Sweep_Range, 1395, 3930, 800);
    Command1 = button(Sweep_Range, "Apply", 600, 4440, 1800, 495);
    Command1->setToolTip("Click to apply frequency plan");

    Frame4 = frame("Cal Kit Loaded", 3240, 120, 3615, 855);
    Label5 = label(Frame4, "Port 1 / Port 2", 120, 270, 1400);
    Text4 = text(Frame4, 1560, 240, 1935);
    Text4->setReadOnly(true);
    Text4->setToolTip("Kit used on port 1 / 2");
    Label7 = label(Frame4, "Port 2", 120, 570, 1400);
    Text5 = text(Frame4, 1560, 540, 1935);
    Text5->setToolTip("Kit used on port 2");

    Frame3 = frame("Measurement", 3240, 1200, 3615, 1935);
    Option3 = radio(Frame3, "S11", 120, 270, 900);
    Option4 = radio(Frame3, "S21", 1080, 270, 900);
    Option6 = radio(Frame3, "S11 + S21", 2040, 270, 1450);
    // "All" in a bracket of four lines over the three full two-port types.
    Label8 = label(Frame3, "All", 1560, 600, 480);
    Label8->setAlignment(Qt::AlignCenter);
    auto rule = [&](QFrame::Shape shape, int l, int t, int w, int h) {
        auto* x = new QFrame(Frame3);
        x->setFrameShape(shape);
        x->setFrameShadow(QFrame::Plain);
        Place(x, l, t, w, h);
    };
    // The four rules bracket the "All" label. The short verticals sit at 150 and 3405, and the
    // horizontals run from 150 to 1560 and from 2040 to 3450, leaving the 480-twip gap that Label8
    // fills from 1560.
    rule(QFrame::VLine, 150, 720, 45, 180);
    rule(QFrame::HLine, 150, 690, 1410, 60);
    rule(QFrame::HLine, 2040, 690, 1410, 60);
    rule(QFrame::VLine, 3405, 720, 45, 180);
    Option5 = radio(Frame3, "Insertable DUT(2 cal kits)", 240, 900, 3300);
    Option7 = radio(Frame3, "Non-insertable DUT (1 cal kit)", 240, 1230, 3300);
    Option9 = radio(Frame3, "Non-insertable DUT (unknown thru cal)", 240, 1560, 3300);
    Option3->setToolTip("Reflection calibration (1 port correction)");
    Option4->setToolTip("Frequency response and isolation correction");
    Option6->setToolTip("One port correction plus frequency response, isolation and source match correction");
    Option5->setToolTip("Select to carry out a full 12-term calibration (2 cal kits required)");
    if (lib) {
        Option9->setToolTip("Select to carry out a full 8-term calibration for DUT with same sex connection at both "
                            "ports (1 cal kit required, can use an uncharacterised thru')");
        Option7->setToolTip("Select to carry out a full 12-term calibration for DUT with same sex connection at both "
                            "ports (1 cal kit required, characterised thru' needed)");
    }

    Frame1 = frame("Reflection", 3240, 3360, 1455, 1815);
    M_Cal = button(Frame1, "Load", 120, 300, 1215, 375);
    S_Cal = button(Frame1, "Short", 120, 780, 1215, 375);
    O_Cal = button(Frame1, "Open", 120, 1260, 1215, 375);
    Frame2 = frame("Transmission", 4800, 3360, 2055, 1815);
    Iso_Cal = button(Frame2, "Isolation", 120, 300, 1815, 375);
    Thru_Cal = button(Frame2, "Through", 120, 780, 1815, 375);
    Check3 = new QCheckBox("Enhanced isolation", Frame2);
    Place(Check3, 120, 1200, 1815, 255);
    Check3->setToolTip("Check for enhanced isolation calibration for  DUTs with poor match - best when using  IF "
                       "bandwidth < 1 kHz");
    Command3 = button(Frame2, "Info", 120, 1470, 900, 285);
    Command3->setToolTip("Click to see further information about enhanced isolation calibration");

    ProgressBar1 = new QProgressBar(this);
    Place(ProgressBar1, 120, 5400, 2775, 255);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    App_Cal = button(this, "Apply Cal", 3360, 5400, 1455, 375);
    App_Cal->setToolTip("Click to apply calibration");
    App_Cal->setFont(Bold(App_Cal->font()));
    Cls_Cal = button(this, "Close", 5040, 5400, 1575, 375);
    Cls_Cal->setToolTip("Click to exit");
    Cls_Cal->setFont(Bold(Cls_Cal->font()));
    // Push buttons in a QDialog are auto-default, so Enter would press the focused one. Turning
    // this off keeps Enter from starting a step, applying, or closing.
    for (QPushButton* b : {M_Cal, S_Cal, O_Cal, Iso_Cal, Thru_Cal, App_Cal, Cls_Cal, Command1, Command2, Command3})
        b->setAutoDefault(false);

    // The combo's item order is the points list's order, so its index is the value stored in
    // c.PntsComboIndex and set back in Sync.
    for (const std::string& t : PointsListTexts()) PntsCombo->addItem(Q(t));
    // The two exclusive groups keep a single unit and a single calibration type checked, each
    // independent of the other.
    units_.addButton(Option8);
    units_.addButton(Option1);
    units_.addButton(Option2);
    for (QRadioButton* o : {Option3, Option4, Option6, Option5, Option7, Option9}) types_.addButton(o);

    // Events to the engine; the engine's change notice brings the controls back into line.
    auto after = [this] { Sync(); };
    // The comma operator runs the engine handler first, then Sync, so the controls reflect what
    // the handler changed.
    connect(Check1, &QCheckBox::clicked, this, [this, after](bool on) { e_.Check1_Click(on), after(); });
    connect(Check2, &QCheckBox::clicked, this, [this, after](bool on) { e_.Check2_Click(on, true), after(); });
    connect(Check3, &QCheckBox::clicked, this, [this, after](bool on) { e_.Check3_Click(on), after(); });
    // The unit clicks, "TDR Opts" and "Info" call no Sync of their own. Any redraw comes only from
    // the engine's change notice.
    connect(Option8, &QRadioButton::clicked, this, [this] { e_.UnitClick(FreqUnitOption::GHz); });
    connect(Option1, &QRadioButton::clicked, this, [this] { e_.UnitClick(FreqUnitOption::MHz); });
    connect(Option2, &QRadioButton::clicked, this, [this] { e_.UnitClick(FreqUnitOption::kHz); });
    const std::pair<QRadioButton*, CalKind> types[] = {{Option3, CalKind::S11},        {Option4, CalKind::S21},
                                                       {Option6, CalKind::S11S21},     {Option5, CalKind::Insertable},
                                                       {Option7, CalKind::NonInsertable}, {Option9, CalKind::UnknownThru}};
    for (const auto& [o, k] : types)
        connect(o, &QRadioButton::clicked, this, [this, after, k = k] { e_.SelectType(k), after(); });
    const std::pair<QPushButton*, StepButton> steps[] = {{M_Cal, StepButton::Load},
                                                         {S_Cal, StepButton::Short},
                                                         {O_Cal, StepButton::Open},
                                                         {Iso_Cal, StepButton::Isolation},
                                                         {Thru_Cal, StepButton::Through}};
    for (const auto& [b, st] : steps)
        connect(b, &QPushButton::clicked, this, [this, after, st = st] { e_.StepClick(st), after(); });
    // Typing writes straight into the engine's text field without a Sync, so the box being edited
    // is not rewritten under the cursor. The step box (Text3) and the read-only port 1 kit box
    // (Text4) get no such connection.
    auto edited = [this](QLineEdit* w, CtlText CalibrationControls::*field) {
        connect(w, &QLineEdit::textEdited, this, [this, field](const QString& t) { (e_.c.*field).Text = t.toStdString(); });
    };
    edited(Text1, &CalibrationControls::Text1);
    edited(Text2, &CalibrationControls::Text2);
    edited(Text5, &CalibrationControls::Text5);
    edited(Text6, &CalibrationControls::Text6);
    edited(Text7, &CalibrationControls::Text7);
    // "activated" fires only on a user choice. The setCurrentIndex calls in Sync therefore never
    // write the index back.
    connect(PntsCombo, &QComboBox::activated, this, [this](int i) { e_.c.PntsComboIndex = i; });
    connect(Command1, &QPushButton::clicked, this, [this, after] { e_.Command1_Click(), after(); });
    connect(Command2, &QPushButton::clicked, this, [this] { e_.Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { e_.Command3_Click(); });
    connect(App_Cal, &QPushButton::clicked, this, [this, after] { e_.App_Cal_Click(), after(); });
    connect(Cls_Cal, &QPushButton::clicked, this, [this, after] { e_.Cls_Cal_Click(), after(); });

    // Every widget must exist before the view is set. Form_Load's change notice calls Sync, which
    // touches each of them. The explicit Sync then covers a Form_Load that returned early because
    // the window was already created.
    e_.SetView(this);
    e_.Form_Load();
    Sync();
}

// Clears the engine's view so later change notices do not reach a destroyed window. The engine is
// held by reference and outlives it.
Calibration::~Calibration() { e_.SetView(nullptr); }

QRadioButton* Calibration::OptionOf(CalKind k) const {
    switch (k) {
    case CalKind::S11: return Option3;
    case CalKind::S21: return Option4;
    case CalKind::S11S21: return Option6;
    case CalKind::Insertable: return Option5;
    case CalKind::NonInsertable: return Option7;
    case CalKind::UnknownThru: return Option9;
    }
    // A value outside the six kinds falls back to the S21 option.
    return Option4;
}

void Calibration::Sync() {
    // A Sync reached while one is already running returns at once, so the widget updates below
    // cannot nest a second pass.
    if (syncing_) return;
    syncing_ = true;
    const CalibrationControls& c = e_.c;
    calui::Mirror(Check1, c.Check1);
    calui::Mirror(Check2, c.Check2);
    calui::Mirror(Check3, c.Check3);
    Label1->setText(Q(c.Label1));
    Label2->setText(Q(c.Label2));
    {
        const QSignalBlocker b1(Option8), b2(Option1), b3(Option2);
        Option8->setChecked(c.Option8);
        Option1->setChecked(c.Option1);
        Option2->setChecked(c.Option2);
    }
    for (auto [w, s] : {std::pair{Text1, &c.Text1}, {Text2, &c.Text2}, {Text3, &c.Text3}, {Text4, &c.Text4},
                        {Text5, &c.Text5}, {Text6, &c.Text6}, {Text7, &c.Text7}})
        calui::Mirror(w, *s);
    {
        const QSignalBlocker b(PntsCombo);
        PntsCombo->setCurrentIndex(c.PntsComboIndex);
    }
    {
        const QSignalBlocker b(Option3);
        // OptionOf maps the engine's type to its radio button. Checking it lets the exclusive
        // group uncheck the others.
        OptionOf(c.Type)->setChecked(true);
    }
    for (auto [w, s] : {std::pair{M_Cal, &c.M_Cal}, {S_Cal, &c.S_Cal}, {O_Cal, &c.O_Cal}, {Iso_Cal, &c.Iso_Cal},
                        {Thru_Cal, &c.Thru_Cal}, {App_Cal, &c.App_Cal}, {Cls_Cal, &c.Cls_Cal}})
        calui::Mirror(w, *s);
    // The engine holds progress as a double from 0 to 100. The cast truncates it, so 37.9 shows as
    // 37.
    ProgressBar1->setValue(static_cast<int>(c.ProgressBar1));
    // Sync only ever hides the window. Showing it is left to whoever calls show, which then
    // reaches showEvent.
    if (!c.Visible && isVisible()) hide();
    syncing_ = false;
}

void Calibration::ProcessEvents() {
    // Sync runs before pending events are processed, so a long step shows its latest progress and
    // captions while it pumps events.
    Sync();
    QCoreApplication::processEvents();
}

void Calibration::showEvent(QShowEvent* e) {
    // e_.Show loads the engine's form once and marks it visible. The Sync that follows shows that
    // state before Qt paints the window.
    e_.Show();
    Sync();
    QDialog::showEvent(e);
}

// The close box only hides the window, so it and the measured standards survive.
void Calibration::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps Qt from closing the window. Cls_Cal_Click hides it instead, and
    // returns without hiding while a step is busy, so the window stays during a step.
    e->ignore();
    e_.Cls_Cal_Click();
    Sync();
}

// QDialog::reject is not called, so Esc never closes the dialog directly. It behaves like "Close",
// including staying open while a step runs.
void Calibration::reject() {
    e_.Cls_Cal_Click();
    Sync();
}

} // namespace tam

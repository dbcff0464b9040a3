/*
 * Builds the Qt windows for the gain-compression (P1dB) and AM-to-PM tests and ties each window to
 * a test engine. The engine is either one the window owns, or a shared one whose earlier window is
 * remembered and given back when this window is destroyed. Each window mirrors the engine's
 * control record `c`. Every click, and reject (which QDialog calls on Esc), runs through Run: Pull
 * copies the input boxes into `c`, the engine handler runs, and Push copies texts, captions,
 * enabled states and progress back, all inside RunExclusive. The AM-to-PM window also handles the
 * title-bar close: an owned engine is dropped and rebuilt at the next showing, while a shared
 * engine is reloaded at once.
 */
#include "service/amp_windows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/xy_graph.h"
#include "services/session.h"

namespace tam {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QLineEdit* e) {
    return e->text().toStdString();
}

// Puts a label in column 0 and the new box in column 1 of the given row. Both widgets get
// `parent`, so Qt frees them with it. A tooltip is set only when `tip` is non-null.
QLineEdit* Box(QWidget* parent, QGridLayout* grid, int row, const char* label, const char* tip = nullptr) {
    auto* e = new QLineEdit(parent);
    if (tip)
        e->setToolTip(tip);
    grid->addWidget(new QLabel(label, parent), row, 0);
    grid->addWidget(e, row, 1);
    return e;
}

// The style sheet sets the group box's font to bold.
QGroupBox* BoldFrame(const char* caption, QWidget* parent) {
    auto* f = new QGroupBox(caption, parent);
    f->setStyleSheet("QGroupBox { font-weight: bold; }");
    return f;
}

QPushButton* Button(const char* text, const char* tip, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    return b;
}

} // namespace

// Build runs before the engine exists, so every widget Push touches is already in place.
P1dBForm::P1dBForm(Session& s, WindowPrinter printer, QWidget* parent)
    : ServiceWindowBase(std::move(printer), parent) {
    Build(s);
    owned_ = std::make_unique<P1dBTest>(s, *this);
    // engine_ only points into owned_, and owned_ keeps ownership. before_ stays null, so the
    // destructor rebinds nothing.
    engine_ = owned_.get();
    Push();
}

// before_ is taken from the shared engine before SetWindow below replaces it. Otherwise the
// destructor could not give the engine back to its earlier window.
P1dBForm::P1dBForm(Session& s, P1dBTest& shared, WindowPrinter printer, QWidget* parent)
    : ServiceWindowBase(std::move(printer), parent), engine_(&shared), before_(&shared.Window()) {
    Build(s);
    shared.SetWindow(*this);
    Push();
}

// Only a shared engine is rebound here. An owned one is destroyed with owned_, and its window is
// this one.
P1dBForm::~P1dBForm() {
    if (before_)
        engine_->SetWindow(*before_);
}

void P1dBForm::Build(Session& s) {
    setWindowTitle("P1dB Utility");
    NTGraph1 = new XYGraph(this);
    NTGraph1->setMinimumSize(Tw(6000), Tw(4200));
    graph_ = NTGraph1;

    // The caption gives a sweep top of 0 dBm in library sessions and +3 dBm otherwise.
    Frame1 = BoldFrame(s.IsLibrary() ? "Enter Values (port1 sweeps -20 to 0 dBm)"
                                     : "Enter Values (port1 sweeps -20 to +3 dBm)",
                       this);
    auto* g1 = new QGridLayout(Frame1);
    Text7 = Box(Frame1, g1, 0, "Measurement Title");
    Text1 = Box(Frame1, g1, 1, "Test Freq (MHz)");
    Check1 = new QCheckBox("Use sweep plan", Frame1);
    Check1->setToolTip("Tick to use current sweep plan instead of single frequency point");
    g1->addWidget(Check1, 2, 1);
    Text2 = Box(Frame1, g1, 3, "Input Attenuation (dB)");
    Check2 = new QCheckBox("Read from file", Frame1);
    g1->addWidget(Check2, 3, 2);
    Text3 = Box(Frame1, g1, 4, "Output Attenuation (dB)");
    Check3 = new QCheckBox("Read from file", Frame1);
    g1->addWidget(Check3, 4, 2);
    for (QCheckBox* c : {Check2, Check3})
        c->setToolTip("Tick to read from file (Freq, mag and phase format)");
    Text5 = Box(Frame1, g1, 5, "Input Cable Loss (dB)");

    auto* frame2 = BoldFrame("Measure", this);
    auto* g2 = new QGridLayout(frame2);
    // Text4 and Text6 show results. Pull never reads them back, so they only move from the engine
    // to the window.
    Text4 = Box(frame2, g2, 0, " P1dB (dBm)");
    Text6 = Box(frame2, g2, 1, "Gain (dB)");
    Text4->setReadOnly(true);
    Text6->setReadOnly(true);
    Command5 = Button("Calibrate", "Click to calibrate set up", frame2);
    Command1 = Button("Start", "Click to start a measurement", frame2);
    Command4 = Button("Save", "Click to save data to disk", frame2);
    Command3 = Button("Print", "Click to print graphics", frame2);
    Command2 = Button("Close", "Click to close form and exit", frame2);
    // Rows 0 and 1 hold the result boxes, so the buttons take rows 2 to 6, each spanning both
    // columns, and the progress bar takes row 7.
    int row = 2;
    for (QPushButton* b : {Command5, Command1, Command4, Command3, Command2})
        g2->addWidget(b, row++, 0, 1, 2);
    ProgressBar1 = new QProgressBar(frame2);
    ProgressBar1->setRange(0, 100);
    g2->addWidget(ProgressBar1, row, 0, 1, 2);

    auto* right = new QVBoxLayout;
    right->addWidget(Frame1);
    right->addWidget(frame2);
    auto* layout = new QHBoxLayout(this);
    // A stretch factor of 1 gives the graph all the extra width, and the input column keeps its
    // size.
    layout->addWidget(NTGraph1, 1);
    layout->addLayout(right);

    connect(Command5, &QPushButton::clicked, this, [this] { Run(&P1dBTest::CalibrateClick); });
    connect(Command1, &QPushButton::clicked, this, [this] { Run(&P1dBTest::StartClick); });
    connect(Command4, &QPushButton::clicked, this, [this] { Run(&P1dBTest::SaveClick); });
    connect(Command3, &QPushButton::clicked, this, [this] { Run(&P1dBTest::PrintClick); });
    connect(Command2, &QPushButton::clicked, this, [this] { Run(&P1dBTest::CloseClick); });
    connect(Check1, &QCheckBox::clicked, this, [this] { Run(&P1dBTest::Check1Click); });
    // Both attenuation checkboxes call the same engine handler, which is told which box by the
    // number 2 or 3.
    connect(Check2, &QCheckBox::clicked, this, [this] { Run([](P1dBTest& t) { t.AttenFileClick(2); }); });
    connect(Check3, &QCheckBox::clicked, this, [this] { Run([](P1dBTest& t) { t.AttenFileClick(3); }); });
}

// Copies only the editable inputs (Text1, 2, 3, 5, 7) and the three checkboxes into the engine's
// controls.
void P1dBForm::Pull() {
    P1dBControls& c = engine_->c;
    c.Text1 = S(Text1), c.Text2 = S(Text2), c.Text3 = S(Text3), c.Text5 = S(Text5), c.Text7 = S(Text7);
    c.Check1 = Check1->isChecked(), c.Check2 = Check2->isChecked(), c.Check3 = Check3->isChecked();
}

void P1dBForm::Push() {
    // Push does nothing while engine_ is null, which it is until a constructor sets it.
    if (!engine_)
        return;
    const P1dBControls& c = engine_->c;
    Text1->setText(Q(c.Text1)), Text2->setText(Q(c.Text2)), Text3->setText(Q(c.Text3));
    Text4->setText(Q(c.Text4)), Text5->setText(Q(c.Text5)), Text6->setText(Q(c.Text6)),
        Text7->setText(Q(c.Text7));
    Check1->setChecked(c.Check1), Check2->setChecked(c.Check2), Check3->setChecked(c.Check3);
    // Only Text1 to Text3 take their enabled state from the engine. The other boxes keep what
    // Build gave them.
    Text1->setEnabled(c.Text1Enabled), Text2->setEnabled(c.Text2Enabled), Text3->setEnabled(c.Text3Enabled);
    Command5->setText(Q(c.Command5Caption));
    ProgressBar1->setValue(c.ProgressBar1);
}

void P1dBForm::Run(const std::function<void(P1dBTest&)>& handler) {
    // Pull before and Push after the handler, so the handler sees the text as typed and the window
    // shows its changes, even when the handler returns early.
    RunExclusive([&] {
        Pull();
        handler(*engine_);
        Push();
    });
}

// Esc goes through the engine's CloseClick like the Close button, and through Run, so it is
// handled as a click under RunExclusive.
void P1dBForm::reject() {
    Run(&P1dBTest::CloseClick);
}

// An owned engine changes only through this window's Run, which already pushes. Only a shared
// engine needs a refresh when the window appears.
void P1dBForm::showEvent(QShowEvent* e) {
    if (!owned_)
        Push(); // the operations may have changed a shared test while the window was hidden
    QDialog::showEvent(e);
}

// s_ is kept so that showEvent can build a new owned engine after a title-bar close.
AMtoPM::AMtoPM(Session& s, WindowPrinter printer, QWidget* parent)
    : ServiceWindowBase(std::move(printer), parent), s_(s) {
    // Build comes first: the engine's constructor runs Load, which clears and labels the graph
    // through this window.
    Build();
    owned_ = std::make_unique<AmPmTest>(s, *this);
    engine_ = owned_.get();
    Push();
}

AMtoPM::AMtoPM(Session& s, AmPmTest& shared, WindowPrinter printer, QWidget* parent)
    : ServiceWindowBase(std::move(printer), parent), s_(s), engine_(&shared), before_(&shared.Window()) {
    Build();
    shared.SetWindow(*this);
    // After SetWindow, the shared engine's graph calls reach this window, so its graph is cleared
    // and labelled here.
    shared.ClearGraph();
    Push();
}

AMtoPM::~AMtoPM() {
    if (before_)
        engine_->SetWindow(*before_);
}

void AMtoPM::Build() {
    setWindowTitle("AM to PM Utility");
    resize(Tw(9315), Tw(4605));
    NTGraph1 = new XYGraph(this);
    graph_ = NTGraph1;
    auto* frame1 = BoldFrame("Enter Values (Port1 Sweeps -20 to 0 dBm)", this);
    auto* g1 = new QGridLayout(frame1);
    Text7 = Box(frame1, g1, 0, "Measurement Title", "Title of measurement");
    Text1 = Box(frame1, g1, 1, "Test Freq (MHz)", "Frequency measurement will be carried out");
    Text2 = Box(frame1, g1, 2, "Input Attenuation (dB)", "Attenuation at the input of the DUT");
    Text3 = Box(frame1, g1, 3, "Output Attenuation (dB)", "Attenuation at the output of the DUT");
    Text6 = Box(frame1, g1, 4, "Pin (dBm) for Readout", "Enter power at DUT for AM-PM measurement");
    auto* frame2 = BoldFrame("Measure", this);
    auto* g2 = new QGridLayout(frame2);
    Command5 = Button("Calibrate", "Click to calibrate", frame2);
    Command1 = Button("Start", "Click to take measurement", frame2);
    Command2 = Button("Save", "Click to save data to disk", frame2);
    Command3 = Button("Print", "Click to print graphics", frame2);
    Command4 = Button("Close", "Click to exit", frame2);
    // Here the buttons start at row 0, and the read-only result box Text4 goes below them, in row
    // 5.
    int row = 0;
    for (QPushButton* b : {Command5, Command1, Command2, Command3, Command4})
        g2->addWidget(b, row++, 0, 1, 2);
    Text4 = Box(frame2, g2, row, "AM-PM deg/dB", "Measured AM-PM coefficient");
    Text4->setReadOnly(true);
    auto* right = new QVBoxLayout;
    right->addWidget(frame1);
    right->addWidget(frame2);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(NTGraph1, 1);
    layout->addLayout(right);
    connect(Command5, &QPushButton::clicked, this, [this] { Run(&AmPmTest::CalibrateClick); });
    connect(Command1, &QPushButton::clicked, this, [this] { Run(&AmPmTest::StartClick); });
    connect(Command2, &QPushButton::clicked, this, [this] { Run(&AmPmTest::SaveClick); });
    connect(Command3, &QPushButton::clicked, this, [this] { Run(&AmPmTest::PrintClick); });
    connect(Command4, &QPushButton::clicked, this, [this] { Run(&AmPmTest::CloseClick); });
}

// Copies only the inputs Text1, 2, 3, 6 and 7. Text4 holds the result and only moves from the
// engine to the window.
void AMtoPM::Pull() {
    AmPmControls& c = engine_->c;
    c.Text1 = S(Text1), c.Text2 = S(Text2), c.Text3 = S(Text3), c.Text6 = S(Text6), c.Text7 = S(Text7);
}

// Unlike P1dB, this window has no checkboxes, enabled states or progress bar to mirror.
void AMtoPM::Push() {
    if (!engine_)
        return;
    const AmPmControls& c = engine_->c;
    Text1->setText(Q(c.Text1)), Text2->setText(Q(c.Text2)), Text3->setText(Q(c.Text3));
    Text4->setText(Q(c.Text4)), Text6->setText(Q(c.Text6)), Text7->setText(Q(c.Text7));
    Command5->setText(Q(c.Command5Caption));
}

void AMtoPM::Run(const std::function<void(AmPmTest&)>& handler) {
    RunExclusive([&] {
        Pull();
        handler(*engine_);
        Push();
    });
}

void AMtoPM::reject() {
    Run(&AmPmTest::CloseClick);
}

void AMtoPM::showEvent(QShowEvent* e) {
    // After a title-bar close, an owned engine is replaced by a new one. Resetting owned_ destroys
    // the old engine, so the earlier calibration and results are gone and Push shows the defaults
    // that Load sets.
    if (unloaded_) {
        unloaded_ = false;
        owned_ = std::make_unique<AmPmTest>(s_, *this);
        engine_ = owned_.get();
        Push();
    }
    if (!owned_)
        Push(); // the operations may have changed a shared test while the window was hidden
    QDialog::showEvent(e);
}

void AMtoPM::closeEvent(QCloseEvent* e) {
    // A running handler uses the test: neither unloaded (and freed at the next showing) nor loaded
    // again under it.
    if (Busy()) {
        // The window stays open while a handler runs.
        e->ignore();
        return;
    }
    // A shared test outlives the window and is used while it is away: it is loaded again at
    // once (calibration gone, default boxes), as an unloaded window is on its next use.
    if (owned_)
        unloaded_ = true;
    else
        engine_->Load();
    // Accepting lets the close go ahead, after the engine has been marked for unloading or
    // reloaded.
    e->accept();
}

} // namespace tam

/*
 * Builds the Qt dialog of the generator utility and mirrors the plain control state of a
 * FreqGen2Engine in real widgets. Widgets keep the engine's numbering (boxes 1-24, buttons 1-22,
 * options 1-12, plan boxes 1-3), so one table per kind ties each widget to its engine field or
 * handler. Every click goes through Run: box texts are pulled into the engine and its handler
 * runs. Then texts, enabled states, Stop captions, options, plan boxes and status panels are
 * pushed back, and the dialog hides if the engine asked. Neither the title bar nor Escape closes
 * it directly.
 */
#include "siggen/freq_gen2_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "services/session.h"

namespace tam {

namespace {

// Maps box n to the engine's TextN. Entry 0 is null so the indices match the numbers used by
// boxes_ and the engine; Pull and Push walk only 1 to 24.
GenBox FreqGen2Controls::*const kBoxes[25] = {nullptr,
                                              &FreqGen2Controls::Text1,
                                              &FreqGen2Controls::Text2,
                                              &FreqGen2Controls::Text3,
                                              &FreqGen2Controls::Text4,
                                              &FreqGen2Controls::Text5,
                                              &FreqGen2Controls::Text6,
                                              &FreqGen2Controls::Text7,
                                              &FreqGen2Controls::Text8,
                                              &FreqGen2Controls::Text9,
                                              &FreqGen2Controls::Text10,
                                              &FreqGen2Controls::Text11,
                                              &FreqGen2Controls::Text12,
                                              &FreqGen2Controls::Text13,
                                              &FreqGen2Controls::Text14,
                                              &FreqGen2Controls::Text15,
                                              &FreqGen2Controls::Text16,
                                              &FreqGen2Controls::Text17,
                                              &FreqGen2Controls::Text18,
                                              &FreqGen2Controls::Text19,
                                              &FreqGen2Controls::Text20,
                                              &FreqGen2Controls::Text21,
                                              &FreqGen2Controls::Text22,
                                              &FreqGen2Controls::Text23,
                                              &FreqGen2Controls::Text24};

// One row of a frame: the box number it fills in boxes_, its caption, and its unit label (empty
// for none).
struct Row {
    int box;
    const char* label;
    const char* unit;
};

} // namespace

FreqGen2::FreqGen2(Session& s, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Signal generator utility");
    engine_ = std::make_unique<FreqGen2Engine>(s);

    // Adds a group box with a label, an edit and a unit for each row, and registers each edit
    // under its number. It hands back the grid through `grid`, so buttonsRow and the option lines
    // below can append rows to the same frame.
    auto frame = [this](const char* title, std::initializer_list<Row> rows, QGridLayout*& grid) {
        auto* g = new QGroupBox(title, this);
        grid = new QGridLayout(g);
        int r = 0;
        for (const Row& row : rows) {
            auto* e = new QLineEdit(g);
            boxes_[static_cast<size_t>(row.box)] = e;
            grid->addWidget(new QLabel(row.label, g), r, 0);
            grid->addWidget(e, r, 1);
            grid->addWidget(new QLabel(row.unit, g), r, 2);
            ++r;
        }
        return g;
    };
    // Registers the button under its number; the same number picks its engine handler from
    // kClicks.
    auto button = [this](int n, const char* caption, QWidget* parentFrame) {
        auto* b = new QPushButton(caption, parentFrame);
        buttons_[static_cast<size_t>(n)] = b;
        return b;
    };
    auto option = [this](int n, const char* caption, const char* tip, QWidget* parentFrame) {
        auto* o = new QRadioButton(caption, parentFrame);
        o->setAutoExclusive(false); // the engine keeps each group exclusive
        // The trigger options pass an empty tip and so get no tooltip.
        if (*tip)
            o->setToolTip(tip);
        options_[static_cast<size_t>(n)] = o;
        return o;
    };
    auto check = [this](int n, QWidget* parentFrame) {
        auto* c = new QCheckBox("Get plan from file", parentFrame);
        checks_[static_cast<size_t>(n)] = c;
        return c;
    };
    // Appends one row of buttons under the rows already in the grid: in the frequency frame, with
    // boxes on rows 0 and 1, Set frequency, Up and Down go to row 2, columns 0 to 2.
    auto buttonsRow = [&](QGridLayout* g, QWidget* f,
                          std::initializer_list<std::pair<int, const char*>> list) {
        const int r = g->rowCount();
        int col = 0;
        for (const auto& [n, caption] : list)
            g->addWidget(button(n, caption, f), r, col++);
    };

    // Reused by each frame call; after a call it points at that frame's grid.
    QGridLayout* g = nullptr;
    auto* freqSet = frame("Frequency set", {{1, "Frequency", "MHz"}, {2, "Frequency step", "MHz"}}, g);
    buttonsRow(g, freqSet, {{1, "Set frequency"}, {2, "Up"}, {3, "Down"}});
    auto* phaseSet = frame("Phase set", {{3, "Phase", "deg"}, {4, "Phase step", "deg"}}, g);
    buttonsRow(g, phaseSet, {{4, "Set phase"}, {5, "Up"}, {6, "Down"}});
    auto* ampSet = frame("Amplitude set", {{5, "Output level", "dBm"}, {6, "Amplitude step", "dBm"}}, g);
    buttonsRow(g, ampSet, {{7, "Set level"}, {8, "Up"}, {9, "Down"}});

    auto* fm = frame("FM Modulation", {{7, "Deviation kHz", ""}}, g);
    boxes_[7]->setToolTip("Enter deviation value (200kHz max)");
    // The modulation options sit on row 1, under the single deviation row the frame made at row 0.
    g->addWidget(option(1, "Off", "Turn off FM", fm), 1, 0);
    g->addWidget(option(2, "400Hz", "Click to turn on 400Hz FM", fm), 1, 1);
    g->addWidget(option(3, "1kHz", "Click to turn on 1kHz FM", fm), 1, 2);
    auto* am = frame("AM Modulation", {{24, "Modulation (%)", ""}}, g);
    boxes_[24]->setToolTip("Enter modulation depth value (90% max)");
    g->addWidget(option(10, "Off", "Turn off AM", am), 1, 0);
    g->addWidget(option(11, "400Hz", "Click to turn on 400Hz AM", am), 1, 1);
    g->addWidget(option(12, "1kHz", "Click to turn on 1kHz AM", am), 1, 2);

    auto* fSweep = frame("Frequency sweep",
                         {{8, "Start frequency", "MHz"},
                          {9, "Stop frequency", "MHz"},
                          {10, "Step size", "MHz"},
                          {11, "Dwell", "us"}},
                         g);
    buttonsRow(g, fSweep, {{11, "Start"}, {12, "Stop"}});
    // Each trigger group, and then the sweep's plan box, takes a full-width row under the Start
    // and Stop buttons.
    auto* trig1 = new QGroupBox("Trigger", fSweep);
    auto* t1 = new QVBoxLayout(trig1);
    t1->addWidget(option(4, "Free run", "", trig1));
    t1->addWidget(option(5, "Ext +edge", "", trig1));
    t1->addWidget(option(6, "Ext -edge", "", trig1));
    g->addWidget(trig1, g->rowCount(), 0, 1, 3);
    g->addWidget(check(1, fSweep), g->rowCount(), 0, 1, 3);

    auto* fHop = frame("Frequency hop",
                       {{12, "Frequency 1", "MHz"}, {13, "Frequency 2", "MHz"}, {14, "Dwell", "us"}}, g);
    buttonsRow(g, fHop, {{13, "Start"}, {14, "Stop"}});
    auto* pHop = frame("Phase hop", {{15, "Phase step", "deg"}, {16, "Dwell time", "us"}}, g);
    buttonsRow(g, pHop, {{15, "Start"}, {16, "Stop"}});
    auto* lHop =
        frame("Level hop", {{17, "Level 1", "dBm"}, {18, "Level 2", "dBm"}, {19, "Dwell time", "us"}}, g);
    buttonsRow(g, lHop, {{17, "Start"}, {18, "Stop"}});
    auto* lSweep = frame("Level sweep",
                         {{20, "Start level", "dBm"},
                          {21, "Stop level", "dBm"},
                          {22, "Amplitude step", "dB"},
                          {23, "Dwell", "us"}},
                         g);
    buttonsRow(g, lSweep, {{19, "Start"}, {20, "Stop"}});
    auto* trig2 = new QGroupBox("Trigger", lSweep);
    auto* t2 = new QVBoxLayout(trig2);
    t2->addWidget(option(7, "Free run", "", trig2));
    t2->addWidget(option(8, "Ext +edge", "", trig2));
    t2->addWidget(option(9, "Ext -edge", "", trig2));
    g->addWidget(trig2, g->rowCount(), 0, 1, 3);
    g->addWidget(check(2, lSweep), g->rowCount(), 0, 1, 3);

    auto* cplx = new QGroupBox("Complex sweep", this);
    // The complex sweep has no boxes, only its plan box on row 0 and Start and Stop on row 1.
    auto* cg = new QGridLayout(cplx);
    cg->addWidget(check(3, cplx), 0, 0, 1, 2);
    checks_[3]->setToolTip("Click to load phase & amplitude sweep plan from file");
    cg->addWidget(button(21, "Start", cplx), 1, 0);
    cg->addWidget(button(22, "Stop", cplx), 1, 1);

    // Three columns: CW and modulation frames on the left; frequency sweep, frequency hop and
    // complex sweep in the middle; level sweep, level hop and phase hop on the right. The two
    // sweeps span rows 0 to 2.
    auto* grid = new QGridLayout;
    grid->addWidget(freqSet, 0, 0);
    grid->addWidget(phaseSet, 1, 0);
    grid->addWidget(ampSet, 2, 0);
    grid->addWidget(fm, 3, 0);
    grid->addWidget(am, 4, 0);
    grid->addWidget(fSweep, 0, 1, 3, 1);
    grid->addWidget(fHop, 3, 1);
    grid->addWidget(cplx, 4, 1);
    grid->addWidget(lSweep, 0, 2, 3, 1);
    grid->addWidget(lHop, 3, 2);
    grid->addWidget(pHop, 4, 2);
    // Created outside the frames but stored as button 10, so the connect loop wires it to
    // Command10_Click like the rest.
    auto* close = new QPushButton("Close window", this);
    buttons_[10] = close;
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // The two panels share the status bar equally and show the engine's two panel texts.
    Panel1 = new QLabel(StatusBar1);
    Panel2 = new QLabel(StatusBar1);
    StatusBar1->addWidget(Panel1, 1);
    StatusBar1->addWidget(Panel2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(close, 0, Qt::AlignRight);
    layout->addWidget(StatusBar1);

    // The controls under their own names.
    Text1 = boxes_[1];
    Text2 = boxes_[2];
    Text3 = boxes_[3];
    Text4 = boxes_[4];
    Text5 = boxes_[5];
    Text6 = boxes_[6];
    Text7 = boxes_[7];
    Text8 = boxes_[8];
    Text9 = boxes_[9];
    Text10 = boxes_[10];
    Text11 = boxes_[11];
    Text12 = boxes_[12];
    Text13 = boxes_[13];
    Text14 = boxes_[14];
    Text15 = boxes_[15];
    Text16 = boxes_[16];
    Text17 = boxes_[17];
    Text18 = boxes_[18];
    Text19 = boxes_[19];
    Text20 = boxes_[20];
    Text21 = boxes_[21];
    Text22 = boxes_[22];
    Text23 = boxes_[23];
    Text24 = boxes_[24];
    Command1 = buttons_[1];
    Command2 = buttons_[2];
    Command3 = buttons_[3];
    Command4 = buttons_[4];
    Command5 = buttons_[5];
    Command6 = buttons_[6];
    Command7 = buttons_[7];
    Command8 = buttons_[8];
    Command9 = buttons_[9];
    Command10 = buttons_[10];
    Command11 = buttons_[11];
    Command12 = buttons_[12];
    Command13 = buttons_[13];
    Command14 = buttons_[14];
    Command15 = buttons_[15];
    Command16 = buttons_[16];
    Command17 = buttons_[17];
    Command18 = buttons_[18];
    Command19 = buttons_[19];
    Command20 = buttons_[20];
    Command21 = buttons_[21];
    Command22 = buttons_[22];
    Option1 = options_[1];
    Option2 = options_[2];
    Option3 = options_[3];
    Option4 = options_[4];
    Option5 = options_[5];
    Option6 = options_[6];
    Option7 = options_[7];
    Option8 = options_[8];
    Option9 = options_[9];
    Option10 = options_[10];
    Option11 = options_[11];
    Option12 = options_[12];
    Check1 = checks_[1];
    Check2 = checks_[2];
    Check3 = checks_[3];

    using E = FreqGen2Engine;
    // Handler of button n at index n; entry 0 is null because the loop starts at 1.
    static constexpr void (E::*kClicks[23])() = {nullptr,
                                                 &E::Command1_Click,
                                                 &E::Command2_Click,
                                                 &E::Command3_Click,
                                                 &E::Command4_Click,
                                                 &E::Command5_Click,
                                                 &E::Command6_Click,
                                                 &E::Command7_Click,
                                                 &E::Command8_Click,
                                                 &E::Command9_Click,
                                                 &E::Command10_Click,
                                                 &E::Command11_Click,
                                                 &E::Command12_Click,
                                                 &E::Command13_Click,
                                                 &E::Command14_Click,
                                                 &E::Command15_Click,
                                                 &E::Command16_Click,
                                                 &E::Command17_Click,
                                                 &E::Command18_Click,
                                                 &E::Command19_Click,
                                                 &E::Command20_Click,
                                                 &E::Command21_Click,
                                                 &E::Command22_Click};
    for (int n = 1; n <= 22; ++n) {
        const auto h = kClicks[n];
        // The member pointer is captured by value, so each lambda calls its own handler on the
        // engine inside Run.
        connect(buttons_[static_cast<size_t>(n)], &QPushButton::clicked, this,
                [this, h] { Run([this, h] { (engine_.get()->*h)(); }); });
    }
    // The options are not auto-exclusive, so the toggle Qt makes on a click is overwritten at Push
    // by the engine's Option array, which SelectOption keeps to one per group.
    for (int n = 1; n <= 12; ++n)
        connect(options_[static_cast<size_t>(n)], &QRadioButton::clicked, this,
                [this, n] { Run([this, n] { engine_->SelectOption(n); }); });
    for (int n = 1; n <= 3; ++n)
        connect(checks_[static_cast<size_t>(n)], &QCheckBox::clicked, this,
                [this, n](bool on) { Run([this, n, on] { engine_->SetCheck(n, on ? 1 : 0); }); });

    // Form_Load runs before any Pull, so it sees the defaults of FreqGen2Controls, not the still
    // empty edits; Push then puts those values into the widgets.
    engine_->Form_Load();
    Push();
}

FreqGen2::~FreqGen2() = default;

// Only texts flow in; Enabled, options, checks, captions and panels belong to the engine and are
// only pushed out.
void FreqGen2::Pull() {
    for (int n = 1; n <= 24; ++n)
        (engine_->c.*kBoxes[n]).Text = boxes_[static_cast<size_t>(n)]->text().toStdString();
}

void FreqGen2::Push() {
    const FreqGen2Controls& c = engine_->c;
    for (int n = 1; n <= 24; ++n) {
        const GenBox& b = c.*kBoxes[n];
        boxes_[static_cast<size_t>(n)]->setText(QString::fromStdString(b.Text));
        boxes_[static_cast<size_t>(n)]->setEnabled(b.Enabled);
    }
    // Stop buttons 12, 14, 16, 18 and 20 in that order: k = 2 is button 16, the phase hop Stop.
    const bool bold[5] = {c.Command12Bold, c.Command14Bold, c.Command16Bold, c.Command18Bold,
                          c.Command20Bold};
    for (int k = 0; k < 5; ++k) {
        QPushButton* b = buttons_[static_cast<size_t>(12 + 2 * k)];
        QFont f = b->font();
        f.setBold(bold[k]);
        b->setFont(f);
    }
    for (int n = 1; n <= 12; ++n)
        options_[static_cast<size_t>(n)]->setChecked(c.Option[static_cast<size_t>(n)]);
    for (int n = 1; n <= 3; ++n)
        checks_[static_cast<size_t>(n)]->setChecked(c.Check[static_cast<size_t>(n)] != 0);
    Panel1->setText(QString::fromStdString(c.Panel1));
    Panel2->setText(QString::fromStdString(c.Panel2));
}

// Pull first so the handler reads what was typed, then Push so every change the handler made
// shows, then the hide request is consumed.
template <class F> void FreqGen2::Run(F handler) {
    Pull();
    handler();
    Push();
    if (engine_->HideRequested) {
        // Cleared before hiding so the next Run does not hide the dialog again.
        engine_->HideRequested = false;
        hide();
    }
}

// Ignored, so the event never closes or destroys the dialog; it is hidden only when
// Form_QueryUnload sets HideRequested.
void FreqGen2::closeEvent(QCloseEvent* e) {
    e->ignore();
    Run([this] { engine_->Form_QueryUnload(); });
}

// QDialog calls reject on Escape; left empty, Escape neither hides the dialog nor runs an engine
// handler.
void FreqGen2::reject() {}

} // namespace tam

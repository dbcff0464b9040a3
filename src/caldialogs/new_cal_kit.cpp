/*
 * Builds the kit editor dialog over a NewCalKitEngine and keeps its widgets in step with the
 * engine's control record `c`. Each button and check box action follows the same order. ToEngine
 * copies every widget into `c`, one engine operation runs, and FromEngine copies `c` back, so
 * changes the engine makes show up in the boxes. TextBoxes and CheckBoxes pair each widget with
 * its field, so both copy directions walk the same table. Calculate plots the engine's thru-loss
 * points on a graph that SetUpPlot first resets to fixed axes.
 */
#include "caldialogs/new_cal_kit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tam {
namespace {

// Makes an unparented line edit and sets a tooltip only when one is given; the layouts below give
// it the dialog as parent.
QLineEdit* Box(const char* tip = nullptr) {
    auto* e = new QLineEdit;
    if (tip) e->setToolTip(tip);
    return e;
}

// One tooltip shared by all four open capacitance coefficient boxes.
constexpr const char* kCTip = "Open circuit capacitance coefficient";

} // namespace

NewCalKit::NewCalKit(Session& s, QWidget* parent) : QDialog(parent), engine_(s) {
    setWindowTitle("Cal Kit Editor");
    Text1 = Box();
    Text2 = Box("Reference plane offset of open and short circuit Standards");
    Text11 = Box();
    Text12 = Box("Open standard line loss. Not applicable if Open data available.");
    Text13 = Box("Short standard line loss. Not applicable if Short data available.");
    // The comma operator runs the four assignments in order, and each box gets the same tooltip.
    Text4 = Box(kCTip), Text5 = Box(kCTip), Text6 = Box(kCTip), Text7 = Box(kCTip);
    Text3 = Box();
    Text8 = Box(), Text9 = Box(), Text10 = Box();
    Option1 = new QRadioButton("Female");
    Option2 = new QRadioButton("Male");
    Option1->setToolTip("Check if connector sex of Standard is female");
    Option2->setToolTip("Check if connector sex of Standard is male");
    Check1 = new QCheckBox("Load data available");
    Check1->setToolTip("Check if calibration data is available for matched load");
    Check2 = new QCheckBox("Thru data available");
    Check3 = new QCheckBox("Use ideal Thru model");
    Check4 = new QCheckBox("Short/Open data available");
    // Shown only when the engine reports short/open support. The box is in the layout and the copy
    // table either way, so its field is always read and written.
    Check4->setVisible(engine_.HasShortOpen());
    NTGraph1 = new XYGraph;
    NTGraph1->setMinimumSize(320, 200);
    Command4 = new QPushButton("New Kit");
    Command1 = new QPushButton("Load Existing Kit");
    Command2 = new QPushButton("Save Kit");
    Command3 = new QPushButton("Close");
    Command5 = new QPushButton("Calculate");
    Command4->setToolTip("Click to start a new kit");
    Command1->setToolTip("Click to load an existing kit for editing");
    Command2->setToolTip("Click to save kit to disk");
    Command3->setToolTip("Click to exit");

    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Kit name"), 0, 0);
    top->addWidget(Text1, 0, 1, 1, 3);
    auto* sex = new QGroupBox("Kit parameters");
    auto* sl = new QHBoxLayout(sex);
    sl->addWidget(Option1);
    sl->addWidget(Option2);
    top->addWidget(sex, 1, 0, 1, 2);
    top->addWidget(new QLabel("Open offset (mm)"), 2, 0);
    top->addWidget(Text2, 2, 1);
    top->addWidget(new QLabel("Loss (Gohm/s)"), 2, 2);
    top->addWidget(Text12, 2, 3);
    top->addWidget(new QLabel("Short offset (mm)"), 3, 0);
    top->addWidget(Text11, 3, 1);
    top->addWidget(new QLabel("Loss (Gohm/s)"), 3, 2);
    top->addWidget(Text13, 3, 3);
    auto* cap = new QGroupBox("Open capacitance coefficients / Short inductance");
    auto* cl = new QGridLayout(cap);
    // The labels and boxes arrays run in parallel: column i gets labels[i] above boxes[i]. So
    // Text3, the inductance, lands in the fifth column after the four coefficients.
    const char* labels[] = {"C0(E-15)", "C1(E-27)", "C2(E-36)", "C3(E-45)", "L (pH)"};
    QLineEdit* boxes[] = {Text4, Text5, Text6, Text7, Text3};
    for (int i = 0; i < 5; ++i) {
        cl->addWidget(new QLabel(labels[i]), 0, i);
        cl->addWidget(boxes[i], 1, i);
    }
    top->addWidget(cap, 4, 0, 1, 4);
    auto* checks = new QVBoxLayout;
    for (QCheckBox* c : {Check1, Check2, Check3, Check4}) checks->addWidget(c);
    top->addLayout(checks, 5, 0, 1, 2);

    auto* model = new QGroupBox("Ideal Thru model");
    auto* ml = new QGridLayout(model);
    ml->addWidget(new QLabel("Electrical length (mm)"), 0, 0);
    ml->addWidget(Text8, 0, 1);
    ml->addWidget(new QLabel("Thru loss (Gohm/s)"), 1, 0);
    ml->addWidget(Text9, 1, 1);
    ml->addWidget(new QLabel("Loss value freq (GHz)"), 2, 0);
    ml->addWidget(Text10, 2, 1);
    ml->addWidget(Command5, 3, 0, 1, 2);
    ml->addWidget(NTGraph1, 0, 2, 4, 1);
    top->addWidget(model, 6, 0, 1, 4);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Command4, Command1, Command2, Command3}) {
        // With autoDefault off, focusing a button does not make it the dialog's default, so
        // pressing Enter in a box does not fire it.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    Command5->setAutoDefault(false);
    layout->addLayout(buttons);

    // For any no-argument engine member, run returns a slot that copies widgets to the engine,
    // calls the member and copies back; New Kit and Load Existing Kit share it.
    auto run = [this](void (NewCalKitEngine::*op)()) {
        return [this, op] {
            ToEngine();
            (engine_.*op)();
            FromEngine();
        };
    };
    connect(Command4, &QPushButton::clicked, this, run(&NewCalKitEngine::NewKit));
    connect(Command1, &QPushButton::clicked, this, run(&NewCalKitEngine::LoadExistingKit));
    // Save runs the same copy-call-copy order, spelled out because WriteKitFile is not passed
    // through run.
    connect(Command2, &QPushButton::clicked, this, [this] {
        ToEngine();
        engine_.WriteKitFile();
        FromEngine();
    });
    // Close only hides the dialog, so the widgets and the engine's state survive until the next
    // show.
    connect(Command3, &QPushButton::clicked, this, &QDialog::hide);
    connect(Command5, &QPushButton::clicked, this, [this] { Calculate(); });
    // Each check box is paired with the number that CheckClick receives for it.
    const std::pair<QCheckBox*, int> clicks[] = {{Check1, 1}, {Check2, 2}, {Check3, 3}, {Check4, 4}};
    for (const auto& [box, n] : clicks)
        connect(box, &QCheckBox::clicked, this, [this, n = n] {
            ToEngine();
            engine_.CheckClick(n);
            FromEngine();
        });

    // The engine's starting texts go into the boxes first. FormLoad then works on the fields
    // without reading the widgets, and the second FromEngine shows its result.
    FromEngine(); // the boxes' initial texts
    engine_.FormLoad();
    FromEngine();
    SetUpPlot();
}

// Built afresh on each call from pointers into engine_.c, which live as long as the dialog because
// engine_ is a member. Each widget pairs with the field of the same name.
std::vector<std::pair<QLineEdit*, std::string*>> NewCalKit::TextBoxes() {
    NewCalKitControls& c = engine_.c;
    return {{Text1, &c.Text1}, {Text2, &c.Text2}, {Text11, &c.Text11}, {Text12, &c.Text12}, {Text13, &c.Text13},
            {Text4, &c.Text4}, {Text5, &c.Text5}, {Text6, &c.Text6},   {Text7, &c.Text7},   {Text3, &c.Text3},
            {Text8, &c.Text8}, {Text9, &c.Text9}, {Text10, &c.Text10}};
}

std::vector<std::pair<QCheckBox*, bool*>> NewCalKit::CheckBoxes() {
    NewCalKitControls& c = engine_.c;
    return {{Check1, &c.Check1}, {Check2, &c.Check2}, {Check3, &c.Check3}, {Check4, &c.Check4}};
}

void NewCalKit::ToEngine() {
    for (const auto& [w, v] : TextBoxes()) *v = w->text().toStdString();
    for (const auto& [w, v] : CheckBoxes()) *v = w->isChecked();
    // Only Option2 is stored. FromEngine derives Option1 as its opposite.
    engine_.c.Option2 = Option2->isChecked();
}

void NewCalKit::FromEngine() {
    for (const auto& [w, v] : TextBoxes()) w->setText(QString::fromStdString(*v));
    for (const auto& [w, v] : CheckBoxes()) w->setChecked(*v);
    // Both radio buttons are set from the one flag: false shows Female, true shows Male.
    Option2->setChecked(engine_.c.Option2);
    Option1->setChecked(!engine_.c.Option2);
}

void NewCalKit::SetUpPlot() {
    NTGraph1->ClearGraph();
    NTGraph1->SetXLabel("Freq (GHz)");
    NTGraph1->SetYLabel("(dB)");
    // Fixed range for trace 0: x from 0 to 6, y from -0.08 to 0.02.
    NTGraph1->SetRange(0, 6, -0.08, 0.02);
    NTGraph1->SetTraceColour(0, QColor(0, 0, 255));
    NTGraph1->SetTraceName(0, "Thru loss");
    NTGraph1->SetTraceVisible(0, true);
}

void NewCalKit::Calculate() {
    ToEngine();
    // The graph is cleared before plotting, so a repeated Calculate redraws the trace instead of
    // adding to it.
    SetUpPlot();
    for (const PlotPoint2& p : engine_.Calculate()) NTGraph1->PlotXY(p.x, p.y, 0);
}

void NewCalKit::closeEvent(QCloseEvent* e) {
    // The window's close box only hides the dialog, like Close; ignoring the event stops Qt
    // closing it.
    e->ignore();
    hide();
}

} // namespace tam

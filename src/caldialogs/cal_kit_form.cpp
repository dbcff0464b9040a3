/*
 * A two-port calibration kit dialog that acts as a view over the fields of `engine_.c`. Each
 * action follows the same round trip. ToEngine copies every widget into its field, the engine call
 * then works on those fields, and FromEngine writes the fields back into the widgets. TextBoxes
 * and CheckBoxes pair each widget with its field, so both directions of the copy walk the same
 * list. Closing the dialog only hides it, so the dialog and its widget values stay for its next
 * showing.
 */
#include "caldialogs/cal_kit_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tam {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Made without a parent: the box is reparented when PortPanel places it in a layout.
QLineEdit* Box(const char* tip = nullptr, bool readOnly = false) {
    auto* e = new QLineEdit;
    if (tip) e->setToolTip(tip);
    e->setReadOnly(readOnly);
    return e;
}

constexpr const char* kCTip = "Open circuit capacitance coefficient. Not applicable if Open data available";
constexpr const char* kLTip = "Short circuit inductance. . Not applicable if Short data available";
constexpr const char* kOffsetTip = "Reference plane offset of open and short circuit Standards";
constexpr const char* kOpenLossTip = "Open standard line loss. Not applicable if Open data available.";
constexpr const char* kShortLossTip = "Short standard line loss. Not applicable if Short data available.";
constexpr const char* kLoadTip = "Checked if matched load data is available. Use Kit Editor to change";

} // namespace

// Every member widget is created before PortPanel runs, because PortPanel only places widgets that
// already exist.
CalKitForm::CalKitForm(Session& s, QWidget* parent) : QDialog(parent), engine_(s) {
    setWindowTitle("Calibration Kit Parameters");
    Text1 = Box();
    Text2 = Box(kOffsetTip);
    Text16 = Box();
    Text18 = Box(kOpenLossTip, true);
    Text19 = Box(kShortLossTip, true);
    Text4 = Box(kCTip), Text5 = Box(kCTip), Text6 = Box(kCTip), Text7 = Box(kCTip);
    Text13 = Box(kLTip);
    Text15 = Box(nullptr, true);
    Option1 = new QRadioButton("Female");
    Option2 = new QRadioButton("Male");
    Check1 = new QCheckBox("Load data available");
    Check3 = new QCheckBox("Thru data available");
    Check4 = new QCheckBox("Short and Open data avaiable");
    Text3 = Box();
    Text8 = Box(kOffsetTip);
    Text17 = Box();
    Text21 = Box(kOpenLossTip, true);
    Text20 = Box(kShortLossTip, true);
    Text9 = Box(kCTip), Text10 = Box(kCTip), Text11 = Box(kCTip), Text12 = Box(kCTip);
    Text14 = Box(kLTip);
    Option3 = new QRadioButton("Female");
    Option4 = new QRadioButton("Male");
    Check2 = new QCheckBox("Load data available");
    Check5 = new QCheckBox("Short and Open data available");
    for (QRadioButton* o : {Option1, Option3}) o->setToolTip("Check if connector sex of Standard is female");
    for (QRadioButton* o : {Option2, Option4}) o->setToolTip("Check if connector sex of Standard is male");
    for (QCheckBox* c : {Check1, Check2}) c->setToolTip(kLoadTip);
    Check3->setToolTip("Checked if Thru data is available. Use Kit Editor to change");
    // These two boxes ignore the mouse, so only FromEngine can change their state.
    for (QCheckBox* c : {Check4, Check5}) c->setAttribute(Qt::WA_TransparentForMouseEvents); // display only

    Command1 = new QPushButton("Load P1 Kit");
    Command5 = new QPushButton("Load P2 Kit");
    Command4 = new QPushButton("Apply");
    Command3 = new QPushButton("Close");
    Command2 = new QPushButton("Cal Kit Editor");
    Command1->setToolTip("Click to load port 1 kit from disk");
    Command5->setToolTip("Click to load port 2 kit from disk");
    Command4->setToolTip("Click to apply selected kits");
    Command3->setToolTip("Click to exit");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PortPanel(1));
    layout->addWidget(PortPanel(2));
    auto* buttons = new QHBoxLayout;
    // With auto-default off, pressing Return in a line edit triggers none of these buttons.
    for (QPushButton* b : {Command1, Command5, Command4, Command3, Command2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // ToEngine runs first so that edits typed into the boxes reach the engine before the load.
    // FromEngine runs only when LoadKit returns true; when it returns false, the widgets keep
    // whatever they show.
    connect(Command1, &QPushButton::clicked, this, [this] {
        ToEngine();
        if (engine_.LoadKit(1)) FromEngine();
    });
    connect(Command5, &QPushButton::clicked, this, [this] {
        ToEngine();
        if (engine_.LoadKit(2)) FromEngine();
    });
    // Unlike loading, applying refreshes the widgets whatever the outcome.
    connect(Command4, &QPushButton::clicked, this, [this] {
        ToEngine();
        engine_.Apply();
        FromEngine();
    });
    connect(Command3, &QPushButton::clicked, this, &QDialog::hide);
    connect(Command2, &QPushButton::clicked, this, [this] { engine_.OpenEditor(); });
    // This only repaints the dialog: the new tick reaches `engine_.c` at the next ToEngine.
    connect(Check1, &QCheckBox::clicked, this, [this] { update(); });
    connect(Check2, &QCheckBox::clicked, this, [this] { update(); });

    // FormLoad fills the fields before FromEngine, so the dialog first shows the engine's values.
    engine_.FormLoad();
    FromEngine();
}

// Any port other than 1 gets port 2's widgets. Only port 1 gets the thru checkbox and the thru
// length box. Each Option pair shares one group box, so its two radio buttons are exclusive.
QWidget* CalKitForm::PortPanel(int port) {
    const bool p1 = port == 1;
    auto* panel = new QGroupBox(p1 ? "Port 1" : "Port 2");
    auto* g = new QGridLayout(panel);
    g->addWidget(new QLabel("Kit name"), 0, 0);
    g->addWidget(p1 ? Text1 : Text3, 0, 1, 1, 3);

    auto* sex = new QGroupBox("Kit parameters");
    auto* sl = new QHBoxLayout(sex);
    sl->addWidget(p1 ? Option1 : Option3);
    sl->addWidget(p1 ? Option2 : Option4);
    g->addWidget(sex, 1, 0, 1, 2);

    g->addWidget(new QLabel("Open offset (mm)"), 2, 0);
    g->addWidget(p1 ? Text2 : Text8, 2, 1);
    g->addWidget(new QLabel("Loss (Gohm/s)"), 2, 2);
    g->addWidget(p1 ? Text18 : Text21, 2, 3);
    g->addWidget(new QLabel("Short offset (mm)"), 3, 0);
    g->addWidget(p1 ? Text16 : Text17, 3, 1);
    g->addWidget(new QLabel("Loss (Gohm/s)"), 3, 2);
    g->addWidget(p1 ? Text19 : Text20, 3, 3);

    auto* cap = new QGroupBox("Open capacitance coefficients");
    auto* cl = new QGridLayout(cap);
    const char* labels[] = {"C0 (10^-15)", "C1(10^-27)", "C2(10^-36)", "C3(10^-45)"};
    // The widgets are listed in the same order as the labels, C0 to C3, so index i puts each label
    // above its box.
    QLineEdit* cs[] = {p1 ? Text4 : Text9, p1 ? Text5 : Text10, p1 ? Text6 : Text11, p1 ? Text7 : Text12};
    for (int i = 0; i < 4; ++i) {
        cl->addWidget(new QLabel(labels[i]), 0, i);
        cl->addWidget(cs[i], 1, i);
    }
    g->addWidget(cap, 4, 0, 1, 4);

    auto* ind = new QGroupBox("Short inductance");
    auto* il = new QHBoxLayout(ind);
    il->addWidget(new QLabel("L (pH)"));
    il->addWidget(p1 ? Text13 : Text14);
    g->addWidget(ind, 5, 0, 1, 2);

    auto* checks = new QVBoxLayout;
    checks->addWidget(p1 ? Check1 : Check2);
    if (p1) checks->addWidget(Check3);
    checks->addWidget(p1 ? Check4 : Check5);
    g->addLayout(checks, 5, 2, 1, 2);
    if (p1) {
        auto* thru = new QGroupBox("Thru length (mm)");
        auto* tl = new QHBoxLayout(thru);
        tl->addWidget(Text15);
        g->addWidget(thru, 6, 0, 1, 2);
    }
    return panel;
}

// There are 21 pairs, and Text15 is port 1's only. The pointers point into `engine_.c` and are
// used at once. A text box left out of this list is never copied in either direction.
std::vector<std::pair<QLineEdit*, std::string*>> CalKitForm::TextBoxes() {
    CalKitFormControls& c = engine_.c;
    return {{Text1, &c.Text1},   {Text2, &c.Text2},   {Text16, &c.Text16}, {Text18, &c.Text18}, {Text19, &c.Text19},
            {Text4, &c.Text4},   {Text5, &c.Text5},   {Text6, &c.Text6},   {Text7, &c.Text7},   {Text13, &c.Text13},
            {Text15, &c.Text15}, {Text3, &c.Text3},   {Text8, &c.Text8},   {Text17, &c.Text17}, {Text21, &c.Text21},
            {Text20, &c.Text20}, {Text9, &c.Text9},   {Text10, &c.Text10}, {Text11, &c.Text11}, {Text12, &c.Text12},
            {Text14, &c.Text14}};
}

std::vector<std::pair<QCheckBox*, bool*>> CalKitForm::CheckBoxes() {
    CalKitFormControls& c = engine_.c;
    return {{Check1, &c.Check1}, {Check2, &c.Check2}, {Check3, &c.Check3}, {Check4, &c.Check4}, {Check5, &c.Check5}};
}

void CalKitForm::ToEngine() {
    for (const auto& [w, v] : TextBoxes()) *v = w->text().toStdString();
    for (const auto& [w, v] : CheckBoxes()) *v = w->isChecked();
    // Only the Male buttons are stored. FromEngine sets each Female button to the opposite value,
    // e.g. `Option2` false gives Female checked.
    engine_.c.Option2 = Option2->isChecked();
    engine_.c.Option4 = Option4->isChecked();
}

void CalKitForm::FromEngine() {
    for (const auto& [w, v] : TextBoxes()) w->setText(Q(*v));
    for (const auto& [w, v] : CheckBoxes()) w->setChecked(*v);
    const CalKitFormControls& c = engine_.c;
    Option2->setChecked(c.Option2);
    Option1->setChecked(!c.Option2);
    Option4->setChecked(c.Option4);
    Option3->setChecked(!c.Option4);
}

// Same round trip as the buttons: widget edits go to the engine before the call and come back
// after it. `lossFormat` is passed on unchanged.
void CalKitForm::ShowPortKit(int port, const char* lossFormat) {
    ToEngine();
    engine_.ShowPortKit(port, lossFormat);
    FromEngine();
}

void CalKitForm::SetCalKitCheck(int checkNo, int tick) {
    ToEngine();
    // Any nonzero tick counts as checked: 1 and 2 both give true.
    engine_.SetCheck(checkNo, tick != 0);
    FromEngine();
}

// Closing from the title bar is turned into a hide, matching the Close button, so the dialog is
// never destroyed here.
void CalKitForm::closeEvent(QCloseEvent* e) {
    e->ignore();
    hide();
}

} // namespace tam

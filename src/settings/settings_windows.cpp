/*
 * Builds the Qt windows for the display, enhancement, memory and limit-line settings, plus the
 * updating notice; each settings window is a thin layer over an engine object it owns. Every
 * window follows one cycle: the constructor lays out the named controls, connects the user
 * signals, then runs the engine's FormLoad and Push so the controls show the engine's state. A
 * user action goes through Act, which pulls the controls into the engine's c struct, runs the
 * engine method, and pushes the result back. The pushing and acting flags stop signals raised
 * during either step from starting a nested action. Closing only hides a window, so the window and
 * its engine live on for the next showing.
 */
#include "settings/settings_windows.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <vector>

#include "platform/qt/window_placement.h"

namespace tam {

namespace {

// Returns the widget with its own type, so creating, naming and giving a tooltip fit in one
// expression; a null tip leaves the tooltip unset.
template <class W> W* Named(W* w, const char* name, const char* tip = nullptr) {
    w->setObjectName(name);
    if (tip)
        w->setToolTip(tip);
    return w;
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* text, const char* tip = nullptr) {
    return Named(new QRadioButton(text, parent), name, tip);
}

// Items go in the given order, so a combo's index is the item's position in the vector; Pull and
// Push store that index, never the text.
QComboBox* List(QWidget* parent, const char* name, const std::vector<QString>& items,
                const char* tip = nullptr) {
    auto* c = Named(new QComboBox(parent), name, tip);
    for (const QString& t : items)
        c->addItem(t);
    return c;
}

QLineEdit* Box(QWidget* parent, const char* name, const char* text, const char* tip = nullptr) {
    return Named(new QLineEdit(text, parent), name, tip);
}

// Option buttons of one frame: index in the given order, -1 for none selected.
void SelectRadio(const std::vector<QRadioButton*>& group, int index) {
    for (size_t i = 0; i < group.size(); ++i) {
        QRadioButton* r = group[i];
        const bool on = static_cast<int>(i) == index;
        // Buttons already in the wanted state are left alone, so signals such as toggled fire only
        // for real changes.
        if (r->isChecked() == on)
            continue;
        // Qt refuses to uncheck an auto-exclusive button through setChecked(false), so exclusivity
        // is lifted around the change; this lets index -1 clear the whole group. setChecked does
        // not emit clicked, so no click handler runs.
        r->setAutoExclusive(false);
        r->setChecked(on);
        r->setAutoExclusive(true);
    }
}

// Returns the position of the first checked button, or -1; callers add 1, so with CH3Select
// checked DisplayPara stores ChannelSel 3, and with none checked it stores 0.
int SelectedRadio(const std::vector<QRadioButton*>& group) {
    for (size_t i = 0; i < group.size(); ++i)
        if (group[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

// The controls back to their design state, then the window's load: what it shows when created.
template <class W> void LoadAfresh(W& w) {
    // Assigning {} drops every value left by earlier use, so FormLoad starts from a
    // value-initialised control state.
    w.engine().c = {};
    w.engine().FormLoad();
    // Push comes last so the controls show what FormLoad produced; W must offer engine() and Push,
    // as each settings window does.
    w.Push();
}

std::string Str(const QLineEdit* e) {
    return e->text().toStdString();
}
void SetStr(QLineEdit* e, const std::string& t) {
    // Only a differing text is written, so a box that already shows the value keeps its cursor
    // position and undo history, which setText would reset.
    if (e->text().toStdString() != t)
        e->setText(QString::fromStdString(t));
}

} // namespace

void SettingsWindow::Act(const std::function<void()>& action) {
    // pushing_ drops signals raised while Push is writing the controls; acting_ drops clicks that
    // arrive while an action is still running, for example from a nested event loop. A dropped
    // click is lost, not queued.
    if (pushing_ || acting_)
        return;
    // Pull comes first so the engine acts on what the user sees, including boxes and lists that
    // have no handler of their own.
    Pull();
    acting_ = true;
    action();
    acting_ = false;
    // Push shows whatever the action changed; acting_ is already false by then, so Acting()
    // reports false during the redraw.
    Push();
}

void SettingsWindow::closeEvent(QCloseEvent* e) {
    // The close event is refused so Qt does not close the window; CloseClick decides, and each
    // window's CloseClick hides it, keeping the widget and its engine.
    e->ignore();
    CloseClick();
}

// ---- DisplayPara ----

DisplayPara::DisplayPara(Session& s, QWidget* parent) : SettingsWindow(parent), eng_(s) {
    setObjectName("DisplayPara");
    setWindowTitle("Display Set Up");
    OpenAboveOwnersControl(this, "SetDisplay");
    auto* top = new QVBoxLayout(this);

    SelectCH = Named(new QGroupBox("Select ", this), "SelectCH");
    auto* sel = new QHBoxLayout(SelectCH);
    CH1Select = Radio(SelectCH, "CH1Select", "CH1", "Check to set channel 1 parameters");
    CH2Select = Radio(SelectCH, "CH2Select", "CH2", "Check to set channel 2 parameters");
    CH3Select = Radio(SelectCH, "CH3Select", "CH3", "Check to set channel 3 parameters");
    CH4Select = Radio(SelectCH, "CH4Select", "CH4", "Check to set channel 4 parameters");
    // The four buttons share SelectCH as parent, so Qt's auto-exclusivity makes them one group,
    // separate from the Display Channels options.
    for (auto* r : {CH1Select, CH2Select, CH3Select, CH4Select})
        sel->addWidget(r);
    top->addWidget(SelectCH);

    SetGraph = Named(new QGroupBox("Parameter / Graph Type", this), "SetGraph");
    auto* g = new QGridLayout(SetGraph);
    std::vector<QString> params, types, units, positions;
    for (const char* p : kDisplayParams)
        params.push_back(p);
    for (const char* t : kGraphTypes)
        types.push_back(t);
    for (const char* u : kDisplayUnits)
        units.push_back(u);
    // Reference positions are the texts 1 to 10; ListRefPos stores the index, so position 1 is
    // index 0 and position 10 is index 9.
    for (int i = 1; i <= 10; ++i)
        positions.push_back(QString::number(i));
    ListParameters = List(SetGraph, "ListParameters", params, "Select parameter to display");
    ListGraphType = List(SetGraph, "ListGraphType", types, "Select graph type to display");
    g->addWidget(new QLabel("Parameter", SetGraph), 0, 0);
    g->addWidget(ListParameters, 0, 1);
    g->addWidget(new QLabel("Graph", SetGraph), 1, 0);
    g->addWidget(ListGraphType, 1, 1);
    top->addWidget(SetGraph);

    SetScale = Named(new QGroupBox("Vertical Axis", this), "SetScale");
    auto* v = new QGridLayout(SetScale);
    ListUnits = List(SetScale, "ListUnits", units, "Select units for vertical axis");
    REFinput = Box(SetScale, "REFinput", "", "Enter reference value");
    ListRefPos = List(SetScale, "ListRefPos", positions, "Select reference position (1 is at the top)");
    SensInput = Box(SetScale, "SensInput", "", "Enter vertical scale value");
    v->addWidget(new QLabel("Units", SetScale), 0, 0);
    v->addWidget(ListUnits, 0, 1);
    v->addWidget(new QLabel("Reference", SetScale), 1, 0);
    v->addWidget(REFinput, 1, 1);
    v->addWidget(new QLabel("Ref Position", SetScale), 2, 0);
    v->addWidget(ListRefPos, 2, 1);
    v->addWidget(new QLabel("Sensitivity", SetScale), 3, 0);
    v->addWidget(SensInput, 3, 1);
    top->addWidget(SetScale);

    Check1 = Named(new QCheckBox("Display values on graph", this), "Check1",
                   "Select to display vertical values on left hand side of graph");
    Check2 = Named(new QCheckBox("Convert marker readout", this), "Check2",
                   "Enable alternative marker readouts on reflection measurements");
    // Check2 starts disabled; Push then sets its enabled state from c.Check2Enabled, so the engine
    // decides when it can be used.
    Check2->setEnabled(false);
    SelectAutoscale = Named(new QPushButton("Autoscale", this), "SelectAutoscale");
    top->addWidget(Check1);
    top->addWidget(Check2);
    top->addWidget(SelectAutoscale);

    DisplayChannels = Named(new QGroupBox("Display Channels", this), "DisplayChannels");
    auto* dc = new QGridLayout(DisplayChannels);
    // The layout shows CH1, then CH1, CH2, then CH3, CH4, then ALL, but Pull and Push index them
    // as Option1..Option4, so c.Layout 1 is ALL, 2 is CH1, 3 is CH1, CH2 and 4 is CH3, CH4.
    Option2 = Radio(DisplayChannels, "Option2", "CH1", "Check to select single channel");
    Option3 = Radio(DisplayChannels, "Option3", "CH1, CH2", "Check to select 2 channels");
    Option4 = Radio(DisplayChannels, "Option4", "CH3, CH4", "Check to select 2 channels");
    Option1 = Radio(DisplayChannels, "Option1", "ALL", "Check to select all 4 channels");
    dc->addWidget(Option2, 0, 0);
    dc->addWidget(Option3, 0, 1);
    dc->addWidget(Option4, 1, 0);
    dc->addWidget(Option1, 1, 1);
    // Index 0 is channel 1; the index, not the text, goes to c.ActChSel, so channel 3 is stored as
    // 2.
    ActChSel = List(DisplayChannels, "ActChSel", {"1", "2", "3", "4"}, "Select channel for marker readout");
    dc->addWidget(new QLabel("Active Channel", DisplayChannels), 2, 0);
    dc->addWidget(ActChSel, 2, 1);
    top->addWidget(DisplayChannels);

    auto* buttons = new QHBoxLayout;
    ApplyDisplay = Named(new QPushButton("Apply", this), "ApplyDisplay", "Click to apply settings");
    // As the dialog's default button, Apply also runs when Enter is pressed in a box, still
    // through Act.
    ApplyDisplay->setDefault(true);
    CloseDisplayPara = Named(new QPushButton("Close", this), "CloseDisplayPara");
    buttons->addWidget(ApplyDisplay);
    buttons->addWidget(CloseDisplayPara);
    top->addLayout(buttons);

    const std::vector<QRadioButton*> channels = {CH1Select, CH2Select, CH3Select, CH4Select};
    // ChannelClick gets 1 to 4, matching c.ChannelSel, while i indexes the vector from 0.
    for (int i = 0; i < 4; ++i)
        connect(channels[i], &QRadioButton::clicked, this,
                [this, i] { Act([this, i] { eng_.ChannelClick(i + 1); }); });
    // activated fires only on the user's choice, not on setCurrentIndex, so Push never starts
    // these actions.
    connect(ListGraphType, &QComboBox::activated, this, [this] { Act([this] { eng_.GraphTypeClick(); }); });
    connect(ListParameters, &QComboBox::activated, this, [this] { Act([this] { eng_.ParameterClick(); }); });
    connect(Check1, &QCheckBox::clicked, this, [this] { Act([this] { eng_.Check1Click(); }); });
    connect(Check2, &QCheckBox::clicked, this, [this] { Act([this] { eng_.Check2Click(); }); });
    connect(ApplyDisplay, &QPushButton::clicked, this, [this] { Act([this] { eng_.Apply(); }); });
    connect(SelectAutoscale, &QPushButton::clicked, this, [this] { Act([this] { eng_.Autoscale(); }); });
    // Close does not go through Act: the controls are not pulled into the engine before eng_.Close
    // runs.
    connect(CloseDisplayPara, &QPushButton::clicked, this, [this] { CloseClick(); });

    // Runs only after every control exists, since Push writes each one of them.
    eng_.FormLoad();
    Push();
}

void DisplayPara::Pull() {
    auto& c = eng_.c;
    // Adding 1 turns the checked position into 1..4, with 0 when no channel is checked.
    c.ChannelSel = SelectedRadio({CH1Select, CH2Select, CH3Select, CH4Select}) + 1;
    c.ListParameters = ListParameters->currentIndex();
    c.ListGraphType = ListGraphType->currentIndex();
    c.ListUnits = ListUnits->currentIndex();
    c.REFinput = Str(REFinput);
    c.ListRefPos = ListRefPos->currentIndex();
    c.SensInput = Str(SensInput);
    c.Check1 = Check1->isChecked();
    c.Check2 = Check2->isChecked();
    c.Layout = SelectedRadio({Option1, Option2, Option3, Option4}) + 1;
    c.ActChSel = ActChSel->currentIndex();
}

void DisplayPara::Push() {
    // pushing_ stays true for the whole write, so any signal a setter raises cannot reach Act.
    pushing_ = true;
    const auto& c = eng_.c;
    // Subtracting 1 reverses Pull's +1; ChannelSel 0 gives index -1, which SelectRadio turns into
    // no channel checked.
    SelectRadio({CH1Select, CH2Select, CH3Select, CH4Select}, c.ChannelSel - 1);
    ListParameters->setCurrentIndex(c.ListParameters);
    ListGraphType->setCurrentIndex(c.ListGraphType);
    ListUnits->setCurrentIndex(c.ListUnits);
    SetStr(REFinput, c.REFinput);
    ListRefPos->setCurrentIndex(c.ListRefPos);
    SetStr(SensInput, c.SensInput);
    Check1->setChecked(c.Check1);
    Check2->setEnabled(c.Check2Enabled);
    Check2->setChecked(c.Check2);
    SelectRadio({Option1, Option2, Option3, Option4}, c.Layout - 1);
    ActChSel->setCurrentIndex(c.ActChSel);
    pushing_ = false;
}

void DisplayPara::ShowAsCreated() {
    LoadAfresh(*this);
}

void DisplayPara::CloseClick() {
    // The engine's Close runs before the window hides; the window object survives for
    // ShowAsCreated or a later showing.
    eng_.Close();
    hide();
}

// ---- EnhancePara ----

EnhancePara::EnhancePara(Session& s, QWidget* parent) : SettingsWindow(parent), eng_(s) {
    setObjectName("EnhancePara");
    setWindowTitle("Enhancement Set Up");
    OpenAboveOwnersControl(this, "SetEnhancement");
    auto* top = new QGridLayout(this);

    Frame1 = Named(new QGroupBox("Set Values", this), "Frame1");
    auto* f1 = new QGridLayout(Frame1);
    LabelAverages = Named(new QLabel("Averages (1-255)", Frame1), "LabelAverages");
    // The texts given here show only until the constructor's Push, which replaces each one that
    // differs from the engine's value.
    InputAverages = Box(Frame1, "InputAverages", "Averages", "Enter number of averages to be used");
    LabelSmoothing = Named(new QLabel("Smoothing (0-10%)", Frame1), "LabelSmoothing");
    InputSmoothing = Box(Frame1, "InputSmoothing", "Smoothing", "Enter smoothing percentage to apply");
    Label3 = Named(new QLabel("Smoothing  (pts)", Frame1), "Label3");
    SmoothAper = Box(Frame1, "SmoothAper", "pts", "Smoothing aperture (number of points) used");
    // The user cannot edit SmoothAper, but its text is still pulled and pushed, so only the engine
    // changes it.
    SmoothAper->setEnabled(false);
    LabelDwellTime = Named(new QLabel("Bandwidth", Frame1), "LabelDwellTime");
    std::vector<QString> bws;
    for (const char* b : kBandwidthNames)
        bws.push_back(b);
    ListDwell = List(Frame1, "ListDwell", bws, "Time allowed for DUT to settle before measurement is taken");
    // -1 leaves the list with no selection until Push sets the engine's index.
    ListDwell->setCurrentIndex(-1);
    LabelTestLevel = Named(new QLabel("Port 1 Lev (dBm)    (-20 to +4)", Frame1), "LabelTestLevel");
    Text2 = Box(Frame1, "Text2", "0.0");
    Label5 = Named(new QLabel("CW mode time (0.5 - 65 ms/pt)", Frame1), "Label5");
    Text3 = Box(Frame1, "Text3", "10");
    Label7 = Named(new QLabel("Extra synth settling time (ms)", Frame1), "Label7",
                   "Allow extra settling time for narrow band precision measurements. Affects sweep time.");
    Text5 = Box(
        Frame1, "Text5", "0",
        "Enter vakue (0 to 255ms) for synthesisers to settle before each measurement (useful for narrow band "
        "measurements)");
    // Each pair becomes one grid row, label in column 0 and box in column 1, in the listed order;
    // reordering the vector reorders the rows.
    const std::vector<std::pair<QWidget*, QWidget*>> rows1 = {{LabelAverages, InputAverages},
                                                              {LabelSmoothing, InputSmoothing},
                                                              {Label3, SmoothAper},
                                                              {LabelDwellTime, ListDwell},
                                                              {LabelTestLevel, Text2},
                                                              {Label5, Text3},
                                                              {Label7, Text5}};
    for (int i = 0; i < static_cast<int>(rows1.size()); ++i) {
        f1->addWidget(rows1[i].first, i, 0);
        f1->addWidget(rows1[i].second, i, 1);
    }
    // Frame1 takes column 0 over rows 0 and 1; Frame2 and Frame3 stack in column 1, and Frame4 and
    // the buttons share row 2.
    top->addWidget(Frame1, 0, 0, 2, 1);

    Frame2 = Named(new QGroupBox("Ref Plane (applies to active channel)", this), "Frame2");
    auto* f2 = new QGridLayout(Frame2);
    Label1 = Named(new QLabel("Select Units", Frame2), "Label1");
    std::vector<QString> rpu;
    for (const char* u : kRefPlaneUnits)
        rpu.push_back(u);
    ListRefPlaneInput = List(Frame2, "ListRefPlaneInput", rpu, "Select units of reference plane");
    ListRefPlaneInput->setCurrentIndex(-1);
    Label2 = Named(new QLabel("Enter Value", Frame2), "Label2");
    TimeInput = Box(Frame2, "TimeInput", "0", "Value of measurement reference plane");
    Command1 = Named(new QPushButton("Auto Ref", Frame2), "Command1",
                     "Click to move reference plane (refer to users manual)");
    // Option3 and Option4 share Frame2 as parent, so they are exclusive of each other but not of
    // Option1 and Option2, which sit in Frame3.
    Option3 = Radio(Frame2, "Option3", "Eff dielectric");
    Text4 = Box(Frame2, "Text4", "1.0",
                "Value applied reference plane settings and time domain markers' time and distance readouts");
    Option4 = Radio(Frame2, "Option4", "Velocity factor");
    Text6 = Box(Frame2, "Text6", "1.0");
    f2->addWidget(Label1, 0, 0);
    f2->addWidget(ListRefPlaneInput, 0, 1);
    f2->addWidget(Label2, 1, 0);
    f2->addWidget(TimeInput, 1, 1);
    f2->addWidget(Command1, 2, 0, 1, 2);
    f2->addWidget(Option3, 3, 0);
    f2->addWidget(Text4, 3, 1);
    f2->addWidget(Option4, 4, 0);
    f2->addWidget(Text6, 4, 1);
    top->addWidget(Frame2, 0, 1);

    Frame3 = Named(new QGroupBox("De-embedding", this), "Frame3");
    auto* f3 = new QGridLayout(Frame3);
    Check1 = Named(new QCheckBox("Port 1 network", Frame3), "Check1",
                   "Check if embedding network data is available");
    Check2 = Named(new QCheckBox("Port 2 network", Frame3), "Check2",
                   "Check if embedding network data is available");
    Option1 = Radio(Frame3, "Option1", "De-embed on", "Enable de-embedding");
    Option2 = Radio(Frame3, "Option2", "De-embed off", "Disable de-embedding");
    Check3 = Named(new QCheckBox("Convert to System Zo", Frame3), "Check3",
                   "Check to force impedance conversion from 50 ohms to value in box ");
    Check4 = Named(new QCheckBox("External Zo match", Frame3), "Check4",
                   "If checked, use external matching networks");
    Text1 = Box(Frame3, "Text1", "Text1", "System impedance (real, 10 to 200) to convert to");
    Command2 = Named(new QPushButton("Help", Frame3), "Command2");
    f3->addWidget(Check1, 0, 0);
    f3->addWidget(Check2, 0, 1);
    f3->addWidget(Option1, 1, 0);
    f3->addWidget(Option2, 1, 1);
    f3->addWidget(Check3, 2, 0);
    f3->addWidget(Text1, 2, 1);
    f3->addWidget(Check4, 3, 0);
    f3->addWidget(Command2, 3, 1);
    top->addWidget(Frame3, 1, 1);

    Frame4 = Named(new QGroupBox("Current active channel", this), "Frame4",
                   "You can set the active channel by clicking on a marker or in the Display set up menu");
    auto* f4 = new QHBoxLayout(Frame4);
    Label4 = Named(new QLabel("Ch 1, measuring S11", Frame4), "Label4");
    f4->addWidget(Label4);
    top->addWidget(Frame4, 2, 0);
    auto* buttons = new QHBoxLayout;
    ApplyEnhance = Named(new QPushButton("Apply", this), "ApplyEnhance", "Click to apply settings");
    ApplyEnhance->setDefault(true);
    CloseEnhance = Named(new QPushButton("Close", this), "CloseEnhance");
    buttons->addWidget(ApplyEnhance);
    buttons->addWidget(CloseEnhance);
    top->addLayout(buttons, 2, 1);

    connect(ApplyEnhance, &QPushButton::clicked, this, [this] { Act([this] { eng_.Apply(); }); });
    connect(Command1, &QPushButton::clicked, this, [this] { Act([this] { eng_.AutoRef(); }); });
    // The port is passed counting from 0: Check1 is 0 and Check2 is 1, unlike DisplayPara's
    // channels, which start at 1.
    connect(Check1, &QCheckBox::clicked, this, [this] { Act([this] { eng_.NetworkCheckClick(0); }); });
    connect(Check2, &QCheckBox::clicked, this, [this] { Act([this] { eng_.NetworkCheckClick(1); }); });
    connect(Option1, &QRadioButton::clicked, this, [this] { Act([this] { eng_.DeEmbedOnClick(); }); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Act([this] { eng_.DeEmbedOffClick(); }); });
    // An empty action still pulls and pushes, so choosing dielectric or velocity factor at once
    // enables the matching box through Push.
    connect(Option3, &QRadioButton::clicked, this, [this] { Act([] {}); });
    connect(Option4, &QRadioButton::clicked, this, [this] { Act([] {}); });
    connect(Command2, &QPushButton::clicked, this, [this] { Act([this] { eng_.HelpClick(); }); });
    connect(CloseEnhance, &QPushButton::clicked, this, [this] { CloseClick(); });

    eng_.FormLoad();
    Push();
}

void EnhancePara::Pull() {
    auto& c = eng_.c;
    c.InputAverages = Str(InputAverages);
    c.InputSmoothing = Str(InputSmoothing);
    c.SmoothAper = Str(SmoothAper);
    c.ListDwell = ListDwell->currentIndex();
    c.Text2 = Str(Text2);
    c.Text3 = Str(Text3);
    c.Text5 = Str(Text5);
    c.ListRefPlaneInput = ListRefPlaneInput->currentIndex();
    c.TimeInput = Str(TimeInput);
    // Stored as the negation of Option4, so with neither button checked the engine sees Option3
    // selected.
    c.Option3 = !Option4->isChecked();
    c.Text4 = Str(Text4);
    c.Text6 = Str(Text6);
    c.Check1 = Check1->isChecked();
    c.Check2 = Check2->isChecked();
    c.Option1 = Option1->isChecked();
    c.Check3 = Check3->isChecked();
    c.Check4 = Check4->isChecked();
    c.Text1 = Str(Text1);
    // Label4 cannot be edited, so reading it back returns what the last Push wrote unless the
    // engine changed it since.
    c.Label4 = Label4->text().toStdString();
}

void EnhancePara::Push() {
    pushing_ = true;
    const auto& c = eng_.c;
    SetStr(InputAverages, c.InputAverages);
    SetStr(InputSmoothing, c.InputSmoothing);
    SetStr(SmoothAper, c.SmoothAper);
    ListDwell->setCurrentIndex(c.ListDwell);
    SetStr(Text2, c.Text2);
    SetStr(Text3, c.Text3);
    SetStr(Text5, c.Text5);
    ListRefPlaneInput->setCurrentIndex(c.ListRefPlaneInput);
    SetStr(TimeInput, c.TimeInput);
    // true selects Option3 and false selects Option4, so after a Push exactly one of the pair is
    // checked.
    SelectRadio({Option3, Option4}, c.Option3 ? 0 : 1);
    // Only the box belonging to the selected option can be edited; the other stays greyed out.
    Text4->setEnabled(c.Option3);
    Text6->setEnabled(!c.Option3);
    SetStr(Text4, c.Text4);
    SetStr(Text6, c.Text6);
    Check1->setChecked(c.Check1);
    Check2->setChecked(c.Check2);
    // Option2 is checked whenever c.Option1 is false, including after a Pull where neither was
    // checked.
    SelectRadio({Option1, Option2}, c.Option1 ? 0 : 1);
    Check3->setChecked(c.Check3);
    Check4->setChecked(c.Check4);
    SetStr(Text1, c.Text1);
    Label4->setText(QString::fromStdString(c.Label4));
    pushing_ = false;
}

void EnhancePara::ShowAsCreated() {
    LoadAfresh(*this);
}

void EnhancePara::CloseClick() {
    eng_.Close();
    hide();
}

// ---- MemoryPara ----

MemoryPara::MemoryPara(Session& s, QWidget* parent) : SettingsWindow(parent), eng_(s) {
    setObjectName("MemoryPara");
    setWindowTitle("Memory Set Up");
    OpenAboveOwnersControl(this, "SetMemory");
    auto* top = new QVBoxLayout(this);
    Frame2 = Named(new QGroupBox("Channel", this), "Frame2");
    auto* f2 = new QHBoxLayout(Frame2);
    MCH1Select = Radio(Frame2, "MCH1Select", "CH1", "Check to select display channel 1");
    MCH2Select = Radio(Frame2, "MCH2Select", "CH2", "Check to select display channel 2");
    MCH3Select = Radio(Frame2, "MCH3Select", "CH3", "Check to select display channel 3");
    MCH4Select = Radio(Frame2, "MCH4Select", "CH4", "Check to select display channel 4");
    // MAllSelect is the fifth button, so c.Channel 5 means all display channels.
    MAllSelect = Radio(Frame2, "MAllSelect", "All", "Check to select all display channels");
    for (auto* r : {MCH1Select, MCH2Select, MCH3Select, MCH4Select, MAllSelect})
        f2->addWidget(r);
    top->addWidget(Frame2);
    Frame1 = Named(new QGroupBox("Math", this), "Frame1");
    auto* f1 = new QVBoxLayout(Frame1);
    PlusSelect =
        Radio(Frame1, "PlusSelect", "Data + Memory", "Check to set math function to vector addition");
    SubtractSelect =
        Radio(Frame1, "SubtractSelect", "Data - Memory", "Check to set math function to vector subtraction");
    DivideSelect =
        Radio(Frame1, "DivideSelect", "Data / Memory", "Check to set math function to vector division");
    for (auto* r : {PlusSelect, SubtractSelect, DivideSelect})
        f1->addWidget(r);
    top->addWidget(Frame1);
    Frame3 = Named(new QGroupBox("Trace Hold", this), "Frame3");
    auto* f3 = new QHBoxLayout(Frame3);
    Holdoff = Radio(Frame3, "Holdoff", "Off", "Check to disable memory trace hold");
    Holdmax = Radio(Frame3, "Holdmax", "Max ", "Check to hold memory trace at peak values");
    Holdmin = Radio(Frame3, "Holdmin", "Min", "Check to hold memory trace at minimum values");
    for (auto* r : {Holdoff, Holdmax, Holdmin})
        f3->addWidget(r);
    top->addWidget(Frame3);
    auto* buttons = new QHBoxLayout;
    StoreData = Named(new QPushButton("Store Data", this), "StoreData", "Click to store data to memory");
    StoreData->setDefault(true);
    Command2 = Named(new QPushButton("Erase All", this), "Command2", "Erase all memory");
    // Command1 is the Close button, Command2 is Erase All.
    Command1 = Named(new QPushButton("Close", this), "Command1");
    for (auto* b : {StoreData, Command2, Command1})
        buttons->addWidget(b);
    top->addLayout(buttons);

    connect(StoreData, &QPushButton::clicked, this, [this] { Act([this] { eng_.StoreData(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { Act([this] { eng_.EraseAll(); }); });
    connect(Command1, &QPushButton::clicked, this, [this] { CloseClick(); });
    const std::vector<QRadioButton*> math = {PlusSelect, SubtractSelect, DivideSelect};
    // MathClick gets 1 for addition, 2 for subtraction and 3 for division, the same numbering as
    // c.Math.
    for (int i = 0; i < 3; ++i)
        connect(math[i], &QRadioButton::clicked, this,
                [this, i] { Act([this, i] { eng_.MathClick(i + 1); }); });
    // Options without handlers of their own still reach the engine, which the sweep reads.
    for (auto* r : {MCH1Select, MCH2Select, MCH3Select, MCH4Select, MAllSelect, Holdoff, Holdmax, Holdmin})
        connect(r, &QRadioButton::clicked, this, [this] { Act([] {}); });

    eng_.FormLoad();
    Push();
}

void MemoryPara::Pull() {
    auto& c = eng_.c;
    // With no option checked, c.Channel or c.Math becomes 0, and the next Push then leaves that
    // group cleared.
    c.Channel = SelectedRadio({MCH1Select, MCH2Select, MCH3Select, MCH4Select, MAllSelect}) + 1;
    c.Math = SelectedRadio({PlusSelect, SubtractSelect, DivideSelect}) + 1;
    const int h = SelectedRadio({Holdoff, Holdmax, Holdmin});
    // Holdoff checked and nothing checked both give TraceHold::Off; Push then checks Holdoff, so
    // the hold group is not left empty after an action.
    c.Hold = h == 1 ? TraceHold::Max : h == 2 ? TraceHold::Min : TraceHold::Off;
}

void MemoryPara::Push() {
    pushing_ = true;
    const auto& c = eng_.c;
    SelectRadio({MCH1Select, MCH2Select, MCH3Select, MCH4Select, MAllSelect}, c.Channel - 1);
    SelectRadio({PlusSelect, SubtractSelect, DivideSelect}, c.Math - 1);
    SelectRadio({Holdoff, Holdmax, Holdmin}, c.Hold == TraceHold::Max ? 1 : c.Hold == TraceHold::Min ? 2 : 0);
    pushing_ = false;
}

void MemoryPara::ShowAsCreated() {
    LoadAfresh(*this);
}

void MemoryPara::CloseClick() {
    eng_.Close();
    hide();
}

// ---- LimitsSet ----

LimitsSet::LimitsSet(Session& s, QWidget* parent) : SettingsWindow(parent), eng_(s) {
    setObjectName("LimitsSet");
    setWindowTitle("Limit Lines Set Up");
    auto* top = new QGridLayout(this);
    static const char* kBoxLabels[4] = {"Start Freq (MHz)", "Stop Freq (MHz)", "Upper Limit", "Lower Limit"};
    for (int k = 1; k <= 4; ++k) {
        auto* frame = new QGroupBox(QString("Segment %1").arg(k), this);
        auto* fl = new QGridLayout(frame);
        for (int j = 0; j < 4; ++j) {
            // Numbers run four per segment: segment 3's Upper Limit (j 2) gives 4*2+1+2 = 11, so
            // Text11; segment 1 holds Text1..Text4 and segment 4 Text13..Text16.
            const int n = 4 * (k - 1) + 1 + j;
            const std::string name = "Text" + std::to_string(n);
            // Each box shows its own name until Push writes the engine's text into it.
            Text[n] = Box(frame, name.c_str(), name.c_str());
            fl->addWidget(new QLabel(kBoxLabels[j], frame), j, 0);
            fl->addWidget(Text[n], j, 1);
        }
        // The untitled group under each segment's frame, in the same column, holds that segment's
        // four channel checks.
        auto* chans = new QGroupBox(this);
        auto* cl = new QHBoxLayout(chans);
        for (int ch = 0; ch < 4; ++ch) {
            // Check numbers come from kSegmentChecks by segment and channel, not from a formula,
            // and Check[n] is filled at that number.
            const int n = kSegmentChecks[k][ch];
            const std::string name = "Check" + std::to_string(n);
            Check[n] = Named(new QCheckBox(QString("Channel %1").arg(ch + 1), chans), name.c_str());
            cl->addWidget(Check[n]);
        }
        top->addWidget(frame, 0, k - 1);
        top->addWidget(chans, 1, k - 1);
    }
    // Check5 is the one check outside the segments; Pull and Push still reach it through the same
    // numbered loop.
    Check[5] = Named(new QCheckBox("Show Limits", this), "Check5");
    Command5 = Named(new QPushButton("Apply", this), "Command5");
    Command5->setDefault(true);
    top->addWidget(Check[5], 2, 0);
    top->addWidget(Command5, 2, 3);
    connect(Command5, &QPushButton::clicked, this, [this] {
        // done is captured by reference and stays false if Act drops the click, so the window
        // stays open unless Apply itself returned true.
        bool done = false;
        Act([this, &done] { done = eng_.Apply(); });
        if (done)
            hide();
    });
    eng_.FormLoad();
    Push();
}

void LimitsSet::Pull() {
    auto& c = eng_.c;
    for (int n = 1; n <= 16; ++n)
        c.Text[n] = Str(Text[n]);
    // Slots never created stay null from Check{} and are skipped, so c.Check keeps the engine's
    // own values at those numbers.
    for (int n = 1; n <= 19; ++n)
        if (Check[n])
            c.Check[n] = Check[n]->isChecked();
}

void LimitsSet::Push() {
    pushing_ = true;
    const auto& c = eng_.c;
    for (int n = 1; n <= 16; ++n)
        SetStr(Text[n], c.Text[n]);
    for (int n = 1; n <= 19; ++n)
        if (Check[n])
            Check[n]->setChecked(c.Check[n]);
    pushing_ = false;
}

void LimitsSet::ShowAsCreated() {
    LoadAfresh(*this);
}

void LimitsSet::CloseClick() {
    // Only hides: the engine is not told, and the boxes keep any unapplied edits until the next
    // Push.
    hide();
}

// ---- Updating2 ----

Updating2::Updating2(QWidget* parent) : QDialog(parent) {
    // A plain QDialog, not a SettingsWindow: it has no engine and no Act, and its close is not
    // intercepted.
    setObjectName("Updating2");
    setWindowTitle("Enhancement Updating");
    auto* l = new QVBoxLayout(this);
    Label1 = Named(new QLabel("Updating, please wait", this), "Label1");
    l->addWidget(Label1);
}

} // namespace tam

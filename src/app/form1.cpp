/*
 * Builds the main window's Qt widgets and ties them to the engine that holds its logic. The
 * constructor makes the graph canvas at the design's picture size, then the graph module and the
 * engine, and hands both to the session before building controls, menus, status panels, timers and
 * the two update boxes. Every button, option, menu item and timer tick calls an engine method and
 * then ControlsChanged, which copies the engine's control state (panel texts, ticks, button faces,
 * timers, the Updating box) onto the widgets. The engine reaches back through this window's
 * methods for the canvas, the other windows and printing. A command is enabled only when it has a
 * handler and any window it needs is registered.
 */
#include "app/form1.h"

#include "graph/graph_mouse.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "app/register_all_windows.h"
#include "platform/qt/fit_captions.h"
#include "platform/qt/user_input.h"
#include "platform/qt/printer.h"
#include "service/window_print.h"
#include "service/info_windows.h"
#include "app/register_app_windows.h"
#include "app/colours_window.h"
#include "app/label_graphics_window.h"
#include "app/scheme_windows.h"
#include "caldialogs/cal_kit_form.h"
#include "graph/colour_convert.h"
#include "graph/graph_frame.h"
#include "graph/graph_markers.h"
#include "settings/new_limits_set.h"

namespace tam {

namespace {

using O = Form1Option;

// Mouse buttons and shift keys as the handlers count them: 1 left, 2 right, 4 middle; 1 Shift,
// 2 Ctrl, 4 Alt.
int ButtonOf(Qt::MouseButtons b) {
    // A press or release passes the one button that changed, a move passes every button held: left
    // and right held during a move give 3.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int ShiftOf(Qt::KeyboardModifiers k) {
    // Shift with Ctrl gives 3, Ctrl with Alt gives 6.
    return (k & Qt::ShiftModifier ? 1 : 0) | (k & Qt::ControlModifier ? 2 : 0) | (k & Qt::AltModifier ? 4 : 0);
}

// The key codes the in-place editor reads: letters and digits as their upper-case character,
// the editing keys by their codes of the system.
int16_t KeyCodeOf(const QKeyEvent* e) {
    const int k = e->key();
    // Qt's codes for these keys equal the upper-case characters, so the cast alone yields them; a
    // lower-case letter reports the same key code as its capital.
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z)) return static_cast<int16_t>(k);
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Period: return 190;
    // Keys not listed reach the editor as 0.
    default: return 0;
    }
}

QFont FrameFont() {
    // Frame captions are bold and larger than the control face below, so each frame's controls get
    // ControlFont explicitly.
    QFont f("MS Sans Serif");
    f.setPointSizeF(9.75);
    f.setBold(true);
    return f;
}

// The face of the window's controls; frames carry their own bold caption font, which their
// controls must not take over.
QFont ControlFont() {
    QFont f("MS Sans Serif");
    f.setPointSizeF(8.25);
    f.setBold(false);
    return f;
}

QRect PixelRect(const TwipRect& r) {
    // Each edge is converted on its own, so a rect 150 twips wide at 15 twips a pixel becomes 10
    // pixels wide.
    return QRect(TwipsToPixels(r.Left), TwipsToPixels(r.Top), TwipsToPixels(r.Width), TwipsToPixels(r.Height));
}

} // namespace

// ---- PicGraph -----------------------------------------------------------------------------------

PicGraphBox::PicGraphBox(Form1Engine& engine, QImageCanvas& canvas, QWidget* parent)
    : QWidget(parent), engine_(engine), canvas_(canvas) {
    // Click focus means keys reach the graph's editor only after the picture has been clicked;
    // mouse tracking sends moves with no button held, which arrive as button 0.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    QFont f("MS Sans Serif");
    f.setPointSize(12);
    setFont(f);
}

void PicGraphBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background is filled first so any part of the widget larger than the canvas image shows
    // the window colour.
    p.fillRect(rect(), ColourToQColor(kSystemWindowColour));
    p.drawImage(0, 0, canvas_.image());
}

void PicGraphBox::mousePressEvent(QMouseEvent* e) {
    // Qt gives fractional positions; the engine takes them as float.
    engine_.PicGraph_MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers()), float(e->position().x()),
                               float(e->position().y()));
}

void PicGraphBox::mouseMoveEvent(QMouseEvent* e) {
    engine_.PicGraph_MouseMove(ButtonOf(e->buttons()), ShiftOf(e->modifiers()), float(e->position().x()),
                               float(e->position().y()));
}

void PicGraphBox::mouseReleaseEvent(QMouseEvent* e) {
    engine_.PicGraph_MouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers()), float(e->position().x()),
                             float(e->position().y()));
}

void PicGraphBox::keyPressEvent(QKeyEvent* e) {
    // Every key first goes to KeyDown as a code; a key that produces text then also goes to
    // KeyPress with its first character.
    engine_.PicGraph_KeyDown(KeyCodeOf(e), ShiftOf(e->modifiers()));
    const QString t = e->text();
    // Characters at 0x8000 and above would turn negative in int16_t, so they are not passed; keys
    // without text, such as arrows, reach only KeyDown.
    if (!t.isEmpty() && t[0].unicode() < 0x8000) engine_.PicGraph_KeyPress(static_cast<int16_t>(t[0].unicode()));
}

// ---- Form1 --------------------------------------------------------------------------------------

Form1::Form1(Session& session, Form1Engine::ExitFunction exit, QWidget* parent)
    : QMainWindow(parent), s(session) {
    setObjectName("Form1");
    // The registry parents the other windows to this one.
    registry_.SetOwner(this);
    setWindowTitle("GT58-72-61 VNA Control");
    setFont(ControlFont());
    // The window's background is the system window colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColourToQColor(kSystemWindowColour));
    setPalette(pal);
    // The design layout sets the canvas size before anything draws; the layout applied later can
    // resize it.
    const MainLayout design = DesignLayout();
    const QRect pic = PixelRect(design["PicGraph"]);
    canvas_ = std::make_unique<QImageCanvas>(pic.width(), pic.height());
    // The graph draws on the canvas, so the canvas is made first; the engine follows and both are
    // handed to the session so other windows find them.
    graph_ = std::make_unique<GraphModule>(s, *canvas_);
    engine_ = std::make_unique<Form1Engine>(s, *this, std::move(exit));
    s.SetShell(engine_.get());
    s.SetGraph(graph_.get());

    // The controls take the engine and canvas by reference, so these builds run only after both
    // exist.
    BuildControls();
    BuildMenus();
    BuildStatusBar();
    BuildTimers();
    BuildUpdating();
    BuildUpdating2();
    // STOP is the window's cancel button.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape clicks STOP, so it runs STOP's command through RunCommand exactly as a mouse click
    // does.
    connect(esc, &QShortcut::activated, StopMeasurement, &QPushButton::click);

    // The window starts at the design's place and size; fitting it to the screen is
    // ScaleMainWindow's separate step.
    ApplyLayout(design);
    move(TwipsToPixels(design.Window.Left), TwipsToPixels(design.Window.Top));
    resize(TwipsToPixels(design.Window.Width), TwipsToPixels(design.Window.Height));
    RegisterAppWindows(registry_, s, *this);
    RegisterAllWindows(registry_, s,
                       [this](QWidget& window) { return PrintWindowOnPage(window, s.dialogs(), printerFactory); });
    // Command states depend on which windows are registered, so they are set only after both
    // registrations.
    UpdateCommandStates();
    engine_->ApplyButtonFaces();
    // The first mirror shows the faces just applied and the engine's initial ticks, panels and
    // timers.
    ControlsChanged();
}

Form1::~Form1() {
    // The timers and the picture reach the engine and canvas, which go before the child widgets.
    for (int n = 1; n <= 5; ++n) timers_[n]->stop();
    registry_.DestroyAll();
    // The session is cleared only if it still points at this window's engine or graph, not at ones
    // set after them.
    if (&s.shell() == engine_.get()) s.SetShell(nullptr);
    if (&s.graph() == graph_.get()) s.SetGraph(nullptr);
}

template <typename W>
W* Form1::Place(W* w, const char* name) {
    // Layout and face lookups find widgets by this name; a repeated name replaces the earlier
    // entry in controls_.
    w->setObjectName(name);
    controls_[name] = w;
    return w;
}

QGroupBox* Form1::Frame(const char* name, const char* caption) {
    // Frames hang on the central widget, so BuildControls must set it before the first frame.
    auto* f = Place(new QGroupBox(caption, centralWidget()), name);
    f->setFont(FrameFont());
    return f;
}

QPushButton* Form1::Button(QWidget* parent, const char* name, const char* caption, const char* tip) {
    auto* b = Place(new QPushButton(caption, parent), name);
    b->setFont(ControlFont());
    // With auto-default off, Enter in this window does not click the focused button.
    b->setAutoDefault(false);
    if (tip) b->setToolTip(tip);
    // A button with no entry in commands_ does nothing when clicked.
    connect(b, &QPushButton::clicked, this, [this, b] { RunCommand(b); });
    return b;
}

QRadioButton* Form1::Option(QWidget* parent, const char* name, const char* caption, const char* tip, O o) {
    auto* r = Place(new QRadioButton(caption, parent), name);
    r->setFont(ControlFont());
    // The engine keeps the frames exclusive: a frame may have no option ticked, and a click on
    // the ticked option runs nothing.
    r->setAutoExclusive(false);
    if (tip) r->setToolTip(tip);
    options_[r] = o;
    connect(r, &QRadioButton::clicked, this, [this, o] {
        engine_->SelectOption(o);
        ControlsChanged();
    });
    return r;
}

void Form1::BuildControls() {
    auto* central = new QWidget(this);
    central->setObjectName("Form1Client");
    setCentralWidget(central);

    PicGraph = Place(new PicGraphBox(*engine_, *canvas_, central), "PicGraph");

    Measurement = Frame("Measurement", "Measurement");
    StartMeasurement = Button(Measurement, "StartMeasurement", "START", "Click to start sweep measurements");
    StopMeasurement = Button(Measurement, "StopMeasurement", "STOP", "Click to stop sweep measurements");
    commands_[StartMeasurement] = {&Form1Engine::StartMeasurement_Click, ""};
    commands_[StopMeasurement] = {&Form1Engine::StopMeasurement_Click, ""};

    AveragingCtrl = Frame("AveragingCtrl", "Averaging");
    AverOff = Option(AveragingCtrl, "AverOff", "Off", "Turn averaging off", O::AverOff);
    AverOn = Option(AveragingCtrl, "AverOn", "On", "Turn averaging on", O::AverOn);

    SmootCtrl = Frame("SmootCtrl", "Smoothing");
    SmoothOff = Option(SmootCtrl, "SmoothOff", "Off", "Turn smoothing off", O::SmoothOff);
    SmoothOn = Option(SmootCtrl, "SmoothOn", "On", "Turn smoothing on", O::SmoothOn);

    DisplaySelect = Frame("DisplaySelect", "Display");
    DisplayData = Option(DisplaySelect, "DisplayData", "Data", "Display data only", O::DisplayData);
    DisplayMem_Data =
        Option(DisplaySelect, "DisplayMem_Data", "Data and Memory", "Display data and memory", O::DisplayMem_Data);
    MemoryMath = Option(DisplaySelect, "MemoryMath", "Memory Math", "Display result of vector math", O::MemoryMath);

    TriggerSelect = Frame("TriggerSelect", "Trigger");
    FreeRun = Option(TriggerSelect, "FreeRun", "Free run", "Normal free running mode", O::FreeRun);
    PosTrigger =
        Option(TriggerSelect, "PosTrigger", "+Trigger", "Sweep triggers on + edge of ext trig signal", O::PosTrigger);
    NegTrigger =
        Option(TriggerSelect, "NegTrigger", "- Trigger", "Sweep triggers on - edge of ext trig signal", O::NegTrigger);
    // This option has no caption; the Manual button beside it in the trigger frame serves as its
    // label and moves with it in FitOptionCircles.
    ManTrigger = Option(TriggerSelect, "ManTrigger", "", nullptr, O::ManTrigger);
    ManTrigButton = Button(TriggerSelect, "ManTrigButton", "Manual", nullptr);
    commands_[ManTrigButton] = {&Form1Engine::ManTrigButton_Click, ""};

    SetParameters = Frame("SetParameters", "Set Parameters");
    SetDomain = Button(SetParameters, "SetDomain", "TD Options", "Click to set time domain parameters");
    Cursors = Button(SetParameters, "Cursors", "Markers", "Click to set markers");
    LimiLines = Button(SetParameters, "LimiLines", "Limit Lines", "Click to set limit lines");
    commands_[Cursors] = {&Form1Engine::Cursors_Click, "MarkersSet"};
    commands_[LimiLines] = {&Form1Engine::LimiLines_Click, "NewLimitsSet"};
    // These four stand over the frame, on the window itself.
    SetDisplay = Button(central, "SetDisplay", "Display", "Click to set display parameters");
    SetEnhancement =
        Button(central, "SetEnhancement", "Enhancement", "Click to set measurement enhancement paramaters");
    SetCal = Button(central, "SetCal", "Calibration", "Click to set calibration parameters");
    SetMemory = Button(central, "SetMemory", "Memory", "Click to set memory options");
    commands_[SetDomain] = {&Form1Engine::SetDomain_Click, "TDR_Opts"};
    commands_[SetDisplay] = {&Form1Engine::SetDisplay_Click, "DisplayPara"};
    commands_[SetEnhancement] = {&Form1Engine::SetEnhancement_Click, "EnhancePara"};
    commands_[SetCal] = {&Form1Engine::SetCal_Click, "Calibration"};
    commands_[SetMemory] = {&Form1Engine::SetMemory_Click, "MemoryPara"};
    // Raising draws the four buttons over the Set Parameters frame that lies under them.
    for (QWidget* w : {static_cast<QWidget*>(SetDisplay), static_cast<QWidget*>(SetEnhancement),
                       static_cast<QWidget*>(SetCal), static_cast<QWidget*>(SetMemory)})
        w->raise();
}

void Form1::BuildMenus() {
    struct Item {
        const char* name;
        const char* caption;
        void (Form1Engine::*click)();
        const char* form;
    };
    struct Menu {
        const char* name;
        const char* caption;
        std::vector<Item> items;
    };
    // Items without a handler here belong to commands built elsewhere; they stay disabled until then.
    const Menu menus[] = {
        {"Files",
         "File",
         {{"LoadCal", "Load Cal and Status", &Form1Engine::LoadCal_Click, ""},
          {"SaveCal", "Save Cal and Status", &Form1Engine::SaveCal_Click, ""},
          {"SaveStatus", "Save Status", &Form1Engine::SaveStatus_Click, ""},
          {"Printgraphics", "Print Graphics", &Form1Engine::Printgraphics_Click, ""},
          {"SaveGraphics", "Save Graphics", &Form1Engine::SaveGraphics_Click, ""},
          {"UserLabel", "Add  Graphics Label", &Form1Engine::UserLabel_Click, "LabelGraphics"},
          {"SaveMeasurements", "Save Measurements", &Form1Engine::SaveMeasurements_Click, "SaveMeas"},
          {"LoadMeasFile", "Load Measurements", &Form1Engine::LoadMeasFile_Click, "LoadMeas"},
          {"LoadFacCal", "Load factory cal", &Form1Engine::LoadFacCal_Click, ""},
          {"Exit", "Exit", &Form1Engine::Exit_Click, ""}}},
        {"ToolItems",
         "Tools",
         {{"CalKit", "Calibration Kit", &Form1Engine::CalKit_Click, "CalKitForm"},
          {"SetColour", "Colour Scheme", &Form1Engine::SetColour_Click, "Colours"},
          {"HardwareID", "Hardware ID", &Form1Engine::HardwareID_Click, "HardwareInfo"},
          {"Diagnostics", "Diagnostic Tests", &Form1Engine::Diagnostics_Click, "DiagnosticsTests"},
          {"SaveEEPROM", "Back Up EEPROM", &Form1Engine::SaveEEPROM_Click, "EepromBk"},
          {"RestoreEEPROM", "Restore EEPROM", &Form1Engine::RestoreEEPROM_Click, "EepromRest"},
          {"ReStart", "Re-Start Program", &Form1Engine::ReStart_Click, ""},
          {"ViewLog", "View Log", &Form1Engine::ViewLog_Click, ""}}},
        {"Utilities",
         "Utilities",
         {{"SigGen", "Signal Generator", &Form1Engine::SigGen_Click, "FreqGen"},
          {"P1dB", "Gain Compression", &Form1Engine::P1dB_Click, "P1dBForm"},
          {"AMtoPMConversion", "AM to PM", &Form1Engine::AMtoPMConversion_Click, "AMtoPM"},
          {"CompareData", "Compare Data", &Form1Engine::CompareData_Click, "CompareDataForm"}}},
        {"UserHelp",
         "Help",
         {{"UsersGuide", "Users Guide", &Form1Engine::UsersGuide_Click, ""}, {"About", "About", &Form1Engine::About_Click, ""}}},
    };
    for (const Menu& mn : menus) {
        QMenu* menu = menuBar()->addMenu(mn.caption);
        menu->setObjectName(mn.name);
        for (const Item& it : mn.items) {
            QAction* a = menu->addAction(it.caption);
            a->setObjectName(it.name);
            menuItems_[it.name] = a;
            // Only items with a handler go into commands_; UpdateCommandStates leaves the others
            // disabled.
            if (it.click) commands_[a] = {it.click, it.form};
            connect(a, &QAction::triggered, this, [this, a] { RunCommand(a); });
        }
    }
    // The menu members are found by the object names given above.
    Files = menuBar()->findChild<QMenu*>("Files");
    ToolItems = menuBar()->findChild<QMenu*>("ToolItems");
    Utilities = menuBar()->findChild<QMenu*>("Utilities");
    UserHelp = menuBar()->findChild<QMenu*>("UserHelp");
}

void Form1::BuildStatusBar() {
    // Index 0 is unused so the tips line up with panels 1 to 9.
    static const char* const kTips[10] = {"",
                                          "Instrument S/N:",
                                          "USB port, data rate",
                                          "Cal Status",
                                          "Test Signal Level",
                                          "Sweep Status",
                                          "Frequency sweep step size",
                                          "Number of sweep points",
                                          "Receiver bandwidth",
                                          "Number of averages in use"};
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    for (int p = 1; p <= 9; ++p) {
        auto* l = new QLabel(bar);
        l->setObjectName(QString("Panel%1").arg(p));
        l->setToolTip(kTips[p]);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        // Panels 3 and 5 stretch by 2, the others by 1, so those two take twice the share of spare
        // width.
        bar->addWidget(l, p == 3 || p == 5 ? 2 : 1);
        panels_[p] = l;
    }
}

void Form1::BuildTimers() {
    for (int n = 1; n <= 5; ++n) {
        auto* t = new QTimer(this);
        t->setObjectName(QString("Timer%1").arg(n));
        timers_[n] = t;
        // Timer n runs the engine's TimerN_Timer, and each tick is followed by a mirror of the
        // controls.
        void (Form1Engine::*tick)() = n == 1   ? &Form1Engine::Timer1_Timer
                                      : n == 2 ? &Form1Engine::Timer2_Timer
                                      : n == 3 ? &Form1Engine::Timer3_Timer
                                      : n == 4 ? &Form1Engine::Timer4_Timer
                                               : &Form1Engine::Timer5_Timer;
        connect(t, &QTimer::timeout, this, [this, tick] {
            ((*engine_).*tick)();
            ControlsChanged();
        });
    }
    Timer1 = timers_[1], Timer2 = timers_[2], Timer3 = timers_[3], Timer4 = timers_[4], Timer5 = timers_[5];
}

void Form1::BuildUpdating() {
    // Updating's visibility follows the engine's UpdatingVisible in ControlsChanged; Updating2 is
    // shown only by SetUpdating2Visible.
    Updating = new QDialog(this);
    Updating->setObjectName("Updating");
    Updating->setWindowTitle("Enhancement Update");
    Updating->setModal(false);
    auto* lay = new QVBoxLayout(Updating);
    auto* frame = new QGroupBox(Updating);
    auto* inner = new QVBoxLayout(frame);
    auto* label = new QLabel("Updating at end of sweep", frame);
    label->setObjectName("Label1");
    inner->addWidget(label);
    lay->addWidget(frame);
}

void Form1::BuildUpdating2() {
    Updating2 = new QDialog(this);
    Updating2->setObjectName("Updating2");
    Updating2->setWindowTitle("Enhancement Updating");
    Updating2->setModal(false);
    auto* lay = new QVBoxLayout(Updating2);
    auto* frame = new QGroupBox(Updating2);
    auto* inner = new QVBoxLayout(frame);
    auto* label = new QLabel("Updating, please wait", frame);
    label->setObjectName("Label1");
    inner->addWidget(label);
    lay->addWidget(frame);
}

void Form1::PlaceControls(const MainLayout& layout) {
    // Only controls placed on the window itself, with no Parent, extend the client area; a frame's
    // controls lie inside their frame.
    int bottom = 0, right = 0;
    for (const auto& c : layout.Controls) {
        auto it = controls_.find(QString::fromStdString(c.Name));
        // Layout names without a widget here are skipped.
        if (it == controls_.end()) continue;
        const QRect r = PixelRect(c.Rect);
        // Controls in a frame are children of it, so their rects are taken relative to the frame.
        it->second->setGeometry(r);
        if (c.Parent.empty()) bottom = std::max(bottom, r.bottom()), right = std::max(right, r.right());
    }
    // The client area holds every control (before fitting, which sees what it shows of them); the
    // design's size includes the window's own borders.
    centralWidget()->setMinimumSize(right + 1, bottom + TwipsToPixels(120));
    // Options are fitted before captions, so caption fitting sees their final heights.
    FitOptionCircles();
    for (const auto& [name, w] : controls_) FitCaptions(w);
}

// An option of the design is 13 pixels tall on a screen of the design's height, less than this
// style's circle, and the trigger options are stacked that close: each option is made as tall as
// its circle and a row above and below it, and one that then lies over the option above it in its
// frame moves down below it, with what stands beside it.
void Form1::FitOptionCircles() {
    std::map<QWidget*, std::vector<QRadioButton*>> byFrame;
    for (const auto& [r, o] : options_) byFrame[r->parentWidget()].push_back(r);
    for (auto& [frame, options] : byFrame) {
        std::sort(options.begin(), options.end(), [](QRadioButton* a, QRadioButton* b) { return a->y() < b->y(); });
        for (size_t i = 0; i < options.size(); ++i) {
            QRadioButton* r = options[i];
            QRect g = r->geometry();
            // An option is made at least as tall as the style's circle plus 2 pixels: a 13-pixel
            // option with a 13-pixel circle becomes 15.
            g.setHeight(std::max(g.height(), r->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, r) + 2));
            for (size_t j = 0; j < i; ++j)
                if (options[j]->geometry().intersects(g)) g.moveTop(options[j]->geometry().bottom() + 1);
            if (const int down = g.top() - r->y(); down > 0)
                for (QWidget* beside : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (beside->y() == r->y() && !qobject_cast<QRadioButton*>(beside)) beside->move(beside->x(), g.top());
            r->setGeometry(g);
        }
    }
}

void Form1::ApplyLayout(const MainLayout& layout) {
    // Controls are placed first so WidthWanted measures each row frame at its laid-out width.
    PlaceControls(layout);
    // This machine's face is wider than the design's: a frame of the row whose captions its width
    // cuts even in the smallest readable face takes the room they need.
    std::map<std::string, double> wanted;
    for (const char* name : kControlRow)
        if (const int more = WidthWanted(controls_.at(name))) wanted[name] = more * kTwipsPerPixel;
    // The row is replaced only when some frame wants room; otherwise the first placement stands.
    if (!wanted.empty()) PlaceControls(WidenControlRow(layout, wanted));
    const QRect pic = PixelRect(layout["PicGraph"]);
    // The canvas follows the picture's rect in the layout passed in and is resized only when its
    // size differs.
    if (canvas_->Width() != pic.width() || canvas_->Height() != pic.height()) canvas_->Resize(pic.width(), pic.height());
}

void Form1::ScaleMainWindow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the window is scaled as for a 1024 x 768 screen.
    const QRect g = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // Pixels become twips at 15 each: 1920 pixels give 28800 twips; the model call also stores the
    // text scales.
    const MainLayout l = tam::ScaleMainWindow(s.m(), double(g.width()) * kTwipsPerPixel,
                                              double(g.height()) * kTwipsPerPixel);
    ApplyLayout(l);
    resize(TwipsToPixels(l.Window.Width), TwipsToPixels(l.Window.Height));
}

QAction* Form1::MenuItem(const QString& name) const {
    auto it = menuItems_.find(name);
    return it == menuItems_.end() ? nullptr : it->second;
}

// Panel numbers outside 1 to 9 give empty text.
QString Form1::PanelText(int panel) const { return panel >= 1 && panel <= 9 ? panels_[panel]->text() : QString(); }

void Form1::UpdateCommandStates() {
    auto enabled = [this](QObject* o) {
        auto it = commands_.find(o);
        // A command is enabled when it has a handler and either needs no window or its window is
        // registered.
        return it != commands_.end() && (it->second.form.isEmpty() || registry_.Has(it->second.form));
    };
    for (auto& [name, a] : menuItems_) a->setEnabled(enabled(a));
    for (QPushButton* b : {StartMeasurement, StopMeasurement, ManTrigButton, SetDomain, Cursors, LimiLines,
                           SetDisplay, SetEnhancement, SetCal, SetMemory})
        b->setEnabled(enabled(b));
}

void Form1::RunCommand(QObject* sender) {
    auto it = commands_.find(sender);
    // Senders without a command are ignored.
    if (it == commands_.end()) return;
    ((*engine_).*(it->second.click))();
    ControlsChanged();
}

// ---- Mirror of the engine's control state ---------------------------------------------------------

void Form1::ControlsChanged() {
    const Form1Controls& c = engine_->c;
    // Each property is written only when it differs, so an unchanged mirror sets nothing.
    for (int p = 1; p <= 9; ++p) {
        const QString t = QString::fromStdString(c.Panels[p]);
        if (panels_[p]->text() != t) panels_[p]->setText(t);
    }
    for (auto& [r, o] : options_)
        if (r->isChecked() != c.IsTicked(o)) r->setChecked(c.IsTicked(o));
    for (QRadioButton* r : {FreeRun, PosTrigger, NegTrigger, ManTrigger})
        if (r->isEnabled() != c.TriggerOptionsEnabled) r->setEnabled(c.TriggerOptionsEnabled);
    for (const auto& [name, colour] : c.Faces) {
        auto* b = qobject_cast<QPushButton*>(controls_.count(QString::fromStdString(name))
                                                 ? controls_.at(QString::fromStdString(name))
                                                 : nullptr);
        if (!b) continue;
        auto f = faces_.find(b);
        if (f != faces_.end() && f->second == colour) continue;
        // faces_ remembers the colour last applied, so a button's palette is rebuilt only when its
        // face changes.
        faces_[b] = colour;
        QPalette pal = b->palette();
        pal.setColor(QPalette::Button, ColourToQColor(colour));
        b->setPalette(pal);
    }
    for (int n = 1; n <= 5; ++n) {
        const Form1Timer& t = c.Timers[n];
        QTimer* q = timers_[n];
        // A timer without an interval never fires; a new interval starts the count again.
        if (t.Interval > 0 && q->interval() != t.Interval) q->setInterval(t.Interval);
        const bool run = t.Enabled && t.Interval > 0;
        if (run && !q->isActive()) q->start();
        if (!run && q->isActive()) q->stop();
    }
    if (Updating->isVisible() != c.UpdatingVisible) Updating->setVisible(c.UpdatingVisible);
}

void Form1::RepaintStatusBar() { statusBar()->repaint(); }

void Form1::RepaintUpdating() {
    if (Updating->isVisible()) Updating->repaint();
}

void Form1::Beep() { QApplication::beep(); }

void Form1::SetHourglass(bool on) {
    // Qt stacks override cursors: each on pushes one and each off pops one, only while one is set.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

bool Form1::ShowForm(const std::string& name, bool modal) {
    return registry_.Show(QString::fromStdString(name), modal);
}

void Form1::HideForm(const std::string& name) { registry_.Hide(QString::fromStdString(name)); }

bool Form1::HasForm(const std::string& name) const { return registry_.Has(QString::fromStdString(name)); }

void Form1::SetupGraphPicture() {
    const QSize sz = PicGraph->size();
    // A zero width, before the picture is laid out, leaves the canvas as it is.
    if (sz.width() > 0 && (canvas_->Width() != sz.width() || canvas_->Height() != sz.height()))
        canvas_->Resize(sz.width(), sz.height());
}

void Form1::PicGraphCls() { canvas_->Clear(); }

void Form1::PicGraphRefresh() { PicGraph->update(); }

void Form1::ResetMarkersToData() { tam::ResetMarkersToData(*graph_); }

void Form1::GraphMouseDown(int16_t x, int16_t y) { tam::GraphMouseDown(*graph_, x, y); }
void Form1::GraphMouseMove(int16_t x, int16_t y) { tam::GraphMouseMove(*graph_, x, y); }
void Form1::GraphMouseUp() { tam::GraphMouseUp(*graph_); }
// A right press: the marker-adjust window on a marker, else the in-place label editor.
bool Form1::MarkerPanelClick(float x, float y) {
    // The graph decides between the marker window and the label editor; this always reports the
    // press as handled.
    tam::GraphRightPress(*graph_, x, y);
    return true;
}
void Form1::GraphKeyPress(int16_t keyAscii) { tam::GraphKeyPress(*graph_, keyAscii); }
void Form1::GraphKeyDown(int16_t keyCode) { tam::GraphKeyDown(*graph_, keyCode); }
void Form1::GraphEditBlink() { tam::GraphEditBlinkTick(*graph_); }

// ---- Printing, graphics files, label and colours ----------------------------------------------------

void Form1::SetUpdating2Visible(bool on) {
    Updating2->setVisible(on);
    // Repainting at once shows the box before the caller's work, which may hold the event loop,
    // goes on.
    if (on) Updating2->repaint();
}

void Form1::ProcessEvents() { QApplication::processEvents(); }

void Form1::PrintUserLabel(const std::string& text) { tam::PrintUserLabel(*graph_, text); }

QImage Form1::GraphPicture() const { return canvas_->image(); }

std::unique_ptr<QPagedPaintDevice> Form1::MakePrinter(const Dialogs::PrinterChoice& choice) {
    return OpenChosenPrinter(choice, printerFactory);
}

std::string Form1::FinishPrinter(QPagedPaintDevice& printer) { return FinishPrinting(printer); }

void Form1::SetHardwareInfoText(const std::string& text) {
    // Nothing happens when HardwareInfo is not registered or is not that window type.
    if (auto* info = dynamic_cast<HardwareInfo*>(registry_.Get("HardwareInfo"))) info->SetReadout(text);
}

void Form1::ApplySchemeToWindows() {
    const int32_t back = s.m().Col.ColFormBack;
    // Each window gets the scheme; the callback adds steps for the Colours and limit windows.
    tam::ApplySchemeToWindows(this, registry_, s.m().Col, [back](const QString& name, QWidget* w) {
        if (name == "Colours")
            if (auto* c = dynamic_cast<Colours*>(w)) c->ColourFormUpdate();
        // The limit panel's tab pages take the background too, and the panel shows its first tab.
        if (name == "NewLimitsSet")
            if (auto* l = dynamic_cast<NewLimitsSet*>(w)) l->SetSSTabBackColor(l->SSTab1, back);
    });
}

void Form1::ShowKitWindowValues(const char* lossFormat) {
    // Without a registered kit window there is nothing to update; the repaint shows both ports'
    // values at once.
    auto* kit = dynamic_cast<CalKitForm*>(registry_.Get("CalKitForm"));
    if (!kit) return;
    kit->ShowPortKit(1, lossFormat);
    kit->ShowPortKit(2, lossFormat);
    kit->repaint();
}

void Form1::LabelChanged() {
    // Existing is used rather than Get, and the label window mirrors only when the cast finds one.
    if (auto* w = dynamic_cast<LabelGraphics*>(registry_.Existing("LabelGraphics"))) w->Mirror();
}

void Form1::ShutDown() { engine_->ShutDown(); }

void Form1::ShowMainWindow() {
    show();
    raise();
}

// Held input: the user's input to the main window and its popups is dropped while the start-up
// talks to the instrument; painting and the boxes the start-up shows go on.
void Form1::SetInputHeld(bool held) {
    // A repeated call with the same value changes nothing, so an existing hold is never replaced.
    if (held == bool(heldInput_)) return;
    if (held)
        heldInput_ = std::make_unique<HeldInput>([this](const QWidget& w) { return &w == this; }, false);
    else
        heldInput_.reset();
}

void Form1::SetSplashProgress(int value) {
    // A missing EEPROMdata window or progress bar leaves the value unset.
    if (auto* bar = registry_.Get("EEPROMdata") ? registry_.Get("EEPROMdata")->findChild<QProgressBar*>("ProgressBar1")
                                                : nullptr)
        bar->setValue(value);
}

void Form1::ShowWindowsAsCreated() { registry_.ShowAllAsCreated(); }

void Form1::closeEvent(QCloseEvent* e) {
    // QueryUnload returning true cancels the close; otherwise the window closes.
    if (engine_->QueryUnload())
        e->ignore();
    else
        e->accept();
}

} // namespace tam

/*
 * Qt windows over CalWindowEngine: the measure-step dialogs, the isolation-method and kit-port
 * choosers, and the enhanced-isolation note. A step dialog holds the engine and one
 * StepDialogState inside it. A button click calls an engine operation, then Sync copies the title,
 * captions and Visible flag back into the widgets, hiding the window once the engine clears
 * Visible. Geometry is given in twips through Place and calui::Tw. The library profile widens the
 * thru step, adds estimate boxes to it and offers a third isolation method. The two picture
 * widgets draw their schematics with QPainter on each paint.
 */
#include "caldialogs/step_dialogs.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "caldialogs/cal_widgets.h"

namespace tam {

using calui::Place;
using calui::Q;

namespace {
// Twips the library's thru step grows by (its note needs them).
constexpr int kLibThruWider = 480;
} // namespace

StepDialogWindow::StepDialogWindow(CalWindowEngine& engine, StepDialogState& state, QWidget* parent)
    : QDialog(parent), e_(engine), d_(state) {
    // Called on the state before any widget reads it, so the captions Sync uses below come from
    // the engine's prepared state.
    engine.EnsureDialog(state);
    // The thru step is recognised by the address of its state inside the engine, not by its type;
    // it gets a single measure button.
    const bool thru = &state == &engine.ThruCalForm;
    const bool libThru = thru && engine.session().IsLibrary();
    // The library's thru step is wider than designed by what its note below needs at a readable
    // size in our faces.
    const int wider = libThru ? kLibThruWider : 0;
    // Example: the library's thru step is 4800 + 480 = 5280 by 3600 twips; every other step dialog
    // is 4800 by 2400.
    setFixedSize(calui::Tw(4800 + wider), calui::Tw(libThru ? 3600 : 2400));
    Frame1 = new QGroupBox("Click to Measure", this);
    Place(Frame1, 120, 120, 4560 + wider, 1455);
    Command1 = new QPushButton(Frame1);
    Place(Command1, 240, 300, 4080 + wider, 435);
    if (thru) {
        Command2 = new QPushButton("Close", this);
        // In the thru dialog Command2 is the Close button, shifted by half the extra width: 1680 +
        // 240 = 1920 twips in the library.
        Place(Command2, 1680 + wider / 2, 1740, 1455, 435);
    } else {
        Command2 = new QPushButton(Frame1);
        Place(Command2, 240, 840, 4080, 435);
        Command3 = new QPushButton("Close", this);
        // Here Close is Command3, which CloseButton prefers whenever it exists.
        Place(Command3, 1680, 1740, 1455, 435);
    }
    // Command3 is null in the thru dialog, hence the check.
    for (QPushButton* b : {Command1, Command2, Command3})
        if (b) b->setAutoDefault(false);
    // The flag selects the first (true) or second (false) measurement; the comma operator runs the
    // engine call, then Sync.
    connect(Command1, &QPushButton::clicked, this, [this] { e_.DialogMeasure(d_, true), Sync(); });
    if (!thru) connect(Command2, &QPushButton::clicked, this, [this] { e_.DialogMeasure(d_, false), Sync(); });
    connect(CloseButton(), &QPushButton::clicked, this, [this] { e_.DialogClose(d_), Sync(); });
    Sync();
}

void StepDialogWindow::Sync() {
    setWindowTitle(Q(d_.Title));
    calui::Mirror(Command1, d_.Command1);
    // Command2 carries a measure caption only when Command3 exists; in the thru dialog it is the
    // close button, captioned from Close below.
    if (Command3) calui::Mirror(Command2, d_.Command2);
    CloseButton()->setText(Q(d_.Close.Caption));
    // Hides only when the engine has cleared Visible while the window is showing; Sync never shows
    // a window.
    if (!d_.Visible && isVisible()) hide();
}

void StepDialogWindow::showEvent(QShowEvent* e) {
    // Marking the state visible before Sync keeps Sync from hiding the window that is being
    // opened.
    d_.Visible = true;
    Sync();
    QDialog::showEvent(e);
}

void StepDialogWindow::closeEvent(QCloseEvent* e) {
    // Ignored so Qt does not close the window itself; the engine's close handling decides, and
    // Sync hides the window if Visible was cleared.
    e->ignore();
    e_.DialogClose(d_, true);
    Sync();
}

// Escape takes the same path as the close box instead of QDialog::reject.
void StepDialogWindow::reject() {
    e_.DialogClose(d_, true);
    Sync();
}

ThruCalForm::ThruCalForm(CalWindowEngine& e, QWidget* parent) : StepDialogWindow(e, e.ThruCalForm, parent) {
    // Only the library profile gets the estimate fields; in the program these pointers stay null.
    if (!e.session().IsLibrary()) return;
    Frame2 = new QGroupBox("Unknown thru' default values", this);
    Place(Frame2, 120, 2280, 4560 + kLibThruWider, 1215);
    Label1 = new QLabel("Appx length (mm)", Frame2);
    Place(Label1, 120, 300, 1800, 255);
    Text1 = new QLineEdit(Frame2);
    Place(Text1, 2040, 270, 1200, 300);
    Label2 = new QLabel("Appx eff dielectric", Frame2);
    Place(Label2, 120, 660, 1800, 255);
    Text2 = new QLineEdit(Frame2);
    Place(Text2, 2040, 630, 1200, 300);
    Label3 = new QLabel("Above values will be estimated automatically during calibration", Frame2);
    Place(Label3, 120, 960, 4320 + kLibThruWider, 255);
    // The boxes start from the engine's texts. After that only user edits (textEdited, not
    // setText) are written back to the engine.
    calui::Mirror(Text1, e.ThruCalForm.Text1);
    calui::Mirror(Text2, e.ThruCalForm.Text2);
    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& t) { e_.ThruCalForm.Text1.Text = t.toStdString(); });
    connect(Text2, &QLineEdit::textEdited, this, [this](const QString& t) { e_.ThruCalForm.Text2.Text = t.toStdString(); });
}

IsoPicture::IsoPicture(std::vector<Step> steps, QWidget* parent) : QWidget(parent), steps_(std::move(steps)) {}

// Per step a row: "Port 1" and "Port 2" connectors, each with its standard drawn below it (a
// resistor to ground for the load, a line to ground for the short, a line ending in the air for
// the open) and named.
void IsoPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(Qt::black, 1));
    QFont small = font();
    small.setPointSizeF(7);
    p.setFont(small);
    const int rows = static_cast<int>(steps_.size());
    // Rows share the height equally. The divisor of 1 for an empty list avoids dividing by zero;
    // the loop then draws nothing.
    const double rowH = static_cast<double>(height()) / (rows > 0 ? rows : 1);
    auto name = [](Standard s) { return s == Standard::Load ? "Load" : s == Standard::Short ? "Short" : "Open"; };
    for (int r = 0; r < rows; ++r) {
        const double top = r * rowH;
        // Everything is drawn in units of an eighth of the row height, so the picture scales with
        // the widget. Example: a 160-pixel row gives a unit of 20 and a connector box of 80 by 28
        // pixels.
        const double unit = rowH / 8;
        for (int port = 0; port < 2; ++port) {
            const Standard st = port == 0 ? steps_[r].first : steps_[r].second;
            // Port 1 is centred at 28% of the width, port 2 at 72%.
            const double cx = width() * (port == 0 ? 0.28 : 0.72);
            // The port's connector and its name.
            const QRectF conn(cx - 2 * unit, top + unit * 0.6, 4 * unit, 1.4 * unit);
            p.drawRect(conn);
            p.drawText(conn, Qt::AlignCenter, port == 0 ? "Port 1" : "Port 2");
            // y0 is the connector's bottom edge; y1 is the ground level, 5.2 units below the row's
            // top.
            const double y0 = conn.bottom(), y1 = top + 5.2 * unit;
            if (st == Standard::Load) {
                // Lead, zigzag resistor, lead to ground.
                const double a = y0 + unit * 0.6, b = y1 - unit * 0.4;
                p.drawLine(QPointF(cx, y0), QPointF(cx, a));
                QPolygonF zig;
                zig << QPointF(cx, a);
                // Six points alternating half a unit left and right, at sevenths of the a-to-b
                // span, make the zigzag.
                for (int i = 1; i <= 6; ++i) zig << QPointF(cx + (i % 2 ? unit * 0.5 : -unit * 0.5), a + (b - a) * i / 7);
                zig << QPointF(cx, b);
                p.drawPolyline(zig);
                p.drawLine(QPointF(cx, b), QPointF(cx, y1));
            } else {
                // The open ends short of ground; the short runs into it.
                p.drawLine(QPointF(cx, y0), QPointF(cx, st == Standard::Short ? y1 : y1 - 1.6 * unit));
            }
            if (st != Standard::Open) {
                // Loads and shorts get three ground bars, each 0.3 units lower, with half-widths
                // of 0.9, 0.6 and 0.3 units.
                for (int i = 0; i < 3; ++i) {
                    const double w = unit * (0.9 - 0.3 * i);
                    p.drawLine(QPointF(cx - w, y1 + i * unit * 0.3), QPointF(cx + w, y1 + i * unit * 0.3));
                }
            }
            p.drawText(QRectF(cx - 3 * unit, y1 + unit, 6 * unit, 1.4 * unit), Qt::AlignCenter, name(st));
        }
        // Step numbers are drawn only when there is more than one step.
        if (rows > 1) p.drawText(QRectF(2, top, 3 * unit, 2 * unit), Qt::AlignLeft | Qt::AlignTop, QString::number(r + 1));
    }
}

IsoMethod::IsoMethod(CalWindowEngine& e, QWidget* parent) : QDialog(parent), e_(e) {
    const bool lib = e.session().IsLibrary();
    setWindowTitle("Isolation Calibration (optional step)");
    // The calibration window's 8-point face, so that every method shows its title and button alike.
    QFont face = font();
    face.setPointSizeF(8);
    setFont(face);
    // The method frames are as wide as their longest title needs at a readable size in our faces
    // (designed 2820), spaced as designed; the window grows with them.
    const int width = lib ? 3270 : 2970, step = width + (lib ? 60 : 180);
    const int methods = lib ? 3 : 2;
    const int inner = 120 + (methods - 1) * step + width + 120;
    setFixedSize(calui::Tw(inner + 240), calui::Tw(2700));
    Frame1 = new QGroupBox("Select method", this);
    Place(Frame1, 120, 120, inner, 2460);
    using Std = IsoPicture::Standard;
    // Each method's picture shows what its isolation step has on the ports: the enhanced step a
    // short on port 1 and an open on port 2, the conventional one a termination on each.
    auto method = [&](const char* caption, int n, std::vector<IsoPicture::Step> steps) {
        auto* f = new QGroupBox(caption, Frame1);
        Place(f, 120 + n * step, 300, width, 2040);
        auto* pic = new IsoPicture(std::move(steps), f);
        Place(pic, 120, 300, width - 240, 1020);
        Pictures.push_back(pic);
        auto* b = new QPushButton("Click to select this method", f);
        // Centres the 2340-twip button in its frame: (3270 − 2340) / 2 = 465 in the library.
        Place(b, (width - 2340) / 2, 1440, 2340, 435);
        return std::pair{f, b};
    };
    const IsoPicture::Step loads{Std::Load, Std::Load}, shortOpen{Std::Short, Std::Open};
    if (lib) {
        // In both profiles Command4 and Command1 select methods 0 and 1; only the library has the
        // third frame, which is kept just in a local.
        std::tie(Frame2, Command4) = method("Single step, basic (part of load calibration)", 0, {loads});
        std::tie(Frame3, Command1) = method("Single step, optimum", 1, {shortOpen});
        QGroupBox* f4;
        std::tie(f4, Command2) = method("Two step non-optimum", 2, {loads, shortOpen});
        connect(Command2, &QPushButton::clicked, this, [this] { e_.IsoMethod_Select(2), hide(); });
    } else {
        std::tie(Frame2, Command4) = method("Enhanced isolation calibration step", 0, {shortOpen});
        std::tie(Frame3, Command1) = method("Conventional isolation calibration step", 1, {loads});
    }
    // Each choice passes its index to the engine and hides the chooser.
    connect(Command4, &QPushButton::clicked, this, [this] { e_.IsoMethod_Select(0), hide(); });
    connect(Command1, &QPushButton::clicked, this, [this] { e_.IsoMethod_Select(1), hide(); });
}

void IsoMethod::showEvent(QShowEvent* ev) {
    // The engine's load step runs before the dialog appears.
    e_.IsoMethod_Load();
    QDialog::showEvent(ev);
}

SaveKit::SaveKit(CalWindowEngine& e, QWidget* parent) : QDialog(parent), e_(e) {
    setWindowTitle("Save cal kit");
    setFixedSize(calui::Tw(3600), calui::Tw(2400));
    Frame1 = new QGroupBox("Select kit to save", this);
    Place(Frame1, 120, 120, 3360, 1335);
    Option1 = new QRadioButton("Port 1 kit", Frame1);
    Place(Option1, 240, 360, 2400, 255);
    Option2 = new QRadioButton("Port 2 kit", Frame1);
    Place(Option2, 240, 780, 2400, 255);
    Command1 = new QPushButton("Continue", this);
    Place(Command1, 240, 1680, 1455, 435);
    Command2 = new QPushButton("Cancel", this);
    Place(Command2, 1905, 1680, 1455, 435);
    // Each click sets both engine flags, so the engine keeps them exclusive as the buttons do.
    connect(Option1, &QRadioButton::clicked, this, [this] { e_.SaveKit.Option1 = true, e_.SaveKit.Option2 = false; });
    connect(Option2, &QRadioButton::clicked, this, [this] { e_.SaveKit.Option2 = true, e_.SaveKit.Option1 = false; });
    // After Continue or Cancel, Sync hides the chooser if the engine has cleared Visible.
    connect(Command1, &QPushButton::clicked, this, [this] { e_.SaveKit_Continue(), Sync(); });
    connect(Command2, &QPushButton::clicked, this, [this] { e_.SaveKit_Cancel(), Sync(); });
}

void SaveKit::Sync() {
    // Clearing both options of an exclusive pair needs the group's exclusivity off for a moment.
    auto* group = new QButtonGroup(this);
    group->setExclusive(false);
    Option1->setAutoExclusive(false);
    Option2->setAutoExclusive(false);
    // With auto-exclusivity off, both options can show unchecked; turning it back on leaves the
    // states just set unchanged.
    Option1->setChecked(e_.SaveKit.Option1);
    Option2->setChecked(e_.SaveKit.Option2);
    Option1->setAutoExclusive(true);
    Option2->setAutoExclusive(true);
    delete group;
    if (!e_.SaveKit.Visible && isVisible()) hide();
}

void SaveKit::showEvent(QShowEvent* ev) {
    // The engine loads its SaveKit state before Sync shows it in the buttons.
    e_.SaveKit_Load();
    Sync();
    QDialog::showEvent(ev);
}

void IsolationPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Drawn on a 200 x 150 grid whatever the picture's size.
    p.setWindow(0, 0, 200, 150);
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    const QPen line(Qt::black, 1.2);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(20, 12, 160, 60));
    p.drawText(QRectF(24, 14, 40, 12), Qt::AlignLeft | Qt::AlignVCenter, "VNA");
    for (int port = 1; port <= 2; ++port) {
        const double x = port == 1 ? 55 : 145;
        p.drawText(QRectF(x - 25, 54, 50, 12), Qt::AlignCenter, port == 1 ? "Port 1" : "Port 2");
        p.drawEllipse(QPointF(x, 72), 4.5, 4.5);
        // The termination: a lead, the impedance and ground.
        p.drawLine(QPointF(x, 76.5), QPointF(x, 95));
        p.drawRect(QRectF(x - 6, 95, 12, 24));
        p.drawLine(QPointF(x, 119), QPointF(x, 128));
        p.drawLine(QPointF(x - 10, 128), QPointF(x + 10, 128));
        p.drawLine(QPointF(x - 6, 132), QPointF(x + 6, 132));
        p.drawLine(QPointF(x - 2, 136), QPointF(x + 2, 136));
        p.drawText(QRectF(x + 9, 101, 24, 12), Qt::AlignLeft | Qt::AlignVCenter, port == 1 ? "Z1" : "Z2");
    }
    // The leakage from port 1 to port 2, an arrow at its end.
    const QColor leak(192, 0, 0);
    QPen dashed(leak, 1.2, Qt::DashLine);
    p.setPen(dashed);
    QPainterPath path(QPointF(62, 56));
    path.cubicTo(QPointF(85, 30), QPointF(115, 30), QPointF(138, 56));
    p.drawPath(path);
    p.setPen(QPen(leak, 1.2));
    p.setBrush(leak);
    const QPointF tip(138, 56);
    // The arrow points along the line from the curve's last control point (115, 30) to its tip
    // (138, 56), which matches the curve's direction at its end.
    const double a = std::atan2(56 - 30.0, 138 - 115.0);
    // Each back point lies 7 units back from the tip, 0.45 radians to one side of that direction.
    const QPointF back1 = tip - QPointF(7 * std::cos(a - 0.45), 7 * std::sin(a - 0.45));
    const QPointF back2 = tip - QPointF(7 * std::cos(a + 0.45), 7 * std::sin(a + 0.45));
    p.drawPolygon(QPolygonF({tip, back1, back2}));
    p.drawText(QRectF(60, 24, 80, 12), Qt::AlignCenter, "crosstalk");
}

Iso_Info::Iso_Info(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Enhanced isolation cal information");
    setFixedSize(calui::Tw(8760), calui::Tw(2760));
    Picture1 = new IsolationPicture(this);
    Picture1->setObjectName("Picture1");
    // The picture sits on the left, with the word-wrapped text to its right.
    Place(Picture1, 240, 240, 3000, 2250);
    Label1 = new QLabel(
        "Enhanced isolation calibration measures the isolation (crosstalk) at each reflection calibration step in "
        "order to determine the effect of the impedance connected to each test port. In this way the effect can be "
        "modelled and minimised. Enhanced isolation is generally used with low resolution bandwidths and high test "
        "signal levels ",
        this);
    Label1->setWordWrap(true);
    Place(Label1, 3480, 240, 5040, 2250);
}

} // namespace tam

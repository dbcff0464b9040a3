/*
 * Builds the "Markers Set Up" window as a view of a MarkerPanel. Widgets sit in Check and Option
 * at the same control numbers as the panel's Check and Option arrays, so one loop can wire them
 * and one loop can refresh them. Each click goes to the panel by control number inside Act, which
 * then calls Sync to copy the panel's whole state back into the widgets. Closing, by button,
 * Escape or close box, calls the panel's Close and only hides the window.
 */
#include "settings/markers_set.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

#include "platform/qt/default_button.h"

namespace tam {

// A panel action can change other controls too (other options cleared, boxes enabled or disabled),
// so the whole window is refreshed after each one.
template <class F> void MarkersSet::Act(F f) {
    f();
    Sync();
}

MarkersSet::MarkersSet(MarkerPanel& panel, QWidget* parent) : QWidget(parent, Qt::Window), p(panel) {
    setWindowTitle("Markers Set Up");
    auto* top = new QHBoxLayout(this);

    // Left: active marker and its position.
    auto* left = new QVBoxLayout;
    auto* active = new QGroupBox("Active Marker");
    auto* activeGrid = new QGridLayout(active);
    for (int k = 1; k <= 8; ++k) {
        auto* o = new QRadioButton(QString("Marker %1").arg(k));
        if (k <= 4)
            o->setToolTip(QString("Check to make marker %1 the active marker").arg(k));
        // Marker k is option k + 2, the panel's numbering: marker 1 is Option[3] and marker 8 is
        // Option[10].
        Option[k + 2] = o;
        // Markers 1 to 4 fill the first column and 5 to 8 the second; marker 6 lands at row 1,
        // column 1.
        activeGrid->addWidget(o, (k - 1) % 4, (k - 1) / 4);
        connect(o, &QRadioButton::clicked, this, [this, k] { Act([&] { p.SelectOption(k + 2); }); });
    }
    left->addWidget(active);
    auto* place = new QGroupBox("Place Active Marker");
    auto* placeBox = new QHBoxLayout(place);
    Text1 = new QLineEdit;
    Text1->setToolTip("Enter freq (or time) where active marker will be placed");
    // Typing only stores the text in the panel, without Act, so no Sync rewrites the field while
    // it is being edited.
    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& t) { p.c.Text1 = t.toStdString(); });
    placeBox->addWidget(Text1);
    Option[13] = new QRadioButton("MHz");
    Option[14] = new QRadioButton("ns");
    for (int o : {13, 14}) {
        placeBox->addWidget(Option[o]);
        connect(Option[o], &QRadioButton::clicked, this, [this, o] { Act([&] { p.SelectOption(o); }); });
    }
    left->addWidget(place);
    auto* buttons = new QHBoxLayout;
    Command2 = new QPushButton("Apply");
    Command2->setDefault(true);
    EnterClicksDefaultButton(this, Command2);
    Command1 = new QPushButton("Close");
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    left->addLayout(buttons);
    connect(Command2, &QPushButton::clicked, this, [this] { Act([&] { p.Apply(); }); });
    // Calls the panel's Close before hiding, the same path as the close box; no Sync is needed for
    // a hidden window.
    connect(Command1, &QPushButton::clicked, this, [this] {
        p.Close();
        hide();
    });
    // Close is the panel's cancel button: Escape presses it.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, Command1, &QPushButton::click);
    top->addLayout(left);

    // Middle: which markers are drawn, the reference, and the master switch.
    auto* middle = new QVBoxLayout;
    auto* markers = new QGroupBox("Markers");
    auto* markerGrid = new QGridLayout(markers);
    for (int k = 1; k <= 8; ++k) {
        auto* show = new QCheckBox(QString("Marker %1").arg(k));
        auto* ref = new QCheckBox("Ref");
        if (k <= 4) {
            show->setToolTip("Check to display marker");
            ref->setToolTip(
                QString("Check to make marker %1 the reference marker and enable delta marker").arg(k));
        }
        // The two helpers give marker 2 boxes 2 and 6, and marker 6 boxes 14 and 18.
        Check[DisplayBox(k)] = show;
        Check[RefBox(k)] = ref;
        markerGrid->addWidget(show, k - 1, 0);
        markerGrid->addWidget(ref, k - 1, 1);
    }
    middle->addWidget(markers);
    auto* display = new QGroupBox("Display Markers");
    auto* displayBox = new QHBoxLayout(display);
    Option[1] = new QRadioButton("On");
    Option[2] = new QRadioButton("Off");
    for (int o : {1, 2}) {
        displayBox->addWidget(Option[o]);
        connect(Option[o], &QRadioButton::clicked, this, [this, o] { Act([&] { p.SelectOption(o); }); });
    }
    middle->addWidget(display);
    top->addLayout(middle);

    // Right: the searches of the active channel.
    auto* right = new QVBoxLayout;
    auto* channel = new QGroupBox("Current active channel");
    auto* channelBox = new QVBoxLayout(channel);
    Label2 = new QLabel;
    channelBox->addWidget(Label2);
    right->addWidget(channel);
    auto* search = new QGroupBox("Active channel search");
    auto* searchBox = new QVBoxLayout(search);
    struct Frame {
        const char* title;
        int a, b;
        const char *ca, *cb, *find;
        QPushButton** button;
    };
    // Peak uses band boxes 9 and 10 and fills Command3; minimum uses 11 and 12 and fills Command4,
    // through the button pointer in each row.
    const Frame frames[] = {
        {"Peak search", 9, 10, "add -3 dB band", "add -6 dB band", "Click to place marker at peak",
         &Command3},
        {"Min search", 11, 12, "add +3 dB band", "add +6 dB band", "Click to place marker at minimum",
         &Command4},
    };
    for (const auto& f : frames) {
        auto* box = new QGroupBox(f.title);
        auto* lay = new QVBoxLayout(box);
        Check[f.a] = new QCheckBox(f.ca);
        Check[f.b] = new QCheckBox(f.cb);
        // The peak frame offers bands below the peak (-3, -6 dB), the minimum frame bands above
        // the minimum (+3, +6 dB).
        const bool peakFrame = f.a == 9;
        Check[f.a]->setToolTip(
            QString("Check to place MKs 2 & 3 on %1 dB bandwidth").arg(peakFrame ? "-3" : "+3"));
        Check[f.b]->setToolTip(
            QString("Check to place MKs 2 & 3 on %1 dB bandwidth").arg(peakFrame ? "-6" : "+6"));
        *f.button = new QPushButton("Find");
        (*f.button)->setToolTip(f.find);
        lay->addWidget(Check[f.a]);
        lay->addWidget(Check[f.b]);
        lay->addWidget(*f.button);
        searchBox->addWidget(box);
    }
    connect(Command3, &QPushButton::clicked, this, [this] { Act([&] { p.PeakSearch(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { Act([&] { p.MinSearch(); }); });
    right->addWidget(search);
    top->addLayout(right);

    // Wired after all boxes exist; numbers 1 to 20 cover display, Ref and band boxes, and unused
    // numbers are null and skipped. The new state goes to SetCheck as 1 or 0.
    for (int n = 1; n <= 20; ++n)
        if (Check[n])
            connect(Check[n], &QCheckBox::clicked, this,
                    [this, n](bool on) { Act([&] { p.SetCheck(n, on ? 1 : 0); }); });
    // Shows the panel's current state before the window first appears.
    Sync();
}

void MarkersSet::Sync() {
    for (int n = 1; n <= 20; ++n) {
        if (!Check[n])
            continue;
        // Keeps setChecked from emitting the box's change signals while the state is copied in.
        QSignalBlocker block(Check[n]);
        Check[n]->setChecked(p.c.Check[n] != 0);
        // The panel decides which boxes can be used; a disabled box still shows its value.
        Check[n]->setEnabled(p.c.CheckEnabled[n]);
    }
    for (int n = 1; n <= 14; ++n) {
        if (!Option[n])
            continue;
        QSignalBlocker block(Option[n]);
        Option[n]->setChecked(p.c.Option[n]);
    }
    // Options 13 and 14 are always created by the constructor, so no null check is needed here.
    Option[13]->setEnabled(p.c.Option13Enabled);
    Option[14]->setEnabled(p.c.Option14Enabled);
    Text1->setText(QString::fromStdString(p.c.Text1));
    Label2->setText(QString::fromStdString(p.c.Label2));
}

// Re-reads the records into the panel first, then shows them.
void MarkersSet::Form_Load() {
    p.FormLoad();
    Sync();
}

// The panel can change while the window is hidden, so its state is copied in each time the window
// is shown.
void MarkersSet::showEvent(QShowEvent* e) {
    Sync();
    QWidget::showEvent(e);
}

void MarkersSet::closeEvent(QCloseEvent* e) {
    // Closing only hides the panel; its controls and band choices persist.
    e->ignore();
    // Same panel call as the Close button, so both ways of closing leave the panel in the same
    // state.
    p.Close();
    hide();
}

} // namespace tam

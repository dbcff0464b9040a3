/*
 * Shows a TDROptsControls value c as the "Time Domain Options" window. Options 1–3 pick the window
 * function, 4–5 the displayed range and 6–9 the dc termination. The texts hold T1, T2, the
 * termination value and the Kaiser Bessel order. Every action Pulls the widgets into c, has a
 * graph/td_settings.h function change it, then Syncs c back. Closing only hides the window: the
 * Close button calls TDROptsClose with false, the title bar with true.
 */
#include "graph/ui/tdr_opts.h"

#include <QCloseEvent>
#include <algorithm>
#include <utility>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

#include "platform/qt/default_button.h"

namespace tam {

TDR_Opts::TDR_Opts(Session& session, QWidget* parent) : QWidget(parent, Qt::Window), s(session) {
    setWindowTitle("Time Domain Options");
    // Loading before the Sync at the end of the constructor makes a new window open with the
    // loaded settings rather than empty fields.
    TDROptsLoad(c);
    auto* top = new QVBoxLayout(this);
    // Slot 0 is empty so that Option[n] matches the name Option<n>.
    const char* captions[] = {
        "",     "Rectangular",  "Hanning",       "Kaiser Bessel", "Full", "Enter T1, T2",
        "Auto", "Open circuit", "Short circuit", "Resitive"};
    for (int n = 1; n <= 9; ++n)
        Option[n] = new QRadioButton(captions[n]);
    Option[6]->setToolTip("Check to select automatic selection (typical)");
    Option[9]->setToolTip("Check if termination is resistive (enter value below)");
    Text1 = new QLineEdit, Text2 = new QLineEdit, Text3 = new QLineEdit, Text4 = new QLineEdit;
    Text3->setToolTip("Resistive termination value");
    Text4->setToolTip("Kaiser Bessel window order");

    auto* frame1 = new QGroupBox("X-Axis Range");
    auto* f1 = new QFormLayout(frame1);
    f1->addRow(Option[4]);
    f1->addRow(Option[5]);
    f1->addRow("T1 (ns)", Text1);
    f1->addRow("T2 (ns)", Text2);
    auto* frame2 = new QGroupBox("dc Termination");
    auto* f2 = new QFormLayout(frame2);
    // Each group box becomes its radio buttons' parent, and Qt's auto-exclusivity works per
    // parent, so the three groups are exclusive independently of each other.
    for (int n : {6, 7, 8, 9})
        f2->addRow(Option[n]);
    f2->addRow(Text3);
    auto* frame3 = new QGroupBox("Window Function");
    auto* f3 = new QFormLayout(frame3);
    for (int n : {1, 2, 3})
        f3->addRow(Option[n]);
    f3->addRow("Order", Text4);
    auto* frames = new QHBoxLayout;
    frames->addWidget(frame1);
    frames->addWidget(frame2);
    frames->addWidget(frame3);
    top->addLayout(frames);
    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton("Apply");
    Command1->setDefault(true);
    EnterClicksDefaultButton(this, Command1);
    Command2 = new QPushButton("Close");
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    top->addLayout(buttons);

    // Only the user's edits select "Enter T1, T2"; the window's own writes do not.
    for (QLineEdit* t : {Text1, Text2})
        connect(t, &QLineEdit::textEdited, this, [this] {
            Pull();
            TDROptsTextEdited(c);
            Sync();
        });
    connect(Command1, &QPushButton::clicked, this, [this] {
        Pull();
        TDROptsApply(s, c);
        Sync();
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        TDROptsClose(s, false);
        hide();
    });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, Command2, &QPushButton::click);
    Sync();
}

// Going through Edit keeps the user's other unsaved edits: the widgets are pulled into c before
// TDROptsShowRange writes the two texts.
void TDR_Opts::SetRangeTexts(const std::string& t1, const std::string& t2) {
    Edit([&](TDROptsControls& k) { TDROptsShowRange(k, t1, t2); });
}

void TDR_Opts::Edit(const std::function<void(TDROptsControls&)>& change) {
    Pull();
    change(c);
    Sync();
}

void TDR_Opts::Pull() {
    c.Text1 = Text1->text().toStdString();
    c.Text2 = Text2->text().toStdString();
    c.Text3 = Text3->text().toStdString();
    c.Text4 = Text4->text().toStdString();
    c.Option1 = Option[1]->isChecked(), c.Option2 = Option[2]->isChecked(),
    c.Option3 = Option[3]->isChecked();
    c.Option4 = Option[4]->isChecked(), c.Option5 = Option[5]->isChecked();
    c.Option6 = Option[6]->isChecked(), c.Option7 = Option[7]->isChecked(),
    c.Option8 = Option[8]->isChecked();
    c.Option9 = Option[9]->isChecked();
}

void TDR_Opts::Sync() {
    Text1->setText(QString::fromStdString(c.Text1));
    Text2->setText(QString::fromStdString(c.Text2));
    Text3->setText(QString::fromStdString(c.Text3));
    Text4->setText(QString::fromStdString(c.Text4));
    const bool on[] = {false,     c.Option1, c.Option2, c.Option3, c.Option4,
                       c.Option5, c.Option6, c.Option7, c.Option8, c.Option9};
    for (int n = 1; n <= 9; ++n)
        if (on[n])
            Option[n]->setChecked(true);
    // A group may have none selected (a loaded value without an option); Qt keeps one checked
    // in an exclusive group unless exclusivity is lifted for the change.
    for (auto [first, last] : {std::pair{1, 3}, {4, 5}, {6, 9}}) {
        // Example: a loaded c with Option4 and Option5 both false has no range choice. Both
        // buttons are then cleared with exclusivity switched off, because an auto-exclusive button
        // that is checked ignores setChecked(false).
        if (std::any_of(on + first, on + last + 1, [](bool b) { return b; }))
            continue;
        for (int n = first; n <= last; ++n) {
            Option[n]->setAutoExclusive(false);
            Option[n]->setChecked(false);
            Option[n]->setAutoExclusive(true);
        }
    }
}

// Ignoring the event keeps the widget and c alive, so the next show reuses them unless
// ShowAsCreated resets them.
void TDR_Opts::closeEvent(QCloseEvent* e) {
    e->ignore();
    TDROptsClose(s, true);
    hide();
}

// Clearing c before loading means any field that TDROptsLoad leaves alone falls back to its
// default instead of keeping this window's earlier value.
void TDR_Opts::ShowAsCreated() {
    c = {};
    TDROptsLoad(c);
    Sync();
}

} // namespace tam

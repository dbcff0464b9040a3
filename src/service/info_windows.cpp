/*
 * Builds the hardware information and diagnostics windows over their engines. Each window copies
 * the engine's controls `c` into its widgets in Push, and runs every button through RunExclusive,
 * because the engine calls pump events and could otherwise be entered twice. HardwareInfo reads
 * the hardware on its first showing and on "Refresh". DiagnosticsTests hands the tests, closing,
 * saving and option changes to the engine functions, and on its first showing in the program (not
 * the library) switches the shell's Timer1 off.
 */
#include "service/info_windows.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>

#include "services/session.h"

namespace tam {

HardwareInfo::HardwareInfo(Session& s, QWidget* parent) : ServiceWindowBase({}, parent), s_(s) {
    setWindowTitle("Hardware Information");
    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setToolTip("This window will display hardware information after the Refresh button is pressed");
    // Tab stops are eight spaces wide in the box's own font, so tab-separated columns of the
    // read-out line up.
    Text1->setTabStopDistance(QFontMetrics(Text1->font()).horizontalAdvance(' ') * 8);
    // Twips to pixels: 5400 / 15 = 360 wide, 3600 / 15 = 240 high.
    Text1->setMinimumSize(Tw(5400), Tw(3600));
    Command2 = new QPushButton("Refresh", this);
    Command2->setDefault(true);
    Command1 = new QPushButton("Close", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text1);
    layout->addLayout(buttons);
    connect(Command2, &QPushButton::clicked, this, [this] { RunExclusive([this] { ReadOut(); }); });
    // "Close" only hides the window, and `loaded_` stays set, so a later showing shows the old
    // text until "Refresh".
    connect(Command1, &QPushButton::clicked, this, [this] { RunExclusive([this] { hide(); }); });
    Push();
}

void HardwareInfo::Push() {
    Text1->setPlainText(QString::fromStdString(c.Text1));
}

// Shows text given from outside without reading the hardware.
void HardwareInfo::SetReadout(const std::string& text) {
    c.Text1 = text;
    Push();
}

void HardwareInfo::ReadOut() {
    HardwareInfoReadOut(s_, c);
    Push();
}

void HardwareInfo::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Loading reads; later showings keep the old text.
    if (!loaded_) {
        // Set before the read, so only the first showing reads. A read refused because another
        // handler runs is not retried on a later showing.
        loaded_ = true;
        RunExclusive([this] { ReadOut(); });
    }
}

void HardwareInfo::reject() {
    RunExclusive([this] { QDialog::reject(); });
}

DiagnosticsTests::DiagnosticsTests(Session& s, QWidget* parent) : ServiceWindowBase({}, parent), s_(s) {
    setWindowTitle("Hardware Diagnostics");
    auto* results = new QGridLayout;
    // Puts a caption in column 0 and a read-only box in column 1 of the given grid row, and
    // returns the box.
    auto box = [&](const char* label, int row) {
        auto* t = new QLineEdit(this);
        t->setReadOnly(true);
        results->addWidget(new QLabel(label, this), row, 0);
        results->addWidget(t, row, 1);
        return t;
    };
    Text1 = box("Synthesiser Range", 0);
    Text3 = box("Test Signal Levels", 1);
    Text4 = box("Receiver Levels", 2);
    Text5 = box("Receiver Crosstalk", 3);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    // The bar spans both columns of row 4, under the four result rows.
    results->addWidget(ProgressBar1, 4, 0, 1, 2);

    auto* misc = new QGroupBox("Miscellaneous corrections", this);
    Option1 = new QRadioButton("ON", misc);
    Option2 = new QRadioButton("OFF", misc);
    Option1->setToolTip("Select to enable software enhancements to know hardware errors");
    Option2->setToolTip("Select to disable software enhancements to know hardware errors (not recommended)");
    auto* miscLayout = new QHBoxLayout(misc);
    miscLayout->addWidget(Option1);
    miscLayout->addWidget(Option2);
    auto* ret = new QGroupBox("Return to start after sweep", this);
    Option3 = new QRadioButton("Yes", ret);
    Option4 = new QRadioButton("No", ret);
    Option3->setToolTip("Select to force a return to start at the end of the sweep");
    Option4->setToolTip("Select to leave test signal frequency at the last test frequency");
    auto* retLayout = new QHBoxLayout(ret);
    retLayout->addWidget(Option3);
    retLayout->addWidget(Option4);

    Command1 = new QPushButton("Start Tests", this);
    Command1->setDefault(true);
    Command1->setToolTip("Click to begin diagnostic tests");
    Command2 = new QPushButton("Close", this);
    Command2->setToolTip("Click to close the daignostic tests form");
    Command3 = new QPushButton("Cal Terms", this);
    Command3->setToolTip("Click to save current calibration terms to disk");
    Command4 = new QPushButton("Receiver data", this);
    Command4->setToolTip("Click to perform a sweep and save all receiver raw data to a hardisk file");
    auto* buttons = new QHBoxLayout;
    // The row's order differs from the numbering: Start Tests, Cal Terms, Receiver data, then
    // Close.
    for (QPushButton* b : {Command1, Command3, Command4, Command2})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(results);
    layout->addWidget(misc);
    layout->addWidget(ret);
    layout->addLayout(buttons);

    // While the tests run (they pump events) no other handler runs: a second run would borrow the
    // test level again, and a close would let the main window save the borrowed one.
    auto on = [this](QAbstractButton* b, std::function<void()> handler) {
        // The handler is copied into the slot, so each connection keeps its own callable after
        // `on` returns.
        connect(b, &QAbstractButton::clicked, this, [this, handler] { RunExclusive(handler); });
    };
    on(Command1, [this] {
        // Push runs after the tests so the result boxes and the progress show the engine's final
        // controls.
        TestsDone = RunDiagnostics(s_, c, *this);
        Push();
    });
    on(Command2, [this] { CloseDiagnostics(s_, *this); });
    on(Command3, [this] { SaveCalTerms(s_, *this); });
    on(Command4, [this] { SaveReceiverData(s_); });
    // Handlers run when an option becomes selected by the user.
    on(Option1, [this] { SelectMiscCorrections(s_, c, true); });
    on(Option2, [this] { SelectMiscCorrections(s_, c, false); });
    on(Option3, [this] {
        // Unlike Option1 and Option2, which call the engine on every click, this pair calls it
        // only when the choice differs from c.Option3. A click on the already selected button does
        // nothing.
        if (!c.Option3)
            SelectReturnToStart(s_, c, true);
    });
    on(Option4, [this] {
        if (c.Option3)
            SelectReturnToStart(s_, c, false);
    });
    Push();
}

void DiagnosticsTests::Push() {
    Text1->setText(QString::fromStdString(c.Text1));
    Text3->setText(QString::fromStdString(c.Text3));
    Text4->setText(QString::fromStdString(c.Text4));
    Text5->setText(QString::fromStdString(c.Text5));
    // Exactly one button of each option pair is then checked from c.Option1 and c.Option3, so a
    // refused click is shown back as the controls have it.
    ProgressBar1->setValue(c.ProgressBar1);
    (c.Option1 ? Option1 : Option2)->setChecked(true);
    (c.Option3 ? Option3 : Option4)->setChecked(true);
}

void DiagnosticsTests::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!loaded_) {
        loaded_ = true;
        // Done only on the first showing, and only in the program.
        if (!s_.IsLibrary())
            s_.shell().SetTimer1Enabled(false);
    }
}

void DiagnosticsTests::reject() {
    // Esc takes the same path as "Close", CloseDiagnostics, rather than a plain reject.
    RunExclusive([this] { CloseDiagnostics(s_, *this); });
}

} // namespace tam

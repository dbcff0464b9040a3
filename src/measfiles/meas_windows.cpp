/*
 * Builds the Qt controls of the Save Measurements, Load Touchstone Data and Compare data windows
 * and wires each control to its engine. A click either writes one field of the engine's state
 * directly, or calls an engine method and then Sync, which copies the whole state back into the
 * controls. A syncing_ flag stops the change signals that Sync itself raises from writing back
 * into the state. The compare window also resets its state when it is shown again after its close
 * box was used.
 */
#include "measfiles/meas_windows.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tam {

namespace {

// Design sizes are in twips (1/1440 inch); the windows are laid out at 96 dpi.
constexpr int Twips(int t) { return t / 15; }

// Takes the font by value and returns a bold copy; the caller's font is left as it was.
QFont Bold(QFont f) {
    f.setBold(true);
    return f;
}

// A bold frame's caption only: its controls keep the window's font.
void BoldCaption(QGroupBox* frame, QFont normal) {
    frame->setFont(Bold(normal));
    normal.setBold(false); // set explicitly, or the children inherit the frame's weight
    // Reaches only the children that exist at the time of the call, so it is called after a
    // frame's controls have been created.
    for (QWidget* w : frame->findChildren<QWidget*>()) w->setFont(normal);
}

// A colour as the system holds it (red + 256 green + 65536 blue) on a button's face.
void SetBackColour(QPushButton* b, int32_t colour) {
    // 0 clears the style sheet and gives the button the platform's face back; 33023 (255 + 256 ×
    // 128) gives rgb(255, 128, 0).
    if (colour == 0) {
        b->setStyleSheet("");
        return;
    }
    b->setStyleSheet(QString("background-color: rgb(%1, %2, %3)")
                         .arg(colour & 0xFF)
                         .arg((colour >> 8) & 0xFF)
                         .arg((colour >> 16) & 0xFF));
}

} // namespace

// ---- SaveMeas ----

SaveMeas::SaveMeas(Session& s, QWidget* parent) : QDialog(parent), s_(s), eng_(s) {
    // In library mode the memory-math, uncorrected and S1p controls are hidden, and the Touchstone
    // button selects SaveFormatOption::Touchstone instead of TouchstoneS2p.
    const bool lib = s.IsLibrary();
    setWindowTitle("Save Measurements");
    Frame1 = new QGroupBox("Select", this);
    Check1 = new QCheckBox("S11", Frame1);
    Check2 = new QCheckBox("S21", Frame1);
    Check3 = new QCheckBox("S12", Frame1);
    Check4 = new QCheckBox("S22", Frame1);
    Check5 = new QCheckBox("Apply memory math", Frame1);
    Check6 = new QCheckBox("Save uncorrected data", Frame1);
    Check1->setToolTip("Check to save S11 data");
    Check2->setToolTip("Check to save S21 data");
    Check3->setToolTip("Check to save S12 data");
    Check4->setToolTip("Check to save S22 data");
    Check5->setToolTip("Check to save memory math processed data");
    Check6->setToolTip("Chekck to save raw measurement data");
    auto* l1 = new QVBoxLayout(Frame1);
    for (QCheckBox* c : {Check1, Check2, Check3, Check4, Check5, Check6}) l1->addWidget(c);
    Check5->setVisible(!lib);
    Check6->setVisible(!lib);

    Frame2 = new QGroupBox("Format", this);
    Option4 = new QRadioButton("LogMag+Phase", Frame2);
    Option1 = new QRadioButton("Mag + Phase", Frame2);
    Option2 = new QRadioButton("Real + Imag", Frame2);
    Option3 = new QRadioButton(lib ? "Touchstone" : "Touchstone (S2p)", Frame2);
    Option5 = new QRadioButton("Touchstone (S1p)", Frame2);
    Option4->setToolTip("Check to save data in Log magnitude and phase format");
    Option1->setToolTip("Check to save data in magnitude and phase format");
    Option2->setToolTip("Check to save data in real and imaginary format");
    Option3->setToolTip("Checkt to save data in Touchstone format");
    auto* l2 = new QVBoxLayout(Frame2);
    for (QRadioButton* o : {Option4, Option1, Option2, Option3, Option5}) l2->addWidget(o);
    Option5->setVisible(!lib);

    Label1 = new QLabel("Touchstone  comment", this);
    Tcomment = new QComboBox(this);
    Tcomment->setEditable(true);
    Tcomment->setToolTip("Comment entered here will be added to saved file");
    Command1 = new QPushButton("Save ", this);
    Command2 = new QPushButton(lib ? "Exit" : "Close", this);

    auto* top = new QHBoxLayout;
    top->addWidget(Frame1);
    top->addWidget(Frame2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(Label1);
    all->addWidget(Tcomment);
    all->addLayout(buttons);

    QCheckBox* params[4] = {Check1, Check2, Check3, Check4};
    for (int k = 0; k < 4; ++k)
        connect(params[k], &QCheckBox::clicked, this, [this, k](bool on) {
            // The parameter boxes write their flag straight into the state, with no Sync
            // afterwards.
            eng_.st().Check[k] = on;
        });
    // Memory math and uncorrected data go through the engine and are followed by a Sync, so the
    // controls show whatever state the engine leaves.
    connect(Check5, &QCheckBox::clicked, this, [this](bool on) {
        eng_.Check5Click(on);
        Sync();
    });
    connect(Check6, &QCheckBox::clicked, this, [this](bool on) {
        eng_.Check6Click(on);
        Sync();
    });
    const std::pair<QRadioButton*, SaveFormatOption> options[] = {
        {Option4, SaveFormatOption::LogMagPhase},
        {Option1, SaveFormatOption::MagPhase},
        {Option2, SaveFormatOption::RealImag},
        {Option3, lib ? SaveFormatOption::Touchstone : SaveFormatOption::TouchstoneS2p},
        {Option5, SaveFormatOption::TouchstoneS1p}};
    for (const auto& [button, format] : options)
        connect(button, &QRadioButton::clicked, this, [this, f = format] {
            eng_.SelectFormat(f);
            Sync();
        });
    connect(Tcomment, &QComboBox::editTextChanged, this, [this](const QString& t) {
        // Guarded because Sync's clear, addItem, setCurrentIndex and setEditText each raise
        // editTextChanged; without the flag, the first history entry would overwrite the engine's
        // comment.
        if (!syncing_) eng_.st().Tcomment = t.toStdString();
    });
    connect(Command1, &QPushButton::clicked, this, &SaveMeas::SaveClick);
    connect(Command2, &QPushButton::clicked, this, &QDialog::hide);

    // Captions are made bold only once every control exists; then the engine's load handler sets
    // the state, and Sync shows it.
    BoldCaption(Frame1, font());
    BoldCaption(Frame2, font());
    eng_.FormLoad();
    Sync();
}

void SaveMeas::SetApplyMemoryMathEnabled(bool on) {
    // Only the enabled flag changes here; whether Check5 is checked stays with the engine's state.
    eng_.st().Check5Enabled = on;
    Sync();
}

void SaveMeas::Sync() {
    syncing_ = true;
    const SaveMeasState& st = eng_.st();
    QCheckBox* params[4] = {Check1, Check2, Check3, Check4};
    for (int k = 0; k < 4; ++k) params[k]->setChecked(st.Check[k]);
    Check5->setChecked(st.Check5);
    Check5->setEnabled(st.Check5Enabled);
    Check6->setChecked(st.Check6);
    switch (st.Format) {
    case SaveFormatOption::LogMagPhase: Option4->setChecked(true); break;
    case SaveFormatOption::MagPhase: Option1->setChecked(true); break;
    case SaveFormatOption::RealImag: Option2->setChecked(true); break;
    case SaveFormatOption::TouchstoneS2p:
    // Option3 stands for either Touchstone value, depending on library mode, so both of them check
    // it.
    case SaveFormatOption::Touchstone: Option3->setChecked(true); break;
    case SaveFormatOption::TouchstoneS1p: Option5->setChecked(true); break;
    }
    // The list is rebuilt from the history on every Sync.
    Tcomment->clear();
    for (const std::string& c : st.CommentHistory) Tcomment->addItem(QString::fromStdString(c));
    Tcomment->setCurrentIndex(0);
    // setCurrentIndex(0) shows the first history entry, so the edit text is set last, from the
    // state.
    Tcomment->setEditText(QString::fromStdString(st.Tcomment));
    syncing_ = false;
}

void SaveMeas::SaveClick() {
    // Saves with the current time passed on for dating the file, then Sync shows whatever Save
    // changed in the state.
    const SaveResult r = eng_.Save(QDateTime::currentDateTime());
    Sync();
    // Any result other than Saved hides the window; a successful save leaves it open.
    if (r != SaveResult::Saved) hide();
}

// ---- LoadMeas ----

LoadMeas::LoadMeas(Session& s, QWidget* parent) : QDialog(parent), eng_(s) {
    setWindowTitle("Load Touchstone Data");
    Frame1 = new QGroupBox("Load Data  ", this);
    Option1 = new QRadioButton("Load to memory", Frame1);
    Option2 = new QRadioButton("Load to live trace", Frame1);
    BoldCaption(Frame1, font());
    // Checked before the toggled connection exists, so this first state does not reach the engine.
    Option1->setChecked(true);
    auto* l = new QVBoxLayout(Frame1);
    l->addWidget(Option1);
    l->addWidget(Option2);
    Command1 = new QPushButton("Select Data File", this);
    Command2 = new QPushButton("Close", this);
    Command1->setDefault(true);
    auto* all = new QVBoxLayout(this);
    all->addWidget(Frame1);
    all->addWidget(Command1);
    all->addWidget(Command2);
    // Only Option1's toggles are watched: selecting Option2 unchecks Option1 in the same frame,
    // which writes false.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) { eng_.st().Option1 = on; });
    connect(Command1, &QPushButton::clicked, this, [this] { eng_.SelectDataFile(); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::hide);
}

// ---- CompareDataForm ----

CompareDataForm::CompareDataForm(Session& s, QWidget* parent) : QDialog(parent), s_(s), eng_(s) {
    setWindowTitle("Compare data");
    // 19245 by 8610 twips, at 15 twips a pixel, gives 1283 by 574 pixels.
    resize(Twips(19245), Twips(8610));
    QFont bold = Bold(font());
    // Every control inherits the bold font unless it is given its own; Text1 gets an 8-point
    // monospace font below.
    setFont(bold);

    Frame1 = new QGroupBox("Set Measurement Uncertainty", this);
    Label1 = new QLabel("This instrument", Frame1);
    Label2 = new QLabel("Reference measurement", Frame1);
    Line1 = new QFrame(Frame1);
    Line2 = new QFrame(Frame1);
    for (QFrame* f : {Line1, Line2}) f->setFrameShape(QFrame::HLine);
    Command1 = new QPushButton("Select file holding data", Frame1);
    Command2 = new QPushButton("Select file holding data", Frame1);
    Command1->setToolTip("Click to load file holding measurement undetainty definition for this instrument");
    Command2->setToolTip("Click to load file holding measurement undetainty definition for thie reference measurement");
    Check1 = new QCheckBox("Ignore reference uncertainty", Frame1);
    auto* g1 = new QGridLayout(Frame1);
    g1->addWidget(Label1, 0, 0);
    g1->addWidget(Label2, 0, 1);
    g1->addWidget(Line1, 1, 0);
    g1->addWidget(Line2, 1, 1);
    g1->addWidget(Command1, 2, 0);
    g1->addWidget(Command2, 2, 1);
    g1->addWidget(Check1, 3, 1);

    Frame2 = new QGroupBox("Enter heading to add to displayed comparison results", this);
    Text2 = new QPlainTextEdit(Frame2);
    auto* l2 = new QVBoxLayout(Frame2);
    l2->addWidget(Text2);

    Command3 = new QPushButton("Compare", this);
    Command3->setToolTip("Click to perform measurement comparison and display results");
    Command6 = new QPushButton("Save results", this);
    Command4 = new QPushButton("Close", this);
    Command4->setToolTip("Click to close the form and exit");
    Command5 = new QPushButton("Page down", this);
    Command7 = new QPushButton("Page up", this);
    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With both scroll bars off, the box shows the engine's current page, which Page down and Page
    // up move.
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setFont(QFont("Monospace", 8));

    auto* top = new QHBoxLayout;
    top->addWidget(Frame1, 1);
    top->addWidget(Frame2, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Command3, Command6, Command5, Command7, Command4}) buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    all->addWidget(Text1, 1);

    // 1 loads the definition file for this instrument (left column) and 2 the one for the
    // reference measurement (right column).
    connect(Command1, &QPushButton::clicked, this, [this] {
        eng_.LoadUncertainty(1);
        Sync();
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        eng_.LoadUncertainty(2);
        Sync();
    });
    connect(Check1, &QCheckBox::clicked, this, [this](bool on) {
        eng_.Check1Click(on);
        Sync();
    });
    connect(Text2, &QPlainTextEdit::textChanged, this, [this] {
        if (!syncing_) eng_.st().Text2 = Text2->toPlainText().toStdString();
    });
    connect(Command3, &QPushButton::clicked, this, [this] {
        eng_.Compare();
        Sync();
    });
    connect(Command5, &QPushButton::clicked, this, [this] {
        eng_.ShowNextPage();
        Sync();
    });
    connect(Command7, &QPushButton::clicked, this, [this] {
        eng_.ShowPrevPage();
        Sync();
    });
    connect(Command6, &QPushButton::clicked, this, [this] { eng_.SaveResults(QDateTime::currentDateTime()); });
    // hide() raises no close event, so the Close button keeps the state for the next showing,
    // unlike the close box.
    connect(Command4, &QPushButton::clicked, this, &QDialog::hide);
    Reload();
}

void CompareDataForm::Reload() {
    // The controls at their design values, then the load handler.
    CompareDataState& st = eng_.st();
    st.Text2.clear();
    st.Check1 = true;
    st.Command2Enabled = true;
    st.Command1BackColour = st.Command2BackColour = 0;
    // FormLoad runs after the design values are set, so any value it sets takes the place of
    // theirs.
    eng_.FormLoad();
    // Cleared here, so the constructor's Reload satisfies the first showEvent and the window does
    // not load a second time.
    unloaded_ = false;
    Sync();
}

void CompareDataForm::Sync() {
    syncing_ = true;
    const CompareDataState& st = eng_.st();
    // Rewritten only when it differs, because setPlainText resets the cursor and undo history of
    // text the user is typing.
    if (Text2->toPlainText().toStdString() != st.Text2) Text2->setPlainText(QString::fromStdString(st.Text2));
    Check1->setChecked(st.Check1);
    Command2->setEnabled(st.Command2Enabled);
    Command5->setEnabled(st.Command5Enabled);
    Command7->setEnabled(st.Command7Enabled);
    SetBackColour(Command1, st.Command1BackColour);
    SetBackColour(Command2, st.Command2BackColour);
    QString page = QString::fromStdString(st.Text1);
    // The engine's pages use CR LF line ends, which are reduced to LF for the text box.
    page.replace("\r\n", "\n");
    Text1->setPlainText(page);
    syncing_ = false;
}

void CompareDataForm::showEvent(QShowEvent* e) {
    // Runs only after the close box has set unloaded_, because the constructor has already loaded
    // once.
    if (unloaded_) Reload();
    QDialog::showEvent(e);
}

void CompareDataForm::closeEvent(QCloseEvent* e) {
    // The close box unloads the window: the next showing starts afresh.
    unloaded_ = true;
    QDialog::closeEvent(e);
}

} // namespace tam

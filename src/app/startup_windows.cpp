/*
 * Builds the windows shown at start-up and shut-down and registers a factory for each by name.
 * DemoSelectWindow keeps its four radio buttons and its DemoSelect logic in step: each show loads
 * the stored choice and ticks it, each tick writes its number back, and the button stores the
 * choice and hides the window.
 */
#include "app/startup_windows.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/window_registry.h"
#include "services/session.h"

namespace tam {

namespace {

// A notice has no close box: it goes when the program says so.
void NoticeFlags(QDialog* d) {
    // Replacing the flags with CustomizeWindowHint and only a title hint drops the close and
    // system-menu buttons.
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

} // namespace

DemoSelectWindow::DemoSelectWindow(Session& s, QWidget* parent) : QDialog(parent), s_(s) {
    setObjectName("DemoSelect");
    setWindowTitle(DemoSelect::kCaption);
    auto* outer = new QVBoxLayout(this);
    Frame1 = new QGroupBox(DemoSelect::kFrame, this);
    Frame1->setObjectName("Frame1");
    auto* inner = new QVBoxLayout(Frame1);
    for (int i = 0; i < 4; ++i) {
        Options[i] = new QRadioButton(DemoSelect::kOptions[i], Frame1);
        Options[i]->setObjectName(QString("Option%1").arg(i + 1));
        inner->addWidget(Options[i]);
        // toggled fires for the button turned off as well; only the one turned on writes its
        // 1-based number, so Option3 sets 3.
        connect(Options[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) logic_.Selected = i + 1;
        });
    }
    outer->addWidget(Frame1);
    Command1 = new QPushButton(DemoSelect::kButton, this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true); // Enter takes the choice
    outer->addWidget(Command1);
    connect(Command1, &QPushButton::clicked, this, [this] {
        // The choice is stored before hiding, while the window still holds it.
        logic_.ButtonClick(s_);
        hide();
    });
}

void DemoSelectWindow::showEvent(QShowEvent* e) {
    logic_.Load(s_);
    // Selected is 1-based: a value of 2 ticks Options[1], whose toggled handler writes the same 2
    // back.
    Options[logic_.Selected - 1]->setChecked(true);
    QDialog::showEvent(e);
}

EEPROMdata::EEPROMdata(QWidget* parent) : QDialog(parent) {
    setObjectName("EEPROMdata");
    setWindowTitle("Initialising");
    NoticeFlags(this);
    auto* l = new QVBoxLayout(this);
    Label1 = new QLabel("Loading Data from ROM", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    l->addWidget(Label1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    l->addWidget(ProgressBar1);
    resize(320, 100);
}

ShuttingDown::ShuttingDown(QWidget* parent) : QDialog(parent) {
    setObjectName("ShuttingDown");
    setWindowTitle("Closing");
    NoticeFlags(this);
    auto* l = new QVBoxLayout(this);
    Label1 = new QLabel("Shutting Down. Please Wait.", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameShape(QFrame::Box);
    l->addWidget(Label1);
    resize(280, 80);
}

void RegisterStartupWindows(WindowRegistry& registry, Session& s) {
    // The factory keeps a reference to the session, so the session must outlive every later call
    // of the factory.
    registry.Register("DemoSelect", [&s] { return new DemoSelectWindow(s); });
    registry.Register("EEPROMdata", [] { return new EEPROMdata; });
    registry.Register("ShuttingDown", [] { return new ShuttingDown; });
}

} // namespace tam

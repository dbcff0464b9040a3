#include "siggen/freq_gen_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/session.h"

namespace tam {

FreqGen::FreqGen(Session& s, QWidget* parent) : QDialog(parent), s_(s) {
    setWindowTitle("Signal Generator");
    auto* frame = new QGroupBox("Frequency and Level", this);
    auto* grid = new QGridLayout(frame);
    Text1 = new QLineEdit(frame);
    Text2 = new QLineEdit(frame);
    grid->addWidget(new QLabel("Freq (MHz)", frame), 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(new QLabel("Level (dBm)", frame), 1, 0);
    grid->addWidget(Text2, 1, 1);
    grid->addWidget(new QLabel("(+6 to -20)", frame), 1, 2);
    Command1 = new QPushButton("Apply", frame);
    Command3 = new QPushButton("ON", frame);
    Command2 = new QPushButton("Close", frame);
    Command1->setDefault(true);
    grid->addWidget(Command1, 2, 0);
    grid->addWidget(Command3, 2, 1);
    grid->addWidget(Command2, 2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    connect(Command1, &QPushButton::clicked, this, [this] { Run(&FreqGenEngine::Command1_Click); });
    connect(Command3, &QPushButton::clicked, this, [this] { Run(&FreqGenEngine::Command3_Click); });
    connect(Command2, &QPushButton::clicked, this, [this] { Close(); });
    engine_ = std::make_unique<FreqGenEngine>(s_);
    engine_->Form_Load();
    Push();
}

FreqGen::~FreqGen() = default;

void FreqGen::Push() {
    Text1->setText(QString::fromStdString(engine_->c.Text1));
    Text2->setText(QString::fromStdString(engine_->c.Text2));
    Command3->setText(QString::fromStdString(engine_->c.Command3));
}

void FreqGen::Run(void (FreqGenEngine::*handler)()) {
    // A click while Apply or ON/OFF waits for the link would write the CW point inside the other.
    if (!engine_ || busy_.Running())
        return;
    // Declared first, ended last: a close deferred meanwhile runs after everything below.
    const auto running = busy_.Enter();
    engine_->c.Text1 = Text1->text().toStdString();
    engine_->c.Text2 = Text2->text().toStdString();
    (engine_.get()->*handler)();
    Push();
    if (engine_->HideRequested) {
        engine_->HideRequested = false;
        hide();
    }
}

void FreqGen::showEvent(QShowEvent* e) {
    // Unloaded by its title-bar close: loads afresh.
    if (!engine_) {
        engine_ = std::make_unique<FreqGenEngine>(s_);
        engine_->Form_Load();
        Push();
    }
    QDialog::showEvent(e);
}

void FreqGen::closeEvent(QCloseEvent* e) {
    if (busy_.Running()) {
        // The running handler still uses the engine: the window unloads once it has returned.
        e->ignore();
        busy_.WhenIdle([this] { close(); });
        return;
    }
    // The title-bar close unloads without the Close button's steps.
    engine_.reset();
    e->accept();
    hide();
}

void FreqGen::Close() {
    busy_.WhenIdle([this] { Run(&FreqGenEngine::Command2_Click); });
}

void FreqGen::reject() {
    Close();
}

} // namespace tam

/*
 * Shows a TDRFreqControls value c as the "TDR Sweep settings" window and keeps the two in step.
 * Each button first Pulls the widgets into c, then lets a function of graph/td_settings.h change
 * c, then Syncs c back into the widgets. Edit runs the same cycle for changes made by code.
 * ShowAsCreated returns c to its default value.
 */
#include "graph/ui/tdr_freq_settings.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tam {

TDR_Freq_settings::TDR_Freq_settings(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), s(session) {
    setWindowTitle("TDR Sweep settings");
    auto* top = new QVBoxLayout(this);
    auto* frame1 = new QGroupBox("Select number of sweep points");
    auto* points = new QHBoxLayout(frame1);
    // Slot 0 stays empty and null so that Option[n] and Text[n] match the numbered control names,
    // e.g. Text[7] for Text7.
    const char* pointCaptions[] = {"", "512", "1024", "2048", "4096"};
    for (int n = 1; n <= 4; ++n) {
        Option[n] = new QRadioButton(pointCaptions[n]);
        points->addWidget(Option[n]);
    }
    top->addWidget(frame1);
    for (int n = 1; n <= 7; ++n)
        Text[n] = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow("Enter start freq (MHz)", Text[1]);
    form->addRow("Enter stop freq (MHz)", Text[2]);
    auto* dielectric = new QWidget;
    auto* d = new QFormLayout(dielectric);
    Option[5] = new QRadioButton("Effective dielectric constant");
    Option[6] = new QRadioButton("Velocity factor");
    d->addRow(Option[5], Text[3]);
    d->addRow(Option[6], Text[7]);
    form->addRow(dielectric);
    Command1 = new QPushButton("Calculate range");
    form->addRow(Command1);
    form->addRow("range, ns", Text[4]);
    form->addRow("metres", Text[5]);
    form->addRow("resolution, ps", Text[6]);
    top->addLayout(form);
    auto* buttons = new QHBoxLayout;
    Command2 = new QPushButton("Apply parameters to calibration window");
    Command3 = new QPushButton("Close");
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    top->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, [this] {
        Pull();
        TDRFreqCalculateRange(s, c);
        Sync();
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        Pull();
        TDRFreqApplyToCalWindow(s, c);
        Sync();
    });
    connect(Command3, &QPushButton::clicked, this, &QWidget::hide);
    // The two dielectric buttons have their own parent widget, so Qt's auto-exclusivity keeps them
    // separate from the four point-count buttons. Pull does not read them, so their state reaches
    // c only through TDRFreqSelectDielectric.
    for (int n : {5, 6})
        connect(Option[n], &QRadioButton::clicked, this, [this, n] {
            Pull();
            TDRFreqSelectDielectric(c, n == 5);
            Sync();
        });
    Sync();
}

void TDR_Freq_settings::Edit(const std::function<void(TDRFreqControls&)>& change) {
    Pull();
    change(c);
    Sync();
}

void TDR_Freq_settings::Pull() {
    // Text[n] fills c.Text<n>; e.g. the velocity-factor field Text[7] fills c.Text7.
    std::string* texts[] = {nullptr, &c.Text1, &c.Text2, &c.Text3, &c.Text4, &c.Text5, &c.Text6, &c.Text7};
    for (int n = 1; n <= 7; ++n)
        *texts[n] = Text[n]->text().toStdString();
    c.Option1 = Option[1]->isChecked(), c.Option2 = Option[2]->isChecked();
    c.Option3 = Option[3]->isChecked(), c.Option4 = Option[4]->isChecked();
}

void TDR_Freq_settings::Sync() {
    const std::string* texts[] = {nullptr,  &c.Text1, &c.Text2, &c.Text3,
                                  &c.Text4, &c.Text5, &c.Text6, &c.Text7};
    for (int n = 1; n <= 7; ++n)
        Text[n]->setText(QString::fromStdString(*texts[n]));
    // Only set flags are applied: checking a button unchecks its siblings in the same parent,
    // while a false flag leaves the widget as it was.
    const bool on[] = {false, c.Option1, c.Option2, c.Option3, c.Option4, c.Option5, c.Option6};
    for (int n = 1; n <= 6; ++n)
        if (on[n])
            Option[n]->setChecked(true);
    Text[3]->setEnabled(c.Text3Enabled);
    Text[7]->setEnabled(c.Text7Enabled);
}

// Unlike the time-domain options window, nothing is loaded here; c is just its default value.
void TDR_Freq_settings::ShowAsCreated() {
    c = {};
    Sync();
}

} // namespace tam

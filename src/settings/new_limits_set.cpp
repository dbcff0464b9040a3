/*
 * Builds the "Limit Lines Set Up" window over a LimitPanel: four channel tabs, each with a Show
 * Limits box, an Apply button and six segments of four text fields, plus global Alarm and Enable
 * Limits boxes and "Apply and Close". Fields and boxes are stored by control numbers from
 * SegmentText and ShowLimitsBox, the same numbers as the panel's c arrays. Edits go straight into
 * the panel; clicks call the panel and then Sync, which copies texts, check states, the current
 * tab and visibility back into the window.
 */
#include "settings/new_limits_set.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "graph/colour_convert.h"

namespace tam {

NewLimitsSet::NewLimitsSet(LimitPanel& panel, QWidget* parent) : QWidget(parent, Qt::Window), p(panel) {
    setWindowTitle("Limit Lines Set Up");
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // The global boxes take fixed numbers 38 and 37; each tab's Show Limits box takes
    // ShowLimitsBox(ch).
    Check[38] = new QCheckBox("Alarm");
    Check[37] = new QCheckBox("Enable Limits");
    Command1 = new QPushButton("Apply and Close");
    bar->addWidget(Check[38]);
    bar->addWidget(Check[37]);
    bar->addStretch();
    bar->addWidget(Command1);
    top->addLayout(bar);

    SSTab1 = new QTabWidget;
    static const char* kFields[] = {"Start Freq (MHz)", "Stop Freq (MHz)", "Upper Limit", "Lower Limit"};
    for (int ch = 1; ch <= 4; ++ch) {
        auto* page = new QWidget;
        auto* lay = new QVBoxLayout(page);
        auto* head = new QHBoxLayout;
        const int show = ShowLimitsBox(ch);
        Check[show] = new QCheckBox("Show Limits");
        TabApply[ch] = new QPushButton("Apply");
        head->addWidget(Check[show]);
        head->addStretch();
        head->addWidget(TabApply[ch]);
        lay->addLayout(head);
        auto* grid = new QGridLayout;
        for (int seg = 1; seg <= 6; ++seg) {
            auto* frame = new QGroupBox(ch == 1 && seg == 2 ? "Segment 2 " : QString("Segment %1").arg(seg));
            QFont bold = frame->font();
            bold.setBold(true);
            frame->setFont(bold);
            auto* form = new QGridLayout(frame);
            for (int f = 0; f < 4; ++f) {
                // Channel, segment and field together give one control number; Sync walks numbers
                // 1 to 120.
                const int n = SegmentText(ch, seg, f);
                auto* label = new QLabel(kFields[f]);
                // The bold font set on the group box would pass to its children, so labels and
                // fields are reset to the default font and only the frame title is bold.
                label->setFont(QFont());
                Text[n] = new QLineEdit;
                Text[n]->setFont(QFont());
                // Wide enough to read a frequency or a limit whole (the layout would squeeze it).
                Text[n]->setMinimumWidth(Text[n]->fontMetrics().horizontalAdvance("-00000.0000") + 12);
                form->addWidget(label, f, 0);
                form->addWidget(Text[n], f, 1);
                connect(Text[n], &QLineEdit::textEdited, this,
                        [this, n](const QString& t) { p.c.Text[n] = t.toStdString(); });
            }
            // Segments 1 to 3 form the first row and 4 to 6 the second; segment 5 sits at row 1,
            // column 1.
            grid->addWidget(frame, (seg - 1) / 3, (seg - 1) % 3);
        }
        lay->addLayout(grid);
        SSTab1->addTab(page, QString("Channel %1").arg(ch));
        connect(TabApply[ch], &QPushButton::clicked, this, [this, ch] {
            p.TabApply(ch);
            Sync();
        });
    }
    top->addWidget(SSTab1);
    // The tab index is 0-based and the panel's Tab 1-based: the third tab, index 2, stores Tab 3.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int index) { p.c.Tab = index + 1; });

    // Unused numbers are null and skipped; the new state goes to SetCheck as 1 or 0.
    for (int n = 1; n <= 38; ++n)
        if (Check[n])
            connect(Check[n], &QCheckBox::clicked, this, [this, n](bool on) {
                p.SetCheck(n, on ? 1 : 0);
                Sync();
            });
    connect(Command1, &QPushButton::clicked, this, [this] {
        p.ApplyAndClose();
        Sync();
    });
    Sync();
}

void NewLimitsSet::Sync() {
    // Only differing fields are rewritten, so a field the user just typed into already matches and
    // keeps its cursor.
    for (int n = 1; n <= 120; ++n)
        if (Text[n] && Text[n]->text().toStdString() != p.c.Text[n])
            Text[n]->setText(QString::fromStdString(p.c.Text[n]));
    for (int n = 1; n <= 38; ++n)
        if (Check[n]) {
            QSignalBlocker block(Check[n]);
            // Values other than 0 and 1 show as partially checked.
            Check[n]->setCheckState(p.c.Check[n] == 0   ? Qt::Unchecked
                                    : p.c.Check[n] == 1 ? Qt::Checked
                                                        : Qt::PartiallyChecked);
        }
    // Switching only on a difference avoids a currentChanged signal, whose handler would store the
    // same Tab again.
    if (SSTab1->currentIndex() != p.c.Tab - 1)
        SSTab1->setCurrentIndex(p.c.Tab - 1);
    // When the panel clears Visible, Sync hides the window, so a panel action can close it.
    if (!p.c.Visible && isVisible())
        hide();
}

void NewLimitsSet::SetSSTabBackColor(QTabWidget* SSTbCntrl, int32_t lColor) {
    if (!SSTbCntrl)
        return;
    // The widget stays hidden while the backdrops are rebuilt, then is shown again at the end.
    SSTbCntrl->setVisible(false);
    // The scheme's background may name a system colour (the default does): read as red, green and
    // blue its bits would paint the pages near black.
    const QColor colour = ColourToQColor(lColor);
    for (int t = 0; t < SSTbCntrl->count(); ++t) {
        QWidget* page = SSTbCntrl->widget(t);
        const QString name = QString("SSBCCntrl%1").arg(t);
        // Labels are named by tab index, so a second call finds and repaints the existing backdrop
        // instead of adding another.
        auto* label = findChild<QLabel*>(name);
        if (!label) {
            label = new QLabel(page);
            label->setObjectName(name);
            // Lowered beneath the page's other children so it acts as a backdrop and does not
            // cover the fields.
            label->lower();
            label->setVisible(true);
        }
        // Sized to the page as it is at the time of the call.
        label->setGeometry(page->rect());
        label->setText("");
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, colour);
        label->setPalette(pal);
    }
    // Returning to the first tab emits currentChanged, which sets the panel's Tab to 1.
    SSTbCntrl->setCurrentIndex(0);
    SSTbCntrl->setVisible(true);
}

void NewLimitsSet::showEvent(QShowEvent* e) {
    // Visible is set before Sync, otherwise Sync would hide the window that is being shown.
    p.c.Visible = true;
    Sync();
    QWidget::showEvent(e);
}

void NewLimitsSet::closeEvent(QCloseEvent* e) {
    // The close box only hides the panel; limits, flags and texts stay.
    e->ignore();
    // The close box goes through the panel's QueryUnload before the window hides.
    p.QueryUnload();
    hide();
}

} // namespace tam

#include "caldialogs/cal_widgets.h"

namespace tam::calui {

void SetBackColour(QWidget* w, int32_t colour) {
    if (colour < 0) {
        w->setStyleSheet("");
        return;
    }
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    w->setStyleSheet(QString("background-color: rgb(%1, %2, %3);").arg(r).arg(g).arg(b));
}

void Mirror(QAbstractButton* b, const CtlButton& s) {
    const QSignalBlocker block(b);
    b->setText(Q(s.Caption));
    b->setEnabled(s.Enabled);
    SetBackColour(b, s.BackColor);
}

void Mirror(QAbstractButton* b, const CtlCheck& s) {
    const QSignalBlocker block(b);
    b->setChecked(s.Value);
    b->setEnabled(s.Enabled);
}

void Mirror(QLineEdit* e, const CtlText& s) {
    const QSignalBlocker block(e);
    if (e->text() != Q(s.Text)) e->setText(Q(s.Text));
    e->setEnabled(s.Enabled);
}

} // namespace tam::calui

/*
 * Copies the engine's plain control state onto Qt buttons, check boxes and line edits. Each
 * widget's signals are blocked while it is written, so mirroring never reaches the handlers that
 * feed the engine.
 */
#include "caldialogs/cal_widgets.h"

#include <QPalette>

#include "graph/colour_convert.h"

namespace tam::calui {

void SetBackColour(QWidget* w, int32_t colour) {
    // The face is the palette's button colour, the role the colour scheme sets too.
    const QColor face = ColourToQColor(colour);
    QPalette pal = w->palette();
    // The palette is left alone when the button colour is already set to this face, so a repeated
    // sync writes nothing.
    if (pal.isBrushSet(QPalette::Active, QPalette::Button) && pal.color(QPalette::Button) == face) return;
    pal.setColor(QPalette::Button, face);
    w->setPalette(pal);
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

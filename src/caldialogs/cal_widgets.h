#pragma once
// Small helpers the calibration windows share: design sizes in twips, and mirroring the engine's
// plain control state onto Qt widgets.

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <string>

#include "caldialogs/core/cal_window_engine.h"

namespace tam::calui {

// Design sizes are in twips: 15 to the pixel at 96 dpi.
inline int Tw(int twips) { return twips / 15; }
inline void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Tw(left), Tw(top), Tw(width), Tw(height));
}

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// A button's face in a colour as the system stores it (red + 256 green + 65536 blue, or a system
// colour reference with the top bit set).
void SetBackColour(QWidget* w, int32_t colour);

void Mirror(QAbstractButton* b, const CtlButton& s);
void Mirror(QAbstractButton* b, const CtlCheck& s);
void Mirror(QLineEdit* e, const CtlText& s);

} // namespace tam::calui

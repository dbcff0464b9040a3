#pragma once
// The window "Set Main Display Colours": ten swatches of the colour scheme, the print flag and
// "Set defaults". The logic is ColoursEngine's.

#include <QDialog>
#include <QLabel>
#include <array>

#include "app/core/colours_engine.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace tam {

// A picture box that reports clicks.
class Swatch : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent*) override { emit clicked(); }
};

class Colours : public QDialog {
    Q_OBJECT
public:
    Colours(Session& s, QWidget* parent = nullptr);

    ColoursEngine& engine() { return engine_; }
    // Swatches and the box from the scheme.
    void ColourFormUpdate();

    QGroupBox* Frame1 = nullptr;
    std::array<Swatch*, 11> Picture{};  // 1 to 10
    std::array<QLabel*, 11> Label{};    // 1 to 10
    QCheckBox* Check1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr;

protected:
    // Shown again, it shows the scheme as it is now.
    void showEvent(QShowEvent* e) override;

private:
    ColoursEngine engine_;
    void Mirror();
};

} // namespace tam

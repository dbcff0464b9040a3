#include "app/scheme_windows.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>

#include "graph/colour_convert.h"

namespace tam {

namespace {

void SetRole(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette pal = w->palette();
    if (pal.color(role) == c && pal.isBrushSet(QPalette::Active, role)) return;
    pal.setColor(role, c);
    w->setPalette(pal);
}

void Background(QWidget* w, const QColor& c) {
    SetRole(w, QPalette::Window, c);
    // Option buttons and check boxes fill from their own background role.
    if (w->backgroundRole() != QPalette::Window) SetRole(w, w->backgroundRole(), c);
    w->setAutoFillBackground(true);
}

// A label, option or check box in the scheme's colour shows the background of the frame or window
// it lies on, which carry that colour: filled by itself it would lie as a rectangle of the plain
// colour on the frame's shading.
void SeeThrough(QWidget* w, const QColor& c) {
    SetRole(w, QPalette::Window, c);
    if (w->backgroundRole() != QPalette::Window) SetRole(w, w->backgroundRole(), c);
    w->setAutoFillBackground(false);
}

// A frame that lies in another frame of the window.
bool InFrame(QWidget* w, QWidget* window) {
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QGroupBox*>(p)) return true;
    return false;
}

// A control of this window (not of a window inside it), not under the status bar, not marked
// to keep its colours.
bool OwnControl(QWidget* w, QWidget* window) {
    if (w->window() != window) return false;
    for (QWidget* p = w; p && p != window; p = p->parentWidget()) {
        if (p->property(kKeepColourProperty).toBool()) return false;
        if (qobject_cast<QStatusBar*>(p)) return false;
    }
    return true;
}

} // namespace

void ApplySchemeToWindow(QWidget* window, SchemeRule rule, const ColourScheme& col) {
    if (!window) return;
    const QColor back = ColourToQColor(col.ColFormBack);
    const QColor face = ColourToQColor(col.ColButton);
    const bool buttonsOnly = rule == SchemeRule::ButtonsOnly;
    const bool frameOnly = rule == SchemeRule::FrameOnly;
    // What keeps its colour is pinned to it before the window's new one would reach it: the
    // status bar and menus always, labels of the windows coloured only in window and frame.
    auto pin = [](QWidget* w) {
        if (!w->palette().isBrushSet(QPalette::Active, QPalette::Window))
            Background(w, w->palette().color(QPalette::Window));
    };
    for (QStatusBar* b : window->findChildren<QStatusBar*>()) pin(b);
    for (QMenuBar* b : window->findChildren<QMenuBar*>()) pin(b);
    if (frameOnly)
        for (QLabel* l : window->findChildren<QLabel*>())
            if (OwnControl(l, window)) pin(l);
    if (!buttonsOnly) Background(window, back);
    if (rule == SchemeRule::TabPages)
        for (QTabWidget* t : window->findChildren<QTabWidget*>()) {
            Background(t, back);
            for (int i = 0; i < t->count(); ++i) Background(t->widget(i), back);
        }
    if (rule == SchemeRule::GraphControl)
        if (QWidget* g = window->findChild<QWidget*>("NTGraph1")) Background(g, back);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!OwnControl(w, window)) continue;
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (frameOnly) continue;
            if (buttonsOnly && b->objectName() != "Command1" && b->objectName() != "Command2") continue;
            if (rule == SchemeRule::StandardPages && (b->text() == "Page up" || b->text() == "Page down")) continue;
            // The main window's buttons take their faces from its own state.
            if (rule == SchemeRule::MainWindow) continue;
            SetRole(b, QPalette::Button, face);
            continue;
        }
        if (buttonsOnly) continue;
        const bool other = qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w);
        // A frame in a frame shows the outer one's shading behind its caption, as labels do: filled
        // by itself, its caption would lie on a strip of the plain colour.
        if (qobject_cast<QGroupBox*>(w))
            InFrame(w, window) ? SeeThrough(w, back) : Background(w, back);
        else if (other && !frameOnly)
            SeeThrough(w, back);
    }
}

void ApplySchemeToWindows(QWidget* mainWindow, WindowRegistry& registry, const ColourScheme& col,
                          const std::function<void(const QString&, QWidget*)>& after) {
    for (const SchemeWindow& sw : kSchemeWindows) {
        const QString name = QString::fromUtf8(sw.name.data(), int(sw.name.size()));
        if (name == "Form1") {
            ApplySchemeToWindow(mainWindow, sw.rule, col);
            if (after) after(name, mainWindow);
            continue;
        }
        QWidget* registered = nullptr;
        if (registry.Has(name)) {
            registered = registry.Get(name);
            ApplySchemeToWindow(registered, sw.rule, col);
            if (after) after(name, registered);
        }
        // The main window's own notices (Updating, Updating2) of that name.
        QWidget* own = mainWindow->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        if (own && own != registered && own->isWindow()) ApplySchemeToWindow(own, sw.rule, col);
    }
}

} // namespace tam
